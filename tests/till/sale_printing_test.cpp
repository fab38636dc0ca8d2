// Printing after a transaction: which stored printer gets the receipt and which the kitchen order
// for each operation, the kitchen printers' categories (a variant goes by its parent's too), the
// document shown on a till without printers, and the drawer command on every printer in turn.
#include "models/product.h"
#include "models/v_category.h"
#include "payment_fixture.h"
#include "printing/cash_drawer.h"
#include "printing/receipt_sources.h"
#include "support/fake_lp.h"
#include "support/log_capture.h"
#include "pdfs/pdf_viewer.h"
#include "support/wait.h"
#include "till/till_payment_complete_printing.h"
#include "usb_printer_bridge.h"

#include <QDir>

using namespace vantro;

namespace {

// Runs the till's printing calls on a stored sale and checks what reached the fake printers, the
// document opener, the log and the cashier's toasts. SetUp stores two categories, a soup and the
// sale; a test then adds the lines, tenders and printers it needs before it starts a print task.
// Network printers share one port and are told apart by loopback address. Jobs may reach the fake
// devices after the task has returned, so tests poll with a timeout before they read job contents.
// Category matching is tested apart from this fixture, on plain lists without stored records or
// devices.
class SalePrintingTest : public test::PaymentFixture {
protected:
    void SetUp() override {
        // The base fixture comes first, because the store calls below write into the boxes of a
        // store that must be open by then.
        PaymentFixture::SetUp();
        storeCategory(QStringLiteral("cat-hot"), QStringLiteral("Hot"));
        storeCategory(QStringLiteral("cat-bar"), QStringLiteral("Bar"));
        storeProduct(QStringLiteral("p-soup"), QStringLiteral("Soup"), QStringLiteral("cat-hot"));
        // The 46 recurs in addLine (one item at 46) and addTender, so a single line and a single
        // tender account for the whole sale.
        sale = storeSale(46);
        // Status 3 is the plain completed sale of these tests: ShownDocumentTest expects a tax
        // invoice for it. Tests that need another status overwrite it and save again.
        sale->status = 3;
        sale->save();
    }

    void storeCategory(const QString &guid, const QString &name) {
        box<VCategory>(QStringLiteral("categoryBox")).add(test::makeRecord<VCategory>([&](VCategory &c) {
            c.guid = guid;
            c.name = name;
            c.live = QStringLiteral("1");
        }));
    }
    // The type decides whether the parent counts. The tests use type 4 for a variant, which also
    // takes its parent's category, while a parent on type 2 is ignored. An absent category or
    // parent stays unset and does not become an empty string.
    void storeProduct(const QString &guid, const QString &name, std::optional<QString> category,
                      qint64 type = 1, std::optional<QString> parent = {}) {
        box<Product>(QStringLiteral("productBox")).add(test::makeRecord<Product>([&](Product &p) {
            p.guid = guid;
            p.name = name;
            p.categoryGuid = category;
            p.type = type;
            p.parent = parent;
            p.live = QStringLiteral("1");
        }));
    }
    // The line guid is built from the product, so adding the same product twice would give two
    // lines the guid "l-p-soup". The basket guid b-1 ties the line to the sale and has to stay the
    // same here and in addTender.
    void addLine(const QString &productGuid) {
        box<BasketLine>(QStringLiteral("basketLineBox")).add(test::makeRecord<BasketLine>([&](BasketLine &l) {
            l.guid = QStringLiteral("l-") + productGuid;
            l.basketGuid = QStringLiteral("b-1");
            l.productGuid = productGuid;
            l.qty = 1;
            l.sell = 46;
            l.vat = 15;
        }));
    }
    // A network printer on 127.0.0.<host>, sharing the fixture printer's port (host 1 is that one).
    test::FakePrinter &listener(int host) {
        if (host == 1)
            return printer;
        // Each call for a host above 1 starts another listener, so ask once per host and keep the
        // reference. The devices are held by pointer, which keeps earlier references valid when
        // the vector grows.
        extra.push_back(
            std::make_unique<test::FakePrinter>(QStringLiteral("127.0.0.%1").arg(host), printer.port()));
        EXPECT_TRUE(extra.back()->listening());
        return *extra.back();
    }
    // Stores the printer first, then sets its categories and saves again. Storing a printer does
    // not start a device: without a listener on that host, printing to it fails, which the tests
    // with host 9 rely on. Categories left unset and an empty list both mean that the printer
    // takes every line.
    std::shared_ptr<ReceiptPrinter> stored(const QString &description, int host, bool kitchen,
                                           std::optional<QStringList> categories = {}) {
        auto record = storePrinter(description, QStringLiteral("127.0.0.%1").arg(host), kitchen);
        record->kitchenPrinterCategories = categories;
        record->save();
        return record;
    }
    void addTender(const QString &title) {
        box<Tender>(QStringLiteral("tenderBox")).add(test::makeRecord<Tender>([&](Tender &t) {
            t.guid = QStringLiteral("t-") + title;
            t.basketGuid = QStringLiteral("b-1");
            t.title = title;
            t.amount = 46;
        }));
    }
    // Matches only the start of a line, for errors whose tail is the system's own wording and may
    // differ between machines.
    static bool loggedStartingWith(const test::LogCapture &log, const QString &prefix) {
        const QStringList lines = log.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString &line) { return line.startsWith(prefix); });
    }
    // Counts jobs and not occurrences: a job that holds the marker twice still adds one. A receipt
    // and a kitchen order sent as two jobs therefore count separately.
    static int count(const test::FakePrinter &device, const char *marker) {
        int found = 0;
        for (const QByteArray &job : device.jobs())
            found += job.contains(marker) ? 1 : 0;
        return found;
    }

    std::shared_ptr<Basket> sale;
    std::vector<std::unique_ptr<test::FakePrinter>> extra;
};

// ---- Which printer gets what --------------------------------------------------------------------

enum class Op { afterSale, afterSaleSkippingKitchen, reprintReceipt, reprintKitchenOrder };

// One row of the selection table. The two vectors run in parallel and need the same length, since
// the test reads expected[i] for each printer it made from kitchen[i].
struct SelectionCase {
    const char *name;
    Op op;
    std::vector<bool> kitchen; // one stored printer each, in store order
    // Per printer: receipts, then kitchen orders.
    std::vector<std::pair<int, int>> expected;
};

// The fixture already descends from the GoogleTest base class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in that base a second time.
class PrinterSelectionTest : public SalePrintingTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(PrinterSelectionTest, EachPrinterGetsWhatTheTableSays) {
    const SelectionCase &c = GetParam();
    addLine(QStringLiteral("p-soup"));
    std::vector<test::FakePrinter *> devices;
    for (std::size_t i = 0; i < c.kitchen.size(); ++i) {
        // Hosts count from 1, so the first printer of a row is the fixture's own device and later
        // ones get new listeners. The second entry of a row, for example, listens on 127.0.0.2.
        const int host = int(i) + 1;
        devices.push_back(&listener(host));
        stored(QStringLiteral("Printer %1").arg(host), host, c.kitchen[i]);
    }
    switch (c.op) {
    case Op::afterSale:
        test::runTask(printReceipt(*context, sale, false, false));
        break;
    case Op::afterSaleSkippingKitchen:
        // Only the third argument differs from the plain sale. On a lone kitchen printer it turns
        // the expected {1, 1} into {1, 0}: the receipt still prints and the kitchen order is left
        // out.
        test::runTask(printReceipt(*context, sale, true, false));
        break;
    case Op::reprintReceipt:
        test::runTask(printTaxInvoiceAll(*context, sale));
        break;
    case Op::reprintKitchenOrder:
        test::runTask(printKitchenOrderAll(*context, sale));
        break;
    }
    int total = 0;
    for (const auto &[receipts, orders] : c.expected)
        total += receipts + orders;
    // Sums the jobs of all devices whatever they contain, so a job on the wrong printer, or one
    // with neither marker, also counts towards the total.
    auto printed = [&] {
        int jobs = 0;
        for (const auto *device : devices)
            jobs += int(device->jobs().size());
        return jobs;
    };
    // The wait ends as soon as the total is reached, which for a row expecting nothing is at once.
    // The pause after it is then the only time in which an unwanted job could show up, so it must
    // stay even where the wait looks sufficient.
    TRY_COMPARE_WITH_TIMEOUT(printed(), total, 15000);
    QTest::qWait(300); // nothing more arrives
    EXPECT_EQ(printed(), total);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // The total alone would not notice two jobs that swapped printers, so each device is
        // checked for its own share.
        EXPECT_EQ(count(*devices[i], "TAX INVOICE"), c.expected[i].first) << "printer " << i + 1;
        EXPECT_EQ(count(*devices[i], "KITCHEN ORDER"), c.expected[i].second) << "printer " << i + 1;
    }
    EXPECT_TRUE(fileOpener.opened.isEmpty()); // with printers no document is shown
}

// The rows show that a lone printer takes receipts even when it is marked as a kitchen printer,
// but that two kitchen printers get kitchen orders only, so a receipt reprint there prints
// nothing. A printer not marked for the kitchen gets no kitchen order, even when it is the only
// one.
INSTANTIATE_TEST_SUITE_P(
    Table, PrinterSelectionTest,
    ::testing::Values(
        SelectionCase{"saleOnLoneKitchenPrinter", Op::afterSale, {true}, {{1, 1}}},
        SelectionCase{"payoutOnLoneKitchenPrinter", Op::afterSaleSkippingKitchen, {true}, {{1, 0}}},
        SelectionCase{"saleOnLoneReceiptPrinter", Op::afterSale, {false}, {{1, 0}}},
        SelectionCase{"saleOnReceiptAndKitchen", Op::afterSale, {false, true}, {{1, 0}, {0, 1}}},
        SelectionCase{"skippedKitchenOnReceiptAndKitchen",
                      Op::afterSaleSkippingKitchen,
                      {true, false},
                      {{0, 0}, {1, 0}}},
        SelectionCase{"saleOnKitchenPrintersOnly", Op::afterSale, {true, true}, {{0, 1}, {0, 1}}},
        SelectionCase{"reprintOnLoneKitchenPrinter", Op::reprintReceipt, {true}, {{1, 0}}},
        SelectionCase{"reprintOnReceiptAndKitchen", Op::reprintReceipt, {false, true}, {{1, 0}, {0, 0}}},
        SelectionCase{"reprintOnKitchenPrintersOnly", Op::reprintReceipt, {true, true}, {{0, 0}, {0, 0}}},
        SelectionCase{"kitchenReprintOnLoneReceiptPrinter", Op::reprintKitchenOrder, {false}, {{0, 0}}},
        SelectionCase{"kitchenReprintOnLoneKitchenPrinter", Op::reprintKitchenOrder, {true}, {{0, 1}}},
        SelectionCase{
            "kitchenReprintOnReceiptAndKitchen", Op::reprintKitchenOrder, {false, true}, {{0, 0}, {0, 1}}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Kitchen categories -------------------------------------------------------------------------

TEST_F(SalePrintingTest, AKitchenPrinterPrintsOnlyWhenTheSaleTouchesOneOfItsCategories) {
    // A cocktail variant without a category of its own: it reaches the bar through its parent.
    storeProduct(QStringLiteral("p-cocktail"), QStringLiteral("Cocktail"), QStringLiteral("cat-bar"), 3);
    storeProduct(QStringLiteral("p-cocktail-l"), QStringLiteral("Cocktail Large"), std::nullopt, 4,
                 QStringLiteral("p-cocktail"));
    addLine(QStringLiteral("p-cocktail-l"));
    test::FakePrinter &bar = listener(1);
    test::FakePrinter &grill = listener(2);
    test::FakePrinter &pass = listener(3);
    // The printer lists two categories and the sale touches one of them. The log must then name
    // cat-bar alone, which shows that it reports the matches and not the printer's whole list.
    stored(QStringLiteral("Bar"), 1, true, QStringList{QStringLiteral("cat-hot"), QStringLiteral("cat-bar")});
    stored(QStringLiteral("Grill"), 2, true, QStringList{QStringLiteral("cat-hot")});
    stored(QStringLiteral("Pass"), 3, true, QStringList{});
    test::LogCapture log;
    test::runTask(printKitchenOrderAll(*context, sale));
    // Waits for one job each on the two printers that should print. The grill is left out of the
    // sum and checked after the pause, when a wrong job would have had time to arrive.
    TRY_COMPARE_WITH_TIMEOUT(bar.jobs().size() + pass.jobs().size(), 2, 15000);
    QTest::qWait(300);
    EXPECT_TRUE(bar.jobs().front().contains("Cocktail Large"));
    EXPECT_TRUE(pass.jobs().front().contains("Cocktail Large")); // no categories: every line
    EXPECT_TRUE(grill.jobs().isEmpty());
    // Stronger than having no job: the printer is not even contacted, so the categories are
    // settled before a connection is opened.
    EXPECT_EQ(grill.connectionCount(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Printing kitchen order for printer: Grill")));
    EXPECT_TRUE(log.contains(QStringLiteral("No matching categories found for printer: Grill")));
    EXPECT_TRUE(log.contains(QStringLiteral("Matching categories: cat-bar")));
    EXPECT_TRUE(log.contains(QStringLiteral("Printing all categories for printer: Pass")));
}

TEST_F(SalePrintingTest, AFailingKitchenPrinterIsLoggedAndTheOthersStillPrint) {
    addLine(QStringLiteral("p-soup"));
    // The unreachable printer is stored first, so the loop has to get past its failure to reach
    // the second one. Two kitchen printers also mean that no receipt is printed, which is why
    // exactly one job is expected below.
    stored(QStringLiteral("Gone"), 9, true); // nobody listens there
    stored(QStringLiteral("Kitchen"), 1, true);
    test::LogCapture log;
    test::runTask(printReceipt(*context, sale, false, false));
    TRY_COMPARE_WITH_TIMEOUT(printer.jobs().size(), 1, 15000);
    EXPECT_TRUE(printer.jobs().front().contains("KITCHEN ORDER"));
    // The failure may be logged later than the other printer's job arrives, so it gets a wait of
    // its own.
    TRY_VERIFY_WITH_TIMEOUT(loggedStartingWith(log, QStringLiteral("Error printing kitchen order: ")), 15000);
}

// A reprint on a USB printer whose print system holds the job for good: the cashier is told at once
// that it may not print, and again, that it will not print, once the host's bridge has stopped lpr
// at its limit (two seconds as tests have it). The log says so too.
TEST_F(SalePrintingTest, AHeldUsbReprintStoppedAtItsLimitTellsTheCashierItWillNotPrint) {
    // Held until the end of the test, because the limit on the held job is still running after the
    // print call has returned.
    const ScopedDurationScale quick(0.01);
    addLine(QStringLiteral("p-soup"));
    test::FakeLp lp;
    lp.holdJobs();
    PrintTools tools = lp.tools();
    // Must stay well below the 2000 ms limit seen in the bridge's log. The print call then gets
    // its "may not print" answer first, and the stop follows as a separate, second message.
    tools.answerWaitMs = 200;
    // Declared before the bridge, whose callback writes to it, so that it outlives the bridge when
    // the test ends.
    QStringList bridgeLog;
    UsbPrinterBridge bridge([&bridgeLog](const QString &line) { bridgeLog.append(line); }, tools);
    bridge.attach(messenger);
    auto usb = storePrinter(QStringLiteral("Receipt_Printer"), QString());
    usb->type = QStringLiteral("usb");
    usb->save();
    test::LogCapture log;
    // Empties the list after the setup, so that toasts 0 and 1 below belong to this print.
    sink.toasts.clear();

    test::runTask(printTaxInvoiceAll(*context, sale));
    // At least one and not exactly one, since the second toast may already have come in. It is an
    // ASSERT because the next lines index into the list.
    ASSERT_GE(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, QStringLiteral("Receipt Not Printed"));
    EXPECT_EQ(sink.toasts[0].message,
              QStringLiteral("The receipt could not be printed on Receipt_Printer: The computer's print "
                             "system has not taken the job yet, so it may not print. Check the printer "
                             "before printing again."));
    const QString stopped = QStringLiteral("The computer's print system did not take the job in time, so it "
                                           "was stopped and will not print. Check the printer and print "
                                           "again.");
    TRY_COMPARE_WITH_TIMEOUT(sink.toasts.size(), 2u, 30000);
    EXPECT_EQ(sink.toasts[1].title, QStringLiteral("Receipt Not Printed"));
    EXPECT_EQ(sink.toasts[1].message,
              QStringLiteral("The receipt could not be printed on Receipt_Printer: ") + stopped);
    EXPECT_EQ(sink.toasts[1].type, sink.toasts[0].type);
    EXPECT_TRUE(log.contains(QStringLiteral("Error printing receipt: ") + stopped));
    EXPECT_TRUE(bridgeLog.contains(QStringLiteral("❌ lp still running after 2000 ms; stopped")));
    // The stopped job was handed over once and is not sent again; printing again is left to the
    // cashier.
    ASSERT_EQ(lp.jobs().size(), 1);
    EXPECT_TRUE(lp.jobs()[0].data.contains("TAX INVOICE"));
}

// One matching case: the products on the sale's lines, the categories the printer is set up for,
// and those of them that should match, in the order the printer lists them.
struct CategoryCase {
    const char *name;
    std::vector<const char *> lineProducts;
    QStringList printerCategories;
    QStringList matching;
};

class KitchenCategoryTest : public ::testing::TestWithParam<CategoryCase> {};

TEST_P(KitchenCategoryTest, MatchesInThePrintersOrder) {
    const CategoryCase &c = GetParam();
    // A null category or parent leaves the field unset, so a product without a parent differs from
    // one whose parent cannot be found.
    auto product = [](const char *guid, const char *category, qint64 type, const char *parent) {
        return test::makeRecord<Product>([&](Product &p) {
            p.guid = QString::fromLatin1(guid);
            if (category)
                p.categoryGuid = QString::fromLatin1(category);
            p.type = type;
            if (parent)
                p.parent = QString::fromLatin1(parent);
        });
    };
    RecordListSources::Lists lists;
    lists.products = {product("soup", "hot", 1, nullptr), product("shirt", "clothes", 3, nullptr),
                      product("shirt-l", "large", 4, "shirt"), product("orphan", "odd", 4, "missing"),
                      // A parent reference on a product that is no variant does not count.
                      product("kit", "kits", 2, "shirt")};
    const RecordListSources sources(std::move(lists));
    std::vector<std::shared_ptr<BasketLine>> lines;
    for (const char *guid : c.lineProducts)
        lines.push_back(
            test::makeRecord<BasketLine>([&](BasketLine &l) { l.productGuid = QString::fromLatin1(guid); }));
    // For printerOrderKept, soup gives hot, and shirt-l gives large plus clothes through its
    // parent. Walking the printer's list of clothes, none, large, hot keeps clothes, large and
    // hot. The result follows the printer's order, not that of the lines, and "none" drops out.
    EXPECT_EQ(matchingKitchenCategories(sources, lines, c.printerCategories), c.matching);
}

// An orphan variant keeps its own category, odd; its parent's guid, missing, is not taken for a
// category although the printer lists one of that name. A line whose product is not stored adds
// nothing and does not raise an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, KitchenCategoryTest,
    ::testing::Values(CategoryCase{"printerOrderKept",
                                   {"soup", "shirt-l"},
                                   {"clothes", "none", "large", "hot"},
                                   {"clothes", "large", "hot"}},
                      CategoryCase{"variantByItsParent", {"shirt-l"}, {"clothes"}, {"clothes"}},
                      CategoryCase{"parentNotStored", {"orphan"}, {"odd", "missing"}, {"odd"}},
                      CategoryCase{"productNotStored", {"ghost"}, {"hot"}, {}},
                      CategoryCase{"onlyVariantsGoByTheParent", {"kit"}, {"clothes", "kits"}, {"kits"}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Without printers ---------------------------------------------------------------------------

struct DocumentCase {
    const char *name;
    qint64 status;
    // Chooses the call: true goes through printTaxInvoiceAll, false through printReceipt, which
    // picks the document by status.
    bool reprint;
    const char *fileStem; // the document's number follows
};

class ShownDocumentTest : public SalePrintingTest, public ::testing::WithParamInterface<DocumentCase> {};

// No printer is stored here, although the fixture's device is listening. That makes the connection
// count at the end meaningful: a connection could succeed, and none may be made.
TEST_P(ShownDocumentTest, TheDocumentFollowsTheStatus) {
    const DocumentCase &c = GetParam();
    sale->status = c.status;
    sale->save();
    addLine(QStringLiteral("p-soup"));
    addTender(QStringLiteral("Cash"));
    if (c.reprint)
        test::runTask(printTaxInvoiceAll(*context, sale));
    else
        test::runTask(printReceipt(*context, sale, false, true));
    ASSERT_EQ(fileOpener.opened.size(), 1);
    const QString name = numberedPdfName(QLatin1String(c.fileStem), sale->documentNumber.value_or(QString()));
    // The leading slash ties the comparison to the whole file name, so a longer name that merely
    // ends in the same stem and number does not pass.
    EXPECT_TRUE(fileOpener.opened.front().endsWith(u'/' + name)) << fileOpener.opened.front().toStdString();
    // Checks the content as it was when the viewer was called, which shows that the PDF was
    // already on disk by then.
    EXPECT_TRUE(fileOpener.contentsWhenOpened.front().startsWith("%PDF"));
    EXPECT_EQ(printer.connectionCount(), 0); // no drawer kick without printers
}

// Status 5 appears twice to set the two calls apart: after the payment it gives account_payment,
// as a reprint tax_invoice. Status 1 gives the same document as status 3.
INSTANTIATE_TEST_SUITE_P(Statuses, ShownDocumentTest,
                         ::testing::Values(DocumentCase{"sale", 3, false, "tax_invoice"},
                                           DocumentCase{"openBasket", 1, false, "tax_invoice"},
                                           DocumentCase{"accountPayment", 5, false, "account_payment"},
                                           DocumentCase{"payout", 6, false, "payout_receipt"},
                                           // The reprint of the sale screens always shows the tax invoice.
                                           DocumentCase{"reprintOfAnAccountPayment", 5, true,
                                                        "tax_invoice"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Each sale's document is written under its own number: the refund that follows a sale does not
// replace the sale's tax invoice.
TEST_F(SalePrintingTest, EachSaleDocumentWithoutAPrinterHasItsOwnFile) {
    sale->documentNumber = QStringLiteral("S-MATL-4");
    sale->save();
    addLine(QStringLiteral("p-soup"));
    addTender(QStringLiteral("Cash"));
    test::runTask(printReceipt(*context, sale, false, true));
    // A separate object copied from the sale's fields, so the changes below leave the sale as it
    // is. The refund is passed straight to the print call without being saved.
    auto refund = std::make_shared<Basket>(BasketFields(*sale));
    refund->guid = QStringLiteral("refund-1");
    refund->documentNumber = QStringLiteral("S-MATL-5");
    refund->status = 4;
    // The amounts are the sale's with the sign turned; a missing amount counts as 0.
    refund->excl = -refund->excl.value_or(0);
    refund->incl = -refund->incl.value_or(0);
    test::runTask(printReceipt(*context, refund, false, true));
    ASSERT_EQ(fileOpener.opened.size(), 2);
    EXPECT_EQ(fileOpener.opened[0], filePath(QStringLiteral("tax_invoice_S-MATL-4.pdf")));
    EXPECT_EQ(fileOpener.opened[1], filePath(QStringLiteral("tax_invoice_S-MATL-5.pdf")));
    // Looked up after both prints, so the second document has had its chance to overwrite the
    // first.
    EXPECT_TRUE(QFile::exists(filePath(QStringLiteral("tax_invoice_S-MATL-4.pdf"))));
    EXPECT_TRUE(QFile::exists(filePath(QStringLiteral("tax_invoice_S-MATL-5.pdf"))));
    // Different names alone could still hide the same document written twice, so the contents are
    // compared too.
    EXPECT_NE(fileOpener.contentsWhenOpened[0], fileOpener.contentsWhenOpened[1]);
    EXPECT_TRUE(sink.toasts.empty());
}

TEST_F(SalePrintingTest, ADocumentThatCannotBeShownOrWrittenTellsTheCashier) {
    // Makes only the opening fail. The PDF is still written, which the removal further down
    // depends on.
    fileOpener.failure = QStringLiteral("no viewer");
    test::LogCapture log;
    test::runTask(printReceipt(*context, sale, false, false));
    EXPECT_TRUE(log.contains(QStringLiteral("Error showing the document: no viewer")));
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, QStringLiteral("Document Not Shown"));
    EXPECT_EQ(sink.toasts[0].message, QStringLiteral("The document could not be shown: no viewer"));
    EXPECT_EQ(sink.toasts[0].type, ToastType::Error);

    // A file that cannot be written (a folder stands in its place) never reaches the viewer.
    fileOpener.failure.clear();
    fileOpener.opened.clear();
    const QString written = numberedPdfName(QStringLiteral("tax_invoice"), sale->documentNumber.value_or(QString()));
    ASSERT_TRUE(QFile::remove(filePath(written)));
    // A folder now has the document's name, so the file cannot be opened for writing. The inner
    // folder keeps it from being empty, so a plain remove cannot clear the path either.
    ASSERT_TRUE(QDir(path()).mkpath(written + QStringLiteral("/held")));
    test::runTask(printTaxInvoiceAll(*context, sale));
    EXPECT_TRUE(fileOpener.opened.isEmpty());
    // The toasts were not cleared, so the first failure is still at index 0 and the new one is at
    // index 1.
    ASSERT_EQ(sink.toasts.size(), 2u);
    EXPECT_TRUE(
        sink.toasts[1].message.startsWith(QStringLiteral("The document could not be shown: Cannot write ")))
        << sink.toasts[1].message.toStdString();
    EXPECT_EQ(sink.toasts[1].type, ToastType::Error);
}

// ---- The drawer ---------------------------------------------------------------------------------

TEST_F(SalePrintingTest, TheDrawerCommandVisitsEveryPrinterPastAFailingOne) {
    // Stored first, so that the command has to carry on past a failure to reach the other two.
    stored(QStringLiteral("Gone"), 9, false); // nobody listens there
    // Listens on host 1, the fixture's own device. It is marked for the kitchen to show that the
    // drawer command, unlike a receipt, does not pass over such printers.
    stored(QStringLiteral("Kitchen"), 1, true);
    test::FakePrinter &front = listener(2);
    stored(QStringLiteral("Front"), 2, false);
    test::LogCapture log;
    test::runTask(sendCashDrawerCommand(*context));
    TRY_COMPARE_WITH_TIMEOUT(printer.jobs().size(), 1, 15000);
    TRY_COMPARE_WITH_TIMEOUT(front.jobs().size(), 1, 15000);
    // Only the end of the job is fixed: other bytes may come before the drawer command, but none
    // after it.
    EXPECT_TRUE(printer.jobs().front().endsWith(openCashDrawer()));
    EXPECT_TRUE(front.jobs().front().endsWith(openCashDrawer()));
    EXPECT_TRUE(log.contains(QStringLiteral("Sending cash drawer command")));
    EXPECT_TRUE(loggedStartingWith(log, QStringLiteral("Error opening cash drawer: ")));
}

} // namespace
