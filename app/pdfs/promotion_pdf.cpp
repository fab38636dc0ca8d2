/*
 * Lays out the promotion summary and renders it to PDF bytes. promotionBody stacks the blocks in
 * page order: header, three columns of rules, customers and locations, then the override table.
 * generatePromotionPdf puts that body and a footer into one run and renders it, and
 * viewPromotionPdf passes the bytes on to the viewer. The content comes from the DTO alone, except
 * the printed date, which is read from the clock while the body is built.
 */
#include "pdfs/promotion_pdf.h"

#include "pdfs/page_frame.h"
#include "pdfs/pdf_viewer.h"
#include "pdfs/promotion_data.h"
#include "platform/uncaught.h"

namespace vantro {

namespace promotion_pdf_detail {

using namespace pdf;

// clang-format off
const std::vector<TableColumn> kRuleColumns{
    {QStringLiteral("PRODUCT"), 2}, {QStringLiteral("SKU"), 1}, {QStringLiteral("SELL"), 1, true},
    {QStringLiteral("DISCOUNT"), 1, true}, {QStringLiteral("NEW SELL"), 1, true}};
// clang-format on

QString percent(double value) {
    return documentAmount(value) + u'%';
}

// A label with one value line per entry, or the fallback line when there are none.
BlockPtr listColumn(const QString &label, const QStringList &names, const QString &none) {
    std::vector<BlockPtr> items{text(label, styles::label)};
    if (names.isEmpty())
        items.push_back(text(none, styles::value));
    for (const QString &name : names)
        items.push_back(text(name, styles::value));
    return column(std::move(items));
}

// The first pair is placed without a gap and labelled puts 10 pt before each later one, so the
// column starts level with the two lists beside it.
BlockPtr rulesColumn(const PromotionDTO &data) {
    const auto labelled = [](std::vector<BlockPtr> &items, const QString &label, const QString &value) {
        items.push_back(spacer(0, 10));
        items.push_back(text(label, styles::label));
        items.push_back(text(value, styles::value));
    };
    std::vector<BlockPtr> items{text(QStringLiteral("PRINTED DATE"), styles::label),
                                text(documentDateTime(QDateTime::currentDateTime()), styles::value)};
    labelled(items, QStringLiteral("DISCOUNT PERCENT"), percent(data.discountPercent));
    // Has no label of its own and so reads as a second line under the percentage. A coupon code of
    // "SAVE10" gives the manual wording here and then its own COUPON CODE block; an empty code
    // gives the automatic wording and no block.
    items.push_back(text(data.couponCode.isEmpty() ? QStringLiteral("Applied Automatically")
                                                   : QStringLiteral("Applied Manually With Coupon Code"),
                         styles::value));
    if (!data.couponCode.isEmpty())
        labelled(items, QStringLiteral("COUPON CODE"), data.couponCode);
    labelled(items, QStringLiteral("START DATE"),
             data.startDate ? documentDateTime(*data.startDate) : QStringLiteral("N/A"));
    labelled(items, QStringLiteral("END DATE"),
             data.endDate ? documentDateTime(*data.endDate) : QStringLiteral("Continues indefinitely"));
    return column(std::move(items));
}

std::vector<BlockPtr> promotionBody(const PromotionDTO &data) {
    BlockPtr summary = infoColumn({{QStringLiteral("SUMMARY"), data.summary}});
    // The last header field, where the sale documents pass their table columns, stays empty: this
    // table begins further down, under its own heading.
    std::vector<BlockPtr> body{
        documentHeader(
            {data.logoBytes, data.companyName, data.promotionName, {std::move(summary)}, std::nullopt}),
        spacer(0, 10), rule(colours::lightRule), spacer(0, 10)};
    body.push_back(contentRow({flexible(rulesColumn(data)), spacer(50, 0),
                               flexible(listColumn(QStringLiteral("CUSTOMERS"), data.customerNames,
                                                   QStringLiteral("All Customers"))),
                               spacer(50, 0),
                               flexible(listColumn(QStringLiteral("LOCATIONS"), data.locationNames,
                                                   QStringLiteral("All Locations"))),
                               spacer(50, 0)},
                              Align::Start));
    body.push_back(spacer(0, 10));
    body.push_back(rule(colours::lightRule));
    body.push_back(spacer(0, 10));
    // The heading and the head band stay on the page of the first rule.
    const BlockPtr heading = text(QStringLiteral("OVERRIDE RULES"), styles::label);
    // Without products the heading and the fallback line form one unbreakable block, and the early
    // return leaves out the table head.
    if (data.products.empty()) {
        body.push_back(keepTogether(
            column({heading, spacer(0, 5), text(QStringLiteral("No override rules"), styles::value)},
                   Align::Stretch)));
        return body;
    }
    body.push_back(
        keepWithNext(column({heading, spacer(0, 5), tableHeadBand(kRuleColumns)}, Align::Stretch)));
    // The cells are matched to kRuleColumns by position, so a change to the order or number of
    // columns has to be made in both places.
    for (const PromotionProductDTO &product : data.products)
        body.push_back(tableTextRow(kRuleColumns,
                                    {product.productName, product.sku, documentAmount(product.sell),
                                     percent(product.discountPercentage), documentAmount(product.newSell)}));
    return body;
}

} // namespace promotion_pdf_detail

// A coroutine from its first line, so that a layout failure completes the returned task.
QCoro::Task<QByteArray> generatePromotionPdf(PromotionDTO data) {
    using namespace promotion_pdf_detail;
    PdfDocument document;
    // The promotion's name is the barcode text and the empty braces mean no footer lines.
    document.addRun(
        documentRun(promotionBody(data), {data.guid, {}, data.promotionName, FooterAlign::Bottom}));
    co_return co_await renderPdf(std::move(document));
}

QCoro::Task<> viewPromotionPdf(PdfViewer &viewer, PromotionDTO data) {
    // Two promotions may share a name: the guid tells their files apart.
    QString fileName = numberedPdfName(QStringLiteral("promotion"), data.guid);
    // The file name is built before this line because data is moved away here. The viewer is used
    // only after this wait, so it must still exist then.
    QByteArray bytes = co_await generatePromotionPdf(std::move(data));
    // The bytes and the name are moved into the task, which may go on running after this coroutine
    // and its locals have ended.
    fireAndForget(viewer.platformSpecificViewPdf(std::move(bytes), std::move(fileName)));
}

} // namespace vantro
