// The till's printers: the hardware settings add, tune and remove them, printing reads the box.
// Printers never leave the till.
#pragma once

#include "blocs/bloc.h"
#include "models/receipt_printer.h"

#include <QList>

namespace vantro {

struct VCategory;

class ReceiptPrinterBloc : public Bloc {
    Q_OBJECT
public:
    explicit ReceiptPrinterBloc(const StoreServices &services);

    db::Box<ReceiptPrinter> receiptPrinterBox() const { return m_receiptPrinterBox; }

    // A discovered printer: a new guid unless it is a USB printer (whose guid names its print
    // queue), 42 characters a line, not a kitchen printer; added, and listeners told.
    QCoro::Task<> createReceiptPrinter(std::shared_ptr<ReceiptPrinter> printer);

    // Removes the printer, notifies and logs "receipt_printer_deleted".
    QCoro::Task<> deleteReceiptPrinter(std::shared_ptr<ReceiptPrinter> printer);

    // Each sets its field, starts saving the stored printer and notifies at once. A printer in no
    // box is logged and nobody is told; the value stays on the record.
    QCoro::Task<> updateMake(QString make, std::shared_ptr<ReceiptPrinter> printer);
    QCoro::Task<> updateCharPerLine(qint64 charactersPerLine, std::shared_ptr<ReceiptPrinter> printer);
    // The categories' guids in the given order (an empty text for one without); an empty list means
    // every category.
    QCoro::Task<> updateKitchenPrinterCategories(QList<std::shared_ptr<VCategory>> categories,
                                                 std::shared_ptr<ReceiptPrinter> printer);

private:
    template <class Set>
    void updatePrinter(const std::shared_ptr<ReceiptPrinter> &printer, Set &&set, const QString &failureText);

    db::Box<ReceiptPrinter> m_receiptPrinterBox;
};

} // namespace vantro
