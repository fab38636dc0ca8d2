// The stocktake count screen over a signed-in till's stores and the stand-in back end: the lines
// table and its scanner, paging and search, the changed-quantities banner and the refreshes,
// Discard and Complete (with what reaches the back end), the overview's figures and blind counts.
// Stocktakes are made by the store's own create, as the start dialog makes them.
#include "blocs/barcode_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "blocs/tender_bloc.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "manage/manage_fixture.h"
#include "models/barcode.h"
#include "models/general_setting.h"
#include "models/onhand.h"
#include "models/product.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "models/tender.h"
#include "stocktake/stocktake_common.h"
#include "blocs/product_bloc.h"
#include "components/theme/theme.h"
#include "stocktake/stocktake_count_overview.h"
#include "stocktake/stocktake_count_screen.h"
#include "stocktake/v_table_stocktake_lines.h"
#include "components/column_fit.h"
#include "support/async.h"
#include "support/backend_data.h"
#include "support/wait.h"

#include <QPointer>
#include <QLabel>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>

using namespace vantro;

namespace {

// Runs the count screen in the management fixture's window. A test fills the stores with product
// and barcode, makes the stocktake with start, and then calls open, because a screen that finds no
// stocktake in progress leaves again. It drives the screen with scan, search and click, and calls
// waitIdle after a press that starts work, before reading what came of it. The counters and the
// completed list record the screen's callbacks.
class StockTakeCountTest : public test::ManageFixture {
protected:
    // Waits for work still running, which uses the stores the base class is about to take down.
    // The check is an EXPECT, so the base TearDown runs even when the wait fails. A screen the
    // test has already deleted leaves the pointer null and needs no wait.
    void TearDown() override {
        if (m_screen) {
            EXPECT_TRUE(test::waitFor([this] { return !m_screen || !m_screen->isBusy(); }, 20000));
        }
        ManageFixture::TearDown();
    }

    // A countable product; with an on-hand row when onhand is given.
    std::shared_ptr<Product> product(const QString &guid, const QString &name, const QString &sku,
                                     std::optional<double> onhand = std::nullopt) {
        auto record = test::makeRecord<Product>([&](Product &p) {
            p.guid = guid;
            p.cguid = QStringLiteral("c1");
            p.name = name;
            p.sku = sku;
            p.type = 1;
            p.isPhysical = 1;
            p.live = QStringLiteral("1");
            p.isSynced = p.isUploaded = true; // as fetched: the upload pass sends nothing
        });
        box<Product>(QStringLiteral("productBox")).add(record);
        // Without a figure there is no row at all, which is not the same as a row of zero:
        // completing a count overwrites rows and creates none.
        if (onhand)
            box<Onhand>(QStringLiteral("onhandBox")).add(test::makeRecord<Onhand>([&](Onhand &o) {
                o.sguid = QStringLiteral("s1");
                o.productGuid = guid;
                o.onhandQty = *onhand;
            }));
        return record;
    }
    void barcode(const QString &code, const QString &productGuid) {
        box<Barcode>(QStringLiteral("barcodeBox")).add(test::makeRecord<Barcode>([&](Barcode &b) {
            b.guid = QStringLiteral("bc-") + code;
            b.productGuid = productGuid;
            b.barcode = code;
        }));
    }
    // n products "Item 01".. with SKUs "SKU01".., each expecting 10 on hand, and a full stocktake.
    std::shared_ptr<StockTake> startWith(int n, double onhand = 10.0) {
        // Numbers are padded to two digits, p01 to p23, so that names sort in number order and a
        // search for "Item 0" finds 01 to 09 and no others.
        for (int i = 1; i <= n; ++i)
            product(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')),
                    QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')),
                    QStringLiteral("SKU%1").arg(i, 2, 10, QLatin1Char('0')), onhand);
        return start();
    }
    // Runs the creation to its end and returns the stocktake in progress. Products are added
    // before this call, since the lines are made from the store here.
    std::shared_ptr<StockTake> start() {
        test::runTask(stocks().createFullStockTake());
        return stocks().currentStockTake();
    }
    StockTakeBloc &stocks() { return registry->get<StockTakeBloc>(); }
    // The product's line in the latest stocktake, in progress or not.
    std::shared_ptr<StockTakeLine> lineOf(const QString &productGuid) {
        const auto stockTakes = box<StockTake>(QStringLiteral("stockTakeBox")).values();
        if (stockTakes.empty())
            return nullptr;
        // Takes the stocktake added last, so it still finds the line once the stocktake is
        // complete. The stored record itself is returned: a test that keeps the pointer sees later
        // counts through it. The result is null when the product has no line.
        for (const auto &line : stocks().linesOf(*stockTakes.back()))
            if (line->productGuid == productGuid)
                return line;
        return nullptr;
    }
    // Only stores the setting. A screen already open follows it once the test has emitted the
    // settings bloc's changed signal.
    void setSetting(const QString &key, const QString &value) {
        box<GeneralSetting>(QStringLiteral("generalSettingBox"))
            .add(test::makeRecord<GeneralSetting>([&](GeneralSetting &s) {
                s.guid = QStringLiteral("gs-") + key;
                s.sguid = QStringLiteral("s1");
                s.setting = key;
                s.value = value;
                s.active = 1;
                s.isUploaded = s.isSynced = true; // as the fetch stores it
            }));
    }

    // The default width of 1400 gives the wide tool bar. The table gets the focus last, because
    // scanned keys are sent to its view.
    StockTakeCountScreen &open(int width = 1400) {
        m_screen = new StockTakeCountScreen(
            *context, [this] { ++toggles; }, [this] { ++backs; },
            [this](const std::shared_ptr<StockTake> &done) { completed.push_back(done); });
        show(m_screen.data(), width);
        stack.activateWindow();
        focusTable();
        return *m_screen;
    }
    QTableView *view() const { return m_screen->table().view(); }
    // Qt gives the keyboard focus only inside the active window, so the window is made active
    // first. The event pass matters too: leaving a quantity field is what enters the figure typed
    // in it.
    void focusTable() {
        QApplication::setActiveWindow(&stack);
        view()->setFocus();
        QCoreApplication::processEvents();
    }
    // Keys as a wedge scanner types them, ended by the main Enter key.
    void scan(const QString &code, QWidget *target = nullptr) {
        QWidget *to = target ? target : view();
        QTest::keyClicks(to, code);
        QTest::keyClick(to, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // The screen searches after a short delay, run by a timer that is its direct child. The search
    // for that timer stays at direct children so that no nested widget's timer is taken for it,
    // and the helper waits until it has stopped.
    void search(const QString &text) {
        m_screen->searchField()->setText(text);
        auto *timer = m_screen->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(timer);
        ASSERT_TRUE(test::waitFor([&] { return !timer->isActive(); }, 5000));
        QCoreApplication::processEvents();
    }
    // Searches the whole window and not just the screen, so dialogs laid over it are found as
    // well. Null when nothing has that name and type.
    template <class W = QWidget> W *control(const char *name) const {
        return stack.findChild<W *>(QLatin1String(name));
    }
    // Presses through click() and not with the mouse, so the focus stays where it was: a figure
    // typed and not entered is still being edited when the button acts. A disabled button does
    // nothing.
    void click(const char *name) {
        auto *button = control<QAbstractButton>(name);
        ASSERT_TRUE(button) << name;
        button->click();
    }
    // A screen that has gone counts as idle, since the work awaited may end by leaving it.
    void waitIdle() {
        ASSERT_TRUE(test::waitFor([this] { return !m_screen || !m_screen->isBusy(); }, 20000));
        QCoreApplication::processEvents();
    }
    QString pageText() const { return control<QLabel>("stockTakePageText")->text(); }
    // Lists the requests other than GET in the order they arrived. Comparing the whole list checks
    // the order and that nothing more was sent; tests clear the requests first to leave out what
    // came before.
    std::vector<QString> writes() const {
        std::vector<QString> out;
        for (const auto &request : backend.requests())
            if (request.method != QLatin1String("GET"))
                out.push_back(request.method + QLatin1Char(' ') + request.path);
        return out;
    }
    // Looks for title and message, both exact, among the toasts kept so far. A test that expects
    // the same toast twice has to clear the sink in between.
    bool toastShown(const QString &title, const QString &message) const {
        for (const auto &toast : sink.toasts)
            if (toast.title == title && toast.message == message)
                return true;
        return false;
    }

    QPointer<StockTakeCountScreen> m_screen;
    int toggles = 0;
    int backs = 0;
    std::vector<std::shared_ptr<StockTake>> completed;
};

// ---- Scanner ----

TEST_F(StockTakeCountTest, ScansCountByExactBarcodeThenSkuAndShortInputCountsNothing) {
    // Apple can be reached by barcode and by SKU, Bread by its SKU alone, so both steps of the
    // lookup are seen.
    product("pa", "Apple Juice", "apple-1", 4.0);
    product("pb", "Bread", "BR-2", 2.0);
    barcode("ABC-123", "pa");
    start();
    open();

    scan("BR"); // two characters
    EXPECT_FALSE(lineOf("pb")->counted);
    // The short input is dropped and not kept, or it would stand in front of the next scan.
    EXPECT_EQ(m_screen->table().scanBuffer(), "");

    scan("abc-123"); // the barcode in another case: no product; nor is it a SKU
    EXPECT_FALSE(lineOf("pa")->counted);
    scan("apple-1"); // the SKU, exactly
    EXPECT_TRUE(lineOf("pa")->counted);
    // The first scan gives 1, not one more than the 4 expected.
    EXPECT_EQ(lineOf("pa")->actual, 1.0);

    for (int i = 0; i < 3; ++i)
        scan("ABC-123");
    // One scan by SKU and three by barcode add up on the same line: 1 + 3 = 4.
    EXPECT_EQ(lineOf("pa")->actual, 4.0);

    // Three scans of a fresh line.
    for (int i = 0; i < 3; ++i)
        scan("BR-2");
    const auto bread = lineOf("pb");
    EXPECT_TRUE(bread->counted);
    EXPECT_EQ(bread->actual, 3.0);
    // Counted less expected: 3 - 2 = 1.
    EXPECT_EQ(bread->difference, 1.0);
    EXPECT_EQ(m_screen->table().quantityField(*bread->guid)->text(), "3.00");
    EXPECT_EQ(m_screen->table().lastScannedGuid(), *bread->guid);
    const int row = 0; // "Apple Juice", "Bread": the second row
    // Just the line scanned last has a background. Lines stand in name order, so Apple is row 0
    // and Bread row 1.
    EXPECT_FALSE(view()->model()->data(view()->model()->index(row, 0), Qt::BackgroundRole).isValid());
    EXPECT_TRUE(view()->model()->data(view()->model()->index(1, 0), Qt::BackgroundRole).isValid());
}

TEST_F(StockTakeCountTest, TheKeypadEnterAndRepeatedKeysEndNoScan) {
    // Three characters are the shortest text seen to count; the two-character "BR" of the test
    // before is dropped.
    product("pa", "Apple", "A11", 1.0);
    start();
    open();
    QTest::keyClicks(view(), "A11");
    // The keypad's Enter neither ends the scan nor clears the buffer.
    QTest::keyClick(view(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(lineOf("pa")->counted);
    EXPECT_EQ(m_screen->table().scanBuffer(), "A11");
    // The last argument marks the key as auto-repeated, as when it is held down. Neither it nor
    // the release below may add a character, or the buffer would read "A111" and match no SKU.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"), true);
    QCoreApplication::sendEvent(view(), &repeated);
    QKeyEvent released(QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    QCoreApplication::sendEvent(view(), &released);
    EXPECT_EQ(m_screen->table().scanBuffer(), "A11");
    // The buffer kept through all this is still a whole code, so the main Enter key now counts it,
    // once.
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(lineOf("pa")->actual, 1.0);
}

TEST_F(StockTakeCountTest, KeysInTheSearchOrQuantityFieldNeverCount) {
    product("pa", "Apple", "A11", 1.0);
    start();
    open();
    m_screen->searchField()->setFocus();
    // The same keys that count on the table are plain text here: the field keeps "A11" and the
    // line stays uncounted.
    scan("A11", m_screen->searchField());
    EXPECT_EQ(m_screen->searchField()->text(), "A11");
    EXPECT_FALSE(lineOf("pa")->counted);

    // Empties the search so that it hides no line, then looks the quantity field up once the table
    // has settled.
    search("");
    auto *quantity = m_screen->table().quantityField(*lineOf("pa")->guid);
    ASSERT_TRUE(quantity);
    quantity->setFocus();
    quantity->clear();
    QTest::keyClicks(quantity, "A11");
    // Enter in the field submits a text that is no number: refused, nothing counted.
    QTest::keyClick(quantity, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(lineOf("pa")->counted);
    EXPECT_TRUE(quantity->isMarkedRefused());
    // Nothing typed in the field leaked into the scan buffer, so the scan that follows starts
    // clean.
    EXPECT_EQ(m_screen->table().scanBuffer(), "");
    // A scan counts from the line's last accepted count, not from the refused text.
    view()->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return view()->hasFocus(); }, 5000));
    scan("A11");
    EXPECT_EQ(lineOf("pa")->actual, 1.0);
}

TEST_F(StockTakeCountTest, ALineOnAnUnseenPageCountsFromItsStoredCountAndTheScreenTurnsToIt) {
    // Ten lines a page make pages of 10, 10 and 3. The page number in the code starts at 0 and the
    // text at 1, so page 2 reads "Page 3 of 3".
    startWith(23);
    open();
    EXPECT_EQ(pageText(), "Page 1 of 3");
    scan("SKU23");
    EXPECT_EQ(lineOf("p23")->actual, 1.0);
    EXPECT_EQ(m_screen->currentPage(), 2);
    EXPECT_EQ(pageText(), "Page 3 of 3");
    // Only lines on the page shown have a quantity field, so finding this one also proves that the
    // page turned.
    EXPECT_EQ(m_screen->table().quantityField(*lineOf("p23")->guid)->text(), "1.00");

    // A line that the search hides counts without turning the page.
    search("Item 0");
    // Items 01 to 09 match, one page of nine; SKU15 is not among them.
    ASSERT_EQ(m_screen->shownLines().size(), 9u);
    scan("SKU15");
    EXPECT_EQ(lineOf("p15")->actual, 1.0);
    EXPECT_EQ(m_screen->currentPage(), 0);
}

// ---- Typed counts and notes ----

TEST_F(StockTakeCountTest, TypedCountsRecordANumberRefuseTheRestAndKeepTheText) {
    // One text typed and entered into one line. The cases share a stocktake and their order
    // counts, because each accepted figure joins the counted total: 0 + 7 + 2.5 + 999,999,989
    // makes the 999,999,998.5 that the second-last group of digits, a plain 2, is measured
    // against.
    struct Case {
        const char *typed;
        std::optional<double> recorded; // none: refused, the line stays uncounted
        const char *kept;
    };
    // An emptied field is a count of 0, not an uncounted line. Spaces at the ends are trimmed from
    // what is kept. Hexadecimal, an exponent or trailing letters refuse the whole text, so "12abc"
    // is not taken as 12.
    const Case cases[] = {{"", 0.0, ""},
                          {"abc", std::nullopt, "abc"},
                          {"7", 7.0, "7"},
                          {" 2.5 ", 2.5, "2.5"},
                          {"999999989", 999999989.0, "999999989"},
                          // Beside the 999,999,998.5 counted so far, the counted total would pass
                          // what a count holds.
                          {"2", std::nullopt, "2"},
                          {"12abc", std::nullopt, "12abc"},
                          {"0x10", std::nullopt, "0x10"},
                          {"1e2", std::nullopt, "1e2"}};
    // One line for each of the nine cases, and nine fit on the first page, so each line has its
    // field.
    startWith(9, 3.0);
    open();
    int i = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const auto line = lineOf(QStringLiteral("p%1").arg(i++, 2, 10, QLatin1Char('0')));
        auto *field = m_screen->table().quantityField(*line->guid);
        ASSERT_TRUE(field);
        field->setFocus();
        field->selectAll();
        // Deletes the selected text with a key, so the empty case edits the field too: typing an
        // empty string sends no key at all.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        EXPECT_FALSE(line->counted); // nothing while typing
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(line->counted, c.recorded.has_value());
        EXPECT_EQ(field->isMarkedRefused(), !c.recorded.has_value());
        if (c.recorded) {
            EXPECT_EQ(line->actual, *c.recorded);
            // Each product expects 3, so a count of 7 gives 4 and the emptied field gives -3.
            EXPECT_EQ(line->difference, *c.recorded - 3.0);
        }
        EXPECT_EQ(m_screen->table().quantityText(*line->guid), QString::fromLatin1(c.kept));
        // Here the 2 is a good number by itself and the total is what refuses it: 999,999,998.5 +
        // 2 = 1,000,000,000.5, above 999,999,999. The tool tip therefore names the total before
        // the usual sentence.
        if (QString::fromLatin1(c.typed) == QStringLiteral("2")) {
            EXPECT_EQ(field->toolTip(), QStringLiteral("The counted total would be 1000000000.50: Enter a number "
                                                       "from 0 to 999,999,999"));
        }
    }
    // The typed texts stay with their lines when the page is drawn again.
    EXPECT_EQ(m_screen->table().quantityField(*lineOf("p02")->guid)->text(), "abc");
}

// A refused count says why under its field: its row grows by a band that holds the whole message
// (never cut to the count's column), the rows below move down (their fields stay clear of it), and
// the row is as before once a count is taken.
TEST_F(StockTakeCountTest, ARefusedCountSaysWhyInItsOwnRowAboveTheNextRows) {
    product("pa", "Apple", "A11", 4.0);
    product("pb", "Banana", "B22", 5.0);
    product("pc", "Cherry", "C33", 6.0);
    start();
    open();
    VTableStockTakeLines &table = m_screen->table();
    QTableView *view = table.view();
    auto *first = table.quantityField(*table.lines()[0]->guid);
    auto *second = table.quantityField(*table.lines()[1]->guid);
    ASSERT_TRUE(first && second);
    // The height before the refusal, for comparing the growth and the return to normal.
    const int rowHeight = view->rowHeight(0);
    // Gives a widget's rectangle in the viewport's coordinates, the same ones rowViewportPosition
    // uses, so fields, message and rows can be compared directly.
    const auto inView = [view](QWidget *widget) {
        return QRect(widget->mapTo(view->viewport(), QPoint(0, 0)), widget->size());
    };
    first->setFocus();
    first->selectAll();
    QTest::keyClicks(first, QStringLiteral("-5"));
    QTest::keyClick(first, Qt::Key_Return);
    // The label is named after its row, counted from 0, and is a child of the viewport, not of the
    // field.
    auto *message = view->viewport()->findChild<QLabel *>(QStringLiteral("stockTakeQtyRefusal0"));
    ASSERT_NE(message, nullptr);
    // The row may grow in a later turn of the event loop, so its height is polled and the
    // positions are read only afterwards.
    TRY_VERIFY(view->rowHeight(0) > rowHeight);
    QCoreApplication::processEvents();
    ASSERT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("Enter a number from 0 to 999,999,999"));
    const QRect said = inView(message);
    // The message lies between the field's lower edge and the end of its own row, and does not
    // touch the next row's field.
    EXPECT_GE(said.top(), inView(first).bottom());
    EXPECT_LE(said.bottom(), view->rowViewportPosition(0) + view->rowHeight(0));
    EXPECT_FALSE(said.intersects(inView(second)));
    EXPECT_EQ(view->rowHeight(1), rowHeight);
    // As wide as the text on a single line, so nothing is cut.
    EXPECT_GE(said.width(), message->fontMetrics().horizontalAdvance(message->text()));
    // The table stays as high as its rows: the view scrolls nothing of its own.
    EXPECT_GE(view->height(), view->rowViewportPosition(2) + view->rowHeight(2));
    // The refusal is told at the field alone; a toast with the same words would say it a second
    // time.
    for (const auto &toast : sink.toasts)
        EXPECT_NE(toast.message, message->text()) << "said twice";

    first->setFocus();
    first->selectAll();
    QTest::keyClicks(first, QStringLiteral("3"));
    QTest::keyClick(first, Qt::Key_Return);
    // An accepted count takes the band away again, and the row returns to the height measured at
    // the start.
    TRY_VERIFY(view->rowHeight(0) == rowHeight);
    EXPECT_FALSE(message->isVisible());
}

TEST_F(StockTakeCountTest, NegativeAndOverlongCountsAreRefusedAtTheFieldAndReachNoOnHand) {
    product("pa", "Apple", "A11", 4.0);
    start();
    open();
    const auto line = lineOf("pa");
    auto *field = m_screen->table().quantityField(*line->guid);
    ASSERT_TRUE(field);
    // Kept as an optional, so the comparison also holds when the line has no count yet.
    const std::optional<double> before = line->actual;
    // A negative number, one of twenty digits, and 1000000000, which is just one above the highest
    // count allowed.
    for (const char *typed : {"-5", "99999999999999999999", "1000000000"}) {
        SCOPED_TRACE(typed);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(typed));
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_FALSE(line->counted);
        EXPECT_EQ(line->actual, before);
        EXPECT_TRUE(field->isMarkedRefused());
        EXPECT_EQ(field->toolTip(), QStringLiteral("Enter a number from 0 to 999,999,999"));
    }
    // Said once, under the field in its row; no bar is laid over the rows below.
    for (const auto &toast : sink.toasts)
        EXPECT_NE(toast.message, QStringLiteral("Enter a number from 0 to 999,999,999"));
    auto *message = m_screen->table().view()->viewport()->findChild<QLabel *>(
        QStringLiteral("stockTakeQtyRefusal0"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("Enter a number from 0 to 999,999,999"));

    // Complete takes the lines counted: the refused ones never reached the count, nor on hand.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("3"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(field->isMarkedRefused());
    EXPECT_EQ(line->actual, 3.0);
    click("stockTakeComplete");
    waitIdle();
    ASSERT_EQ(box<Onhand>(QStringLiteral("onhandBox")).values().size(), 1u);
    // On hand goes from 4 to the accepted 3; none of the three refused figures shows up in it.
    EXPECT_EQ(box<Onhand>(QStringLiteral("onhandBox")).values().front()->onhandQty, 3.0);
}

// A red count stops Complete, every press, naming its rows; nothing is finalised or sent and on hand
// stays. A figure typed and not entered counts as the field shows it.
TEST_F(StockTakeCountTest, CompleteOverRefusedCountsRefusesNamingTheRows) {
    product("pa", "Apple", "A11", 4.0);
    product("pb", "Bread", "B22", 5.0);
    product("pc", "Cheese", "C33", 6.0);
    auto stockTake = start();
    open();
    // Replaces what a field shows and enters it only on request. Moving on to another field enters
    // the one left, so the figure meant to stay unentered has to be typed last.
    const auto type = [&](const char *productGuid, const char *text, bool enter) {
        auto *field = m_screen->table().quantityField(*lineOf(productGuid)->guid);
        ASSERT_TRUE(field);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(text));
        if (enter)
            QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    type("pa", "-5", true);
    type("pc", "2", true);
    type("pb", "12abc", false); // typed, not entered
    // Cleared after the typing, so that the writes checked below can come from Complete alone.
    backend.clearRequests();
    const QString message = QStringLiteral("The counts of Apple and Bread were refused and nothing was completed. "
                                           "Correct them, then complete again.");
    // Pressed twice, because telling the refusal once must not use it up. The toasts are cleared
    // each time, so each press has to give its own.
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        sink.toasts.clear();
        click("stockTakeComplete");
        waitIdle();
        EXPECT_TRUE(toastShown("Stock take not completed", message));
        EXPECT_EQ(stockTake->status, kStockTakeInProgress);
        EXPECT_TRUE(completed.empty());
        EXPECT_TRUE(writes().empty());
        // "12abc" was never entered with a key: Complete itself took the text from the field and
        // refused it.
        EXPECT_TRUE(m_screen->table().quantityField(*lineOf("pb")->guid)->isMarkedRefused());
    }
    for (const auto &row : box<Onhand>(QStringLiteral("onhandBox")).values())
        EXPECT_EQ(row->onhandQty, row->productGuid == QStringLiteral("pa")   ? 4.0
                                  : row->productGuid == QStringLiteral("pb") ? 5.0
                                                                             : 6.0);
    // The good count of Cheese survives the refused completion and need not be typed again.
    EXPECT_EQ(lineOf("pc")->actual, 2.0);

    // One left red is named alone; once it is corrected (typed, not entered) all three complete.
    type("pa", "3", true);
    // With Apple corrected, the sentence changes to the singular and names Bread alone.
    sink.toasts.clear();
    click("stockTakeComplete");
    waitIdle();
    EXPECT_TRUE(toastShown("Stock take not completed", "The count of Bread was refused and nothing was "
                                                       "completed. Correct it, then complete again."));
    // The 8 is left unentered, and Complete takes it as the field shows it. One request for each
    // of the three lines follows, and on hand becomes 3, 8 and 2.
    type("pb", "8", false);
    click("stockTakeComplete");
    waitIdle();
    EXPECT_EQ(stockTake->status, kStockTakeComplete);
    EXPECT_EQ(backend.requests("POST", "/stocktakelines").size(), 3u);
    for (const auto &row : box<Onhand>(QStringLiteral("onhandBox")).values())
        EXPECT_EQ(row->onhandQty, row->productGuid == QStringLiteral("pa")   ? 3.0
                                  : row->productGuid == QStringLiteral("pb") ? 8.0
                                                                             : 2.0);
}

// The limits apply to what is entered, not to what is stored: a record that breaks them must still
// open and be shown.
TEST_F(StockTakeCountTest, ACountStoredBeyondAnyFieldOpensAsItIs) {
    product("pa", "Apple", "A11", 4.0);
    start();
    auto line = lineOf("pa");
    // As an older till stored it.
    line->counted = true;
    // Negative and far beyond nine digits, so it would be refused if it were typed.
    line->actual = -1e20;
    line->save();
    open();
    auto *field = m_screen->table().quantityField(*line->guid);
    ASSERT_TRUE(field);
    // Written out in full with two decimals, not in exponent form.
    EXPECT_EQ(field->text(), QString::number(-1e20, 'f', 2));
}

// A tap selects what the field shows, so a figure typed replaces it; a figure typed and left counts
// as if entered, and the field the user went to keeps the focus. A field tapped and left untyped
// counts nothing.
TEST_F(StockTakeCountTest, ATapSelectsTheCountAndAFigureLeftIsCounted) {
    startWith(3, 10.0);
    open();
    const auto first = lineOf("p01");
    const auto second = lineOf("p02");
    const auto third = lineOf("p03");
    auto *firstField = m_screen->table().quantityField(*first->guid);
    ASSERT_TRUE(firstField);
    QTest::mouseClick(firstField, Qt::LeftButton);
    // An uncounted line shows 0.00, not the 10 expected.
    EXPECT_EQ(firstField->selectedText(), "0.00");
    // Replaces the selection. Without it the digit would join the old text, as in "0.008".
    QTest::keyClicks(firstField, "8");
    EXPECT_EQ(firstField->text(), "8");
    EXPECT_FALSE(first->counted);

    auto *secondField = m_screen->table().quantityField(*second->guid);
    ASSERT_TRUE(secondField);
    // Going to the second field leaves the first, which enters its 8 with no Enter pressed.
    QTest::mouseClick(secondField, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(first->counted);
    EXPECT_EQ(first->actual, 8.0);
    // Counting the first line draws the page again, and the focus has to survive that in the field
    // just tapped.
    TRY_VERIFY(QApplication::focusWidget() == secondField);
    QTest::keyClicks(secondField, "10");
    QTest::keyClick(secondField, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(second->actual, 10.0);
    secondField = m_screen->table().quantityField(*second->guid);
    ASSERT_TRUE(secondField);
    QTest::mouseClick(secondField, Qt::LeftButton);
    // After Enter the field keeps the figure as typed, "10" and not "10.00"; a scan, by contrast,
    // writes two decimals.
    EXPECT_EQ(secondField->selectedText(), "10");
    QTest::keyClicks(secondField, "12");
    focusTable(); // a tap on the table itself
    EXPECT_EQ(second->actual, 12.0);

    auto *thirdField = m_screen->table().quantityField(*third->guid);
    ASSERT_TRUE(thirdField);
    // Tapped and left without typing: the 0.00 it shows must not be taken for a count of zero.
    QTest::mouseClick(thirdField, Qt::LeftButton);
    focusTable();
    EXPECT_FALSE(third->counted);
    EXPECT_EQ(m_screen->table().quantityText(*third->guid), "0.00");
}

// A count written to the store draws the page again: the fields of the lines shown stay the same
// fields, with what was typed and not yet entered; another page gets fields of its own.
TEST_F(StockTakeCountTest, ACountKeepsTheFieldsOfTheLinesShown) {
    startWith(23, 3.0);
    open();
    const auto first = lineOf("p01");
    // A guarded pointer: if drawing the page again replaced the field, it would turn null and the
    // checks below would fail.
    QPointer<VTextFieldBase> typing = m_screen->table().quantityField(*first->guid);
    ASSERT_TRUE(typing);
    typing->setFocus();
    typing->selectAll();
    QTest::keyClicks(typing, "4");
    auto *other = m_screen->table().quantityField(*lineOf("p02")->guid);
    ASSERT_TRUE(other);
    // Taking the focus here leaves the first field, so its 4 is counted before the 9 is even
    // typed.
    other->setFocus();
    other->selectAll();
    QTest::keyClicks(other, "9");
    QTest::keyClick(other, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(lineOf("p02")->actual, 9.0);
    EXPECT_EQ(m_screen->table().quantityField(*first->guid), typing.data());
    ASSERT_TRUE(typing);
    // The text is left as typed; the redraw does not turn it into "4.00".
    EXPECT_EQ(typing->text(), "4");
    EXPECT_EQ(first->actual, 4.0); // left for the other field: counted as it shows

    auto *next = m_screen->findChild<QAbstractButton *>(QStringLiteral("stockTakeNextPage"));
    ASSERT_TRUE(next);
    next->click();
    QCoreApplication::processEvents();
    // The line is no longer on the page shown, so it has no field and the lookup gives null.
    EXPECT_FALSE(m_screen->table().quantityField(*first->guid));
    ASSERT_FALSE(m_screen->table().lines().empty());
    EXPECT_TRUE(m_screen->table().quantityField(*m_screen->table().lines().front()->guid));
}

TEST_F(StockTakeCountTest, ANoteIsSavedOnEnterAndItsFieldStaysOpen) {
    startWith(1);
    open();
    const auto line = lineOf("p01");
    // The note field exists only once this button has opened it.
    auto *button = qobject_cast<QAbstractButton *>(m_screen->table().noteButton(*line->guid));
    ASSERT_TRUE(button);
    button->click();
    QCoreApplication::processEvents();
    auto *note = m_screen->table().noteField(*line->guid);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->placeholderText(), "Add note...");
    note->setFocus();
    QTest::keyClicks(note, "  back shelf ");
    QTest::keyClick(note, Qt::Key_Return);
    // Spaces at both ends are trimmed, and a note by itself does not make the line counted.
    EXPECT_EQ(line->note, "back shelf");
    EXPECT_FALSE(line->counted);
    EXPECT_TRUE(m_screen->table().noteField(*line->guid));
    // The note is stored on the till; saving it sends nothing.
    EXPECT_TRUE(writes().empty());
}

// ---- Paging and search ----

TEST_F(StockTakeCountTest, TwentyThreeLinesMakeThreePagesAndAJumpTurnsOnlyToShownLines) {
    startWith(23);
    open();
    EXPECT_EQ(m_screen->table().lines().size(), 10u);
    EXPECT_FALSE(control<VButton>("stockTakePreviousPage")->isEnabled());
    // A disabled arrow is a faded arrow on no fill, as every pager draws it.
    EXPECT_EQ(control<VButton>("stockTakePreviousPage")->fillColor().alpha(), 0);
    EXPECT_NE(control<VButton>("stockTakePreviousPage")->contentColor(),
              control<VButton>("stockTakeNextPage")->contentColor());
    // Twice forward reaches the last page, with the 3 lines left of 23, where the next arrow is
    // disabled in turn.
    click("stockTakeNextPage");
    click("stockTakeNextPage");
    EXPECT_EQ(pageText(), "Page 3 of 3");
    EXPECT_EQ(m_screen->table().lines().size(), 3u);
    EXPECT_FALSE(control<VButton>("stockTakeNextPage")->isEnabled());
    click("stockTakePreviousPage");
    click("stockTakePreviousPage");

    // The last line is number 22 counted from 0, and 22 / 10 gives page 2.
    m_screen->goToPageForLine(*m_screen->shownLines().back()->guid);
    EXPECT_EQ(m_screen->currentPage(), 2);
    // Matches Item 10 to Item 19, a single page, and a new search starts again at the first page.
    search("Item 1");
    EXPECT_EQ(m_screen->currentPage(), 0);
    // Item 23 is hidden by the search, so there is no page to turn to and the jump does nothing.
    m_screen->goToPageForLine(*lineOf("p23")->guid);
    EXPECT_EQ(m_screen->currentPage(), 0);
    search("no such thing");
    EXPECT_TRUE(control("stockTakeNotFound")->isVisible());
}

// ---- Banner and refreshes ----

TEST_F(StockTakeCountTest, ALaterTenderShowsTheBannerAndTheQuickRefreshClearsItWithoutTraffic) {
    auto stockTake = startWith(2, 5.0);
    // Moves the creation a minute back, so that a sale made now is later than it beyond doubt.
    stockTake->createdAt = QDateTime::currentDateTime().addSecs(-60);
    stockTake->save();
    // An earlier tender, and a tender without a change time, change nothing.
    box<Tender>(QStringLiteral("tenderBox")).add(test::makeRecord<Tender>([](Tender &t) {
        t.guid = QStringLiteral("t-old");
        t.updatedAt = QDateTime::currentDateTime().addDays(-1);
    }));
    open();
    EXPECT_FALSE(m_screen->isBannerShown());

    // A sale elsewhere on the till, and its on-hand change.
    test::runTask(registry->get<TenderBloc>().createAndRetrieveTender(
        QStringLiteral("basket-1"), QStringLiteral("tt-cash"), 0, "Cash", 5.0));
    // The first on-hand row belongs to p01. Its stock drops from 5 to 4, as a sale elsewhere would
    // leave it.
    box<Onhand>(QStringLiteral("onhandBox")).values().front()->onhandQty = 4.0;
    box<Onhand>(QStringLiteral("onhandBox")).values().front()->save();
    QCoreApplication::processEvents();
    ASSERT_TRUE(test::waitFor([&] { return control("stockTakeBanner")->isVisible(); }, 5000));
    // A second before now, so that the refresh is surely later.
    auto tender = box<Tender>(QStringLiteral("tenderBox")).values().back();
    tender->updatedAt = QDateTime::currentDateTime().addSecs(-1);
    tender->save();
    // The tender was saved directly, so the test emits the signal itself to tell listeners of the
    // new time.
    Q_EMIT registry->get<TenderBloc>().changed();

    // One line counted and one not, so the refresh can be seen to treat them differently: p02 gets
    // 6 - 5 = 1, while p01 takes the new expected 4 and keeps a difference of 0.
    test::runTask(stocks().updateStockTakeLine(stockTake, lineOf("p02"), 6.0));
    backend.clearRequests();
    click("stockTakeBannerRefresh");
    waitIdle();
    // Not even a GET: this refresh works from the till's own stores, unlike the one in the tool
    // bar.
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_FALSE(control("stockTakeBanner")->isVisible());
    EXPECT_EQ(lineOf("p01")->expected, 4.0);
    EXPECT_EQ(lineOf("p01")->difference, 0.0); // not counted: unchanged
    EXPECT_EQ(lineOf("p02")->difference, 1.0);
}

TEST_F(StockTakeCountTest, TheToolBarRefreshChecksFirstAndFetchesOnHand) {
    startWith(1, 5.0);
    open();
    // The back end holds 9 on hand against the till's 5, so the new expected figure can only come
    // from the fetch.
    backend.data().put("companies", Json{{"guid", "c1"}, {"name", "Acme Trading"}});
    backend.data().put("sites", Json{{"guid", "s1"}, {"cguid", "c1"}, {"name", "Main"}});
    backend.data().put("onhand", Json{{"sguid", "s1"}, {"pguid", "p01"}, {"onhand", "9"}});
    // A failing health check counts as offline. It comes first, so on hand is not even asked for.
    backend.failWith("GET", "/health", test::Answer::json(500, "{}"));
    click("stockTakeRefresh");
    waitIdle();
    EXPECT_TRUE(toastShown("Offline", "Please connect to the internet to create a stock take."));
    EXPECT_FALSE(m_screen->isOnline());
    EXPECT_TRUE(backend.requests("GET", "/onhand").empty());

    backend.clearTrouble();
    click("stockTakeRefresh");
    waitIdle();
    // A good check lifts the offline state again, and on hand is fetched exactly once.
    EXPECT_TRUE(m_screen->isOnline());
    EXPECT_EQ(backend.requests("GET", "/onhand").size(), 1u);
    EXPECT_EQ(lineOf("p01")->expected, 9.0);
    EXPECT_FALSE(m_screen->isLoading());
}

// ---- Discard ----

TEST_F(StockTakeCountTest, DiscardRemovesTheStockTakeAndAllItsLinesLocally) {
    auto stockTake = startWith(3);
    // One line is counted first, so that discarding is seen to take counted and uncounted lines
    // alike.
    test::runTask(stocks().updateStockTakeLine(stockTake, lineOf("p01"), 2.0));
    open();
    backend.clearRequests();
    click("stockTakeCancel");
    // The button only opens a question; nothing is removed until its delete button is pressed.
    ASSERT_TRUE(test::waitFor([&] { return control("deleteDialog") != nullptr; }, 5000));
    EXPECT_EQ(control<QLabel>("deleteDialogTitle")->text(), "Discard Stock Take?");
    EXPECT_EQ(control<QLabel>("deleteDialogText")->text(),
              "Are you sure you want to discard this Stock Take? This action cannot be undone.");
    click("deleteDialogDelete");
    // The screen leaves through its back callback, once, and the completed callback plays no part.
    ASSERT_TRUE(test::waitFor([&] { return backs == 1; }, 5000));
    EXPECT_TRUE(box<StockTake>(QStringLiteral("stockTakeBox")).values().empty());
    EXPECT_TRUE(box<StockTakeLine>(QStringLiteral("stockTakeLineBox")).values().empty());
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(sink.toasts.empty());
}

TEST_F(StockTakeCountTest, WithoutAStockTakeInProgressTheScreenLeavesWithAToast) {
    // No stocktake is made beforehand. The screen finds none, says so in a toast and calls the
    // back callback.
    open();
    ASSERT_TRUE(test::waitFor([&] { return backs == 1; }, 5000));
    EXPECT_TRUE(toastShown("An error occurred", "Cannot find current stocktake. Please try again."));
}

// ---- Complete ----

TEST_F(StockTakeCountTest, CompleteOfflineChangesNothing) {
    auto stockTake = startWith(2);
    test::runTask(stocks().updateStockTakeLine(stockTake, lineOf("p01"), 2.0));
    open();
    // Complete checks the connection before it changes anything, so this failure has to leave the
    // stocktake open.
    backend.failWith("GET", "/health", test::Answer::json(500, "{}"));
    backend.clearRequests();
    click("stockTakeComplete");
    waitIdle();
    EXPECT_TRUE(toastShown("Offline", "Please connect to the internet to create a stock take."));
    EXPECT_EQ(stockTake->status, 0);
    // Completing drops the uncounted lines, so two lines still there show that finalising never
    // began. On hand also stays at 10 although 2 were counted.
    EXPECT_EQ(stocks().linesOf(*stockTake).size(), 2u);
    EXPECT_EQ(box<Onhand>(QStringLiteral("onhandBox")).values().front()->onhandQty, 10.0);
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(completed.empty());
}

TEST_F(StockTakeCountTest, CompleteFinalisesSendsInOrderAndShowsTheDifferences) {
    // Four products for four outcomes: Apple matches, Bread is two short, Cheese has no on-hand
    // row, and Dates is never counted.
    product("pa", "Apple", "A1", 5.0);
    product("pb", "Bread", "B1", 3.0);
    product("pc", "Cheese", "C1"); // no on-hand row at this till
    product("pd", "Dates", "D1", 8.0);
    auto stockTake = start();
    test::runTask(stocks().updateStockTakeLine(stockTake, lineOf("pa"), 5.0));
    test::runTask(stocks().updateStockTakeLine(stockTake, lineOf("pb"), 1.0));
    test::runTask(stocks().updateStockTakeLine(stockTake, lineOf("pc"), 4.0));
    open();
    backend.clearRequests();
    click("stockTakeComplete");
    waitIdle();

    // The header goes first, then one request for each counted line.
    EXPECT_EQ(writes(), (std::vector<QString>{"POST /stocktake", "POST /stocktakelines",
                                              "POST /stocktakelines", "POST /stocktakelines"}));
    EXPECT_EQ(backend.requests("POST", "/stocktake").at(0).formValue("status"), "1");
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0]->guid, stockTake->guid);
    EXPECT_EQ(stockTake->status, 1);
    EXPECT_EQ(stockTake->expected, 8.0); // the counted products' on hand: 5 + 3 + none
    // 5 + 1 + 4 = 10, against 8 expected.
    EXPECT_EQ(stockTake->actual, 10.0);
    EXPECT_TRUE(stockTake->isSynced);
    const auto lines = stocks().linesOf(*stockTake);
    EXPECT_EQ(lines.size(), 3u); // "Dates" was never counted
    for (const auto &line : lines)
        EXPECT_TRUE(line->isSynced && line->isUploaded);
    // On hand overwritten, never created.
    std::map<QString, double> onhand;
    for (const auto &row : box<Onhand>(QStringLiteral("onhandBox")).values())
        onhand[*row->productGuid] = *row->onhandQty;
    // Bread takes its count of 1, Cheese gets no row, and the uncounted Dates keeps its 8.
    EXPECT_EQ(onhand, (std::map<QString, double>{{"pa", 5.0}, {"pb", 1.0}, {"pd", 8.0}}));
    // The document opens once, since there are differences to show and the tool bar is wide.
    EXPECT_EQ(fileOpener.opened.size(), 1);
    EXPECT_TRUE(fileOpener.opened.value(0).endsWith("/stock_take_" + stockTake->guid.value() + ".pdf"));
    EXPECT_FALSE(
        toastShown("Stock take not sent", "It is complete on this till. Send it again from its detail."));
}

TEST_F(StockTakeCountTest, TheDocumentNeedsTheWideToolBarAndADifference) {
    struct Case {
        int width;
        double counted;
        int documents;
    };
    // With 5 on hand, a count of 5 leaves no difference and so no document. A count of 2 does
    // differ, but at 700 wide none is opened; at 1400 both conditions hold.
    for (const Case c : {Case{1400, 5.0, 0}, Case{700, 2.0, 0}, Case{1400, 2.0, 1}}) {
        SCOPED_TRACE(c.width);
        // Closes any stocktake an earlier round left open, so that start makes a new one.
        for (const auto &old : box<StockTake>(QStringLiteral("stockTakeBox")).values())
            old->status = 1, old->save();
        fileOpener.opened.clear();
        if (box<Product>(QStringLiteral("productBox")).isEmpty())
            product("pa", "Apple", "A1", 5.0);
        // Completing the round before overwrote on hand with its count, so the 5 is put back or
        // the differences would come out wrong.
        box<Onhand>(QStringLiteral("onhandBox")).values().front()->onhandQty = 5.0;
        auto stockTake = start();
        test::runTask(stocks().updateStockTakeLine(stockTake, lineOf("pa"), c.counted));
        open(c.width);
        // Below 960 wide Complete is an icon button with a name of its own.
        click(c.width >= 960 ? "stockTakeComplete" : "stockTakeCompleteIcon");
        waitIdle();
        EXPECT_EQ(stockTake->status, 1);
        EXPECT_EQ(fileOpener.opened.size(), c.documents);
        // Removed before the next round opens another; two screens in one window would have
        // controls of the same name, and the lookup could find the old one.
        delete m_screen;
    }
}

TEST_F(StockTakeCountTest, ARefusedLineStopsTheRestAndTheResendSendsJustWhatIsMissing) {
    startWith(4);
    auto stockTake = stocks().currentStockTake();
    for (const char *guid : {"p01", "p02", "p03"})
        test::runTask(stocks().updateStockTakeLine(stockTake, lineOf(guid), 7.0));
    const QString refused = *lineOf("p02")->guid;
    int lineWrites = 0;
    backend.route("POST", "/stocktakelines", [&](const test::RecordedRequest &request) {
        ++lineWrites;
        // Refuses p02 only as the second line written. In the resend the counter has moved on, so
        // the same line is then accepted.
        if (request.formValue("guid") == refused && lineWrites == 2)
            return test::Answer::json(422, R"({"message":"Invalid"})");
        return test::recordAnswer(201, request.formValue("guid"));
    });
    open();
    backend.clearRequests();
    click("stockTakeComplete");
    waitIdle();
    // The header, p01 accepted and p02 refused: p03 is not tried after the refusal, and the
    // uncounted p04 is not sent at all.
    EXPECT_EQ(writes(),
              (std::vector<QString>{"POST /stocktake", "POST /stocktakelines", "POST /stocktakelines"}));
    EXPECT_TRUE(
        toastShown("Stock take not sent", "It is complete on this till. Send it again from its detail."));
    // Complete on this till all the same, and handed on.
    EXPECT_EQ(stockTake->status, 1);
    EXPECT_EQ(completed.size(), 1u);
    // The flags record how far the sending got, header and p01, and the resend goes by them.
    EXPECT_TRUE(stockTake->isSynced);
    EXPECT_TRUE(lineOf("p01")->isSynced);
    EXPECT_FALSE(lineOf("p02")->isSynced);
    EXPECT_FALSE(lineOf("p03")->isSynced);
    EXPECT_TRUE(stocks().hasUnsentParts(*stockTake));

    backend.clearRequests();
    // Gives true once everything has gone. The header and p01 are not sent again, so two requests
    // suffice, p02 first.
    EXPECT_TRUE(test::runTask(stocks().sendStockTake(stockTake)));
    EXPECT_EQ(writes(), (std::vector<QString>{"POST /stocktakelines", "POST /stocktakelines"}));
    EXPECT_EQ(backend.requests("POST", "/stocktakelines").at(0).formValue("guid"), refused);
    EXPECT_FALSE(stocks().hasUnsentParts(*stockTake));
    EXPECT_EQ(lineOf("p01")->actual, 7.0); // nothing finalised again
}

TEST_F(StockTakeCountTest, ANetworkFailureOnTheHeaderSendsNoLine) {
    auto stockTake = startWith(1);
    test::runTask(stocks().updateStockTakeLine(stockTake, lineOf("p01"), 1.0));
    open();
    // The connection is dropped with no status at all. The header is then not known to have
    // arrived, so no line follows it.
    backend.failWith("POST", "/stocktake", test::Answer::drop());
    backend.clearRequests();
    click("stockTakeComplete");
    waitIdle();
    EXPECT_TRUE(backend.requests("POST", "/stocktakelines").empty());
    EXPECT_FALSE(stockTake->isSynced);
    // The stocktake is finalised on the till before anything is sent, so a failed sending does not
    // reopen it.
    EXPECT_EQ(stockTake->status, 1);
    EXPECT_TRUE(
        toastShown("Stock take not sent", "It is complete on this till. Send it again from its detail."));
}

// ---- Overview ----

TEST_F(StockTakeCountTest, TheOverviewFiguresFollowTheStoresRule) {
    struct Case {
        const char *name;
        int lines;
        double onhand;
        int counted;
        double each;
        QString progress, accuracy, expected, actual, lastLabel, last;
    };
    // The last figure is actual less expected: 12 - 8 = 4. It is labelled "Remaining" until all
    // lines are counted, then "Over By" or "Under By". Accuracy agrees with 1 - |difference| /
    // expected, so 20 of 40 gives 50%, and it stops at 0: 10 against 2 does not go negative. With
    // nothing expected it is 0% once something is counted, and 100% when there are no lines.
    const Case cases[] = {
        {"a quarter", 40, 1.0, 10, 2.0, "25.00%", "50.00%", "40.00", "20.00", "Remaining", "-20.00"},
        {"over", 4, 2.0, 4, 3.0, "100.00%", "50.00%", "8.00", "12.00", "Over By", "4.00"},
        {"under", 4, 2.0, 4, 1.0, "100.00%", "50.00%", "8.00", "4.00", "Under By", "-4.00"},
        {"no lines", 0, 0.0, 0, 0.0, "0.00%", "100.00%", "0.00", "0.00", "Remaining", "0.00"},
        {"nothing expected", 2, 0.0, 2, 1.0, "100.00%", "0.00%", "0.00", "2.00", "Over By", "2.00"},
        {"twice over", 2, 1.0, 2, 5.0, "100.00%", "0.00%", "2.00", "10.00", "Over By", "8.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Closes the old stocktakes and takes the old products out of use, so the next full
        // stocktake holds just this case's lines.
        for (const auto &old : box<StockTake>(QStringLiteral("stockTakeBox")).values())
            old->status = 1, old->save();
        for (const auto &p : box<Product>(QStringLiteral("productBox")).values())
            p->live = QStringLiteral("0"), p->save();
        // Three letters of the case's name keep the guids apart between cases; "no lines" and
        // "nothing expected" still differ, by a space and a t.
        const QString prefix = QString::fromLatin1(c.name).left(3);
        for (int i = 0; i < c.lines; ++i)
            product(prefix + QString::number(i), QStringLiteral("P%1").arg(i), prefix + QString::number(i),
                    c.onhand);
        auto stockTake = start();
        const auto lines = stocks().linesOf(*stockTake);
        for (int i = 0; i < c.counted; ++i)
            test::runTask(stocks().updateStockTakeLine(stockTake, lines[size_t(i)], c.each));
        QCoreApplication::processEvents();
        // Built on its own, without the screen, so that its first figures can be read before the
        // stream has delivered any.
        StockTakeCountOverview overview(*registry, stockTake, false);
        auto text = [&](const char *name) {
            return overview.findChild<QLabel *>(QLatin1String(name))->text();
        };
        // Its own figures first, then the stream's: the same.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            EXPECT_EQ(text("stockTakeFigureProgress"), c.progress);
            EXPECT_EQ(text("stockTakeFigureAccuracy"), c.accuracy);
            EXPECT_EQ(text("stockTakeFigureExpected"), c.expected);
            EXPECT_EQ(text("stockTakeFigureActual"), c.actual);
            EXPECT_EQ(text("stockTakeFigureLabelLast"), c.lastLabel);
            EXPECT_EQ(text("stockTakeFigureLast"), c.last);
            EXPECT_EQ(text("stockTakeStatusChip"), "In Progress");
            if (round == 0) {
                // Events run only here, between the rounds, so the second round reads the figures
                // that came with the stream.
                ASSERT_TRUE(test::waitFor([&] { return overview.hasStreamValue(); }, 5000));
            }
        }
        // The bar shows the share of lines counted, 10 of 40 as 0.25. With no lines the test
        // expects 0 and avoids a division by zero.
        EXPECT_DOUBLE_EQ(overview.barShare(), c.lines ? double(c.counted) / c.lines : 0.0);
    }
}

TEST_F(StockTakeCountTest, BlindCountsHideExpectedQuantitiesOnTheTableAndTheOverview) {
    startWith(2);
    open();
    EXPECT_EQ(view()->model()->columnCount(), 6);
    setSetting(QStringLiteral("blind_stocktake"), QStringLiteral("1"));
    Q_EMIT registry->get<GeneralSettingBloc>().changed();
    // The second pass delivers whatever the handlers of the first one posted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Two of the six columns go, the expected quantity and the difference.
    EXPECT_EQ(view()->model()->columnCount(), 4);
    EXPECT_FALSE(control("stockTakeFigureExpected")->isVisible());
    // The difference has to go as well: with the counted total in view, subtracting it would give
    // the expected one away.
    EXPECT_FALSE(control("stockTakeFigureLast")->isVisible());
    EXPECT_TRUE(control("stockTakeFigureActual")->isVisible());

    // With true as its last argument the overview hides the progress figure and the bar too. It
    // has to be shown first, because children of a hidden widget all report themselves invisible
    // and the checks would pass for nothing.
    StockTakeCountOverview detail(*registry, stocks().currentStockTake(), true);
    detail.show();
    EXPECT_FALSE(detail.findChild<QWidget *>("stockTakeFigureProgress")->isVisible());
    EXPECT_FALSE(detail.findChild<QWidget *>("stockTakeFigureExpected")->isVisible());
    EXPECT_FALSE(detail.findChild<QWidget *>("stockTakeProgressBar")->isVisible());
}

// A narrow window (560) still shows each product's whole name, wrapped beside its picture in the
// row's height, so that the variants of one product (told apart at the end of the name) can be.
TEST_F(StockTakeCountTest, ANarrowWindowShowsTheWholeNameOfEachVariant) {
    // The names share a long beginning and differ only at the end, which is the part that eliding
    // would cut off.
    const QStringList sizes{QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Extra Large")};
    for (const QString &size : sizes)
        product(QStringLiteral("shirt-") + size, QStringLiteral("Cotton Shirt - Navy Blue - ") + size,
                QStringLiteral("KP0412-NAVY-") + size.left(1), 10.0);
    start();
    open(560);
    for (const QString &size : sizes)
        scan(QStringLiteral("KP0412-NAVY-") + size.left(1));
    QCoreApplication::processEvents();
    QTableView *table = view();
    const QAbstractItemModel *model = table->model();
    ASSERT_EQ(model->rowCount(), 3);
    // The text's room: the column less the picture and the cell's margins on either side of it.
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    const int room = table->columnWidth(0) - table->iconSize().width() - 4 * margin;
    const QFontMetrics metrics(table->font());
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString name = model->index(row, 0).data().toString();
        // Lays the name out in that width with ample height, which gives the height the wrapped
        // text needs. A width above the room would mean that a single word is too long to wrap.
        const QRect needed = metrics.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, name);
        EXPECT_LE(needed.width(), room) << name.toStdString();
        EXPECT_LE(needed.height(), table->rowHeight(row)) << name.toStdString();
    }
    // The table still fits the window: nothing scrolls sideways.
    int sum = 0;
    for (int column = 0; column < model->columnCount(); ++column)
        sum += table->columnWidth(column);
    EXPECT_LE(sum, table->viewport()->width());
}

// However narrow the window, the headings, the SKUs and the figures are whole, so that codes told
// apart by their last digits read apart: the name yields (at 560 beside a long code it is elided),
// and the table is no wider than its room. The pictures' letters follow the products list's rule.
TEST_F(StockTakeCountTest, HeadingsCodesAndFiguresStayWholeAtEveryWidth) {
    // A long figure, a long name and a long code, each on a different row, compete for the same
    // width.
    product(QStringLiteral("p1"), QStringLiteral("Almond Croissant"), QStringLiteral("KP0101"), 12345.5);
    product(QStringLiteral("p2"), QStringLiteral("Almond Croissant with Dark Chocolate Filling"),
            QStringLiteral("KP0117"), 10.0);
    product(QStringLiteral("p3"), QStringLiteral("Cotton Shirt - Navy Blue - Extra Large"),
            QStringLiteral("KP0412-NAVY-XL"), 10.0);
    start();
    for (const int width : {560, 960, 1280}) {
        SCOPED_TRACE(width);
        open(width);
        // Each width scans the same three codes once more, so the figures checked come from
        // counted lines.
        for (const char *code : {"KP0101", "KP0117", "KP0412-NAVY-XL"})
            scan(QString::fromLatin1(code));
        QCoreApplication::processEvents();
        QTableView *table = view();
        const QAbstractItemModel *model = table->model();
        ASSERT_EQ(model->rowCount(), 3);
        const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        const QFontMetrics metrics(table->font());
        int sum = 0;
        for (int column = 0; column < model->columnCount(); ++column) {
            const QString heading = model->headerData(column, Qt::Horizontal).toString();
            // The column must hold its heading at the width the heading needs, not merely show
            // part of it.
            EXPECT_LE(headingNeed(*table->horizontalHeader(), column), table->columnWidth(column))
                << heading.toStdString();
            sum += table->columnWidth(column);
        }
        EXPECT_LE(sum, table->viewport()->width());
        for (int row = 0; row < model->rowCount(); ++row) {
            for (const int column : {1, 4, 5}) { // SKU, Expected, Difference
                const QString text = model->index(row, column).data().toString();
                // The text and a margin at either side must fit, or the view would elide it and
                // cut the last digits.
                EXPECT_LE(metrics.horizontalAdvance(text) + 2 * margin, table->columnWidth(column))
                    << text.toStdString();
            }
            // At 560 the name may be elided, so only the codes, figures and headings are held to
            // the rule there.
            if (width < 960)
                continue;
            // Where the window has the room, the name whole beside the picture, wrapped.
            const QString name = model->index(row, 0).data().toString();
            const int room = table->columnWidth(0) - table->iconSize().width() - 4 * margin;
            const QRect needed = metrics.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, name);
            EXPECT_LE(needed.width(), room) << name.toStdString();
            EXPECT_LE(needed.height(), table->rowHeight(row)) << name.toStdString();
        }
        // The next width opens a screen of its own, and the stocktake goes on with the counts made
        // so far.
        delete m_screen.data();
    }
    const auto croissant = registry->get<ProductBloc>().productByGuid(QStringLiteral("p1"));
    EXPECT_EQ(StockTakeProductLook::tileTextOf(croissant.get()), QStringLiteral("AC"));
    // Tied to the function itself as well as to "AC", so the two places cannot come to use
    // different letters.
    EXPECT_EQ(StockTakeProductLook::tileTextOf(croissant.get()), productTileText(croissant->name));
}

// Checks either side of the 960 limit: at 959 Complete is an icon and the count sheet button is
// hidden, at 960 the reverse. The menu is shown at 959 and gone at 1201. After each resize the
// events must run before visibility is read.
TEST_F(StockTakeCountTest, TheToolBarFollowsTheWindowWidth) {
    startWith(1);
    open(959);
    EXPECT_TRUE(control("stockTakeCompleteIcon")->isVisible());
    EXPECT_FALSE(control("stockTakeCountSheet")->isVisible());
    EXPECT_TRUE(control("stockTakeMenu")->isVisible());
    stack.resize(960, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(control("stockTakeCountSheet")->isVisible());
    EXPECT_FALSE(control("stockTakeCompleteIcon")->isVisible());
    stack.resize(1201, 800);
    QCoreApplication::processEvents();
    EXPECT_FALSE(control("stockTakeMenu")->isVisible());
}

} // namespace
