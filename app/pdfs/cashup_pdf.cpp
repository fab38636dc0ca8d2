/*
 * Lays out the cash-up report from a prepared CashupDTO and hands the finished bytes to the
 * viewer. viewCashupPdf calls generateCashupPdf, which has cashupBody describe the blocks from top
 * to bottom, wraps them in a run with the footer barcode and renders the document. The amounts and
 * totals are printed as the data gives them; the one thing looked up here is each tender's basket,
 * for its status and number.
 */
#include "pdfs/cashup_pdf.h"

#include "models/basket.h"
#include "models/tender.h"
#include "pdfs/cashup_data.h"
#include "pdfs/document_sources.h"
#include "pdfs/page_frame.h"
#include "pdfs/pdf_viewer.h"

namespace vantro {

namespace cashup_pdf_detail {

using namespace pdf;

// clang-format off
const std::vector<TableColumn> kTenderColumns{
    {QStringLiteral("TENDER"), 2}, {QStringLiteral("COUNTED"), 1, true},
    {QStringLiteral("ACTUAL"), 1, true}, {QStringLiteral("DIFFERENCE"), 1, true}};
// The head band and the rows below it are built from the same list, so the cells of a row must be
// given in this order. The same holds for the other two tables.
const std::vector<TableColumn> kBreakdownColumns{
    {QStringLiteral("CASH BREAKDOWN"), 2}, {QStringLiteral("SALES TOTAL"), 1, true},
    {QStringLiteral("TIPS TOTAL"), 1, true}, {QStringLiteral("PETTY CASH TOTAL"), 1, true},
    {QStringLiteral("TOTAL"), 1, true}};
const std::vector<TableColumn> kTransactionColumns{
    {QStringLiteral("TRANSACTION"), 2}, {QStringLiteral("TENDER"), 1},
    {QStringLiteral("DATE"), 1}, {QStringLiteral("TOTAL"), 1, true}};
// clang-format on

// A basket that is not on the till, or one without a number, still shows its brackets.
QString transactionLabel(const Basket *basket) {
    // No basket at all gives "Sale (N/A)"; a basket with status 2 and number 17 gives "Parked
    // (17)".
    const QString label = cashupStatusLabel(basket ? basket->status : std::nullopt);
    const QString number = basket && basket->documentNumber ? *basket->documentNumber : QStringLiteral("N/A");
    return label + QStringLiteral(" (") + number + u')';
}

std::vector<BlockPtr> cashupBody(const CashupDTO &data, const BasketSource &baskets) {
    // The note can arrive as the four letters "null", which would otherwise be printed as they
    // stand. An empty note stays empty.
    const QString note = data.note == QLatin1String("null") ? QStringLiteral("N/A") : data.note;
    std::vector<BlockPtr> columns{infoColumn({{QStringLiteral("DATE"), documentDateTime(data.date)},
                                              {QStringLiteral("LOCATION"), data.siteName}}),
                                  infoColumn({{QStringLiteral("CASH UP TYPE"), data.typeName},
                                              {QStringLiteral("COMPLETED BY"), data.completedBy}}),
                                  infoColumn({{QStringLiteral("NOTE"), note}})};
    // The tender columns go in with the document header, so the tender rows follow it directly,
    // without a tableHeadBand call like those of the two later tables.
    std::vector<BlockPtr> body{documentHeader(
        {data.logoBytes, data.siteName, QStringLiteral("Cash Up"), std::move(columns), kTenderColumns})};

    for (const CashupLineDTO &line : data.lines)
        body.push_back(
            tableTextRow(kTenderColumns, {line.tenderName, documentAmount(line.expected),
                                          documentAmount(line.actual), documentAmount(line.difference)}));
    body.push_back(rule(colours::frameGrey));
    // These sums come ready from the data and are not added up again here, so a caller that
    // changes the rows must change the sums as well.
    body.push_back(tableTextRow(kTenderColumns,
                                {QStringLiteral("TOTAL"), documentAmount(data.expected),
                                 documentAmount(data.actual), documentAmount(data.difference)},
                                RowKind::CentredTotals));
    body.push_back(rule(colours::frameGrey));
    body.push_back(spacer(0, 20));

    // Each band stays on the page of its first row.
    body.push_back(keepWithNext(tableHeadBand(kBreakdownColumns)));
    body.push_back(
        tableTextRow(kBreakdownColumns, {QStringLiteral("Cash Breakdown"), documentAmount(data.salesTotal),
                                         documentAmount(data.tipsTotal), documentAmount(data.pettyCashTotal),
                                         documentAmount(data.total)}));
    body.push_back(rule(colours::frameGrey));
    body.push_back(spacer(0, 20));

    // Without tenders the report ends after the cash breakdown, so that no head band is printed
    // for an empty table.
    if (data.transactions.empty())
        return body;
    body.push_back(keepWithNext(tableHeadBand(kTransactionColumns)));
    for (const auto &tender : data.transactions) {
        if (!tender)
            continue;
        // The shared pointer keeps the basket alive while its label is made from the bare pointer.
        // A tender whose basket is not found still gets its row.
        const auto basket = baskets.basketByGuid(tender->basketGuid.value_or(QString()));
        body.push_back(tableTextRow(
            kTransactionColumns,
            {transactionLabel(basket.get()), tender->title.value_or(QStringLiteral("Unknown Tender")),
             documentDateTime(tender->createdAt.value_or(QDateTime::currentDateTime())),
             documentAmount(tender->amount.value_or(0.0))}));
    }
    return body;
}

} // namespace cashup_pdf_detail

// A missing status and an unknown one differ: none reads "Sale", like status 3, while a number
// outside 1 to 6, such as 9, reads "Basket".
QString cashupStatusLabel(std::optional<qint64> status) {
    if (!status)
        return QStringLiteral("Sale");
    switch (*status) {
    case 1:
        return QStringLiteral("Pending Basket");
    case 2:
        return QStringLiteral("Parked");
    case 3:
        return QStringLiteral("Sale");
    case 4:
        return QStringLiteral("Void Sale");
    case 5:
        return QStringLiteral("Account Payment");
    case 6:
        return QStringLiteral("Petty Cash");
    default:
        return QStringLiteral("Basket");
    }
}

QString cashupBarcodeText(const QDateTime &date) {
    // Whole milliseconds are all a date-time holds here, so the microseconds are always zero and
    // never printed.
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// A coroutine from its first line, so that a layout failure completes the returned task.
QCoro::Task<QByteArray> generateCashupPdf(CashupDTO data, const BasketSource &baskets) {
    using namespace cashup_pdf_detail;
    PdfDocument document;
    // The body is complete before the wait below, which is why the baskets are no longer needed
    // once rendering starts.
    document.addRun(documentRun(cashupBody(data, baskets),
                                {data.guid, {}, cashupBarcodeText(data.date), FooterAlign::Centre}));
    co_return co_await renderPdf(std::move(document));
}

QCoro::Task<> viewCashupPdf(PdfViewer &viewer, CashupDTO data, const BasketSource &baskets) {
    // A cash-up has no number: its guid tells its file from another's.
    const QString fileName = numberedPdfName(QStringLiteral("cashup_report"), data.guid);
    QByteArray bytes = co_await generateCashupPdf(std::move(data), baskets);
    // The viewer is first used after the rendering, so it must outlive that wait.
    co_await viewer.platformSpecificViewPdf(std::move(bytes), fileName);
}

} // namespace vantro
