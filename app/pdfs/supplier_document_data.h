// The prepared data of the four stock documents kept as supplier orders: the stock order to a
// supplier, stock received from a supplier, a return to a supplier and a transfer between two
// sites. They share one record and one preparation; what tells them apart (which parties are
// looked up, their fallbacks, where the logo comes from, the delivery details) is a row of data
// per kind. Each kind still has a type of its own, so that a document cannot be shown as another.
#pragma once

#include "pdfs/document_sources.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

struct SupplierOrderFields;
struct SupplierOrderLine;

// Also the index of each kind in the tables of its data and layout.
enum class SupplierDocumentKind { Order, Receipt, Return, Transfer };

// One document line; the amounts are the line's own, unrounded.
struct SupplierDocumentLineDTO {
    QString productName = QStringLiteral("Unknown Product");
    double quantity = 0;
    double exclPrice = 0; // the line's cost: unit price times quantity, without VAT
    double vatAmount = 0;
    double inclPrice = 0; // cost plus VAT

    bool operator==(const SupplierDocumentLineDTO &) const = default;
};
using SupplierOrderLineDTO = SupplierDocumentLineDTO;
using StockReceiptLineDTO = SupplierDocumentLineDTO;
using SupplierReturnLineDTO = SupplierDocumentLineDTO;
using StockTransferLineDTO = SupplierDocumentLineDTO;

// Every field any kind has; a field that a kind does not have stays empty (absent for the
// delivery date).
struct SupplierDocumentFields {
    QString guid;
    QString documentNumber; // the record's name: the number the store gave it
    QString siteName = QStringLiteral("Unknown Store");
    QString siteTaxNumber;
    QString siteRegistrationNumber;
    std::optional<QByteArray> logoBytes;
    QString supplierName;         // not on transfers; an order without one has an empty name
    QString supplierTaxReference; // not on transfers
    QString locationName;         // received: the receiving location; return: the sending one
    QString reference;            // the record's docNumber, as typed in the editor
    QDateTime orderDate;
    QString note;
    QString deliveryAddress;               // orders and returns: parts joined by two blanks
    std::optional<QDateTime> deliveryDate; // orders and returns
    QString sendingLocationName;           // transfers
    QString receivingLocationName;         // transfers
    double excl = 0;                       // sums of the lines, in line order
    double vat = 0;
    double incl = 0;
    std::vector<SupplierDocumentLineDTO> lines; // in the order given
};

template <SupplierDocumentKind K> struct SupplierDocumentDTO : SupplierDocumentFields {
    static constexpr SupplierDocumentKind kind = K;
};
using SupplierOrderDTO = SupplierDocumentDTO<SupplierDocumentKind::Order>;
using StockReceiptDTO = SupplierDocumentDTO<SupplierDocumentKind::Receipt>;
using SupplierReturnDTO = SupplierDocumentDTO<SupplierDocumentKind::Return>;
using StockTransferDTO = SupplierDocumentDTO<SupplierDocumentKind::Transfer>;

// The shared preparation: the supplier (not for transfers), one product per line, the totals, the
// store site, the logo of the kind's logo site, the locations and, for orders and returns, the
// delivery address. Missing records give the fallbacks of the kind; the only wait is the logo.
QCoro::Task<SupplierDocumentFields> prepareSupplierDocumentData(SupplierDocumentKind kind,
                                                                SupplierOrderFields record,
                                                                RecordList<SupplierOrderLine> lines,
                                                                DocumentStores stores);

QCoro::Task<SupplierOrderDTO> prepareSupplierOrderData(SupplierOrderFields record,
                                                       RecordList<SupplierOrderLine> lines,
                                                       DocumentStores stores);
QCoro::Task<StockReceiptDTO> prepareStockReceiptData(SupplierOrderFields record,
                                                     RecordList<SupplierOrderLine> lines,
                                                     DocumentStores stores);
QCoro::Task<SupplierReturnDTO> prepareSupplierReturnData(SupplierOrderFields record,
                                                         RecordList<SupplierOrderLine> lines,
                                                         DocumentStores stores);
// Reads no supplier.
QCoro::Task<StockTransferDTO> prepareStockTransferData(SupplierOrderFields record,
                                                       RecordList<SupplierOrderLine> lines,
                                                       DocumentStores stores);

} // namespace vantro
