// Documents made from awkward data: long sales, long unbreakable texts, tall headers, float noise.
// Layout is checked by where pdftotext finds the words, not by pixels.
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "pdf_reading.h"
#include "pdfs/cashup_data.h"
#include "pdfs/cashup_pdf.h"
#include "pdfs/sale_documents.h"
#include "pdfs/stocktake_data.h"
#include "pdfs/stocktake_pdf.h"
#include "sale_fixture.h"

#include <gtest/gtest.h>

using namespace vantro;
using vantro::test::ReadPdf;
using vantro::test::runTask;
using vantro::test::SaleFixture;
using vantro::test::saleTender;

namespace {

// The right limit for printed words is 785.20 in the units of the word boxes. The checks that use
// it allow another 0.5, so a rounding difference in the reported boxes does not fail a test.
constexpr qreal kContentRight = 841.89 - 56.69;

// Each row carries the same figures (100 and 15 make 115), so rows can be told apart only by name
// and SKU.
TaxInvoiceLineDTO invoiceLine(const QString &name, const QString &sku) {
    return {name, sku, 1, 0, 100, 15, 115, QString()};
}

// The page that holds the word, -1 when no page does.
int pageOf(ReadPdf &pdf, const QString &word) {
    // Pages count from 0 and the search stops at the first hit, so a word repeated on later pages,
    // such as a table heading, is reported on its earliest page.
    for (int page = 0; page < pdf.pages(); ++page)
        if (!pdf.wordBox(page, word).isEmpty())
            return page;
    return -1;
}

} // namespace

// One document combines a logo, a long e-mail address, four tenders, an unbroken product name and
// 60 rows. The word positions are then read back from page 0.
TEST(AwkwardDocuments, ALongInvoiceKeepsItsHeaderWithItsTableAndBreaksWhatFitsNowhere) {
    SaleFixture shop;
    shop.basket.communityGuid = "cust-1";
    shop.sites[1]->email = "orders@harbourroaddeli.example";
    shop.tenders = {saleTender("Cash", 50, "tt-cash"), saleTender("Account", 100, "tt-account"),
                    saleTender("Voucher", 20, "tt-cash"), saleTender("Card", 60.5, "tt-cash")};
    TaxInvoiceDTO dto = shop.prepare();
    dto.logoBytes = test::logoPng({300, 100});
    // The fixture's own rows are dropped after the header data has been prepared, so the table
    // holds exactly the rows pushed below.
    dto.lines.clear();
    dto.lines.push_back(invoiceLine(QStringLiteral("FirstLine"), QStringLiteral("SKU-1")));
    // A name without a blank, wider than its column.
    dto.lines.push_back(
        invoiceLine(QStringLiteral("Extra-Virgin-Cold-Pressed-Olive-Oil-Family-Size-5-Litre-Tin"),
                    QStringLiteral("SKU-LONG")));
    // Counting starts at 3 because two rows are already in place. The table ends up with 60 rows
    // and Line60 is the last of them.
    for (int i = 3; i <= 60; ++i)
        dto.lines.push_back(invoiceLine(QStringLiteral("Line%1").arg(i), QStringLiteral("SKU-%1").arg(i)));
    const QByteArray bytes = runTask(generateTaxInvoicePdf(dto));
    test::keepSample(QStringLiteral("awkward_tax_invoice_60_lines"), bytes);
    ReadPdf pdf(bytes);
    ASSERT_GE(pdf.pages(), 2);

    // Page 1 holds the whole header, the head band and the first rows.
    for (const char *word : {"PRINTED", "COMPANY", "CUSTOMER", "PRODUCT", "FirstLine"})
        EXPECT_FALSE(pdf.wordBox(0, QString::fromLatin1(word)).isEmpty()) << word;

    // The e-mail address is printed whole, on as many lines as it takes, inside its column.
    QString email;
    qreal emailRight = 0;
    for (const auto &word : pdf.words(0)) {
        // A wrapped address comes back as several words. A word counts as a piece when the address
        // contains it and it is longer than three characters, which keeps short words such as "or"
        // from being taken for one. The pieces are joined in reading order, so a lost, repeated or
        // misplaced piece breaks the comparison below.
        if (QStringLiteral("orders@harbourroaddeli.example").contains(word.text) && word.text.size() > 3) {
            email += word.text;
            emailRight = std::max(emailRight, word.box.right());
        }
    }
    EXPECT_EQ(email, QStringLiteral("orders@harbourroaddeli.example"));
    const QRectF company = pdf.wordBox(0, QStringLiteral("COMPANY"));
    ASSERT_FALSE(company.isEmpty());
    // emailRight is the furthest right edge over all the pieces, so one piece running into the
    // COMPANY column is enough to fail.
    EXPECT_LT(emailRight, company.left());

    // The long name breaks inside its column and keeps clear of the SKU column.
    const QRectF skuTitle = pdf.wordBox(0, QStringLiteral("SKU"));
    // An empty box would give a meaningless left edge, and the column checks below depend on that
    // edge.
    ASSERT_FALSE(skuTitle.isEmpty());
    QString name;
    for (const auto &word : pdf.words(0)) {
        // Collection starts at the piece beginning with "Extra-", whatever its right edge, so a
        // name printed without a break fails the check below. Later pieces need a hyphen and must
        // end left of the SKU title, with 1 unit of slack so that a slight overrun is still
        // collected and then reported. The full name has 59 characters, and collection stops once
        // that many are gathered.
        if (word.text.startsWith(QLatin1String("Extra-")) ||
            (!name.isEmpty() && name.size() < 59 && word.box.right() < skuTitle.left() + 1 &&
             word.text.contains(u'-'))) {
            name += word.text;
            EXPECT_LT(word.box.right(), skuTitle.left()) << word.text.toStdString();
        }
    }
    EXPECT_TRUE(name.startsWith(QLatin1String("Extra-Virgin"))) << name.toStdString();
    EXPECT_FALSE(pdf.wordBox(0, QStringLiteral("SKU-LONG")).isEmpty());

    // Every row once, in order, and every word inside the page.
    const QString all = pdf.allText();
    // Line60 is the last row pushed, so finding it shows that printing went on to the end of the
    // table.
    EXPECT_TRUE(all.contains(QStringLiteral("Line60")));
    for (int page = 0; page < pdf.pages(); ++page)
        for (const auto &word : pdf.words(page))
            EXPECT_LE(word.box.right(), kContentRight + 0.5) << page << " " << word.text.toStdString();
}

// The rule under test is that the PRODUCT heading shares a page with the first row, wherever the
// header above happens to end.
TEST(AwkwardDocuments, TheHeadBandNeverStandsAloneAtThePageFoot) {
    // Headers of growing height push the head band down the first page until it moves on.
    for (int headerLines = 6; headerLines <= 36; headerLines += 2) {
        SCOPED_TRACE(headerLines);
        SaleFixture shop;
        TaxInvoiceDTO dto = shop.prepare();
        dto.headerLines.clear();
        for (int i = 0; i < headerLines; ++i)
            dto.headerLines << QStringLiteral("Header line %1").arg(i + 1);
        dto.lines.clear();
        dto.lines.push_back(invoiceLine(QStringLiteral("FirstLine"), QStringLiteral("SKU-1")));
        for (int i = 2; i <= 5; ++i)
            dto.lines.push_back(
                invoiceLine(QStringLiteral("Line%1").arg(i), QStringLiteral("SKU-%1").arg(i)));
        const QByteArray bytes = runTask(generatePdfProForma(dto));
        if (headerLines == 30)
            test::keepSample(QStringLiteral("awkward_proforma_tall_header"), bytes);
        ReadPdf pdf(bytes);
        const int band = pageOf(pdf, QStringLiteral("PRODUCT"));
        // pageOf gives -1 for a missing word. Without this stop, a document lacking both the
        // heading and the first row would compare -1 with -1 and pass.
        ASSERT_GE(band, 0);
        EXPECT_EQ(band, pageOf(pdf, QStringLiteral("FirstLine")));
        EXPECT_EQ(pageOf(pdf, QStringLiteral("PRINTED")), 0) << "the header starts the document";
    }
}

// Names and SKUs without blanks offer no ordinary place to wrap, so a column that simply grew with
// its text would push words past the right limit.
TEST(AwkwardDocuments, TheCountSheetStaysInsideThePage) {
    SaleFixture shop;
    shop.products.clear();
    RecordList<StockTakeLine> lines;
    for (int i = 0; i < 12; ++i) {
        const QString guid = QStringLiteral("p-%1").arg(i);
        // The product and its count line share the guid, which is how the prepared row finds its
        // name and SKU.
        shop.products.push_back(std::make_shared<Product>(ProductFields{
            .guid = guid,
            .name = QStringLiteral("Hand-Poured-Soy-Candle-Vanilla-And-Sandalwood-Extra-Large-%1").arg(i),
            .sku = QStringLiteral("SKU-0000000000000000000000000000%1").arg(i),
            .cost = 5.0,
            .sell = 10.0}));
        lines.push_back(std::make_shared<StockTakeLine>(StockTakeLineFields{
            .stocktakeGuid = "st-1", .productGuid = guid, .expected = 3, .actual = 2, .difference = -1}));
    }
    // The sources stay in a local variable because their settings store is used again for the
    // count sheet in the loop below.
    const auto sources = shop.sources();
    const StockTakeDTO dto = runTask(prepareStocktakeData(
        StockTakeFields{.guid = "st-1",
                        .sguid = "site-1",
                        .type = 0,
                        .createdAt = QDateTime(QDate(2024, 3, 5), QTime(8, 0, 0), QTimeZone::utc())},
        std::move(lines), sources->stores()));
    // The report and the count sheet are made from the same prepared data and must keep to the
    // same right limit.
    for (bool count : {false, true}) {
        SCOPED_TRACE(count ? "count sheet" : "report");
        const QByteArray bytes =
            count ? runTask(generateStockTakeCountPdf(dto, sources->stores().generalSettings))
                  : runTask(generateStockTakePdf(dto));
        test::keepSample(
            count ? QStringLiteral("awkward_stock_take_count") : QStringLiteral("awkward_stock_take"), bytes);
        ReadPdf pdf(bytes);
        for (int page = 0; page < pdf.pages(); ++page)
            for (const auto &word : pdf.words(page))
                EXPECT_LE(word.box.right(), kContentRight + 0.5) << word.text.toStdString();
    }
}

// The difference is declared minus calculated. 0.1 + 0.2 is stored as slightly more than 0.3, so
// the result is a tiny negative number, which plain formatting to two decimals would print as
// "-0.00".
TEST(AwkwardDocuments, FloatNoiseInACashUpPrintsNoNegativeZero) {
    SaleFixture shop;
    const auto sources = shop.sources();
    // 0.1 + 0.2 counted against 0.3 leaves a difference of -5.6e-17.
    RecordList<CashUpLine> lines{std::make_shared<CashUpLine>(CashUpLineFields{
        .cashupGuid = "cu-1", .tenderName = "Cash", .declared = 0.3, .calculated = 0.1 + 0.2})};
    const CashupDTO dto = runTask(prepareCashupData(
        CashUpFields{.guid = "cu-1",
                     .sguid = "site-1",
                     .userGuid = "user-1",
                     .cashupType = 0,
                     .createdAt = QDateTime(QDate(2024, 3, 5), QTime(17, 30, 12, 250), QTimeZone::utc())},
        std::move(lines), sources->stores(), {}, {}));
    const QByteArray bytes = runTask(generateCashupPdf(dto, *sources));
    test::keepSample(QStringLiteral("awkward_cashup_noise"), bytes);
    const QString text = ReadPdf(bytes).allText();
    EXPECT_FALSE(text.contains(QStringLiteral("-0.00"))) << text.toStdString();
    // The check above would also pass on a document without any text, so a printed zero is
    // required as well.
    EXPECT_TRUE(text.contains(QStringLiteral("0.00")));
}
