/*
 * Builds small stock order documents from layout blocks, renders them to PDF bytes and reads those
 * back, so most checks look at the finished pages and not at the block tree. The helpers make the
 * header, rows and footer, documentRun joins them into a run, and render moves the document into
 * the asynchronous writer and waits for it. Text and its positions come from ReadPdf in points,
 * while logo and bar ink is measured on a bitmap and divided by kScale to get back to points. The
 * last tests call the text formatters and check the refusals.
 */
#include "pdf_reading.h"
#include "pdfs/barcode.h"
#include "pdfs/layout.h"
#include "pdfs/page_frame.h"
#include "platform/errors.h"
#include "support/async.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace vantro;
using namespace vantro::pdf;
using vantro::test::ReadPdf;

namespace {

// Used for both the header and the rows, so a change in the number of columns needs the same
// change in the cells that headerAndRows fills in.
const std::vector<TableColumn> kColumns{{QStringLiteral("Description"), 2},
                                        {QStringLiteral("Qty"), 1, true},
                                        {QStringLiteral("Amount"), 1, true}};

// An empty string and nullopt stay different here; the barcode test passes both and expects no
// bars from either.
DocumentFooter barcodeFooter(std::optional<QString> barcode) {
    return {QStringLiteral("guid-1234"), {}, std::move(barcode), FooterAlign::Centre};
}

// Zero-padded, so that no name is the start of another.
QString itemName(int i) {
    // Gives "Item 001" for 1. Three digits are enough up to 999 rows; beyond that "Item 100" would
    // also match "Item 1000".
    return QStringLiteral("Item %1").arg(i, 3, 10, QLatin1Char('0'));
}

// Row 3 reads "Item 003", "3.00", "7.50". The header is built right here, so a logo that cannot be
// read throws from this call, before there is a document to render.
std::vector<BlockPtr> headerAndRows(int rows, std::optional<QByteArray> logo = std::nullopt) {
    DocumentHeader header{std::move(logo),
                          QStringLiteral("Corner Store"),
                          QStringLiteral("Stock Order (SO-7)"),
                          {infoColumn({{QStringLiteral("SUPPLIER"), QStringLiteral("Acme")}})},
                          kColumns};
    std::vector<BlockPtr> body{documentHeader(header)};
    for (int i = 1; i <= rows; ++i)
        body.push_back(tableTextRow(kColumns, {itemName(i), documentAmount(i), documentAmount(i * 2.5)}));
    return body;
}

// Exceptions thrown while the pages are laid out come back through runTask, which the test of the
// row that is too tall depends on.
QByteArray render(PdfDocument document) {
    return vantro::test::runTask(renderPdf(std::move(document)));
}

// One solid colour that the text does not use, so the drawn logo can be found on the page by
// colour alone.
QByteArray pngOf(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A run of one page in the frame's format with a header of its own, as a card slip has.
PageRun slipRun(const QString &title) {
    PageRun run;
    run.format = documentPageFormat();
    // The title is captured by value because the closure leaves this function inside the run and
    // may outlive the caller's string.
    run.header = [title](const PageContext &) { return text(title, styles::title); };
    run.body = {text(QStringLiteral("Approved"), styles::value)};
    run.footer = [](const PageContext &page) { return documentFooter(barcodeFooter(std::nullopt), page); };
    return run;
}

// A qreal, so that whole pixel counts divided by it keep their half points.
constexpr qreal kScale = 2; // pixels per point in renderings

} // namespace

// Numbering must run across runs: with one order page and two slips, the second slip reads "Page 3
// / 3" and not "Page 1 / 1".
TEST(PageFrame, NumbersEveryPageAmongAllPagesOfTheDocument) {
    struct Case {
        const char *name;
        int rows;
        int slipRuns;
        int expectedPages; // 0: more than two, counted from the document
    };
    const QList<Case> cases = {
        {"one run of one page", 3, 0, 1},
        {"a page followed by two one-page runs", 3, 2, 3},
        {"one run flowing onto several pages", 80, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument document;
        document.addRun(documentRun(headerAndRows(c.rows), barcodeFooter(QStringLiteral("SO-7"))));
        for (int i = 0; i < c.slipRuns; ++i)
            document.addRun(slipRun(QStringLiteral("Merchant Copy %1").arg(i + 1)));
        const QByteArray bytes = render(std::move(document));
        if (c.slipRuns > 0)
            vantro::test::keepSample(QStringLiteral("frame_three_pages"), bytes);
        if (c.rows > 50)
            vantro::test::keepSample(QStringLiteral("frame_long_table"), bytes);
        ReadPdf pdf(bytes);
        if (c.expectedPages > 0)
            EXPECT_EQ(pdf.pages(), c.expectedPages);
        else
            EXPECT_GT(pdf.pages(), 2);
        for (int page = 0; page < pdf.pages(); ++page) {
            // A4 on its side: 297 mm * 72 / 25.4 is 841.89 points and 210 mm is 595.28.
            EXPECT_NEAR(pdf.pageSize(page).width(), 841.89, 0.01);
            EXPECT_NEAR(pdf.pageSize(page).height(), 595.28, 0.01);
            EXPECT_TRUE(
                pdf.text(page).contains(QStringLiteral("Page %1 / %2").arg(page + 1).arg(pdf.pages())))
                << pdf.text(page).toStdString();
        }
        // Every row is drawn once, in order, and the header only on the first page.
        const QString all = pdf.allText();
        qsizetype from = 0;
        for (int i = 1; i <= c.rows; ++i) {
            // Each search starts just past the previous match, so a row drawn too early is not
            // found. The ASSERT has to stop the test on a miss, because -1 would set the start
            // back to 0.
            const qsizetype at = all.indexOf(itemName(i), from);
            ASSERT_GE(at, 0) << "row " << i;
            from = at + 1;
        }
        EXPECT_EQ(all.count(QStringLiteral("Stock Order (SO-7)")), 1);
        // The first run takes page index 0, so slip i is on index i + 1. This holds only while the
        // cases with slips have few enough rows for one page.
        for (int i = 0; i < c.slipRuns; ++i)
            EXPECT_TRUE(pdf.text(i + 1).contains(QStringLiteral("Merchant Copy %1").arg(i + 1)));
    }
}

// The expected sizes follow from a box 75 points wide and 150 high with one scale for both sides:
// 300x100 is scaled by 75 / 300 to 75x25, 40x40 is enlarged to 75x75, and 100x400 is held by its
// height, 150 / 400, to 37.5x150.
TEST(PageFrame, FitsTheLogoIntoItsBoxKeepingItsShape) {
    struct Case {
        QSize pixels;
        QSizeF points;
    };
    const QList<Case> cases = {
        {{300, 100}, {75, 25}},
        {{40, 40}, {75, 75}},
        {{100, 400}, {37.5, 150}},
    };
    PdfDocument bare;
    bare.addRun(documentRun(headerAndRows(1), barcodeFooter(std::nullopt)));
    ReadPdf withoutLogo(render(std::move(bare)));
    // The reference position: without a logo the title row is as high as the name, so any further
    // drop of this text is due to the logo.
    const qreal supplierTopWithoutLogo = withoutLogo.bounds(0, QStringLiteral("SUPPLIER")).top();
    // At 72 dots per inch a pixel is a point, so the font height can be compared with positions in
    // the PDF.
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setDotsPerMeterX(qRound(72 / 0.0254));
    probe.setDotsPerMeterY(qRound(72 / 0.0254));
    const qreal nameHeight = QFontMetricsF(LayoutContext::font(styles::headerName), &probe).height();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixels.width() << "x" << c.pixels.height());
        PdfDocument document;
        document.addRun(documentRun(headerAndRows(1, pngOf(c.pixels)), barcodeFooter(std::nullopt)));
        ReadPdf pdf(render(std::move(document)));
        const QImage page = pdf.render(0, kScale);
        // White paper fails the green and blue limits and dark text fails the red one; the slack
        // lets slightly blended edge pixels count.
        const QRect red = vantro::test::inkBounds(
            page, page.rect(), [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80; });
        ASSERT_FALSE(red.isEmpty());
        EXPECT_NEAR(red.width() / kScale, c.points.width(), 1.0);
        EXPECT_NEAR(red.height() / kScale, c.points.height(), 1.0);
        // Centred across the 75 point wide box at the top left of the content area, and the title
        // row only as high as the drawn logo (or the name, when that is higher).
        EXPECT_NEAR(red.center().x() / kScale, 56.69 + 37.5, 1.0);
        EXPECT_NEAR(red.top() / kScale, 56.69, 1.0);
        const qreal rowHeight = std::max(c.points.height(), nameHeight);
        // The 100x400 logo must push the supplier down by 150 minus the name's height. A logo
        // lower than the name must not move it at all.
        EXPECT_NEAR(pdf.bounds(0, QStringLiteral("SUPPLIER")).top() - supplierTopWithoutLogo,
                    rowHeight - nameHeight, 1.5);
    }
}

TEST(PageFrame, WithoutLogoTheTitleRowStartsWithTheName) {
    PdfDocument document;
    document.addRun(documentRun(headerAndRows(1), barcodeFooter(std::nullopt)));
    ReadPdf pdf(render(std::move(document)));
    // Only the left half of the top 100 points is searched. An empty logo box left in the row
    // would move the name to the right of the margin and fail the check on the left edge.
    const QImage page = pdf.render(0, kScale);
    // The name is the first ink of the page, at the left margin.
    const QRect ink =
        vantro::test::inkBounds(page, QRect(0, 0, page.width() / 2, int(100 * kScale)), vantro::test::isDark);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.left() / kScale, 56.69, 2.0);
    EXPECT_LT(ink.top() / kScale, 56.69 + 20);
}

// A text that cannot be encoded must not fail the document: the page count, the other footer texts
// and the rows are checked in all cases, and only the bars may be missing.
TEST(PageFrame, FooterBarcodeIsLeftOutWhenCode128CannotEncodeItsText) {
    struct Case {
        const char *name;
        std::optional<QString> barcode;
        bool drawn;
    };
    const QList<Case> cases = {
        {"a document number", QStringLiteral("INV-0042"), true},
        {"an empty document number", QString(), false},
        {"characters outside Code 128", QStringLiteral("Счёт 7"), false},
        {"a footer without a barcode", std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument document;
        document.addRun(documentRun(headerAndRows(2), barcodeFooter(c.barcode)));
        const QByteArray bytes = render(std::move(document));
        ReadPdf pdf(bytes);
        ASSERT_EQ(pdf.pages(), 1);
        const QString text = pdf.text(0);
        EXPECT_TRUE(text.contains(QStringLiteral("Powered by Vantro 2.0")));
        EXPECT_TRUE(text.contains(QStringLiteral("Page 1 / 1")));
        EXPECT_TRUE(text.contains(QStringLiteral("guid-1234")));
        EXPECT_TRUE(text.contains(itemName(2)));
        const QImage page = pdf.render(0, kScale);
        // The middle of the footer strip, between the left and right parts.
        const QRect middle(int((841.89 / 2 - 60) * kScale), int((595.28 - 56.69 - 30) * kScale),
                           int(120 * kScale), int(31 * kScale));
        // In pixels the area starts at x 721 and y 1017 and is 240 by 62, so it straddles the
        // page's centre line at about 842.
        const QRect ink = vantro::test::inkBounds(page, middle, vantro::test::isDark);
        EXPECT_EQ(!ink.isEmpty(), c.drawn);
        if (c.drawn) {
            EXPECT_TRUE(text.contains(*c.barcode));
            // The 100 point block holds the bars and their quiet zones on either side.
            const BarcodeSymbol symbol = encodeBarcode(Symbology::Code128, *c.barcode);
            // Starting from the opposite ends lets the first bar replace both values.
            qreal left = symbol.extent.width();
            qreal right = 0;
            for (const QRectF &bar : symbol.bars) {
                left = std::min(left, bar.left());
                right = std::max(right, bar.right());
            }
            // Ten modules is the quiet zone Code 128 asks for; the 0.01 only absorbs rounding.
            EXPECT_GE(left, 10 * symbol.module - 0.01);
            // Ink shows the bars without their quiet zones, so the expected width is the bars'
            // share of the block: bars over 100 of 120 modules would measure 83.3 points.
            EXPECT_NEAR(ink.width() / kScale, 100 * (right - left) / symbol.extent.width(), 2.0);
            vantro::test::keepSample(QStringLiteral("frame_footer_barcode"), bytes);
        }
    }
}

// The line is the text "null", not a null string. It must vanish from the print but still take up
// its line, and the heading must appear only when there are lines.
TEST(PageFrame, SaleFooterPrintsItsLinesUnderAdditional) {
    struct Case {
        const char *name;
        QStringList lines;
        QStringList order; // texts of the left part, top to bottom
    };
    const QList<Case> cases = {
        {"no footer lines", {}, {QStringLiteral("Powered by Vantro 2.0"), QStringLiteral("Version 1.83.1")}},
        {"a null line prints empty",
         {QStringLiteral("Thank you"), QStringLiteral("null"), QStringLiteral("Come again")},
         {QStringLiteral("ADDITIONAL"), QStringLiteral("Thank you"), QStringLiteral("Come again"),
          QStringLiteral("Powered by Vantro 2.0"), QStringLiteral("Version 1.83.1")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument document;
        document.addRun(documentRun({text(QStringLiteral("Body"), styles::value)},
                                    {QStringLiteral("g"), c.lines, std::nullopt, FooterAlign::Bottom}));
        ReadPdf pdf(render(std::move(document)));
        const QString all = pdf.text(0);
        EXPECT_FALSE(all.contains(QStringLiteral("null")));
        EXPECT_EQ(all.contains(QStringLiteral("ADDITIONAL")), !c.lines.isEmpty());
        qreal previous = 0;
        for (const QString &line : c.order) {
            const QRectF at = pdf.bounds(0, line);
            ASSERT_FALSE(at.isEmpty()) << line.toStdString();
            // Strictly greater, so two texts on the same line fail as well as two in the wrong
            // order.
            EXPECT_GT(at.top(), previous) << line.toStdString();
            EXPECT_NEAR(at.left(), 56.69, 1.5) << line.toStdString();
            previous = at.top();
        }
        if (!c.lines.isEmpty()) {
            // The null line keeps its place: two 10 point lines between the lines around it.
            const qreal gap = pdf.bounds(0, QStringLiteral("Come again")).top() -
                              pdf.bounds(0, QStringLiteral("Thank you")).top();
            // Two steps of 11.5 points make 23. If the null line were dropped the gap would be
            // 11.5, far outside the tolerance.
            EXPECT_NEAR(gap, 2 * 11.5, 2.0);
        }
    }
}

// The same 120 lines are used twice: a boxed column may break between its items and flows on,
// while a row stays whole and has to be refused when no page can hold it.
TEST(PageFrame, SplitsColumnsBetweenItemsButRefusesARowTallerThanAPage) {
    std::vector<BlockPtr> lines;
    for (int i = 0; i < 120; ++i)
        lines.push_back(text(QStringLiteral("Line %1").arg(i), styles::value));
    PdfDocument columns;
    columns.addRun(documentRun({box(column(lines), QMarginsF(5, 5, 5, 5))}, barcodeFooter(std::nullopt)));
    ReadPdf pdf(render(std::move(columns)));
    EXPECT_GE(pdf.pages(), 2);
    EXPECT_EQ(pdf.allText().count(QStringLiteral("Line 119")), 1);

    PdfDocument tooTall;
    tooTall.addRun(documentRun({row({flexible(column(lines))})}, barcodeFooter(std::nullopt)));
    EXPECT_THROW(render(std::move(tooTall)), Error);
}

TEST(PageFrame, WritesTheDocumentTextFormats) {
    // Single digits are padded and the 123 milliseconds are dropped.
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9, 123),
                       QTimeZone(QByteArrayLiteral("Europe/London")));
    EXPECT_EQ(documentDateTime(at), QStringLiteral("2024-03-05 at 14:07:09"));
    // Halves round away from zero: 0.125 is an exact tie and gives 0.13, where rounding to even
    // would give 0.12. An amount that rounds to zero loses its minus sign, so -0.004 prints as
    // "0.00".
    const QList<std::pair<double, const char *>> amounts = {
        {-3, "-3.00"},    {1234.5, "1234.50"}, {0, "0.00"},     {-0.0, "0.00"},           {-1e-9, "0.00"},
        {-0.004, "0.00"}, {-0.005, "-0.01"},   {0.125, "0.13"}, {-20.0 + 1e-12, "-20.00"}};
    for (const auto &[amount, expected] : amounts)
        EXPECT_EQ(documentAmount(amount), QLatin1String(expected));
    // Only the double spaces break the line; the single ones within a part stay.
    EXPECT_EQ(addressLines(QStringLiteral("1 Main Road  Sea Point  Cape Town")),
              QStringLiteral("1 Main Road\nSea Point\nCape Town"));
}

TEST(PageFrame, RefusesLogoBytesThatAreNotAnImage) {
    // Nothing is rendered here: the throw has to come while the header is being built.
    EXPECT_THROW(headerAndRows(1, QByteArray("not an image")), ArgumentError);
}

TEST(PageFrame, ADocumentWithoutPagesIsRefused) {
    EXPECT_THROW(PdfDocument().toBytes(), ArgumentError);
}
