/*
 * Prints a finished basket on the till's stored printers, or shows it as a PDF where there are
 * none. The sale operations freeze the sale with salePrintout, printerJobs decides per printer
 * between receipt and kitchen order, and runSaleJob carries out a job and hands a failed one to
 * the caller's handler. After a sale the jobs are let go unawaited, while the reprints wait for
 * theirs through awaitJobs. printFailedAgain skips the printer table and repeats the jobs it is
 * given. The drawer command needs no snapshot and goes straight to the stored printers.
 */
#include "till/till_payment_complete_printing.h"

#include "blocs/basket_bloc.h"
#include "blocs/receipt_printer_bloc.h"
#include "blocs/store_registry.h"
#include "components/toast_service.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/product.h"
#include "models/receipt_printer.h"
#include "pdfs/document_sources.h"
#include "pdfs/payment_document_data.h"
#include "pdfs/payment_documents.h"
#include "pdfs/pdf_viewer.h"
#include "pdfs/sale_documents.h"
#include "pdfs/tax_invoice_data.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "printing/cash_drawer.h"
#include "printing/extension_service.h"
#include "printing/kitchen_order.h"
#include "printing/sale_receipt.h"
#include "shell/screen_context.h"
#include "till/till_payment_sources.h"

#include <QSet>

namespace vantro {

namespace till_payment_complete_printing_detail {

using Printers = std::vector<std::shared_ptr<ReceiptPrinter>>;

Printers storedPrinters(ScreenContext &context) {
    return context.registry.get<ReceiptPrinterBloc>().receiptPrinterBox().values();
}

// One job to its end; a failure is handed on.
QCoro::Task<> runSaleJob(std::shared_ptr<const SalePrintout> sale, FailedSalePrint job,
                         FailedSalePrintHandler onFailed) {
    bool printed = false;
    if (job.job == SalePrintJob::receipt)
        printed = co_await printTaxInvoice(sale, job.printer, job.openDrawer);
    else
        printed = co_await printKitchenOrder(sale, job.printer);
    // printKitchenOrder also returns true when the sale touches no category of its printer, so
    // such a skip is not offered again. The handler gets the whole job with its printer and drawer
    // flag, which is what printFailedAgain needs to repeat it.
    if (!printed && onFailed)
        onFailed(job);
}

// The jobs the table gives each printer for the operation, started side by side.
std::vector<QCoro::Task<>> printerJobTasks(const std::shared_ptr<const SalePrintout> &sale,
                                           const Printers &printers, SalePrintOperation operation,
                                           bool skipKitchenOrder, bool openDrawer,
                                           const FailedSalePrintHandler &onFailed) {
    // A QCoro task runs from the moment it is created up to its first suspension, so filling this
    // vector already starts the jobs; the callers only decide whether to wait for them.
    std::vector<QCoro::Task<>> started;
    for (const auto &printer : printers) {
        if (!printer)
            continue;
        // After a sale a lone kitchen printer gets two tasks, the receipt and, unless skipped, the
        // kitchen order; that is why the two ifs below are not an else chain.
        const PrinterJobs jobs =
            printerJobs(operation, printers.size(), printer->isKitchenPrinter == true, skipKitchenOrder);
        if (jobs.receipt)
            started.push_back(
                runSaleJob(sale, FailedSalePrint{SalePrintJob::receipt, printer, openDrawer}, onFailed));
        // The drawer flag is fixed to false here, so a printer that gets both jobs is asked for
        // the kick once, with the receipt.
        if (jobs.kitchenOrder)
            started.push_back(
                runSaleJob(sale, FailedSalePrint{SalePrintJob::kitchenOrder, printer, false}, onFailed));
    }
    return started;
}

// Starts the jobs; none of them is awaited (a sale goes on while its receipts print).
void startPrinterJobs(const std::shared_ptr<const SalePrintout> &sale, const Printers &printers,
                      SalePrintOperation operation, bool skipKitchenOrder, bool openDrawer,
                      const FailedSalePrintHandler &onFailed) {
    for (QCoro::Task<> &job :
         printerJobTasks(sale, printers, operation, skipKitchenOrder, openDrawer, onFailed))
        fireAndForget(std::move(job));
}

// Ends once every started job has ended (a reprint's run, so that a press meanwhile is refused).
QCoro::Task<> awaitJobs(std::vector<QCoro::Task<>> jobs) {
    // The jobs run already, so awaiting them in list order does not make them run one after
    // another: with jobs of 2 and 5 seconds side by side the loop ends after about 5, not 7.
    for (QCoro::Task<> &job : jobs) {
        try {
            co_await job;
        } catch (...) {
            // Caught per job, so that an exception in one does not end the wait while later jobs
            // still run.
            reportUncaught(std::current_exception());
        }
    }
}

enum class ShownDocument { byStatus, taxInvoice };

// The document of a till without printers. A failure is only logged.
QCoro::Task<> showDocument(ScreenContext context, std::shared_ptr<const SalePrintout> sale,
                           ShownDocument which) {
    const Basket &basket = *sale->basket;
    // 0 leads to the tax invoice, as only 5 and 6 branch off below. A reprint of a basket with
    // status 5 therefore shows the tax invoice, while printReceipt shows the account payment; a
    // missing status also ends at the tax invoice.
    const qint64 status = which == ShownDocument::taxInvoice ? 0 : basket.status.value_or(0);
    bool failed = false;
    QString error;
    try {
        PdfViewer viewer(context.platform.documentsFolder, context.platform.fileOpener);
        const DocumentStores stores = sale->sources->stores();
        if (status == 5) {
            AccountPaymentDTO data = co_await prepareAccountPaymentData(basket, stores);
            co_await viewAccountPaymentPdf(viewer, std::move(data));
        } else if (status == 6) {
            PayoutReceiptDTO data = co_await preparePayOutReceiptData(basket, stores);
            co_await viewPayOutPdf(viewer, std::move(data));
        } else {
            TaxInvoiceDTO data = co_await prepareTaxInvoiceData(basket, sale->lines, stores);
            co_await viewTaxInvoicePdf(viewer, std::move(data));
        }
    } catch (...) {
        failed = true;
        error = errorText(std::current_exception());
    }
    // The exception ends here in a log entry and a toast, so the awaiting print operation finishes
    // normally and its onFailed is not called.
    if (failed)
        reportDocumentFailure(context.toasts, QStringLiteral("Error showing the document: "), error);
}

} // namespace till_payment_complete_printing_detail

void reportDocumentFailure(ToastPresenter &toasts, const QString &what, const QString &error) {
    debugLog(what + error);
    VToastError::showToast(toasts, QStringLiteral("The document could not be shown: ") + error,
                           QStringLiteral("Document Not Shown"),
                           ToastOptions{Qt::AlignTop | Qt::AlignRight, {}, ToastType::Error});
}

namespace tpcp = till_payment_complete_printing_detail;

// The result starts with both jobs off, and a case turns on what applies. After a sale with one
// front and one kitchen printer, the front one has alone and kitchenPrinter false and gets the
// receipt, the kitchen one gets the kitchen order. With a single kitchen printer alone is true, so
// it gets both.
PrinterJobs printerJobs(SalePrintOperation operation, std::size_t printerCount, bool kitchenPrinter,
                        bool skipKitchenOrder) {
    const bool alone = printerCount == 1;
    PrinterJobs jobs;
    switch (operation) {
    case SalePrintOperation::afterSale:
        jobs.receipt = alone || !kitchenPrinter;
        jobs.kitchenOrder = kitchenPrinter && !skipKitchenOrder;
        break;
    case SalePrintOperation::reprintReceipt:
        jobs.receipt = alone || !kitchenPrinter;
        break;
    case SalePrintOperation::reprintKitchenOrder:
        jobs.kitchenOrder = kitchenPrinter;
        break;
    }
    return jobs;
}

std::shared_ptr<const SalePrintout> salePrintout(ScreenContext &context, const Basket &basket) {
    auto sale = std::make_shared<SalePrintout>();
    sale->basket = std::make_shared<const Basket>(basket);
    sale->lines = context.registry.get<BasketBloc>().basketLines(basket.guid.value_or(QString()));
    sale->sources = saleDocumentSources(context.registry);
    // The printer environment and the toast presenter are held as plain pointers: both must
    // outlive the jobs, including those that startPrinterJobs does not await.
    sale->printers = context.platform.printers;
    sale->toasts = &context.toasts;
    return sale;
}

QStringList matchingKitchenCategories(const ProductSource &products,
                                      const std::vector<std::shared_ptr<BasketLine>> &lines,
                                      const QStringList &printerCategories) {
    QSet<QString> touched;
    for (const auto &line : lines) {
        if (!line || !line->productGuid)
            continue;
        const auto product = products.productByGuid(*line->productGuid);
        if (!product)
            continue;
        if (product->categoryGuid)
            touched.insert(*product->categoryGuid);
        // One step up is followed, from the variant to its parent. If the variant is in Specials
        // and its parent in Drinks, both are touched, and a printer set to Drinks alone still gets
        // the order.
        if (product->type == 4 && product->parent) {
            if (const auto parent = products.productByGuid(*product->parent); parent && parent->categoryGuid)
                touched.insert(*parent->categoryGuid);
        }
    }
    QStringList matching;
    for (const QString &category : printerCategories)
        if (touched.contains(category))
            matching << category;
    return matching;
}

QCoro::Task<bool> printTaxInvoice(std::shared_ptr<const SalePrintout> sale,
                                  std::shared_ptr<ReceiptPrinter> printer, bool openDrawer) {
    debugLog(QStringLiteral("Printing receipt for printer: ") + printer->description.value_or(QString()));
    // Named first: temporaries in an awaited call's arguments are not safe with every compiler.
    PrinterStreamBuilder build = [sale, openDrawer](const ReceiptPrinter &target) {
        // The builder captures sale by value and so keeps the snapshot alive for as long as the
        // printing holds the builder.
        return buildReceipt(*sale->basket, sale->lines, sale->sources->records().stores(), openDrawer,
                            target);
    };
    QString errorPrefix = QStringLiteral("Error printing receipt: ");
    PrintFailureNotice notice{sale->toasts, QStringLiteral("receipt")};
    tpcp::Printers target{printer};
    const std::vector<PrintFailure> failures = co_await printOnEachPrinter(
        sale->printers, std::move(target), std::move(build), std::move(errorPrefix), std::move(notice));
    co_return failures.empty();
}

QCoro::Task<bool> printKitchenOrder(std::shared_ptr<const SalePrintout> sale,
                                    std::shared_ptr<ReceiptPrinter> printer) {
    const QString description = printer->description.value_or(QString());
    debugLog(QStringLiteral("Printing kitchen order for printer: ") + description);
    const QStringList categories = printer->kitchenPrinterCategories.value_or(QStringList());
    if (categories.isEmpty()) {
        debugLog(QStringLiteral("Printing all categories for printer: ") + description);
    } else {
        const QStringList matching =
            matchingKitchenCategories(sale->sources->records(), sale->lines, categories);
        if (matching.isEmpty()) {
            debugLog(QStringLiteral("No matching categories found for printer: ") + description);
            // True, as nothing had to be printed: false would make runSaleJob hand this order on
            // as failed.
            co_return true;
        }
        // The matches decide whether to print and are logged; the builder below gets the sale's
        // full lines and the printer itself, not this list.
        debugLog(QStringLiteral("Matching categories: ") + matching.join(QStringLiteral(", ")));
    }
    PrinterStreamBuilder build = [sale](const ReceiptPrinter &target) {
        const RecordListSources &records = sale->sources->records();
        return buildKitchenOrder(*sale->basket, sale->lines, records, target, records, records, records);
    };
    QString errorPrefix = QStringLiteral("Error printing kitchen order: ");
    PrintFailureNotice notice{sale->toasts, QStringLiteral("kitchen order")};
    tpcp::Printers target{printer};
    const std::vector<PrintFailure> failures = co_await printOnEachPrinter(
        sale->printers, std::move(target), std::move(build), std::move(errorPrefix), std::move(notice));
    co_return failures.empty();
}

QCoro::Task<> printReceipt(ScreenContext context, std::shared_ptr<Basket> basket, bool skipKitchenOrder,
                           bool openDrawer, FailedSalePrintHandler onFailed) {
    // Taken before the first suspension: the task starts at once, so the basket is already copied
    // when the call returns to its caller. basket must not be null.
    std::shared_ptr<const SalePrintout> sale = salePrintout(context, *basket);
    const tpcp::Printers printers = tpcp::storedPrinters(context);
    if (printers.empty()) {
        // Without printers no drawer kick is sent.
        co_await tpcp::showDocument(context, std::move(sale), tpcp::ShownDocument::byStatus);
        co_return;
    }
    // The task ends as soon as the jobs are started, so its end says nothing about whether they
    // printed; failures come through onFailed.
    tpcp::startPrinterJobs(sale, printers, SalePrintOperation::afterSale, skipKitchenOrder, openDrawer,
                           onFailed);
}

QCoro::Task<> printTaxInvoiceAll(ScreenContext context, std::shared_ptr<Basket> basket,
                                 FailedSalePrintHandler onFailed) {
    std::shared_ptr<const SalePrintout> sale = salePrintout(context, *basket);
    const tpcp::Printers printers = tpcp::storedPrinters(context);
    if (printers.empty()) {
        co_await tpcp::showDocument(context, std::move(sale), tpcp::ShownDocument::taxInvoice);
        co_return;
    }
    // Into a local first: g++ 12 mishandles temporaries in a co_await.
    std::vector<QCoro::Task<>> jobs =
        tpcp::printerJobTasks(sale, printers, SalePrintOperation::reprintReceipt, false, false, onFailed);
    co_await tpcp::awaitJobs(std::move(jobs));
}

QCoro::Task<> printKitchenOrderAll(ScreenContext context, std::shared_ptr<Basket> basket,
                                   FailedSalePrintHandler onFailed) {
    const tpcp::Printers printers = tpcp::storedPrinters(context);
    if (printers.empty())
        co_return;
    // The user asked for the reprint and passed the manager PIN: skipKitchenOrder does not apply.
    std::vector<QCoro::Task<>> jobs =
        tpcp::printerJobTasks(salePrintout(context, *basket), printers,
                              SalePrintOperation::reprintKitchenOrder, false, false, onFailed);
    co_await tpcp::awaitJobs(std::move(jobs));
}

QCoro::Task<> printFailedAgain(ScreenContext context, std::shared_ptr<Basket> basket,
                               std::vector<FailedSalePrint> jobs, FailedSalePrintHandler onFailed) {
    if (jobs.empty())
        co_return;
    // A fresh snapshot: the retry prints the basket as it stands now, not as it was when the job
    // failed.
    std::shared_ptr<const SalePrintout> sale = salePrintout(context, *basket);
    std::vector<QCoro::Task<>> started;
    // The printer table is not asked again. A receipt that failed with its drawer flag set is
    // repeated with the kick, and a job that fails once more goes to onFailed like the first time.
    for (FailedSalePrint &job : jobs)
        if (job.printer)
            started.push_back(tpcp::runSaleJob(sale, std::move(job), onFailed));
    co_await tpcp::awaitJobs(std::move(started));
}

QCoro::Task<> sendCashDrawerCommand(ScreenContext context) {
    debugLog(QStringLiteral("Sending cash drawer command"));
    const tpcp::Printers printers = tpcp::storedPrinters(context);
    if (printers.empty())
        co_return;
    // Has to come before the service is built, which dereferences the pointer.
    if (!context.platform.printers) {
        debugLog(QStringLiteral("Error opening cash drawer: no printer connection on this till"));
        co_return;
    }
    ExtensionService service(*context.platform.printers);
    co_await openCashDrawerOnPrinters(service, printers);
}

} // namespace vantro
