/*
 * Manages the printers in the till's own box, without any back end. Adding and deleting work on
 * the box directly, while each change of a setting goes through updatePrinter, which applies it,
 * saves and tells listeners. Failures are logged and not passed on, so a finished task does not
 * prove that the change was stored.
 */
#include "blocs/receipt_printer_bloc.h"

#include "models/v_category.h"

namespace vantro {

ReceiptPrinterBloc::ReceiptPrinterBloc(const StoreServices &services)
    : Bloc(services, BackEnd::none)
    , m_receiptPrinterBox(lookUpBox<ReceiptPrinter>(QStringLiteral("receiptPrinterBox"))) {}

QCoro::Task<> ReceiptPrinterBloc::createReceiptPrinter(std::shared_ptr<ReceiptPrinter> printer) {
    try {
        // The comparison is exact and case-sensitive: a type of "USB" would count as another kind
        // and get a new guid.
        if (printer->type != QStringLiteral("usb"))
            printer->guid = newGuid();
        // These two defaults replace whatever the caller had set, so other values must be given
        // after the printer has been added.
        printer->charactersPerLine = 42;
        printer->isKitchenPrinter = false;
        m_receiptPrinterBox.add(printer);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error creating receiptPrinter: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> ReceiptPrinterBloc::deleteReceiptPrinter(std::shared_ptr<ReceiptPrinter> printer) {
    try {
        printer->remove();
        notifyListeners();
        logEvent(QStringLiteral("receipt_printer_deleted"));
    } catch (...) {
        logFailure(QStringLiteral("Error deleting receiptPrinter: "), std::current_exception());
    }
    co_return;
}

// Runs `set` on the record before anything else and has finished with it on return, which is why
// the callers' lambdas may capture their parameters by reference.
template <class Set>
void ReceiptPrinterBloc::updatePrinter(const std::shared_ptr<ReceiptPrinter> &printer, Set &&set,
                                       const QString &failureText) {
    try {
        set(*printer);
        // A printer in no box cannot be saved at all: say so here rather than to the uncaught
        // handler, and tell nobody.
        if (!printer->isInBox())
            throw DbError(QStringLiteral("This object is currently not in a box."));
        // The save is not awaited: listeners read the new value from the record in memory, perhaps
        // before it is stored.
        startSave(printer);
        notifyListeners();
    } catch (...) {
        logFailure(failureText, std::current_exception());
    }
}

QCoro::Task<> ReceiptPrinterBloc::updateMake(QString make, std::shared_ptr<ReceiptPrinter> printer) {
    updatePrinter(
        printer, [&](ReceiptPrinter &p) { p.make = std::move(make); },
        QStringLiteral("Error updating printer make: "));
    co_return;
}

QCoro::Task<> ReceiptPrinterBloc::updateCharPerLine(qint64 charactersPerLine,
                                                    std::shared_ptr<ReceiptPrinter> printer) {
    updatePrinter(
        printer, [&](ReceiptPrinter &p) { p.charactersPerLine = charactersPerLine; },
        QStringLiteral("Error updating printer charactersPerLine: "));
    co_return;
}

QCoro::Task<> ReceiptPrinterBloc::updateKitchenPrinterCategories(QList<std::shared_ptr<VCategory>> categories,
                                                                 std::shared_ptr<ReceiptPrinter> printer) {
    updatePrinter(
        printer,
        [&](ReceiptPrinter &p) {
            QStringList guids;
            guids.reserve(categories.size());
            // Each category keeps its place, also a null one: guids "a", none and "b" give "a", ""
            // and "b".
            for (const auto &category : categories)
                guids.append(category && category->guid ? *category->guid : QString());
            p.kitchenPrinterCategories = guids;
        },
        QStringLiteral("Error updating printer kitchenPrinterCategories: "));
    co_return;
}

} // namespace vantro
