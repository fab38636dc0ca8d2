// The till page: its layout by width, the fetches when it opens, and keyboard-wedge scans typed as
// key events through to the open basket.
#include "support/wait.h"
#include "till/products_and_search.h"
#include "till_fixture.h"

#include <QKeyEvent>
#include <QLabel>

using namespace vantro;

namespace {

// Drives the whole page through the router, with key events in place of a scanner. A test stores
// its products and settings first, opens the page, and then watches the page's state, the requests
// the back end has recorded, the log and the open basket's lines. Opening runs on after openTill
// returns, so results are polled; the key events are delivered synchronously, so the scan buffer
// can be read straight after them.
class TillScreenTest : public test::TillFixture {
protected:
    static void press(QWidget &target, int key, const QString &text,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text, autoRepeat);
        QCoreApplication::sendEvent(&target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text, autoRepeat);
        QCoreApplication::sendEvent(&target, &up);
    }
    static void type(QWidget &target, const QString &code) {
        // Qt's key codes for letters are those of the capitals, so a typed b goes out as Key_B
        // with the text b. The text keeps its case, and Return ends the scan.
        for (QChar c : code)
            press(target, c.toUpper().unicode(), QString(c));
        press(target, Qt::Key_Return, QStringLiteral("\r"));
    }
};

struct WidthCase {
    int width;
    bool productsShown;
    int productWidth;
};

class TillLayoutTest : public TillScreenTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(TillLayoutTest, SplitsThePageByWidth) {
    TillScreen &till = openTill(GetParam().width);
    EXPECT_EQ(till.width(), GetParam().width);
    EXPECT_EQ(till.productPanel()->isVisible(), GetParam().productsShown);
    if (GetParam().productsShown) {
        EXPECT_EQ(till.productPanel()->width(), GetParam().productWidth);
        EXPECT_EQ(till.basketArea()->width(), GetParam().width - GetParam().productWidth);
    } else {
        EXPECT_EQ(till.basketArea()->width(), GetParam().width);
    }
}

// The widths sit on both sides of each breakpoint. At 1367 the products take 820, about 60
// percent, and leave 547 for the basket; at 1366 and 930 the page is halved; at 929 the basket has
// it all.
INSTANTIATE_TEST_SUITE_P(Breakpoints, TillLayoutTest,
                         ::testing::Values(WidthCase{1367, true, 820}, WidthCase{1366, true, 683},
                                           WidthCase{930, true, 465}, WidthCase{929, false, 0}));

TEST_F(TillScreenTest, OpensWithTheHealthCheckThenBasketsThenTenders) {
    openTill();
    // Tenders come last of the three, so once they are asked for the earlier requests are on
    // record.
    TRY_VERIFY_WITH_TIMEOUT(requestCount(QStringLiteral("GET"), QStringLiteral("/tenders")) > 0, 20000);
    const auto &requests = backend.requests();
    auto first = [&](const QString &path) {
        for (size_t i = 0; i < requests.size(); ++i)
            if (requests[i].path == path)
                return int(i);
        return -1;
    };
    // A path not asked for gives -1, which would pass the comparisons below as the earliest, so
    // presence is checked first.
    ASSERT_GE(first(QStringLiteral("/health")), 0);
    ASSERT_GE(first(QStringLiteral("/baskets")), 0);
    EXPECT_LT(first(QStringLiteral("/health")), first(QStringLiteral("/baskets")));
    EXPECT_LT(first(QStringLiteral("/baskets")), first(QStringLiteral("/tenders")));
    // The card terminal is not set up: no advices.
    QTest::qWait(100);
    EXPECT_EQ(requestCount(QStringLiteral("GET"), QStringLiteral("/advises")), 0);
}

TEST_F(TillScreenTest, FetchesAdvicesWhenTheCardTerminalIsSetUp) {
    for (const char *key :
         {"merchant_id", "terminal_id", "nueft_url", "nueft_timeout", "nueft_auth_approve_codes",
          "nueft_auth_reverse_codes", "nueft_adv_approve_codes", "nueft_currency_code", "nueft_client_type"})
        storeSetting(QString::fromLatin1(key), QStringLiteral("1"));
    TillScreen &till = openTill();
    TRY_VERIFY_WITH_TIMEOUT(requestCount(QStringLiteral("GET"), QStringLiteral("/advises")) > 0, 20000);
    TRY_VERIFY_WITH_TIMEOUT(!till.isLoading(), 20000);
}

TEST_F(TillScreenTest, APageClosedDuringThePauseFetchesNothing) {
    tillTimings().fetchDelayMs = 30000; // 300 ms at the test scale
    openTill();
    TRY_VERIFY_WITH_TIMEOUT(requestCount(QStringLiteral("GET"), QStringLiteral("/health")) > 0, 20000);
    // Popped directly, since closeTill would wait for the fetches to end. The 600 ms that follow
    // are twice the scaled pause, long enough for a surviving fetch to show.
    router->pop();
    QTest::qWait(600);
    EXPECT_EQ(requestCount(QStringLiteral("GET"), QStringLiteral("/baskets")), 0);
    EXPECT_EQ(requestCount(QStringLiteral("GET"), QStringLiteral("/tenders")), 0);
}

TEST_F(TillScreenTest, ShowsTheOpenBasketAndTheLoadingFlag) {
    TillScreen &till = openTill();
    TRY_VERIFY_WITH_TIMEOUT(till.basketState() == TillScreen::BasketState::shown, 20000);
    ASSERT_NE(till.shownBasket(), nullptr);
    EXPECT_EQ(till.shownBasket()->status, 1);
    EXPECT_EQ(till.basketPanel()->objectName(), QStringLiteral("VTillBasket"));
    // The flag is awaited as set first, because an unset flag could also be the state before the
    // fetch began.
    TRY_VERIFY_WITH_TIMEOUT(till.basketPanel()->property("isLoading").toBool(), 20000);
    TRY_VERIFY_WITH_TIMEOUT(!till.basketPanel()->property("isLoading").toBool(), 20000);
}

TEST_F(TillScreenTest, ABasketThatCannotBeMadeShowsTheError) {
    // Without a signed-in user no basket can be made. The change is saved before the page opens so
    // that it is in force from the start.
    cashier->isSignedIn = false;
    cashier->save();
    TillScreen &till = openTill();
    TRY_VERIFY_WITH_TIMEOUT(till.basketState() == TillScreen::BasketState::failed, 20000);
    EXPECT_EQ(till.basketArea()->findChild<QLabel *>(QStringLiteral("basketMessage"))->text(),
              QStringLiteral("Error loading basket"));
}

TEST_F(TillScreenTest, APriceEmbeddedCodeSellsItsWeight) {
    auto cheese = storeProduct(QStringLiteral("p-cheese"), QStringLiteral("Cheese"), 25.0);
    cheese->sku = QStringLiteral("123456");
    cheese->save();
    TillScreen &till = openTill();
    // The code reads as 2, then the sku 123456, then the price 01250, then the check digit 7. A
    // price of 12.50 at 25.00 a unit gives the quantity 0.5.
    type(till, QStringLiteral("2123456012507"));
    TRY_COMPARE_WITH_TIMEOUT(openLines().size(), size_t(1), 20000);
    EXPECT_DOUBLE_EQ(openLines()[0]->qty.value_or(0), 0.5);
    EXPECT_TRUE(logged(QStringLiteral("Found product: Cheese")));
    EXPECT_TRUE(till.scanBuffer().isEmpty());
}

TEST_F(TillScreenTest, AnAlphanumericCodeIsFoundByItsBarcodeRecord) {
    storeProduct(QStringLiteral("p-tea"), QStringLiteral("Tea"), 10.0);
    box<Barcode>(QStringLiteral("barcodeBox")).add(test::makeRecord<Barcode>([](Barcode &b) {
        b.guid = QStringLiteral("b1");
        b.productGuid = QStringLiteral("p-tea");
        b.barcode = QStringLiteral("A123456BCDEFG");
    }));
    TillScreen &till = openTill();
    // Thirteen characters long like the price-embedded code, yet it has to sell one whole unit
    // through the product guid in the barcode record.
    type(till, QStringLiteral("A123456BCDEFG"));
    TRY_COMPARE_WITH_TIMEOUT(openLines().size(), size_t(1), 20000);
    EXPECT_DOUBLE_EQ(openLines()[0]->qty.value_or(0), 1.0);
    EXPECT_FALSE(logged(QStringLiteral("No product found")));
}

TEST_F(TillScreenTest, KeyEventsMakeTheScanBuffer) {
    auto apple = storeProduct(QStringLiteral("p-a"), QStringLiteral("Apple"), 5.0);
    apple->sku = QStringLiteral("A");
    apple->save();
    TillScreen &till = openTill();
    TRY_VERIFY_WITH_TIMEOUT(till.basketState() == TillScreen::BasketState::shown, 20000);
    // Held down: one character. Shift alone: none. Shift + a: "A".
    press(till, Qt::Key_B, QStringLiteral("b"));
    press(till, Qt::Key_B, QStringLiteral("b"), Qt::NoModifier, true);
    press(till, Qt::Key_Shift, QString(), Qt::ShiftModifier);
    press(till, Qt::Key_A, QStringLiteral("A"), Qt::ShiftModifier);
    EXPECT_EQ(till.scanBuffer(), QStringLiteral("bA"));
    // The keypad's Enter does not end a scan.
    press(till, Qt::Key_Enter, QStringLiteral("\r"), Qt::KeypadModifier);
    EXPECT_EQ(till.scanBuffer(), QStringLiteral("bA\r"));
    // Return looks up the buffer with its stray carriage return, finds nothing and still empties
    // it.
    press(till, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_TRUE(till.scanBuffer().isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("No product found")));
    // Return with nothing typed looks nothing up.
    log.clear();
    press(till, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_FALSE(logged(QStringLiteral("No product found")));
    // The next scan starts clean.
    type(till, QStringLiteral("A"));
    TRY_COMPARE_WITH_TIMEOUT(openLines().size(), size_t(1), 20000);
    // Characters left over from the earlier scan would have made the code miss the sku A.
    EXPECT_EQ(openLines()[0]->productGuid, QStringLiteral("p-a"));
}

} // namespace
