/*
 * Lays out the four stock documents as PDFs and shows them. The public functions pass their DTO's
 * kind and fields to generate or view; the kind picks a row of kKindLayouts, which decides title,
 * file name and information columns, while the line table and the totals are the same for all.
 * supplierBody produces the blocks from top to bottom and generate renders them; view builds on
 * generate. Quantities go through supplierQuantity, amounts through documentAmount.
 */
#include "pdfs/supplier_documents.h"

#include "pdfs/page_frame.h"
#include "pdfs/pdf_viewer.h"
#include "platform/uncaught.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vantro {

namespace supplier_documents_detail {

using namespace pdf;

enum class SecondColumn {
    SupplierAndNote,     // supplier, its tax reference, the note
    SupplierAndLocation, // supplier, its tax reference, "LOCATION"
    Transfer,            // "TRANSFER FROM", "TRANSFER TO"
};

// What the layout of one kind differs in.
struct KindLayout {
    // Ends in the opening bracket that headerOf closes after the document number: 17 gives "Stock
    // Order (17)".
    const char *titlePrefix;
    const char *fileStem; // the file is this, "_" and the document's number (its guid without one)
    SecondColumn second;
    bool noteInFirstColumn; // after a gap that stays when the note is empty
    bool delivery;          // the delivery column, when both the date and the address are given
};

// By kind: order, received, return, transfer.
// clang-format off
const KindLayout kKindLayouts[] = {
    {"Stock Order (", "order", SecondColumn::SupplierAndNote, false, true},
    {"Stock Received (", "stock_receipt", SecondColumn::SupplierAndLocation, true, false},
    {"Stock Return (", "stock_return", SecondColumn::SupplierAndLocation, true, true},
    {"Stock Transfer (", "stock_transfer", SecondColumn::Transfer, true, false},
};

// The rows and the totals below give five cells in this order; a column added here needs a cell in
// both.
const std::vector<TableColumn> kLineColumns{
    {QStringLiteral("PRODUCT"), 2}, {QStringLiteral("QTY"), 1, true}, {QStringLiteral("EXCL."), 1, true},
    {QStringLiteral("VAT"), 1, true}, {QStringLiteral("INCL."), 1, true}};
// clang-format on

const KindLayout &kindLayout(SupplierDocumentKind kind) {
    return kKindLayouts[int(kind)];
}

// A column of label/value pairs in which each pair carries the gap before it: an optional pair
// with an empty value drops its gap too, and a gap of its own stays whatever follows.
class PairColumn {
public:
    // A pair that is not optional is printed with its label even when the value is empty, as
    // REFERENCE is. Since a dropped pair takes its gap along, REG. NUMBER follows REFERENCE at the
    // usual 10, not 20, when there is no tax number.
    PairColumn &pair(const QString &label, const QString &value, bool gapBefore, bool optional) {
        if (optional && value.isEmpty())
            return *this;
        if (gapBefore)
            gap();
        m_items.push_back(text(label, styles::label));
        m_items.push_back(text(value, styles::value));
        return *this;
    }
    PairColumn &gap() {
        m_items.push_back(spacer(0, 10));
        return *this;
    }
    // Gives the collected blocks away, so it has to be the last call on a column.
    BlockPtr block() { return column(std::move(m_items)); }

private:
    std::vector<BlockPtr> m_items;
};

BlockPtr firstColumn(const KindLayout &layout, const SupplierDocumentFields &data) {
    PairColumn column;
    column.pair(QStringLiteral("ORDER DATE"), documentDateTime(data.orderDate), false, false)
        .pair(QStringLiteral("REFERENCE"), data.reference, true, false)
        .pair(QStringLiteral("TAX NUMBER"), data.siteTaxNumber, true, true)
        .pair(QStringLiteral("REG. NUMBER"), data.siteRegistrationNumber, true, true);
    if (layout.noteInFirstColumn)
        column.gap().pair(QStringLiteral("NOTE"), data.note, false, true);
    return column.block();
}

BlockPtr secondColumn(const KindLayout &layout, const SupplierDocumentFields &data) {
    PairColumn column;
    switch (layout.second) {
    case SecondColumn::SupplierAndNote:
        column.pair(QStringLiteral("SUPPLIER"), data.supplierName, false, true)
            .pair(QStringLiteral("SUPPLIER TAX REF"), data.supplierTaxReference, true, true)
            .pair(QStringLiteral("NOTE"), data.note, true, true);
        break;
    case SecondColumn::SupplierAndLocation:
        column.pair(QStringLiteral("SUPPLIER"), data.supplierName, false, true)
            .pair(QStringLiteral("SUPPLIER TAX REF"), data.supplierTaxReference, true, true)
            .pair(QStringLiteral("LOCATION"), data.locationName, true, true);
        break;
    case SecondColumn::Transfer:
        column.pair(QStringLiteral("TRANSFER FROM"), data.sendingLocationName, false, false)
            .pair(QStringLiteral("TRANSFER TO"), data.receivingLocationName, true, false);
        break;
    }
    return column.block();
}

BlockPtr informationRow(const KindLayout &layout, const SupplierDocumentFields &data) {
    std::vector<BlockPtr> parts{flexible(firstColumn(layout, data)), spacer(50, 0),
                                flexible(secondColumn(layout, data)), spacer(50, 0)};
    // Date and address appear together or not at all: with one of them missing the row keeps its
    // first two columns and the spacer after them.
    if (layout.delivery && data.deliveryDate && !data.deliveryAddress.isEmpty()) {
        PairColumn delivery;
        delivery
            .pair(QStringLiteral("DELIVERY DATE"), data.deliveryDate->toString(QStringLiteral("yyyy-MM-dd")),
                  false, false)
            .pair(QStringLiteral("DELIVERY ADDRESS"), addressLines(data.deliveryAddress), true, false);
        parts.push_back(flexible(delivery.block()));
    }
    return contentRow(std::move(parts), Align::Start);
}

// The frame's header with the kind's own information row as its one column, then the table head.
BlockPtr headerOf(const KindLayout &layout, const SupplierDocumentFields &data) {
    const QString title = QString::fromLatin1(layout.titlePrefix) + data.documentNumber + u')';
    return documentHeader(
        {data.logoBytes, data.siteName, title, {informationRow(layout, data)}, kLineColumns});
}

std::vector<BlockPtr> supplierBody(const KindLayout &layout, const SupplierDocumentFields &data) {
    // Sorts pointers, so the DTO keeps the order given, and rows of equal name stay in that order
    // among themselves. Names compare by character code, which puts "Zinc" before "apple".
    std::vector<const SupplierDocumentLineDTO *> sorted;
    sorted.reserve(data.lines.size());
    for (const SupplierDocumentLineDTO &line : data.lines)
        sorted.push_back(&line);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto *a, const auto *b) { return a->productName < b->productName; });

    std::vector<BlockPtr> body{headerOf(layout, data)};
    for (const SupplierDocumentLineDTO *line : sorted)
        body.push_back(
            tableTextRow(kLineColumns, {line->productName, supplierQuantity(line->quantity),
                                        documentAmount(line->exclPrice), documentAmount(line->vatAmount),
                                        documentAmount(line->inclPrice)}));
    body.push_back(rule(colours::frameGrey));
    body.push_back(tableTextRow(kLineColumns,
                                {QStringLiteral("TOTAL"), QString(), documentAmount(data.excl),
                                 documentAmount(data.vat), documentAmount(data.incl)},
                                RowKind::Totals));
    body.push_back(rule(colours::frameGrey));
    return body;
}

// A coroutine from its first line, so that a layout failure completes the returned task.
QCoro::Task<QByteArray> generate(SupplierDocumentKind kind, SupplierDocumentFields data) {
    const KindLayout &layout = kindLayout(kind);
    PdfDocument document;
    document.addRun(
        documentRun(supplierBody(layout, data), {data.guid, {}, data.documentNumber, FooterAlign::Centre}));
    co_return co_await renderPdf(std::move(document));
}

QCoro::Task<> view(PdfViewer &viewer, SupplierDocumentKind kind, SupplierDocumentFields data) {
    QString fileName =
        documentPdfName(QString::fromLatin1(kindLayout(kind).fileStem), data.documentNumber, data.guid);
    QByteArray bytes = co_await generate(kind, std::move(data));
    // Not awaited, unlike the showing of a stock take: this task completes without the viewer's
    // outcome, so a failure of generate reaches the caller but one of the showing does not come
    // through this task.
    fireAndForget(viewer.platformSpecificViewPdf(std::move(bytes), std::move(fileName)));
}

} // namespace supplier_documents_detail

// Writes the shortest decimal text that reads back as the same double: 2.5 stays 2.5, 3 becomes
// 3.0 and 0.0000001 becomes 1e-7. Magnitudes from 1e-6 up to but not including 1e21 are written
// out, as is zero; the others take an exponent.
QString supplierQuantity(double quantity) {
    // Not-a-number and infinity go first, as the steps below expect digits: nan would come out as
    // nan.0.
    if (std::isnan(quantity))
        return QStringLiteral("NaN");
    if (std::isinf(quantity))
        return quantity < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    const double magnitude = std::fabs(quantity);
    // Zero is below 1e-6 too, but must not take an exponent; it comes out as 0.0.
    const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
    // Ample: the longest plain text has about 25 characters, a sign, "0.", five zeros and 17
    // digits, so to_chars cannot run out of room and its error code is not looked at.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, quantity,
                                       exponent ? std::chars_format::scientific : std::chars_format::fixed);
    QString digits = QString::fromLatin1(buffer, qsizetype(written.ptr - buffer));
    if (exponent) {
        // 1e-07 reads 1e-7 and 1e+21 stays 1e+21: no leading zeros in the exponent.
        const qsizetype e = digits.indexOf(u'e');
        // Skips the e and the sign, which to_chars always writes. In 1e-07 the scan starts at the
        // 0 and removes it; the bound of size minus 1 keeps the last digit in place.
        qsizetype first = e + 2;
        while (first < digits.size() - 1 && digits.at(first) == u'0')
            digits.remove(first, 1);
        return digits;
    }
    if (!digits.contains(u'.'))
        digits += QStringLiteral(".0");
    return digits;
}

QCoro::Task<QByteArray> generateSupplierOrderPdf(SupplierOrderDTO data) {
    // The move hands on only the DTO's shared fields. kind is a static constant of the type, so
    // reading it next to the move works in whatever order the arguments are evaluated.
    return supplier_documents_detail::generate(data.kind, std::move(data));
}

QCoro::Task<QByteArray> generateStockReceiptPdf(StockReceiptDTO data) {
    return supplier_documents_detail::generate(data.kind, std::move(data));
}

QCoro::Task<QByteArray> generateSupplierReturnPdf(SupplierReturnDTO data) {
    return supplier_documents_detail::generate(data.kind, std::move(data));
}

QCoro::Task<QByteArray> generateStockTransferPdf(StockTransferDTO data) {
    return supplier_documents_detail::generate(data.kind, std::move(data));
}

QCoro::Task<> viewSupplierOrderPdf(PdfViewer &viewer, SupplierOrderDTO data) {
    // viewer is passed on by reference and has to live until the showing is over, not just until
    // this task completes.
    return supplier_documents_detail::view(viewer, data.kind, std::move(data));
}

QCoro::Task<> viewStockReceiptPdf(PdfViewer &viewer, StockReceiptDTO data) {
    return supplier_documents_detail::view(viewer, data.kind, std::move(data));
}

QCoro::Task<> viewSupplierReturnPdf(PdfViewer &viewer, SupplierReturnDTO data) {
    return supplier_documents_detail::view(viewer, data.kind, std::move(data));
}

QCoro::Task<> viewStockTransferPdf(PdfViewer &viewer, StockTransferDTO data) {
    return supplier_documents_detail::view(viewer, data.kind, std::move(data));
}

} // namespace vantro
