/*
 * Tests the documents for supplier orders, stock receipts, returns and transfers in three stages:
 * preparing the data from a record and the shop's lists, drawing the PDF, and showing it in a
 * viewer. The helpers build one record, its lines and a shop that the record's guids point into.
 * Data tests compare prepared fields directly, while PDF tests draw the prepared data and search
 * the text read back from the pages. The viewer test follows a document through to the file that
 * is opened. Sources are kept in a local while the tasks use them.
 */
#include "image_host.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "pdf_reading.h"
#include "pdfs/pdf_viewer.h"
#include "pdfs/supplier_document_data.h"
#include "pdfs/supplier_documents.h"
#include "sale_fixture.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "viewer_fakes.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace vantro;
using vantro::test::ReadPdf;
using vantro::test::runTask;
using vantro::test::SaleFixture;

namespace {

// The amounts are optional so that a test can leave one out; the data tests expect a missing
// amount to count as 0. The orderGuid is that of document().
std::shared_ptr<SupplierOrderLine> orderLine(const QString &product, std::optional<double> qty,
                                             std::optional<double> cost, std::optional<double> vat) {
    return std::make_shared<SupplierOrderLine>(SupplierOrderLineFields{
        .orderGuid = "so-1", .productGuid = product, .qty = qty, .cost = cost, .vat = vat});
}

// The shop with a second site to send to or from, and products whose names sort by character codes.
SaleFixture supplierShop() {
    SaleFixture shop;
    // Lands at index 2, after the two sites of SaleFixture. It has only a guid and a name, so it
    // has no logo until a test sets imagePath.
    shop.sites.push_back(std::make_shared<Site>(SiteFields{.guid = "site-2", .name = "Harbour Branch"}));
    shop.communities[1]->taxReference = "SUP-TAX-8";
    // Replaces the products of the sale. By character code "A" (65) comes before "a" (97) and "b"
    // (98), so the sorted order is Apple, apple, banana, which differs from the order here.
    // "p-nameless" has no name at all, while "p-empty" has one that is set.
    shop.products = {std::make_shared<Product>(ProductFields{.guid = "p-banana", .name = "banana"}),
                     std::make_shared<Product>(ProductFields{.guid = "p-apple", .name = "Apple"}),
                     std::make_shared<Product>(ProductFields{.guid = "p-apple2", .name = "apple"}),
                     std::make_shared<Product>(ProductFields{.guid = "p-nameless"}),
                     std::make_shared<Product>(ProductFields{.guid = "p-empty", .name = ""})};
    return shop;
}

// One record serves all four kinds, and only type differs, so a difference in the results comes
// from the kind. The sending and receiving locations are different sites, which shows which one a
// document used. The record's name becomes the document number and its docNumber the reference.
SupplierOrderFields document(qint64 type) {
    return SupplierOrderFields{.guid = "so-1",
                               .sguid = "site-1",
                               .supplierGuid = "supp-1",
                               .type = type,
                               .docNumber = "PO-REF-55",
                               .note = "Back door",
                               .name = "SO-ABCM-12",
                               .address1 = "12 Main Road",
                               .address2 = "",
                               .address3 = "Unit 4",
                               .state = "",
                               .zip = "8001",
                               .countryCode = "South Africa",
                               .city = "Cape Town",
                               .deliveryDate = QDateTime(QDate(2024, 3, 9), QTime(10, 0), QTimeZone::utc()),
                               .createdAt = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone::utc()),
                               .sendingLocationGuid = "site-2",
                               .receivingLocationGuid = "site-1"};
}

// kind chooses the preparation and record.type is only carried along; nothing here keeps them in
// step. Callers pair Order with 1, Receipt with 2, Return with 3 and Transfer with 4. The local
// sources live until runTask has returned the fields.
SupplierDocumentFields prepare(SupplierDocumentKind kind, const SaleFixture &shop, SupplierOrderFields record,
                               RecordList<SupplierOrderLine> lines = {}) {
    const auto sources = shop.sources();
    return runTask(prepareSupplierDocumentData(kind, std::move(record), std::move(lines), sources->stores()));
}

} // namespace

// The lines come out in the order they went in; sorting by name is seen only in the PDF. A line
// whose product is unknown is kept and still counts in the totals.
TEST(SupplierDocumentData, LinesAndTotalsAreTheLinesOwnUnroundedAmounts) {
    const SupplierDocumentFields dto = prepare(
        SupplierDocumentKind::Order, supplierShop(), document(1),
        {orderLine("p-apple", 3, 100, 15), orderLine("p-banana", std::nullopt, std::nullopt, std::nullopt),
         orderLine("p-apple2", 0.5, 10.005, std::nullopt), orderLine("p-gone", 1, 1, 1),
         orderLine("p-nameless", 1, 0, 0), orderLine("p-empty", 1, 0, 0)});
    ASSERT_EQ(dto.lines.size(), 6u);
    // cost and vat are amounts for the whole line: with a quantity of 3 the last value is 100 + 15
    // = 115, not 345.
    EXPECT_EQ(dto.lines[0], (SupplierDocumentLineDTO{"Apple", 3, 100, 15, 115}));
    EXPECT_EQ(dto.lines[1], (SupplierDocumentLineDTO{"banana", 0, 0, 0, 0}));
    EXPECT_EQ(dto.lines[2], (SupplierDocumentLineDTO{"apple", 0.5, 10.005, 0, 10.005})) << "cost but no VAT";
    EXPECT_EQ(dto.lines[3].productName, "Unknown Product") << "not in the product box";
    EXPECT_EQ(dto.lines[4].productName, "Unknown Product") << "a product without a name";
    EXPECT_EQ(dto.lines[5].productName, "") << "an empty name stays empty";
    // 100 + 10.005 + 1 = 111.005, where the 1 is the cost of the "p-gone" line. VAT is 15 + 1 =
    // 16, and together they make 127.005. Rounding each line to cents first would lose the half
    // cent.
    EXPECT_DOUBLE_EQ(dto.excl, 111.005);
    EXPECT_DOUBLE_EQ(dto.vat, 16);
    EXPECT_DOUBLE_EQ(dto.incl, 127.005);

    // Without lines the totals are 0, and preparation does not fail.
    const SupplierDocumentFields empty = prepare(SupplierDocumentKind::Transfer, supplierShop(), document(4));
    EXPECT_TRUE(empty.lines.empty());
    EXPECT_EQ(empty.excl + empty.vat + empty.incl, 0);
}

TEST(SupplierDocumentData, CopiesTheRecordAndBuildsTheDeliveryAddress) {
    // The shop and its sources are destroyed when the lambda returns, so the checks below also
    // need the DTO to hold its own values and not refer to the stores.
    const SupplierOrderDTO order = [] {
        const SaleFixture shop = supplierShop();
        const auto sources = shop.sources();
        return runTask(prepareSupplierOrderData(document(1), {}, sources->stores()));
    }();
    EXPECT_EQ(order.guid, "so-1");
    // The record's name is the document number, and its docNumber is the reference on the next
    // line.
    EXPECT_EQ(order.documentNumber, "SO-ABCM-12");
    EXPECT_EQ(order.reference, "PO-REF-55");
    EXPECT_EQ(order.note, "Back door");
    EXPECT_EQ(order.siteName, "Corner Shop");
    EXPECT_EQ(order.siteTaxNumber, "TAX-4455");
    EXPECT_EQ(order.siteRegistrationNumber, "REG-2020/1");
    EXPECT_EQ(order.supplierName, "Acme Supplies");
    EXPECT_EQ(order.supplierTaxReference, "SUP-TAX-8");
    EXPECT_EQ(order.orderDate, document(1).createdAt);
    // Address parts are joined by two spaces, and the zip follows the country after a comma.
    // address2 and state leave no gap. The PDF test expects the same address with a line break at
    // each pair of spaces.
    EXPECT_EQ(order.deliveryAddress, "12 Main Road  Unit 4  Cape Town  South Africa, 8001");
    EXPECT_EQ(order.deliveryDate, document(1).deliveryDate);

    // Only the guid is set, so what follows are the fallbacks for a record without site, address
    // or dates.
    SupplierOrderFields blank{.guid = "so-2"};
    // Taken before the preparation, so that a fallback to the current time cannot be earlier than
    // this.
    const QDateTime before = QDateTime::currentDateTime();
    const SupplierDocumentFields bare = prepare(SupplierDocumentKind::Return, supplierShop(), blank);
    EXPECT_EQ(bare.deliveryAddress, "");
    // The delivery date has no fallback and stays unset, unlike the order date.
    EXPECT_FALSE(bare.deliveryDate);
    EXPECT_EQ(bare.siteName, "Unknown Store");
    EXPECT_EQ(bare.siteTaxNumber, "");
    EXPECT_GE(bare.orderDate, before) << "no createdAt: the time of preparation";
}

// Each row is prepared twice, once with parties that exist and once with parties that cannot be
// found. An order leaves a missing supplier blank, while a receipt or return names it "Unknown
// Supplier".
TEST(SupplierDocumentData, EachKindLooksUpItsOwnPartiesWithItsOwnFallbacks) {
    struct Case {
        SupplierDocumentKind kind;
        qint64 type;
        const char *supplierFound;
        const char *supplierMissing;
        const char *location;        // both locations known
        const char *locationMissing; // both locations unknown
        bool delivery;
    };
    // A receipt names the receiving location and a return the sending one, each with its own
    // fallback text. A transfer leaves supplier and single location blank because it fills two
    // other names, checked after the loop. delivery says whether the kind keeps the date and
    // address.
    const Case cases[] = {
        {SupplierDocumentKind::Order, 1, "Acme Supplies", "", "", "", true},
        {SupplierDocumentKind::Receipt, 2, "Acme Supplies", "Unknown Supplier", "Corner Shop",
         "Unknown Location", false},
        {SupplierDocumentKind::Return, 3, "Acme Supplies", "Unknown Supplier", "Harbour Branch",
         "Unknown Site", true},
        {SupplierDocumentKind::Transfer, 4, "", "", "", "", false},
    };
    for (const Case &c : cases) {
        // Printed with each failure, so that the failing row can be told from the others.
        const int kind = int(c.kind);
        const SupplierDocumentFields found = prepare(c.kind, supplierShop(), document(c.type));
        EXPECT_EQ(found.supplierName, c.supplierFound) << kind;
        EXPECT_EQ(found.supplierTaxReference, c.kind == SupplierDocumentKind::Transfer ? "" : "SUP-TAX-8")
            << kind;
        EXPECT_EQ(found.locationName, c.location) << kind;
        // document() always sets a delivery date and an address, so a false here means that the
        // kind itself leaves them out.
        EXPECT_EQ(found.deliveryDate.has_value(), c.delivery) << kind;
        EXPECT_EQ(found.deliveryAddress.isEmpty(), !c.delivery) << kind;

        // Covers different ways to have no match: a supplier guid that is the text "null", a
        // location guid that is in no list, and a location that is not set. The return meets the
        // unlisted guid and the receipt the unset one.
        SupplierOrderFields unknown = document(c.type);
        unknown.supplierGuid = "null";
        unknown.sendingLocationGuid = "site-gone";
        unknown.receivingLocationGuid.reset();
        const SupplierDocumentFields missing = prepare(c.kind, supplierShop(), unknown);
        EXPECT_EQ(missing.supplierName, c.supplierMissing) << kind;
        EXPECT_EQ(missing.supplierTaxReference, "") << kind;
        EXPECT_EQ(missing.locationName, c.locationMissing) << kind;
    }
    const SupplierDocumentFields transfer =
        prepare(SupplierDocumentKind::Transfer, supplierShop(), document(4));
    EXPECT_EQ(transfer.sendingLocationName, "Harbour Branch");
    EXPECT_EQ(transfer.receivingLocationName, "Corner Shop");
    // The receiving side now points to the former sender, and the sender is unknown. Each side is
    // looked up by itself, so one missing location does not blank the other or take its name.
    SupplierOrderFields same = document(4);
    same.receivingLocationGuid = "site-2";
    same.sendingLocationGuid = "site-gone";
    const SupplierDocumentFields odd = prepare(SupplierDocumentKind::Transfer, supplierShop(), same);
    EXPECT_EQ(odd.sendingLocationName, "Unknown Location");
    EXPECT_EQ(odd.receivingLocationName, "Harbour Branch");
}

// The host counts its requests, so the test can tell a logo that was not fetched from one that was
// fetched and refused.
TEST(SupplierDocumentData, AReturnTakesItsLogoFromTheSendingLocation) {
    test::ImageHost host;
    host.serve(200, "logo-bytes");
    SaleFixture shop = supplierShop();
    // sites[1] is "site-1", both the record's own site and its receiving location. Only this site
    // has an image at first.
    shop.sites[1]->imagePath = host.url("/store.png");
    EXPECT_EQ(prepare(SupplierDocumentKind::Receipt, shop, document(2)).logoBytes, QByteArray("logo-bytes"));
    EXPECT_EQ(host.requests(), 1);
    // The sender is "site-2", and a return does not fall back to the logo of the record's own
    // site, which the receipt has just used.
    EXPECT_FALSE(prepare(SupplierDocumentKind::Return, shop, document(3)).logoBytes)
        << "the sending location has no image";
    EXPECT_EQ(host.requests(), 1) << "and nothing is fetched";
    SupplierOrderFields unknownSender = document(3);
    // With a sender that is in no list there is no logo either. The last count covers this case
    // too, since a fetch here would raise it to 3.
    unknownSender.sendingLocationGuid = "site-gone";
    EXPECT_FALSE(prepare(SupplierDocumentKind::Return, shop, unknownSender).logoBytes);
    // Now the sender has an image, so a request is made, but the host answers 404. The preparation
    // still completes, without a logo. The 2 requests are the receipt's and this one.
    shop.sites[2]->imagePath = host.url("/harbour.png");
    host.serve(404, "");
    EXPECT_FALSE(prepare(SupplierDocumentKind::Return, shop, document(3)).logoBytes) << "a 404 gives no logo";
    EXPECT_EQ(host.requests(), 2);
}

// The text has the fewest digits that read back as the same double, so 0.1 + 0.2 shows its last 4.
// Whole numbers end in ".0". The cases hold both edges of the plain form: 1e-6 and 1e20 are
// written out, while 1e-7 and 1e21 have an exponent, with no ".0" added.
TEST(SupplierDocumentPdf, QuantitiesInTheirShortestForm) {
    const std::pair<double, const char *> cases[] = {{3, "3.0"},
                                                     {0.5, "0.5"},
                                                     {2.5, "2.5"},
                                                     {-7, "-7.0"},
                                                     {0, "0.0"},
                                                     {0.1 + 0.2, "0.30000000000000004"},
                                                     {1e-6, "0.000001"},
                                                     {1e-7, "1e-7"},
                                                     {1.5e-7, "1.5e-7"},
                                                     {123456789, "123456789.0"},
                                                     {1e20, "100000000000000000000.0"},
                                                     {1e21, "1e+21"},
                                                     {-2.5e22, "-2.5e+22"}};
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(supplierQuantity(value), QString::fromLatin1(expected)) << expected;
}

// All four PDFs are drawn from the same lines and sources, so they must share the amounts and
// general labels. What sets a kind apart stands in its present and absent lists.
TEST(SupplierDocumentPdf, TheFourKindsShareTheLayoutAndDifferAsTheirRowsSay) {
    SaleFixture shop = supplierShop();
    const auto sources = shop.sources();
    // The lines are given out of name order so that the sort shows. Before VAT they add up to 30 +
    // 1234.50 - 7.10 = 1257.40; with the VAT of 4.50 the total is 1261.90. The negative cost shows
    // that a minus sign is kept.
    const RecordList<SupplierOrderLine> lines{orderLine("p-banana", 3, 30, 4.5),
                                              orderLine("p-apple", 0.5, 1234.5, 0),
                                              orderLine("p-apple2", 2, -7.1, 0)};
    struct Case {
        const char *sample;
        QByteArray bytes;
        const char *title;
        std::vector<const char *> present;
        // These are searched as parts of the text, so "SUPPLIER" also rules out "SUPPLIER TAX
        // REF", and "LOCATION" any longer label with that word in it.
        std::vector<const char *> absent;
    };
    std::vector<Case> cases;
    // The inner task prepares the data and the outer one draws it. Each entry has to pair the
    // prepare and generate functions of one kind with the matching record type. The order document
    // must stay first, as cases[0] is read again after the loop.
    cases.push_back({"stock_order",
                     runTask(generateSupplierOrderPdf(
                         runTask(prepareSupplierOrderData(document(1), lines, sources->stores())))),
                     "Stock Order (SO-ABCM-12)",
                     {"SUPPLIER", "Acme Supplies", "SUPPLIER TAX REF", "NOTE", "DELIVERY DATE", "2024-03-09",
                      "DELIVERY ADDRESS"},
                     {"LOCATION", "TRANSFER FROM"}});
    cases.push_back({"stock_receipt",
                     runTask(generateStockReceiptPdf(
                         runTask(prepareStockReceiptData(document(2), lines, sources->stores())))),
                     "Stock Received (SO-ABCM-12)",
                     {"SUPPLIER", "LOCATION", "Corner Shop", "NOTE"},
                     {"DELIVERY DATE", "TRANSFER FROM"}});
    cases.push_back({"stock_return",
                     runTask(generateSupplierReturnPdf(
                         runTask(prepareSupplierReturnData(document(3), lines, sources->stores())))),
                     "Stock Return (SO-ABCM-12)",
                     {"SUPPLIER", "LOCATION", "Harbour Branch", "DELIVERY DATE", "DELIVERY ADDRESS"},
                     {"TRANSFER FROM"}});
    cases.push_back({"stock_transfer",
                     runTask(generateStockTransferPdf(
                         runTask(prepareStockTransferData(document(4), lines, sources->stores())))),
                     "Stock Transfer (SO-ABCM-12)",
                     {"TRANSFER FROM", "Harbour Branch", "TRANSFER TO", "NOTE"},
                     {"SUPPLIER", "DELIVERY DATE"}});
    for (const Case &c : cases) {
        test::keepSample(QString::fromLatin1(c.sample), c.bytes);
        ReadPdf pdf(c.bytes);
        const QString text = pdf.text(0);
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.title))) << c.sample << "\n" << text.toStdString();
        // Expected in all kinds. The quantities 3.0, 0.5 and 2.0 use the short form, while amounts
        // have two decimals. 34.50 is the banana line with VAT, 30 + 4.50.
        for (const char *expected : {"Corner Shop", "ORDER DATE", "2024-03-05 at 14:07:09",
                                     "REFERENCE",   "PO-REF-55",  "TAX NUMBER",
                                     "REG. NUMBER", "Back door",  "PRODUCT",
                                     "QTY",         "EXCL.",      "VAT",
                                     "INCL.",       "3.0",        "0.5",
                                     "2.0",         "1234.50",    "-7.10",
                                     "34.50",       "TOTAL",      "1257.40",
                                     "4.50",        "1261.90",    "so-1",
                                     "Page 1 / 1"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << c.sample << ": " << expected;
        for (const char *label : c.present)
            EXPECT_TRUE(text.contains(QString::fromUtf8(label))) << c.sample << ": " << label;
        for (const char *label : c.absent)
            EXPECT_FALSE(text.contains(QString::fromUtf8(label))) << c.sample << ": " << label;
        // The search is case-sensitive, so the two spellings are found separately. indexOf gives
        // -1 for a missing text; checking upper alone is enough, because each later position must
        // be greater than the one before.
        const qsizetype upper = text.indexOf("Apple");
        const qsizetype lower = text.indexOf("apple");
        const qsizetype banana = text.indexOf("banana");
        EXPECT_TRUE(upper >= 0 && upper < lower && lower < banana) << c.sample << ": Apple, apple, banana";
    }
    // The address is one string in the data, and the PDF puts each part on its own line, with the
    // country and zip together.
    const QString order = ReadPdf(cases[0].bytes).text(0);
    EXPECT_TRUE(order.contains("12 Main Road\nUnit 4\nCape Town\nSouth Africa, 8001")) << order.toStdString();
}

// The date and the address share a column, so if either is missing neither label is drawn. Orders
// and returns are both tested, as these are the kinds that keep delivery data.
TEST(SupplierDocumentPdf, TheDeliveryColumnNeedsBothTheDateAndTheAddress) {
    SaleFixture shop = supplierShop();
    const auto sources = shop.sources();
    struct Case {
        const char *name;
        bool date;
        bool address;
    };
    for (const Case &c :
         {Case{"both", true, true}, Case{"date only", true, false}, Case{"address only", false, true}}) {
        SupplierOrderFields record = document(1);
        if (!c.date)
            record.deliveryDate.reset();
        // Clears the parts that make up the expected address. address2 and state are not among
        // them, so they are left alone.
        if (!c.address)
            record.address1 = record.address3 = record.city = record.zip = record.countryCode = std::nullopt;
        for (bool isReturn : {false, true}) {
            // Keeps the type in step with the functions chosen below. The record is reused for
            // both kinds, so it has to be set on each pass.
            record.type = isReturn ? 3 : 1;
            const QByteArray bytes =
                isReturn ? runTask(generateSupplierReturnPdf(
                               runTask(prepareSupplierReturnData(record, {}, sources->stores()))))
                         : runTask(generateSupplierOrderPdf(
                               runTask(prepareSupplierOrderData(record, {}, sources->stores()))));
            const QString text = ReadPdf(bytes).text(0);
            const bool shown = c.date && c.address;
            EXPECT_EQ(text.contains("DELIVERY DATE"), shown) << c.name << (isReturn ? " return" : " order");
            EXPECT_EQ(text.contains("DELIVERY ADDRESS"), shown)
                << c.name << (isReturn ? " return" : " order");
        }
    }
}

// Two separate matters in one document: the supplier block disappears when there is no supplier,
// and a table too long for one page runs on to the next.
TEST(SupplierDocumentPdf, AnOrderWithoutSupplierAndALongTable) {
    SaleFixture shop = supplierShop();
    const auto sources = shop.sources();
    SupplierOrderFields record = document(1);
    record.supplierGuid.reset();
    RecordList<SupplierOrderLine> lines;
    // Only the quantity changes, from 1 to 70, and the amounts stay the same, so the total is easy
    // to work out. The number of lines has to be enough to pass the end of the first page.
    for (int i = 0; i < 70; ++i)
        lines.push_back(orderLine("p-apple", i + 1, 10, 1.5));
    const QByteArray bytes = runTask(
        generateSupplierOrderPdf(runTask(prepareSupplierOrderData(record, lines, sources->stores()))));
    ReadPdf pdf(bytes);
    // Stops the test here if all fits on one page, since the checks on later pages would then
    // prove nothing.
    ASSERT_GE(pdf.pages(), 2);
    const QString first = pdf.text(0);
    EXPECT_FALSE(first.contains("SUPPLIER")) << "neither the supplier nor its tax reference";
    EXPECT_TRUE(first.contains("NOTE"));
    const int pages = pdf.pages();
    for (int page = 0; page < pages; ++page) {
        const QString text = pdf.text(page);
        // Pages are counted from 0 when read but from 1 in the footer, so page 0 of 3 reads "Page
        // 1 / 3".
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 / %2").arg(page + 1).arg(pages))) << page;
        // Comparing with page == 0 checks both ways: the text must be on the first page and must
        // not be on a later one.
        EXPECT_EQ(text.contains("ORDER DATE"), page == 0) << "the header only once";
        EXPECT_EQ(text.contains("QTY"), page == 0) << "the table head only once";
    }
    EXPECT_TRUE(pdf.text(pages - 1).contains("TOTAL"));
    // 70 × (10 + 1.50) = 805.00. The quantities do not multiply the amounts; if they did, the
    // total would be 28577.50.
    EXPECT_TRUE(pdf.text(pages - 1).contains("805.00")) << "70 lines of 11.50";
}

// The order of the members matters. viewer is built from folder and opener, so they are declared
// first, and it is destroyed before them. The base class is complete before the members are, which
// lets folder use path().
class SupplierDocumentViewTest : public vantro::test::TempDirTest {
protected:
    vantro::test::FixedDocumentsFolder folder{path()};
    vantro::test::RecordingFileOpener opener;
    PdfViewer viewer{folder, opener};
};

// Runs each kind from the record to the opened file. The file name is a prefix for the kind, then
// the document number, which comes from the record's name and not its docNumber.
TEST_F(SupplierDocumentViewTest, EachKindIsShownUnderItsNameAndTheDocumentsNumber) {
    SaleFixture shop = supplierShop();
    const auto sources = shop.sources();
    const auto stores = sources->stores();
    runTask(viewSupplierOrderPdf(viewer, runTask(prepareSupplierOrderData(document(1), {}, stores))));
    runTask(viewStockReceiptPdf(viewer, runTask(prepareStockReceiptData(document(2), {}, stores))));
    runTask(viewSupplierReturnPdf(viewer, runTask(prepareSupplierReturnData(document(3), {}, stores))));
    runTask(viewStockTransferPdf(viewer, runTask(prepareStockTransferData(document(4), {}, stores))));
    const QStringList names{"order_SO-ABCM-12.pdf", "stock_receipt_SO-ABCM-12.pdf",
                            "stock_return_SO-ABCM-12.pdf", "stock_transfer_SO-ABCM-12.pdf"};
    // A file may be opened after its view task has returned, so the test waits until all four are
    // recorded. ASSERT is needed because the loop below indexes opened, which could otherwise be
    // too short.
    ASSERT_TRUE(test::waitFor([&] { return opener.opened.size() == names.size(); }, 20000));
    // Also requires the files to be opened in the order of the calls above, so names has to list
    // them in that order.
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(opener.opened[i], filePath(names[i]));
}
