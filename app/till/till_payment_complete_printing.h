// What the payment-complete screen prints: the receipt and the kitchen orders after a transaction,
// the reprints, the drawer kick and, on a till without printers, the transaction's document as a
// PDF. The jobs of different printers are started side by side and not awaited; a failure ends only
// its own job and is only logged. The tasks take the screen context by value: the screen that
// starts one may close before it ends.
#pragma once

#include <QStringList>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

struct Basket;
struct BasketLine;
class DocumentListSources;
class ProductSource;
struct PrinterEnvironment;
struct ReceiptPrinter;
struct ScreenContext;
class ToastPresenter;

// What one printer was to print.
enum class SalePrintJob { receipt, kitchenOrder };

// A job that did not reach its printer. The cashier has been told with the warning toast; the
// handler (the payment-complete screen) may offer the job again.
struct FailedSalePrint {
    SalePrintJob job = SalePrintJob::receipt;
    std::shared_ptr<ReceiptPrinter> printer;
    bool openDrawer = false; // a receipt that was to carry the drawer kick
};
using FailedSalePrintHandler = std::function<void(const FailedSalePrint &)>;

// After a transaction: receipts and kitchen orders by the printer table (a lone printer always
// gets the receipt, and the kitchen order too when it is a kitchen printer; among several the
// kitchen printers get only kitchen orders); kitchen orders are left out with skipKitchenOrder.
// The receipts carry the drawer kick when openDrawer is set. Without printers the document of
// the basket's status is shown instead (account payment, pay-out, else the tax invoice). A job
// that fails is told with the warning toast and handed to onFailed.
QCoro::Task<> printReceipt(ScreenContext context, std::shared_ptr<Basket> basket, bool skipKitchenOrder,
                           bool openDrawer, FailedSalePrintHandler onFailed = {});
// "Reprint Receipt" of a sale or refund: the receipts without drawer kick (no receipt on a kitchen
// printer among several), or the tax invoice PDF without printers. The reprints (this one, the
// kitchen order's and the failed jobs') end once every job they started has ended.
QCoro::Task<> printTaxInvoiceAll(ScreenContext context, std::shared_ptr<Basket> basket,
                                 FailedSalePrintHandler onFailed = {});
// "Reprint Kitchen Order": the kitchen order on every kitchen printer; nothing without one.
QCoro::Task<> printKitchenOrderAll(ScreenContext context, std::shared_ptr<Basket> basket,
                                   FailedSalePrintHandler onFailed = {});
// The jobs that failed, once more, each on its own printer only: what did print is not printed
// twice. Started side by side like the others.
QCoro::Task<> printFailedAgain(ScreenContext context, std::shared_ptr<Basket> basket,
                               std::vector<FailedSalePrint> jobs, FailedSalePrintHandler onFailed = {});
// The drawer kick on every stored printer in turn, kitchen printers included.
QCoro::Task<> sendCashDrawerCommand(ScreenContext context);

// A document that could not be written or shown: logged with `what` ("Error showing the
// document: "), and the cashier is told with the error toast.
void reportDocumentFailure(ToastPresenter &toasts, const QString &what, const QString &error);

// The printing operations of the screen and what each stored printer gets from them (the drawer
// command goes to every printer).
enum class SalePrintOperation { afterSale, reprintReceipt, reprintKitchenOrder };
struct PrinterJobs {
    bool receipt = false;
    bool kitchenOrder = false;

    bool operator==(const PrinterJobs &) const = default;
};
// printerCount: the number of stored printers, kitchen printers included (at least 1).
PrinterJobs printerJobs(SalePrintOperation operation, std::size_t printerCount, bool kitchenPrinter,
                        bool skipKitchenOrder);

// What the jobs of one operation read: the sale, its lines and the stores as they stood when the
// operation started, so that a change while the printers run cannot alter a printout half-way.
struct SalePrintout {
    std::shared_ptr<const Basket> basket;
    std::vector<std::shared_ptr<BasketLine>> lines;
    std::shared_ptr<const DocumentListSources> sources;
    PrinterEnvironment *printers = nullptr; // none: nothing can be sent (logged)
    ToastPresenter *toasts = nullptr;       // told of a job that did not print
};
std::shared_ptr<const SalePrintout> salePrintout(ScreenContext &context, const Basket &basket);

// One receipt on one printer ("Printing receipt for printer: "; a failure is logged as "Error
// printing receipt: " and told with the warning toast). Whether it was sent.
QCoro::Task<bool> printTaxInvoice(std::shared_ptr<const SalePrintout> sale,
                                  std::shared_ptr<ReceiptPrinter> printer, bool openDrawer);
// One kitchen order on one printer: a printer without categories always prints, one with
// categories only when the sale touches one of them (matchingKitchenCategories); a failure is
// logged as "Error printing kitchen order: " and told with the warning toast. False only when
// it was to print and did not.
QCoro::Task<bool> printKitchenOrder(std::shared_ptr<const SalePrintout> sale,
                                    std::shared_ptr<ReceiptPrinter> printer);

// The printer's categories, in the printer's order, that the sale's lines touch: the category of
// each line's product and, for a variant (type 4), the category of its parent product. Lines or
// parents whose product is not stored add none.
QStringList matchingKitchenCategories(const ProductSource &products,
                                      const std::vector<std::shared_ptr<BasketLine>> &lines,
                                      const QStringList &printerCategories);

} // namespace vantro
