#include "till/till_payment_complete_printing.h"

#include "blocs/basket_bloc.h"
#include "blocs/receipt_printer_bloc.h"
#include "blocs/store_registry.h"
#include "models/basket.h"
#include "models/receipt_printer.h"
#include "pdfs/document_sources.h"
#include "platform/log.h"
#include "printing/cash_drawer.h"
#include "printing/extension_service.h"
#include "printing/sale_receipt.h"
#include "shell/screen_context.h"
#include "till/till_payment_sources.h"

namespace vantro {

namespace till_payment_complete_printing_detail {

using Printers = std::vector<std::shared_ptr<ReceiptPrinter>>;

// The printers that get a receipt: a lone printer whatever its kind, else those that are not
// kitchen printers.
Printers receiptPrinters(const Printers &all) {
    if (all.size() == 1)
        return all;
    Printers chosen;
    for (const auto &printer : all) {
        if (printer->isKitchenPrinter != true)
            chosen.push_back(printer);
    }
    return chosen;
}

QCoro::Task<> printReceipts(ScreenContext &context, std::shared_ptr<Basket> basket, bool openDrawer) {
    StoreRegistry &registry = context.registry;
    const Printers all = registry.get<ReceiptPrinterBloc>().receiptPrinterBox().values();
    if (all.empty()) {
        debugLog(QStringLiteral("No receipt printer stored: the document is not shown from here"));
        co_return;
    }
    const BasketBloc::Lines lines = registry.get<BasketBloc>().basketLines(basket->guid.value_or(QString()));
    std::shared_ptr<const DocumentListSources> sources = saleDocumentSources(registry);
    const Basket sale = *basket;
    co_await printOnEachPrinter(
        context.platform.printers, receiptPrinters(all),
        [&](const ReceiptPrinter &printer) {
            debugLog(QStringLiteral("Printing receipt for printer: ") + printer.description.value_or(QString()));
            return buildReceipt(sale, lines, sources->records().stores(), openDrawer, printer);
        },
        QStringLiteral("Error printing receipt: "));
}

} // namespace till_payment_complete_printing_detail

QCoro::Task<> printReceipt(ScreenContext &context, std::shared_ptr<Basket> basket, bool skipKitchenOrder,
                           bool openDrawer) {
    Q_UNUSED(skipKitchenOrder);
    co_await till_payment_complete_printing_detail::printReceipts(context, std::move(basket), openDrawer);
}

QCoro::Task<> printTaxInvoiceAll(ScreenContext &context, std::shared_ptr<Basket> basket) {
    co_await till_payment_complete_printing_detail::printReceipts(context, std::move(basket), false);
}

QCoro::Task<> printKitchenOrderAll(ScreenContext &, std::shared_ptr<Basket>) {
    debugLog(QStringLiteral("Kitchen orders are not reprinted from here yet"));
    co_return;
}

QCoro::Task<> sendCashDrawerCommand(ScreenContext &context) {
    debugLog(QStringLiteral("Sending cash drawer command"));
    if (!context.platform.printers)
        co_return;
    ExtensionService service(*context.platform.printers);
    co_await openCashDrawerOnPrinters(service, context.registry.get<ReceiptPrinterBloc>().receiptPrinterBox().values());
}

} // namespace vantro
