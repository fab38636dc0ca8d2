/*
 * Lays out a stock take as a report or as a count sheet and hands the finished PDF to the viewer.
 * Both take the same path: a body function builds the header block, a row per line in name order
 * and the framed totals, stocktakeDocument wraps them in one run, and renderPdf turns that into
 * bytes. Cells and columns are separate lists that belong together by position, so they have to
 * change together. The totals come from the DTO and are not added up again here.
 */
#include "pdfs/stocktake_pdf.h"

#include "pdfs/page_frame.h"
#include "pdfs/pdf_viewer.h"
#include "pdfs/stocktake_data.h"
#include "printing/receipt_sources.h"

#include <algorithm>

namespace vantro {

namespace stocktake_pdf_detail {

using namespace pdf;

const QString kCountDots(26, u'.');

// clang-format off
const std::vector<TableColumn> kReportColumns{
    {QStringLiteral("SKU"), 1}, {QStringLiteral("PRODUCT"), 2},
    {QStringLiteral("EXPECTED"), 1, true}, {QStringLiteral("ACTUAL"), 1, true},
    {QStringLiteral("DIFFERENCE"), 1, true}, {QStringLiteral("INCL."), 1, true},
    {QStringLiteral("GP"), 1, true}, {QStringLiteral("GP %"), 1, true}};
// clang-format on

// Pointers into the DTO's rows by product name, comparing character codes; the DTO keeps its order.
std::vector<const StockTakeLineDTO *> sortedLines(const StockTakeDTO &data) {
    // The pointers hold only while data.lines is neither changed nor moved; the body functions use
    // them up before they return.
    std::vector<const StockTakeLineDTO *> sorted;
    sorted.reserve(data.lines.size());
    for (const StockTakeLineDTO &line : data.lines)
        sorted.push_back(&line);
    // Rows of the same name, such as several "Unknown Product" ones, keep the order of the DTO,
    // which a plain sort would not promise.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto *a, const auto *b) { return a->productName < b->productName; });
    return sorted;
}

BlockPtr stocktakeHeader(const StockTakeDTO &data, const QString &title, std::vector<TableColumn> columns) {
    return documentHeader({data.logoBytes,
                           data.siteName,
                           title,
                           {infoColumn({{QStringLiteral("DATE"), documentDateTime(data.date)}}),
                            infoColumn({{QStringLiteral("LOCATION"), data.siteName}}),
                            infoColumn({{QStringLiteral("STOCK TAKE TYPE"), data.typeName}})},
                           std::move(columns)});
}

// cells needs an entry for each of the columns, an empty one where nothing is printed, as under
// PRODUCT in both totals rows.
void appendTotals(std::vector<BlockPtr> &body, const std::vector<TableColumn> &columns,
                  const QStringList &cells) {
    body.push_back(rule(colours::frameGrey));
    body.push_back(tableTextRow(columns, cells, RowKind::CentredTotals));
    body.push_back(rule(colours::frameGrey));
}

std::vector<BlockPtr> reportBody(const StockTakeDTO &data) {
    std::vector<BlockPtr> body{stocktakeHeader(data, QStringLiteral("Stock Take"), kReportColumns)};
    for (const StockTakeLineDTO *line : sortedLines(data))
        body.push_back(
            tableTextRow(kReportColumns, {line->sku, line->productName, documentAmount(line->expected),
                                          documentAmount(line->counted), documentAmount(line->difference),
                                          documentAmount(line->incl), documentAmount(line->gp),
                                          documentAmount(line->gpPercentage)}));
    appendTotals(body, kReportColumns,
                 {QStringLiteral("TOTAL"), QString(), documentAmount(data.expected),
                  documentAmount(data.counted), documentAmount(data.difference), documentAmount(data.incl),
                  documentAmount(data.gp), documentAmount(data.gpPercentage)});
    return body;
}

// blind decides on the expected quantity in three places, the columns, the line cells and the
// totals, which must agree: a blind row has the three cells SKU, product and dots, an open one
// puts the expected quantity before the dots.
std::vector<BlockPtr> countSheetBody(const StockTakeDTO &data, bool blind) {
    std::vector<TableColumn> columns{{QStringLiteral("SKU"), 1}, {QStringLiteral("PRODUCT"), 2}};
    if (!blind)
        columns.push_back({QStringLiteral("EXPECTED"), 1, true});
    columns.push_back({QStringLiteral("ACTUAL"), 1, true});

    // columns is copied into the header, not moved, since the rows and totals below still need it.
    std::vector<BlockPtr> body{stocktakeHeader(data, QStringLiteral("Stock Take Count Sheet"), columns)};
    for (const StockTakeLineDTO *line : sortedLines(data)) {
        QStringList cells{line->sku, line->productName};
        if (!blind)
            cells << documentAmount(line->expected);
        cells << kCountDots;
        body.push_back(tableTextRow(columns, cells));
    }
    QStringList totals{QStringLiteral("TOTAL"), QString()};
    if (!blind)
        totals << documentAmount(data.expected);
    totals << kCountDots;
    appendTotals(body, columns, totals);
    return body;
}

PdfDocument stocktakeDocument(std::vector<BlockPtr> body, const StockTakeDTO &data) {
    PdfDocument document;
    document.addRun(documentRun(std::move(body), {data.guid, {}, std::nullopt, FooterAlign::Centre}));
    return document;
}

} // namespace stocktake_pdf_detail

// The generators are coroutines from their first line, so that a layout failure completes the
// returned task instead of escaping the call.

QCoro::Task<QByteArray> generateStockTakePdf(StockTakeDTO data) {
    using namespace stocktake_pdf_detail;
    PdfDocument document = stocktakeDocument(reportBody(data), data);
    co_return co_await renderPdf(std::move(document));
}

QCoro::Task<> viewStockTakePdf(PdfViewer &viewer, StockTakeDTO data) {
    // A stock take has no number: its guid tells its file from another's.
    const QString fileName = numberedPdfName(QStringLiteral("stock_take"), data.guid);
    // data is given away here, so the file name has to be built first; viewer is used after the
    // wait and must outlive the task.
    QByteArray bytes = co_await generateStockTakePdf(std::move(data));
    co_await viewer.platformSpecificViewPdf(std::move(bytes), fileName);
}

QCoro::Task<QByteArray> generateStockTakeCountPdf(StockTakeDTO data, const GeneralSettingSource &settings) {
    using namespace stocktake_pdf_detail;
    // Read once and passed on, so that header, rows and totals of one sheet cannot disagree about
    // the setting.
    const bool blind = settings.isSettingEnabled(QStringLiteral("blind_stocktake"));
    PdfDocument document = stocktakeDocument(countSheetBody(data, blind), data);
    co_return co_await renderPdf(std::move(document));
}

QCoro::Task<> viewStockTakeCountPdf(PdfViewer &viewer, StockTakeDTO data,
                                    const GeneralSettingSource &settings) {
    const QString fileName = numberedPdfName(QStringLiteral("stock_take_count"), data.guid);
    // settings is read before the generator's first wait, as a QCoro task starts running when it
    // is called; viewer is needed until the end.
    QByteArray bytes = co_await generateStockTakeCountPdf(std::move(data), settings);
    co_await viewer.platformSpecificViewPdf(std::move(bytes), fileName);
}

} // namespace vantro
