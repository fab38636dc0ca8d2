/*
 * Gathers the data that a sale's printouts read and sends finished streams to the printers,
 * reporting those that fail. printOnEachPrinter works through its printers one at a time; a
 * failure goes to the log, to a toast through reportPrintFailure and into the returned list, and
 * the loop carries on. The same error then passes to reportWhenStopped, which arranges a second
 * report in case an unconfirmed job is stopped later. No state is kept between calls.
 */
#include "till/till_payment_sources.h"

#include "blocs/basket_bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/receipt_line_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/tender_bloc.h"
#include "blocs/tender_type_bloc.h"
#include "blocs/user_bloc.h"
#include "pdfs/document_sources.h"

namespace vantro {

std::unique_ptr<DocumentListSources> saleDocumentSources(StoreRegistry &registry) {
    // The boxes are read in one go with no co_await between them, so no other coroutine on this
    // thread can run between the first list and the last.
    DocumentListSources::Lists lists;
    lists.records.sites = registry.get<SiteBloc>().siteBox().values();
    lists.records.users = registry.get<UserBloc>().userBox().values();
    lists.records.communities = registry.get<CommunityBloc>().communityBox().values();
    lists.records.products = registry.get<ProductBloc>().productBox().values();
    lists.records.tenders = registry.get<TenderBloc>().tenderBox().values();
    lists.records.receiptLines = registry.get<ReceiptLineBloc>().receiptLineBox().values();
    lists.records.generalSettings = registry.get<GeneralSettingBloc>().generalSettingBox().values();
    lists.records.categories = registry.get<CategoryBloc>().categoryBox().values();
    lists.companies = registry.get<CompanyBloc>().companyBox().values();
    lists.tenderTypes = registry.get<TenderTypeBloc>().tenderTypeBox().values();
    lists.baskets = registry.get<BasketBloc>().basketBox().values();
    return std::make_unique<DocumentListSources>(std::move(lists));
}

} // namespace vantro

#include "components/toast_service.h"
#include "models/receipt_printer.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "printing/extension_service.h"
#include "printing/unconfirmed_print.h"

#include <QPointer>

namespace vantro {

void reportPrintFailure(ToastPresenter &toasts, const QString &what, const ReceiptPrinter &printer,
                        const QString &error) {
    const QString name = printer.description.value_or(QStringLiteral("Unknown Printer"));
    // "kitchen order" is titled "Kitchen Order Not Printed".
    QStringList words = what.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Only the first letter is raised and the rest is kept as given, so capitals inside a word
    // survive. Doubled spaces add no empty words, because the split skips them.
    for (QString &word : words)
        word = word.left(1).toUpper() + word.mid(1);
    VToastError::showToast(toasts,
                           QStringLiteral("The ") + what + QStringLiteral(" could not be printed on ") +
                               name + QStringLiteral(": ") + error,
                           words.join(QLatin1Char(' ')) + QStringLiteral(" Not Printed"));
}

void reportWhenStopped(const std::exception_ptr &error, const QString &errorPrefix,
                       const PrintFailureNotice &notice, const std::shared_ptr<ReceiptPrinter> &printer) {
    const std::shared_ptr<UnconfirmedPrint> print = unconfirmedPrintOf(error);
    if (!print)
        return;
    // The callback may run long after the send has returned, so it owns copies of the texts and
    // the printer. The toasts are held by QPointer, which turns null when they are destroyed; the
    // log line is written either way.
    print->whenStopped([errorPrefix, toasts = QPointer<ToastPresenter>(notice.toasts), what = notice.what,
                        printer](const QString &reason) {
        debugLog(errorPrefix + reason);
        if (toasts && printer)
            reportPrintFailure(*toasts, what, *printer, reason);
    });
}

QCoro::Task<std::vector<PrintFailure>>
printOnEachPrinter(PrinterEnvironment *environment, std::vector<std::shared_ptr<ReceiptPrinter>> printers,
                   PrinterStreamBuilder build, QString errorPrefix, PrintFailureNotice notice) {
    std::vector<PrintFailure> failures;
    // Captures by reference stay valid across the awaits below, because the locals and parameters
    // live in the coroutine's frame until it returns.
    const auto failed = [&](const std::shared_ptr<ReceiptPrinter> &printer, const QString &error) {
        debugLog(errorPrefix + error);
        if (notice.toasts && printer)
            reportPrintFailure(*notice.toasts, notice.what, *printer, error);
        failures.push_back({printer, error});
    };
    if (!environment) {
        // Each printer gets its own log line, toast and entry: two printers give two failures.
        for (const auto &printer : printers)
            failed(printer, QStringLiteral("no printer connection on this till"));
        co_return failures;
    }
    ExtensionService service(*environment);
    for (const auto &printer : printers) {
        // Declared inside the loop, so one printer's error cannot mark the next. It outlives the
        // handler because both reports below need it.
        std::exception_ptr sendError;
        try {
            QByteArray bytes = build(*printer);
            co_await service.printReceipt(*printer, std::move(bytes));
        } catch (...) {
            sendError = std::current_exception();
        }
        // An unconfirmed print counts as failed here at once, and its entry stays in the list
        // whatever becomes of the job later.
        if (sendError) {
            failed(printer, errorText(sendError));
            reportWhenStopped(sendError, errorPrefix, notice, printer);
        }
    }
    co_return failures;
}

} // namespace vantro
