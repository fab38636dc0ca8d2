/*
 * Follows cash-ups and stock takes from stored records to the PDF that is shown. Small builders
 * make the records, the prepare helpers turn them into DTOs using the stores of a SaleFixture, and
 * the generators turn the DTOs into PDF bytes whose text is read back. Figures and fallback texts
 * are checked on the DTO, while labels, sorting and number formats are checked in the PDF text.
 * Tests that change the fixture's products, baskets or settings do so before they take its
 * sources. The last test passes the documents through a PdfViewer with a recording opener and
 * compares the file names.
 */
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "pdf_reading.h"
#include "pdfs/cashup_data.h"
#include "pdfs/cashup_pdf.h"
#include "pdfs/pdf_viewer.h"
#include "pdfs/stocktake_data.h"
#include "pdfs/stocktake_pdf.h"
#include "sale_fixture.h"
#include "support/temp_dir.h"
#include "viewer_fakes.h"

#include <gtest/gtest.h>

using namespace vantro;
using vantro::test::ReadPdf;
using vantro::test::runTask;
using vantro::test::SaleFixture;

namespace {

// Both amounts are optional so that a test can leave one out. A missing amount is expected to
// count as 0 in the prepared row.
std::shared_ptr<CashUpLine> cashLine(const QString &name, std::optional<double> declared,
                                     std::optional<double> calculated) {
    return std::make_shared<CashUpLine>(CashUpLineFields{
        .cashupGuid = "cu-1", .tenderName = name, .declared = declared, .calculated = calculated});
}

// The tender names its basket only by guid and nothing here checks that such a basket exists,
// which lets a test point it at one that is not stored.
std::shared_ptr<Tender> coveredTender(const QString &basket, const QString &title, double amount) {
    return std::make_shared<Tender>(
        TenderFields{.basketGuid = basket,
                     .title = title,
                     .amount = amount,
                     .createdAt = QDateTime(QDate(2024, 3, 5), QTime(9, 15, 0), QTimeZone::utc())});
}

// A missing status is not the same as status 0: the first is labelled "Sale", the second "Basket".
std::shared_ptr<Basket> storedBasket(const QString &guid, std::optional<qint64> status,
                                     std::optional<QString> number) {
    return std::make_shared<Basket>(BasketFields{.guid = guid, .status = status, .documentNumber = number});
}

// The 250 milliseconds matter: the barcode text includes them, while the printed date stops at the
// seconds. Tests that need other values change a copy, so this record stays the same for all of
// them.
const CashUpFields kCashup{.guid = "cu-1",
                           .sguid = "site-1",
                           .userGuid = "user-1",
                           .cashupType = 0,
                           .note = "Float left in the safe",
                           .createdAt =
                               QDateTime(QDate(2024, 3, 5), QTime(17, 30, 12, 250), QTimeZone::utc())};

// The sources are held in a local variable until runTask has returned the result, because the
// stores passed to the coroutine belong to them. Tenders and breakdown may be left out by tests
// that look only at the rows or the header.
CashupDTO prepareCashup(const SaleFixture &shop, CashUpFields cashup, RecordList<CashUpLine> lines,
                        RecordList<const Tender> tenders = {}, CashBreakdown breakdown = {}) {
    const auto sources = shop.sources();
    return runTask(prepareCashupData(std::move(cashup), std::move(lines), sources->stores(),
                                     std::move(tenders), breakdown));
}

// The SKU is the guid in capitals, so "p-banana" is expected back as "P-BANANA". The prices are
// optional because a product without a cost price is one of the cases.
std::shared_ptr<Product> stockProduct(const QString &guid, const QString &name, std::optional<double> sell,
                                      std::optional<double> cost) {
    return std::make_shared<Product>(
        ProductFields{.guid = guid, .name = name, .sku = guid.toUpper(), .cost = cost, .sell = sell});
}

// The difference is counted minus expected, so a shortage is negative: 10 expected and 8 counted
// give -2.
std::shared_ptr<StockTakeLine> countLine(const QString &product, double expected, double actual) {
    return std::make_shared<StockTakeLine>(StockTakeLineFields{.stocktakeGuid = "st-1",
                                                               .productGuid = product,
                                                               .expected = expected,
                                                               .actual = actual,
                                                               .difference = actual - expected});
}

// Type 0 is expected to read "Full Count"; tests of a partial count pass a record with type 1
// instead.
const StockTakeFields kStocktake{.guid = "st-1",
                                 .sguid = "site-1",
                                 .type = 0,
                                 .createdAt = QDateTime(QDate(2024, 3, 5), QTime(8, 0, 0), QTimeZone::utc())};

// As with the cash-up helper, the sources must outlive the coroutine that reads their stores.
StockTakeDTO prepareStocktake(const SaleFixture &shop, RecordList<StockTakeLine> lines,
                              StockTakeFields stocktake = kStocktake) {
    const auto sources = shop.sources();
    return runTask(prepareStocktakeData(std::move(stocktake), std::move(lines), sources->stores()));
}

// Products named so that a sort by character codes and a sort by letters disagree.
SaleFixture stockShop() {
    SaleFixture shop;
    // By character codes a capital A comes before a small a, giving Apple, apple, banana. A sort
    // that ignores case would see the first two as equal and could leave them either way round.
    shop.products = {stockProduct("p-banana", "banana", 15, 10), stockProduct("p-apple", "Apple", 20, 16),
                     stockProduct("p-apple2", "apple", 8, 4)};
    return shop;
}

} // namespace

TEST(CashupData, RowsTotalsAndBreakdown) {
    SaleFixture shop;
    // The last argument holds sales 500, tips 20 and petty cash -50.
    const CashupDTO dto =
        prepareCashup(shop, kCashup,
                      {cashLine("Cash", 100, 120), cashLine("Card", 300, 300), cashLine("Voucher", 55.5, 50)},
                      {}, {500, 20, -50});
    ASSERT_EQ(dto.lines.size(), 3u);
    // A row holds name, declared amount, calculated amount and declared minus calculated, here 100
    // - 120 = -20.
    EXPECT_EQ(dto.lines[0], (CashupLineDTO{"Cash", 100, 120, -20})) << "declared less than calculated";
    EXPECT_EQ(dto.lines[1], (CashupLineDTO{"Card", 300, 300, 0}));
    EXPECT_EQ(dto.lines[2], (CashupLineDTO{"Voucher", 55.5, 50, 5.5}));
    // In the totals, expected is the sum of the declared amounts (100 + 300 + 55.5 = 455.5) and
    // actual is the sum of the calculated ones (120 + 300 + 50 = 470). The names are easy to take
    // the other way round. The difference keeps the sign of the rows: 455.5 - 470 = -14.5.
    EXPECT_DOUBLE_EQ(dto.expected, 455.5);
    EXPECT_DOUBLE_EQ(dto.actual, 470);
    EXPECT_DOUBLE_EQ(dto.difference, -14.5);
    // 500 + (-50) = 450: petty cash carries its own sign and is added, not subtracted.
    EXPECT_DOUBLE_EQ(dto.total, 450) << "sales plus petty cash, tips not added";
    EXPECT_DOUBLE_EQ(dto.tipsTotal, 20);
    EXPECT_EQ(dto.siteName, "Corner Shop");
    EXPECT_EQ(dto.completedBy, "Thandi Mokoena");
    EXPECT_EQ(dto.typeName, "Store Cash Up");
    EXPECT_EQ(dto.date, kCashup.createdAt);

    CashUpFields cashier = kCashup;
    cashier.cashupType = 1;
    EXPECT_EQ(prepareCashup(shop, cashier, {}).typeName, "Cashier Cash Up");
}

TEST(CashupData, MissingRecordsAndAmountsGiveTheFallbacks) {
    SaleFixture shop;
    // The clock is read before the data is prepared, because a cash-up without a creation time is
    // expected to take the current time.
    const QDateTime before = QDateTime::currentDateTime();
    // The cash-up has no fields set, the first line lacks its calculated amount, and the second
    // line has neither name nor amounts.
    const CashupDTO dto = prepareCashup(shop, CashUpFields{},
                                        {cashLine("Cash", 80, std::nullopt), std::make_shared<CashUpLine>()});
    EXPECT_EQ(dto.guid, "");
    EXPECT_EQ(dto.siteName, "Unknown Store");
    // The trailing blank is part of the expected text and the comparison is exact, so trimming the
    // fallback would fail here.
    EXPECT_EQ(dto.completedBy, "Unknown Cashier ");
    // A missing type reads the same as type 1; of the values tried in these tests, only 0 gives
    // "Store Cash Up".
    EXPECT_EQ(dto.typeName, "Cashier Cash Up");
    EXPECT_GE(dto.date, before);
    EXPECT_EQ(dto.lines[0], (CashupLineDTO{"Cash", 80, 0, 80}));
    EXPECT_EQ(dto.lines[1], (CashupLineDTO{"Unknown Tender", 0, 0, 0}));
    // Missing amounts add nothing to the totals, so the difference is 80 - 0.
    EXPECT_DOUBLE_EQ(dto.difference, 80);
}

TEST(CashupPdf, StatusLabelsOfTheTransactionBaskets) {
    // Statuses 1 to 6 have labels of their own. 0 and 9 stand for values outside that range and
    // fall back to "Basket", while a missing status falls back to "Sale".
    const std::pair<std::optional<qint64>, const char *> cases[] = {
        {1, "Pending Basket"}, {2, "Parked"}, {3, "Sale"},   {4, "Void Sale"},      {5, "Account Payment"},
        {6, "Petty Cash"},     {0, "Basket"}, {9, "Basket"}, {std::nullopt, "Sale"}};
    // The -1 appears only in the failure message, to mark the case without a status.
    for (const auto &[status, label] : cases)
        EXPECT_EQ(cashupStatusLabel(status), QString::fromUtf8(label)) << status.value_or(-1);
    EXPECT_EQ(cashupBarcodeText(*kCashup.createdAt), "2024-03-05 17:30:12.250");
}

TEST(CashupPdf, PrintsTheTenderTableTheBreakdownAndTheTransactions) {
    SaleFixture shop;
    // Four baskets are stored but five tenders follow. The tender for "b-gone" finds no basket and
    // is expected to print as "Sale (N/A)", and "b-nostatus" becomes "Sale (INV-5)".
    shop.baskets = {storedBasket("b-parked", 2, "INV-2"), storedBasket("b-void", 4, "INV-3"),
                    storedBasket("b-payout", 6, "PC-4"), storedBasket("b-nostatus", std::nullopt, "INV-5")};
    const CashupDTO dto =
        prepareCashup(shop, kCashup, {cashLine("Cash", 100, 120), cashLine("Card", 300, 300)},
                      {coveredTender("b-parked", "Cash", 35), coveredTender("b-void", "Card", 12.5),
                       coveredTender("b-payout", "Cash", -50), coveredTender("b-nostatus", "Cash", 3),
                       coveredTender("b-gone", "Cash", 7)},
                      {500, 20, -50});
    const auto sources = shop.sources();
    const QByteArray bytes = runTask(generateCashupPdf(dto, *sources));
    test::keepSample(QStringLiteral("cashup_report"), bytes);
    ReadPdf pdf(bytes);
    const QString text = pdf.allText();
    // The table totals are 100 + 300 = 400.00 counted and 120 + 300 = 420.00 actual. The texts are
    // looked for in the whole document, so this loop checks what is printed and not where it
    // stands.
    for (const char *expected : {"Corner Shop",
                                 "Cash Up",
                                 "DATE",
                                 "2024-03-05 at 17:30:12",
                                 "LOCATION",
                                 "CASH UP TYPE",
                                 "Store Cash Up",
                                 "COMPLETED BY",
                                 "Thandi Mokoena",
                                 "NOTE",
                                 "Float left in the safe",
                                 "TENDER",
                                 "COUNTED",
                                 "ACTUAL",
                                 "DIFFERENCE",
                                 "100.00",
                                 "120.00",
                                 "-20.00",
                                 "TOTAL",
                                 "400.00",
                                 "420.00",
                                 "CASH BREAKDOWN",
                                 "SALES TOTAL",
                                 "TIPS TOTAL",
                                 "PETTY CASH TOTAL",
                                 "Cash Breakdown",
                                 "500.00",
                                 "20.00",
                                 "-50.00",
                                 "450.00",
                                 "TRANSACTION",
                                 "Parked (INV-2)",
                                 "Void Sale (INV-3)",
                                 "Petty Cash (PC-4)",
                                 "Sale (INV-5)",
                                 "Sale (N/A)",
                                 "2024-03-05 at 09:15:00",
                                 "35.00",
                                 "12.50",
                                 "cu-1",
                                 "Page 1 / 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // The guid itself is expected in the loop above. What must not appear is the bracketed form
    // that transactions use for their document numbers, as in "Parked (INV-2)".
    EXPECT_FALSE(text.contains("(cu-1)")) << "the report has no document number";
}

TEST(CashupPdf, WithoutTransactionsAndWithANullNote) {
    SaleFixture shop;
    CashUpFields cashup = kCashup;
    // This is the four-letter text "null", not a missing value, and it must be printed as N/A. No
    // tenders are passed, so the N/A cannot come from a transaction without a document number.
    cashup.note = "null";
    const auto sources = shop.sources();
    ReadPdf pdf(
        runTask(generateCashupPdf(prepareCashup(shop, cashup, {cashLine("Cash", 50, 50)}), *sources)));
    const QString text = pdf.text(0);
    EXPECT_FALSE(text.contains("TRANSACTION"));
    EXPECT_TRUE(text.contains("N/A"));
    EXPECT_TRUE(text.contains("0.00")) << "a balanced cash-up";
}

// Gross profit here covers only the difference, not the whole stock: sell price minus cost price,
// multiplied by the counted difference.
TEST(StocktakeData, GrossProfitFiguresPerRowAndTheirMean) {
    SaleFixture shop = stockShop();
    shop.products.push_back(stockProduct("p-nocost", "Gift card", 50, std::nullopt));
    struct Case {
        const char *name;
        std::shared_ptr<StockTakeLine> line;
        StockTakeLineDTO expected;
    };
    // A row holds name, SKU, expected, counted, difference, difference at sell price, cost price,
    // gross profit and its percentage of cost. For banana, sold at 15 and costing 10, the
    // difference of -2 gives -2 x 15 = -30, -2 x 5 = -10 and 5 / 10 = 50%. The percentage is 0
    // when there is no cost price to divide by, and also when the difference is 0, even though
    // banana has a mark-up.
    const Case cases[] = {
        {"expected 10, counted 8",
         countLine("p-banana", 10, 8),
         {"banana", "P-BANANA", 10, 8, -2, -30, 10, -10, 50}},
        {"a mark-up of 25%", countLine("p-apple", 4, 7), {"Apple", "P-APPLE", 4, 7, 3, 60, 16, 12, 25}},
        {"no cost price", countLine("p-nocost", 1, 3), {"Gift card", "P-NOCOST", 1, 3, 2, 100, 0, 100, 0}},
        {"no difference", countLine("p-banana", 5, 5), {"banana", "P-BANANA", 5, 5, 0, 0, 10, 0, 0}},
        {"a product not stored", countLine("p-gone", 2, 1), {"Unknown Product", "", 2, 1, -1, 0, 0, 0, 0}},
    };
    RecordList<StockTakeLine> lines;
    // Each line is first prepared alone, so that a wrong figure is reported under its case name,
    // and then collected for the totals over all five.
    for (const Case &c : cases) {
        const StockTakeDTO one = prepareStocktake(shop, {c.line});
        ASSERT_EQ(one.lines.size(), 1u);
        EXPECT_EQ(one.lines[0], c.expected) << c.name;
        lines.push_back(c.line);
    }
    const StockTakeDTO dto = prepareStocktake(shop, lines);
    // The sums over the five rows are 10 + 4 + 1 + 5 + 2 = 22 expected, 8 + 7 + 3 + 5 + 1 = 24
    // counted, -30 + 60 + 100 = 130 at sell price and -10 + 12 + 100 = 102 gross profit. The
    // percentage is (50 + 25 + 0 + 0 + 0) / 5 = 15.
    EXPECT_DOUBLE_EQ(dto.expected, 22);
    EXPECT_DOUBLE_EQ(dto.counted, 24);
    EXPECT_DOUBLE_EQ(dto.difference, 2);
    EXPECT_DOUBLE_EQ(dto.incl, 130);
    EXPECT_DOUBLE_EQ(dto.gp, 102);
    EXPECT_DOUBLE_EQ(dto.gpPercentage, 15) << "the plain mean over all five rows, zero rows included";

    // The differences are -2 and 99, yet both rows weigh the same: (50 + 25) / 2 = 37.5. A mean
    // weighted by quantity would land close to 25.
    const StockTakeDTO two =
        prepareStocktake(shop, {countLine("p-banana", 10, 8), countLine("p-apple", 1, 100)});
    EXPECT_DOUBLE_EQ(two.gpPercentage, 37.5) << "whatever the quantities";
    // Without rows the mean would divide by zero, so the result has to be a plain 0.
    const StockTakeDTO none = prepareStocktake(shop, {});
    EXPECT_DOUBLE_EQ(none.gpPercentage, 0) << "no rows";
}

TEST(StocktakeData, HeaderAndFallbacks) {
    SaleFixture shop = stockShop();
    const StockTakeDTO dto = prepareStocktake(shop, {});
    EXPECT_EQ(dto.guid, "st-1");
    EXPECT_EQ(dto.siteName, "Corner Shop");
    EXPECT_EQ(dto.typeName, "Full Count");
    EXPECT_EQ(dto.date, kStocktake.createdAt);
    // Read before the second stock take is prepared, whose missing creation time is expected to
    // become the current time.
    const QDateTime before = QDateTime::currentDateTime();
    const StockTakeDTO partial = prepareStocktake(shop, {}, StockTakeFields{.type = 1});
    // The fallback differs from the cash-up's, which reads "Unknown Store".
    EXPECT_EQ(partial.siteName, "Unknown Site");
    EXPECT_EQ(partial.typeName, "Partial Count");
    EXPECT_GE(partial.date, before);
}

TEST(StocktakePdf, TheReportSortsByCharacterCodesAndPrintsTheTotals) {
    SaleFixture shop = stockShop();
    // The rows are given as banana, apple, Apple, which is not the order expected in print, so the
    // sorting has to happen while the PDF is generated.
    const StockTakeDTO dto = prepareStocktake(
        shop, {countLine("p-banana", 10, 8), countLine("p-apple2", 3, 2), countLine("p-apple", 4, 7)});
    ASSERT_EQ(dto.lines[0].productName, "banana") << "the data keeps the given order";
    const QByteArray bytes = runTask(generateStockTakePdf(dto));
    test::keepSample(QStringLiteral("stock_take"), bytes);
    ReadPdf pdf(bytes);
    const QString text = pdf.text(0);
    for (const char *expected : {"Stock Take", "DATE",        "2024-03-05 at 08:00:00",
                                 "LOCATION",   "Corner Shop", "STOCK TAKE TYPE",
                                 "Full Count", "SKU",         "PRODUCT",
                                 "EXPECTED",   "ACTUAL",      "DIFFERENCE",
                                 "INCL.",      "GP %",        "-30.00",
                                 "-10.00",     "50.00",       "25.00",
                                 "TOTAL",      "st-1",        "Page 1 / 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // indexOf is case-sensitive by default, so the two spellings are found separately, and the
    // SKUs in capitals match neither.
    const qsizetype upper = text.indexOf("Apple");
    const qsizetype lower = text.indexOf("apple");
    const qsizetype banana = text.indexOf("banana");
    // A missing word gives -1. Only the first position is compared with 0, because the strict
    // order then forces the other two to be found as well.
    EXPECT_TRUE(upper >= 0 && upper < lower && lower < banana) << "Apple, apple, banana\n"
                                                               << text.toStdString();
    EXPECT_FALSE(text.contains("Stock Take Count Sheet"));
}

TEST(StocktakePdf, TheCountSheetHidesExpectedQuantitiesWhenBlind) {
    for (bool blind : {false, true}) {
        SaleFixture shop = stockShop();
        // The setting is switched on before any sources are taken from the shop, and the generator
        // receives it through the general settings store.
        if (blind)
            shop.settingOn("blind_stocktake");
        const StockTakeDTO dto =
            prepareStocktake(shop, {countLine("p-banana", 12, 0), countLine("p-apple", 7, 0)},
                             StockTakeFields{.guid = "st-2", .sguid = "site-1", .type = 1});
        const auto sources = shop.sources();
        const QByteArray bytes = runTask(generateStockTakeCountPdf(dto, sources->stores().generalSettings));
        test::keepSample(
            blind ? QStringLiteral("stock_take_count_blind") : QStringLiteral("stock_take_count"), bytes);
        ReadPdf pdf(bytes);
        const QString text = pdf.text(0);
        EXPECT_TRUE(text.contains("Stock Take Count Sheet"));
        EXPECT_TRUE(text.contains("Partial Count"));
        // The 26 dots are the space to write a count in. Overlapping matches are counted too, so a
        // longer run of dots would raise the number above 3. The three are banana, Apple and the
        // total.
        EXPECT_EQ(text.count(QString(26, u'.')), 3) << "each row and the total row";
        // The heading, the row figures and the total (12 + 7 = 19.00) must appear or vanish
        // together, since any one of them would give a blind count away.
        EXPECT_EQ(text.contains("EXPECTED"), !blind);
        EXPECT_EQ(text.contains("12.00"), !blind);
        EXPECT_EQ(text.contains("19.00"), !blind) << "the expected total";
    }
}

// The viewer is built from the folder and the opener, so it is declared after them: members are
// constructed in this order and destroyed in reverse. The folder uses path() from the base class,
// which is already constructed by then.
class StockAndCashupViewTest : public vantro::test::TempDirTest {
protected:
    vantro::test::FixedDocumentsFolder folder{path()};
    vantro::test::RecordingFileOpener opener;
    PdfViewer viewer{folder, opener};
};

TEST_F(StockAndCashupViewTest, EachIsShownUnderItsNameAndTheRecordsGuid) {
    SaleFixture shop = stockShop();
    const auto sources = shop.sources();
    runTask(viewCashupPdf(viewer, prepareCashup(shop, kCashup, {}), *sources));
    // The report and the count sheet are shown from the same record, so only the prefix of the
    // file name keeps the two apart.
    const StockTakeDTO dto = prepareStocktake(shop, {countLine("p-apple", 1, 2)});
    runTask(viewStockTakePdf(viewer, dto));
    runTask(viewStockTakeCountPdf(viewer, dto, sources->stores().generalSettings));
    const QStringList names{"cashup_report_cu-1.pdf", "stock_take_st-1.pdf", "stock_take_count_st-1.pdf"};
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ(opener.opened.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(opener.opened[i], filePath(names[i]));
}
