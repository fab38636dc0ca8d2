// The basket panel's line rows with their editing area: what a row shows, the quantity stepper,
// the item discount in both modes, the unit price and the note, the permission and manager-PIN
// gate, and deleting a line with its components at the stand-in back end on 127.0.0.1.
#include "blocs/product_bloc.h"
#include "blocs/user_permission_bloc.h"
#include "components/v_button.h"
#include "components/v_stepper.h"
#include "components/v_text_fields.h"
#include "models/pin_hash.h"
#include "support/wait.h"
#include "till/basket_product.h"
#include "till_basket_fixture.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <functional>

using namespace vantro;

namespace {

using test::Answer;
using test::makeRecord;
using test::runTask;

// Works the basket panel as a cashier would and compares what the widgets show with the line
// records and with the requests that reach the back end. Permissions and the first lines are set
// up before makePanel() draws the rows; row() then finds a line's row and openRow() opens its
// editing area. Edits reach the record through the event loop, so the tests mostly wait for the
// record or the widget to change before they check the rest. The delete tests add a permission and
// lines marked as sent, because a line the back end has never had is removed without a request.
class BasketProductTest : public test::TillBasketFixture {
protected:
    // The row of a line, drawn.
    BasketProduct *row(const std::shared_ptr<BasketLine> &line) {
        // Rows are matched by the line object itself, not by its guid. The result is null while a
        // row is not drawn yet or once it has gone, which lets callers wait on it.
        for (auto *candidate : host.findChildren<BasketProduct *>())
            if (candidate->basketLine() == line)
                return candidate;
        return nullptr;
    }
    // Opens a row with a real click and returns it. A click on an open row closes it, so the line
    // needs a row that is drawn and closed.
    BasketProduct &openRow(const std::shared_ptr<BasketLine> &line) {
        BasketProduct *shown = row(line);
        EXPECT_NE(shown, nullptr);
        QTest::mouseClick(shown->findChild<QWidget *>(QStringLiteral("basketProductRow")), Qt::LeftButton);
        EXPECT_TRUE(shown->isExpanded());
        // Looked up after the click, since a row has no holder before its first opening.
        // isExpanded() is true at once, but the holder may still have no height, so the wait lets
        // it take up room before a test uses the fields.
        auto *holder = shown->findChild<QWidget *>(QStringLiteral("basketProductEditorHolder"));
        EXPECT_TRUE(test::waitFor([&] { return holder->height() > 0; }, 10000));
        return *shown;
    }
    // Searches the whole tree below the widget by object name and type. Null means there is no
    // such part, which tests use to show that something has not been made.
    template <class W> static W *part(QWidget *in, const char *name) {
        return in->findChild<W *>(QLatin1String(name));
    }
    static bool visible(QWidget *in, const char *name) {
        // isVisibleTo() asks whether the part would show if the given widget did, so the answer
        // does not depend on the window being on screen. A part that does not exist counts as not
        // visible.
        auto *widget = part<QWidget>(in, name);
        return widget && widget->isVisibleTo(in);
    }
    static QString text(QWidget *in, const char *name) {
        auto *label = part<QLabel>(in, name);
        // A missing label gives a text of its own, so a comparison fails with a readable value and
        // is not mistaken for an empty label.
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Types into a field and presses Enter.
    static void submit(QLineEdit *field, const QString &value) {
        // setText() replaces whatever the field held, and the Enter key is what hands the value
        // over. The events are run once only, so a caller expecting a write still has to wait for
        // the record.
        field->setText(value);
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // The single line of the open basket. An empty basket gives null along with the failed
    // expectation; with several lines the first is returned.
    std::shared_ptr<BasketLine> onlyLine() {
        const auto all = lines();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? nullptr : all.front();
    }
    // The three permissions behind the stepper, the discount field and the price field. Each call
    // returns a new list, so a test can append to it without changing what others get.
    static QStringList editPermissions() {
        return {QStringLiteral("Allow Change Quantity in Till"),
                QStringLiteral("Allow Item Discount in Till"), QStringLiteral("Allow Unit Price Change")};
    }

    // A manager with the PIN 4321; the back end's list of managers cannot be had, so the till's
    // own records decide.
    void managerWithPin() {
        // Grants add up: this one joins the permissions a test has already given, and it is the
        // one that locks the controls until a manager authorises.
        grant({QStringLiteral("Require Manager PIN")});
        box<Permission>("permissionBox").add(makeRecord<Permission>([](Permission &p) {
            p.guid = QStringLiteral("p-manager");
            p.name = QStringLiteral("Manager Actions");
        }));
        // The manager is recognised through three records: user m-1, the permission named Manager
        // Actions, and the link l-manager that joins their guids. The user record holds a hash of
        // the PIN, so a test types 4321 and not the stored value.
        box<User>("userBox").add(makeRecord<User>([](User &u) {
            u.guid = QStringLiteral("m-1");
            u.fname = QStringLiteral("Sipho");
            u.pin = hashPin(QStringLiteral("4321"), 1000);
        }));
        box<UserPermission>("userPermissionBox").add(makeRecord<UserPermission>([](UserPermission &l) {
            l.guid = QStringLiteral("l-manager");
            l.userGuid = QStringLiteral("m-1");
            l.permissionGuid = QStringLiteral("p-manager");
        }));
        backend.route("GET", "/managerpins", Answer::json(500, "{}"));
        // The PIN dialog covers the page on top of the router's stack.
        router->pushNamed(QStringLiteral("/onboarding"));
        stack.show();
    }
    // Searched from the window that holds the stack, because the dialog lies on top of the pages
    // and not inside the panel. Null until it has been made.
    QWidget *pinDialog() { return stack.window()->findChild<QWidget *>(QStringLiteral("managerPinDialog")); }
    // Waits for the PIN dialog, then types the PIN and authorises, or cancels.
    void answerPin(const QString &pin) {
        // An empty PIN means cancel. The dialog appears some time after the click that asks for
        // it, so it is waited for first.
        TRY_VERIFY_WITH_TIMEOUT(pinDialog() != nullptr, 10000);
        // The dialog may be deleted when it closes. The guarded pointer then turns null, and the
        // wait below takes either that or a hidden dialog as closed.
        QPointer<QWidget> dialog = pinDialog();
        if (pin.isEmpty()) {
            part<VButton>(dialog, "managerPinCancelButton")->click();
        } else {
            part<QLineEdit>(dialog, "managerPinField")->setText(pin);
            part<VButton>(dialog, "managerPinAuthoriseButton")->click();
        }
        TRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->isVisible(), 20000);
    }
};

// ---- The row ----

TEST_F(BasketProductTest, TheRowShowsQuantityTotalRefundAndTheEarlierPrice) {
    // The delete button depends on this permission, which is taken away again at the end of the
    // test to see the button go.
    grant({QStringLiteral("Allow Delete Sale Item in Till")});
    addLine(product(QStringLiteral("p-a"), 12.5), 2);
    addLine(product(QStringLiteral("p-b"), 10), 1);
    auto all = lines();
    // Makes the second line a refund: quantity -1 at 10 gives the total -10.00.
    runTask(baskets().updateBasketLine(openBasket(), all[1], BasketLineChange{}.withQty(-1)));
    auto priced = product(QStringLiteral("p-c"), 100);
    addLine(priced, 3);
    all = lines();
    // Sells the third line at 90 against a catalogue price of 100. Three of them come to 270.00,
    // and the earlier price is shown for the whole quantity, 300.00.
    runTask(baskets().updateBasketLine(openBasket(), all[2], BasketLineChange{}.withSell(90)));
    makePanel();

    struct Case {
        std::shared_ptr<BasketLine> line;
        const char *name, *quantity, *total;
        bool refund;
        const char *original; // none: not shown
    };
    const Case cases[] = {
        {all[0], "Item p-a", "Quantity: 2.0", "25.00", false, nullptr},
        {all[1], "Item p-b", "Quantity: -1.0", "-10.00", true, nullptr},
        {all[2], "Item p-c", "Quantity: 3.0", "270.00", false, "300.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BasketProduct *shown = row(c.line);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(text(shown, "basketProductName"), QLatin1String(c.name));
        EXPECT_EQ(text(shown, "basketProductQuantity"), QLatin1String(c.quantity));
        EXPECT_EQ(text(shown, "basketProductTotal"), QLatin1String(c.total));
        EXPECT_EQ(visible(shown, "basketProductRefund"), c.refund);
        // The earlier price appears only on the line sold below its catalogue price, not on the
        // refund.
        EXPECT_EQ(visible(shown, "basketProductOriginal"), c.original != nullptr);
        if (c.original) {
            EXPECT_EQ(text(shown, "basketProductOriginal"), QLatin1String(c.original));
        }
        EXPECT_FALSE(visible(shown, "basketProductComponents"));
        EXPECT_TRUE(visible(shown, "basketProductDelete"));
        EXPECT_FALSE(shown->isExpanded());
    }

    // A product that left the store.
    priced->remove();
    Q_EMIT registry->get<ProductBloc>().changed();
    TRY_COMPARE_WITH_TIMEOUT(text(row(all[2]), "basketProductName"), QStringLiteral("Unknown Product"),
                             10000);

    // Without the permission there is no delete button; the row redraws when links change.
    for (auto &link : box<UserPermission>("userPermissionBox").values())
        link->remove();
    Q_EMIT registry->get<UserPermissionBloc>().changed();
    TRY_VERIFY_WITH_TIMEOUT(!visible(row(all[0]), "basketProductDelete"), 10000);
}

TEST_F(BasketProductTest, ACompositeRowNamesItsComponentsAndVariantsTheirOptions) {
    // The parent line costs 50, while its two components cost 20 and 5. The differing sums show
    // below which prices a calculation used.
    auto composite = product(QStringLiteral("combo"), 50, std::nullopt, 2);
    auto parentLine = runTask(baskets().addAndRetreiveBasketLine(openBasket(), composite, 1));
    runTask(baskets().addOrUpdateStandardCompositeBasketLine(openBasket(), product(QStringLiteral("bun"), 20),
                                                             parentLine, 1));
    auto nameless = product(QStringLiteral("sauce"), 5);
    // The product still exists but has no name, so this covers a different case from a product
    // that was removed.
    nameless->name.reset();
    nameless->save();
    runTask(baskets().addOrUpdateStandardCompositeBasketLine(openBasket(), nameless, parentLine, 1));
    makePanel();
    // Components get no row of their own.
    EXPECT_EQ(host.findChildren<BasketProduct *>().size(), 1);
    BasketProduct *shown = row(parentLine);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(text(shown, "basketProductComponents"),
              QStringLiteral("Components: Item bun, Unknown Product"));
    // The sum of the components, 20 + 5, and not the parent's own price of 50.
    EXPECT_DOUBLE_EQ(shown->calculateCompositeOriginalSell(), 25.0);
    EXPECT_FALSE(visible(shown, "basketProductOriginal"));
}

TEST_F(BasketProductTest, AnAddedLineGoesUnderTheRowsInPlaceWhichKeepWhatWasTyped) {
    grant(editPermissions());
    addLine(product(QStringLiteral("p-a"), 10), 1);
    addLine(product(QStringLiteral("p-b"), 10), 1);
    makePanel(1400);
    const auto before = lines();
    BasketProduct &opened = openRow(before[0]);
    // A guarded pointer: had the row been deleted and drawn anew, it would be null and the
    // comparison below would fail instead of using a dead object.
    QPointer<BasketProduct> second = row(before[1]);
    auto *note = part<QLineEdit>(&opened, "basketProductNoteField");
    // Typed without Enter, so the text exists in the widget alone. It can only survive the new
    // line if the row itself is kept.
    note->setText(QStringLiteral("typed"));

    addLine(product(QStringLiteral("p-c"), 10), 1);
    const auto after = lines();
    ASSERT_EQ(after.size(), 3u);
    TRY_VERIFY_WITH_TIMEOUT(row(after[2]) != nullptr && row(after[2])->isVisible(), 10000);
    test::drainEvents();
    // The same widget objects as before, not merely rows that look alike.
    EXPECT_EQ(row(before[0]), &opened);
    EXPECT_EQ(row(before[1]), second.data());
    EXPECT_TRUE(opened.isExpanded());
    EXPECT_EQ(note->text(), QStringLiteral("typed"));
    // In line order, each right under the one before: the new row comes before the list's
    // closing stretch.
    for (std::size_t i = 1; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        // QRect::bottom() is the last pixel row inside the rectangle, so two rows that touch
        // differ by 1. The limit of 3 therefore allows a gap of at most two pixels.
        const QRect above = row(after[i - 1])->geometry();
        const QRect below = row(after[i])->geometry();
        EXPECT_GT(below.top(), above.bottom());
        EXPECT_LE(below.top() - above.bottom(), 3);
    }
}

// Looks for stale pixels: after each change to the list, what is on the screen has to equal a
// complete new drawing. The steps build on each other, so their order matters.
TEST_F(BasketProductTest, WhatTheListShowsAsLinesComeAndGoIsWhatAFreshDrawingShows) {
    grant(editPermissions() << QStringLiteral("Allow Delete Sale Item in Till"));
    // Shared by every call of addOne, so lines added in later steps still get a product guid and a
    // price that no earlier line has. A row left in the wrong place then looks different.
    int n = 0;
    const auto addOne = [&] {
        const int i = n++;
        addLine(product(QStringLiteral("p-") + QString::number(i), 10 + i), 1);
    };
    for (int i = 0; i < 14; ++i)
        addOne();
    makePanel(1400, 800);
    // One open row makes the rows uneven in height, so the rows below it move by more than a
    // simple multiple.
    openRow(lines()[1]);
    // The window as last painted, bit for bit, against the whole of it drawn anew.
    const auto paintedAsFresh = [this] {
        QCoreApplication::processEvents();
        // grabWindow() reads the pixels the window already has, while grab() makes the widget
        // paint itself again. An area that should have been repainted and was not differs between
        // the two.
        const QImage painted =
            host.screen()->grabWindow(host.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fresh = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Two null images compare equal, so a screen that cannot be grabbed must not pass.
        return !painted.isNull() && painted == fresh;
    };
    // The two pictures have to agree before the first change, or a later difference would say
    // nothing about the step.
    TRY_VERIFY_WITH_TIMEOUT(paintedAsFresh(), 10000);

    QScrollBar *bar = part<QScrollArea>(panel, "basketLines")->verticalScrollBar();
    // Counted through: 14 lines, two added, one deleted and one added make 16; the last step cuts
    // these to three and then to two, the number of rows expected at the end.
    const struct {
        const char *label;
        std::function<void()> change;
    } steps[] = {
        {"a line added", addOne},
        {"another added", addOne},
        {"a middle line deleted", [&] { runTask(baskets().deleteBasketLine(lines()[5])); }},
        {"scrolled to the end, a line added",
         [&] {
             bar->setValue(bar->maximum());
             addOne();
         }},
        {"all but three deleted, then the middle one",
         [&] {
             // The list is read again after every deletion, because the copy held by the loop
             // still contains the line just removed.
             for (auto all = lines(); all.size() > 3; all = lines())
                 runTask(baskets().deleteBasketLine(all.back()));
             // Lets the panel settle on three rows first, so that the removal of the middle one is
             // a change of its own.
             test::drainEvents();
             runTask(baskets().deleteBasketLine(lines()[1]));
         }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        TRY_VERIFY_WITH_TIMEOUT(paintedAsFresh(), 10000);
    }
    EXPECT_EQ(host.findChildren<BasketProduct *>().size(), 2);
}

// ---- The editing area ----

TEST_F(BasketProductTest, TheEditingAreaIsMadeOnFirstOpeningAndKeptWithWhatWasTyped) {
    grant(editPermissions());
    addLine(product(QStringLiteral("p-a"), 10), 1);
    auto line = onlyLine();
    // Written to the record before the panel exists, so the note field has to pick it up when the
    // area is made.
    line->note = QStringLiteral("Warm it up");
    line->save();
    makePanel(1400);
    BasketProduct *shown = row(line);
    ASSERT_NE(shown, nullptr);
    // Nothing of the editing area exists while the row has never been opened.
    EXPECT_EQ(part<QWidget>(shown, "basketProductEditorHolder"), nullptr);
    EXPECT_EQ(part<QLineEdit>(shown, "basketProductNoteField"), nullptr);

    openRow(line);
    auto *note = part<QLineEdit>(shown, "basketProductNoteField");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Warm it up"));
    // Each field has its own form: the price has two decimals, the percentage and the quantity
    // have three.
    EXPECT_EQ(part<QLineEdit>(shown, "basketProductSellField")->text(), QStringLiteral("10.00"));
    EXPECT_EQ(part<QLineEdit>(shown, "basketProductDiscountField")->text(), QStringLiteral("0.000"));
    EXPECT_EQ(part<QLineEdit>(shown, "stepperField")->text(), QStringLiteral("1.000"));
    // Not submitted, so the record still says "Warm it up". If the area were filled again on
    // reopening, the typed text would be lost.
    note->setText(QStringLiteral("No onions"));

    // Closed and opened again: the same area, the note as typed.
    shown->setExpanded(false);
    TRY_VERIFY_WITH_TIMEOUT(!visible(shown, "basketProductEditorHolder"), 10000);
    openRow(line);
    // Same pointer, same text and a count of one: the area was hidden and shown again, neither
    // rebuilt nor added a second time.
    EXPECT_EQ(part<QLineEdit>(shown, "basketProductNoteField"), note);
    EXPECT_EQ(note->text(), QStringLiteral("No onions"));
    EXPECT_EQ(shown->findChildren<QLineEdit *>(QStringLiteral("basketProductNoteField")).size(), 1);
}

TEST_F(BasketProductTest, AnOpenedRowsControlsComeRightAfterItsOwnInTheTabOrder) {
    struct Case {
        const char *label;
        bool managerPin;
        // The row after the opened one marks where the walk ends, so the last of the three cannot
        // be used here.
        int opened; // the row opened, of three
    };
    const Case cases[] = {{"first row", false, 0}, {"middle row, manager PIN", true, 1}};
    // Kept outside the loop so that the second case does not reuse product guids from the first.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        grant(editPermissions() << QStringLiteral("Allow Delete Sale Item in Till"));
        if (c.managerPin)
            managerWithPin();
        for (int i = 0; i < 3; ++i)
            addLine(product(QStringLiteral("p-") + QString::number(n++), 10), 1);
        makePanel(1400);
        const auto all = lines();
        BasketProduct &shown = openRow(all[std::size_t(c.opened)]);
        QWidget *from = part<QWidget>(&shown, "basketProductDelete");
        QWidget *next = part<QWidget>(row(all[std::size_t(c.opened) + 1]), "basketProductDelete");
        // What Tab passes through from this row's delete button to the next row's.
        QStringList passed;
        // The focus chain is a ring. Coming back to the start ends the walk if the next row's
        // button is never met, so a wrong order fails instead of looping without end.
        for (QWidget *widget = from->nextInFocusChain(); widget && widget != next && widget != from;
             widget = widget->nextInFocusChain())
            if (widget->focusPolicy() & Qt::TabFocus)
                passed << widget->objectName();
        // The same list holds for both cases, because the walk looks at the focus policy and not
        // at visibility: the authorise button is listed even where no PIN is needed, and the
        // locked fields even where one is.
        const QStringList controls{QStringLiteral("basketProductDiscountField"),
                                   QStringLiteral("basketProductSellField"),
                                   QStringLiteral("basketProductAuthorise"),
                                   QStringLiteral("basketProductNoteField"),
                                   QStringLiteral("stepperField"),
                                   QStringLiteral("stepperMinus"),
                                   QStringLiteral("stepperPlus")};
        EXPECT_EQ(passed, controls);
        // Clears up for the next case: its opened index counts from the first line, so the old
        // lines must go, and links left over would add to the new permissions. The panel pointer
        // is reset by hand, as delete leaves it pointing at the old object.
        delete panel;
        panel = nullptr;
        for (auto &link : box<UserPermission>("userPermissionBox").values())
            link->remove();
        for (auto &l : lines())
            runTask(baskets().deleteBasketLine(l));
    }
}

// ---- Quantity ----

TEST_F(BasketProductTest, TheStepperSkipsZeroAndTheRowStaysOpen) {
    grant({QStringLiteral("Allow Change Quantity in Till")});
    addLine(product(QStringLiteral("p-a"), 10), 1);
    makePanel();
    auto line = onlyLine();
    BasketProduct &shown = openRow(line);
    auto *minus = part<VButton>(&shown, "stepperMinus");
    ASSERT_NE(minus, nullptr);
    // From 1 the step down goes to -1, as a line with quantity 0 would be neither a sale nor a
    // refund.
    minus->click();
    TRY_COMPARE_WITH_TIMEOUT(line->qty.value_or(0), -1.0, 10000);
    // Passing zero must not drop the line from its box.
    EXPECT_TRUE(line->isInBox());
    TRY_COMPARE_WITH_TIMEOUT(text(&shown, "basketProductQuantity"), QStringLiteral("Quantity: -1.0"), 10000);
    EXPECT_TRUE(visible(&shown, "basketProductRefund"));
    // The way up skips zero as well: -1 goes to 1, and only the next press gives 2.
    part<VButton>(&shown, "stepperPlus")->click();
    TRY_COMPARE_WITH_TIMEOUT(line->qty.value_or(0), 1.0, 10000);
    part<VButton>(&shown, "stepperPlus")->click();
    TRY_COMPARE_WITH_TIMEOUT(line->qty.value_or(0), 2.0, 10000);
    // The same row, still open, after every store change.
    test::drainEvents();
    // Three writes have each made the store report a change, and the row is still the same widget.
    EXPECT_EQ(row(line), &shown);
    EXPECT_TRUE(shown.isExpanded());
    EXPECT_EQ(text(&shown, "basketProductTotal"), QStringLiteral("20.00"));

    // A tap on the row closes it.
    QTest::mouseClick(shown.findChild<QWidget *>(QStringLiteral("basketProductRow")), Qt::LeftButton);
    // The state flips at once, while the area disappears a little later and has to be waited for.
    EXPECT_FALSE(shown.isExpanded());
    TRY_VERIFY_WITH_TIMEOUT(!visible(&shown, "basketProductEditorHolder"), 10000);
}

// ---- Discount and price ----

TEST_F(BasketProductTest, DiscountBoundsInBothModes) {
    grant(editPermissions());
    // At a price of 100 a percentage and an amount are the same number, so the values stay easy to
    // follow when the mode changes.
    addLine(product(QStringLiteral("p-a"), 100), 1);
    auto line = onlyLine();
    makePanel(1400);
    BasketProduct &shown = openRow(line);
    // The two mode buttons are children of this field, which is why they are looked up in it
    // further down.
    auto *field = part<VTextFieldValueDiscount>(&shown, "basketProductDiscountField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("0.000"));

    // Percentages from 0 to 100.
    submit(field, QStringLiteral("100"));
    // The fallback of -1 keeps a missing value from passing as a valid 0.
    TRY_COMPARE_WITH_TIMEOUT(line->discountPercentage.value_or(-1), 100.0, 10000);
    EXPECT_DOUBLE_EQ(line->sell.value_or(-1), 0.0);
    // Follows a discount of 100 %, which left the price at 0. The new percentage still counts from
    // the price before any discount, so 10 is accepted and applied.
    submit(field, QStringLiteral("10"));
    TRY_COMPARE_WITH_TIMEOUT(line->discountPercentage.value_or(-1), 10.0, 10000);
    EXPECT_EQ(field->text(), QStringLiteral("10.000"));
    // Just past the upper bound. A refused number leaves the record alone, and the field goes back
    // to the stored 10 in its own form.
    submit(field, QStringLiteral("100.5"));
    EXPECT_TRUE(log.contains(QStringLiteral("Discount can only be between 0 - 100")));
    EXPECT_EQ(field->text(), QStringLiteral("10.000"));
    EXPECT_DOUBLE_EQ(line->discountPercentage.value_or(-1), 10.0);
    submit(field, QStringLiteral("-1"));
    EXPECT_EQ(field->text(), QStringLiteral("10.000"));
    // Not a number: nothing happens.
    submit(field, QString());
    EXPECT_DOUBLE_EQ(line->discountPercentage.value_or(-1), 10.0);
    // Unlike a refused number, an empty entry is not replaced by the stored value; the field stays
    // empty.
    EXPECT_EQ(field->text(), QString());

    // The amount button takes the field's number as money: 10.000 becomes 10.00 off.
    field->setText(QStringLiteral("10.000"));
    part<VButton>(field, "amountModeButton")->click();
    TRY_COMPARE_WITH_TIMEOUT(shown.discountMode(), DiscountMode::value, 10000);
    EXPECT_TRUE(log.contains(QStringLiteral("Changed to: DiscountMode.value")));
    TRY_COMPARE_WITH_TIMEOUT(field->text(), QStringLiteral("10.00"), 10000);
    EXPECT_DOUBLE_EQ(line->discount.value_or(-1), 10.0);

    // Amounts from 0 to the price before the discount: 80 with 20 off takes 100, not 100.01.
    submit(field, QStringLiteral("20"));
    TRY_COMPARE_WITH_TIMEOUT(line->sell.value_or(-1), 80.0, 10000);
    EXPECT_DOUBLE_EQ(line->discountPercentage.value_or(-1), 20.0);
    // Drops the refusal logged in percentage mode, so that the check below can only be met by the
    // new message.
    log.clear();
    submit(field, QStringLiteral("100.01"));
    EXPECT_TRUE(log.contains(QStringLiteral("Discount can only be between 0 - 100.0")));
    EXPECT_EQ(field->text(), QStringLiteral("20.00"));
    EXPECT_DOUBLE_EQ(line->discount.value_or(-1), 20.0);
    // The bound itself is allowed and brings the price down to 0.
    submit(field, QStringLiteral("100"));
    TRY_COMPARE_WITH_TIMEOUT(line->discount.value_or(-1), 100.0, 10000);
    EXPECT_DOUBLE_EQ(line->sell.value_or(-1), 0.0);

    // Back to percentages: 100.00 is still within bounds and is taken as 100 %.
    part<VButton>(field, "percentModeButton")->click();
    TRY_COMPARE_WITH_TIMEOUT(shown.discountMode(), DiscountMode::percentage, 10000);
    // The stored amount of 100 is read as a percentage, and the field changes from two decimals to
    // three.
    EXPECT_EQ(field->text(), QStringLiteral("100.000"));
    // Out of bounds in the new mode: the field shows the stored value in that mode's form.
    submit(field, QStringLiteral("50"));
    TRY_COMPARE_WITH_TIMEOUT(line->discount.value_or(-1), 50.0, 10000);
    // Switching the mode and taking the number are separate: 250 is past the price of 100 and
    // refused, yet the mode still changes, and the stored 50 is shown as 50.00.
    field->setText(QStringLiteral("250"));
    part<VButton>(field, "amountModeButton")->click();
    TRY_COMPARE_WITH_TIMEOUT(field->text(), QStringLiteral("50.00"), 10000);
    EXPECT_EQ(shown.discountMode(), DiscountMode::value);
    EXPECT_DOUBLE_EQ(line->discount.value_or(-1), 50.0);
    // Every write was saved with the basket.
    EXPECT_FALSE(openBasket()->isSynced);
}

TEST_F(BasketProductTest, AUnitPriceChangeRecordsTheDifferenceAsADiscount) {
    grant(editPermissions());
    addLine(product(QStringLiteral("p-a"), 100), 2);
    auto line = onlyLine();
    // Starts from a line that already has 5 % off, so its price is 95 and differs from the
    // catalogue price of 100.
    runTask(baskets().updateBasketLine(openBasket(), line, BasketLineChange{}.withDiscount(5)));
    makePanel(1400);
    BasketProduct &shown = openRow(line);
    auto *field = part<VTextFieldCurrency>(&shown, "basketProductSellField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("95.00"));
    EXPECT_EQ(part<QLineEdit>(&shown, "basketProductDiscountField")->text(), QStringLiteral("5.000"));
    // The discount is measured from the catalogue price and not from the current one: 100 - 80
    // gives 20, where 95 - 80 would give 15.
    submit(field, QStringLiteral("80"));
    TRY_COMPARE_WITH_TIMEOUT(line->sell.value_or(-1), 80.0, 10000);
    EXPECT_DOUBLE_EQ(line->discount.value_or(-1), 20.0);
    EXPECT_DOUBLE_EQ(line->discountPercentage.value_or(-1), 20.0);
    EXPECT_EQ(field->text(), QStringLiteral("80.00"));
    TRY_COMPARE_WITH_TIMEOUT(part<QLineEdit>(&shown, "basketProductDiscountField")->text(),
                             QStringLiteral("20.000"), 10000);
    // The row shows whole-line amounts: two at 80 make 160.00, against two at 100 before the
    // discount.
    TRY_COMPARE_WITH_TIMEOUT(text(&shown, "basketProductTotal"), QStringLiteral("160.00"), 10000);
    EXPECT_TRUE(visible(&shown, "basketProductOriginal"));
    EXPECT_EQ(text(&shown, "basketProductOriginal"), QStringLiteral("200.00"));
    // At or above the catalogue price: no discount.
    submit(field, QStringLiteral("120"));
    TRY_COMPARE_WITH_TIMEOUT(line->sell.value_or(-1), 120.0, 10000);
    EXPECT_DOUBLE_EQ(line->discount.value_or(-1), 0.0);
    // Saved in the line box.
    EXPECT_DOUBLE_EQ(baskets().basketLineBox().values().front()->sell.value_or(-1), 120.0);
}

// A unit price is no negative (an item discount over 100 %), and neither a price nor a quantity
// may take the line's amount or the basket's total past what money holds: each is refused at its
// field, and the line keeps what it had.
TEST_F(BasketProductTest, PricesAndQuantitiesThatTakeTheLineOrBasketPastTheBoundAreRefused) {
    grant(editPermissions());
    addLine(product(QStringLiteral("p-a"), 100), 2);
    // Takes up most of what a basket may total, so the first line can pass the basket's bound
    // while it is still within its own.
    addLine(product(QStringLiteral("p-b"), 600000000), 1);
    makePanel(1400);
    const auto all = lines();
    ASSERT_EQ(all.size(), 2u);
    const auto line = all[0];
    BasketProduct &shown = openRow(line);
    auto *sell = part<VTextFieldCurrency>(&shown, "basketProductSellField");
    ASSERT_NE(sell, nullptr);
    for (const char *typed : {"-5", "999999999"}) {
        SCOPED_TRACE(typed);
        submit(sell, QString::fromLatin1(typed));
        test::drainEvents();
        EXPECT_DOUBLE_EQ(line->sell.value_or(-1), 100.0);
        // A line that never had a discount may have no value at all, so a missing one counts as 0
        // here.
        EXPECT_DOUBLE_EQ(line->discount.value_or(0), 0.0);
    }
    // 999,999,999 x 2 passes the line's bound; 300,000,000 x 2 fits the line but not the basket.
    submit(sell, QStringLiteral("300000000"));
    test::drainEvents();
    EXPECT_DOUBLE_EQ(line->sell.value_or(-1), 100.0);
    EXPECT_TRUE(sell->isMarkedRefused());
    EXPECT_TRUE(sell->toolTip().startsWith(QStringLiteral("The basket total would be 1200000000.00: ")))
        << sell->toolTip().toStdString();

    auto *quantity = shown.findChild<QLineEdit *>(QStringLiteral("stepperField"));
    ASSERT_NE(quantity, nullptr);
    quantity->setFocus();
    // The typed digits replace the old quantity instead of being added to it. No Enter follows, so
    // the refusal has to come from typing alone.
    quantity->selectAll();
    // 9,000,000 at 100 each is 900,000,000, which the line could hold; with the other line's
    // 600,000,000 the basket could not.
    QTest::keyClicks(quantity, QStringLiteral("9000000"));
    test::drainEvents();
    EXPECT_DOUBLE_EQ(line->qty.value_or(-1), 2.0);
    EXPECT_TRUE(quantity->property("refused").toBool());
    EXPECT_TRUE(quantity->toolTip().startsWith(QStringLiteral("The basket total would be ")));
}

// A press of plus that would take the basket past the bound changes nothing and says why in the
// bottom bar, each time; minus is taken.
TEST_F(BasketProductTest, APlusThatWouldPassTheBoundSaysWhy) {
    grant(editPermissions());
    // Two at 150,000,000 and the other 600,000,000 make 900,000,000, still within the bound. A
    // third would make the 1,050,000,000.00 of the message.
    addLine(product(QStringLiteral("p-a"), 150000000), 2);
    addLine(product(QStringLiteral("p-b"), 600000000), 1);
    makePanel(1400);
    const auto line = lines()[0];
    BasketProduct &shown = openRow(line);
    auto *plus = shown.findChild<QWidget *>(QStringLiteral("stepperPlus"));
    ASSERT_NE(plus, nullptr);
    // Removes earlier messages, so that the number of messages equals the number of presses.
    sink.toasts.clear();
    // Pressed twice, because a message shown for the first refusal only would leave the second
    // press without any answer.
    for (int press = 1; press <= 2; ++press) {
        QTest::mouseClick(plus, Qt::LeftButton);
        test::drainEvents();
        EXPECT_DOUBLE_EQ(line->qty.value_or(-1), 2.0);
        // Stops the test if no message came, since back() on an empty list is not allowed.
        ASSERT_EQ(sink.toasts.size(), size_t(press));
        EXPECT_EQ(sink.toasts.back().message, QStringLiteral("The basket total would be 1050000000.00: Enter an "
                                                             "amount from 0.00 to 999,999,999.99"));
    }
    QTest::mouseClick(shown.findChild<QWidget *>(QStringLiteral("stepperMinus")), Qt::LeftButton);
    TRY_COMPARE(line->qty.value_or(-1), 1.0);
}

TEST_F(BasketProductTest, AChangeToAnotherLineResetsTheTypedPriceAndDiscount) {
    grant(editPermissions());
    addLine(product(QStringLiteral("p-a"), 100), 1);
    addLine(product(QStringLiteral("p-b"), 10), 1);
    const auto all = lines();
    makePanel(1400);
    BasketProduct &shown = openRow(all[0]);
    auto *sell = part<QLineEdit>(&shown, "basketProductSellField");
    auto *discount = part<QLineEdit>(&shown, "basketProductDiscountField");
    // None of the three texts is submitted, so the line's record keeps its price, its missing note
    // and its discount while the fields differ from it.
    sell->setText(QStringLiteral("55"));
    discount->setText(QStringLiteral("7"));
    auto *note = part<QLineEdit>(&shown, "basketProductNoteField");
    note->setText(QStringLiteral("typed"));
    // The write goes to the other line only. The store's change still reaches this row, which puts
    // the stored price and discount back but leaves the note as typed.
    runTask(baskets().updateBasketLine(openBasket(), all[1], BasketLineChange{}.withQty(3)));
    TRY_COMPARE_WITH_TIMEOUT(sell->text(), QStringLiteral("100.00"), 10000);
    EXPECT_EQ(discount->text(), QStringLiteral("0.000"));
    EXPECT_EQ(note->text(), QStringLiteral("typed"));
    EXPECT_EQ(all[0]->note, std::nullopt);
}

// ---- Note ----

TEST_F(BasketProductTest, ANoteIsWrittenAndAnEmptyOneChangesNothing) {
    // No permission is granted in this test: a note can be written without one.
    addLine(product(QStringLiteral("p-a"), 10), 1);
    auto line = onlyLine();
    makePanel();
    BasketProduct &shown = openRow(line);
    auto *note = part<VTextField>(&shown, "basketProductNoteField");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->placeholderText(), QStringLiteral("Add a note..."));
    // Copied before the note is written, to show that a note also stamps the basket and not just
    // its line.
    const auto stampedBefore = openBasket()->updatedAt;
    submit(note, QStringLiteral("No onions"));
    TRY_COMPARE_WITH_TIMEOUT(line->note.value_or(QString()), QStringLiteral("No onions"), 10000);
    EXPECT_FALSE(line->isSynced);
    EXPECT_NE(openBasket()->updatedAt, stampedBefore);
    // Submitting nothing does not clear a note; the earlier text stays on the line.
    submit(note, QString());
    EXPECT_EQ(line->note.value_or(QString()), QStringLiteral("No onions"));
}

// ---- Permissions and the manager PIN ----

TEST_F(BasketProductTest, ControlsFollowPermissionsAndWidth) {
    struct Case {
        const char *label;
        QStringList permissions;
        int width;
        // What is expected to show. The last two tell apart the two places of the price: among the
        // other controls on a wide panel, or in a part of its own on a narrow one.
        bool quantity, discount, controlsPrice, narrowPrice;
    };
    const Case cases[] = {
        {"all, wide", editPermissions(), 1400, true, true, true, false},
        {"all, narrow", editPermissions(), 1000, true, true, false, true},
        {"price only, narrow", {QStringLiteral("Allow Unit Price Change")}, 1000, false, false, false, true},
        {"quantity only", {QStringLiteral("Allow Change Quantity in Till")}, 1400, true, false, false, false},
        {"none", {}, 1400, false, false, false, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        grant(c.permissions);
        addLine(product(QStringLiteral("p-") + QString::number(n++), 10), 1);
        makePanel(c.width);
        // The line just added is the last one.
        BasketProduct &shown = openRow(lines().back());
        // True even with no permissions at all: authorisation only concerns the manager PIN, which
        // nobody asks for here, while permissions decide which controls are shown.
        EXPECT_TRUE(shown.isAuthorised());
        EXPECT_EQ(visible(&shown, "basketProductStepper"), c.quantity);
        EXPECT_EQ(visible(&shown, "basketProductDiscountField"), c.discount);
        auto *price = part<QWidget>(&shown, "basketProductSellField");
        // Visibility alone cannot tell where the field stands, so its place is checked too: two
        // levels up has to be the controls area.
        EXPECT_EQ(price->isVisibleTo(&shown) && price->parentWidget()->parentWidget()->objectName() ==
                                                    QLatin1String("basketProductControls"),
                  c.controlsPrice);
        EXPECT_EQ(visible(&shown, "basketProductNarrowPrice"), c.narrowPrice);
        EXPECT_FALSE(visible(&shown, "basketProductNotAuthorised"));
        EXPECT_TRUE(visible(&shown, "basketProductNoteField"));
        delete panel;
        panel = nullptr;
        // Links from this case would otherwise add to the next one's, and "none" would not start
        // from nothing.
        for (auto &link : box<UserPermission>("userPermissionBox").values())
            link->remove();
        for (auto &l : lines())
            runTask(baskets().deleteBasketLine(l));
    }
}

TEST_F(BasketProductTest, AManagerPinUnlocksTheControlsOfOneRow) {
    // The user has every editing permission, so whatever is hidden below is hidden by the missing
    // manager PIN alone.
    grant(editPermissions());
    managerWithPin();
    addLine(product(QStringLiteral("p-a"), 10), 1);
    addLine(product(QStringLiteral("p-b"), 10), 1);
    const auto all = lines();
    makePanel(1400);
    BasketProduct &shown = openRow(all[0]);
    EXPECT_FALSE(shown.isAuthorised());
    EXPECT_TRUE(visible(&shown, "basketProductNotAuthorised"));
    EXPECT_EQ(text(&shown, "basketProductNotAuthorisedText"),
              QStringLiteral("Not authorised to edit quantity, discount, or unit price"));
    EXPECT_FALSE(visible(&shown, "basketProductStepper"));
    EXPECT_FALSE(visible(&shown, "basketProductDiscountField"));
    EXPECT_FALSE(visible(&shown, "basketProductSellField"));
    // The note stays open to everyone; the lock covers quantity, discount and price.
    EXPECT_TRUE(visible(&shown, "basketProductNoteField"));

    // Cancelled: nothing changes; a manager's PIN unlocks.
    auto *authorise = part<VButton>(&shown, "basketProductAuthorise");
    authorise->click();
    answerPin(QString());
    test::drainEvents();
    EXPECT_FALSE(shown.isAuthorised());
    // The same button has to work again after a cancelled dialog.
    authorise->click();
    answerPin(QStringLiteral("4321"));
    TRY_VERIFY_WITH_TIMEOUT(shown.isAuthorised(), 10000);
    TRY_VERIFY_WITH_TIMEOUT(visible(&shown, "basketProductStepper"), 10000);
    EXPECT_TRUE(visible(&shown, "basketProductDiscountField"));
    EXPECT_TRUE(visible(&shown, "basketProductSellField"));
    EXPECT_FALSE(visible(&shown, "basketProductNotAuthorised"));
    // Only this row.
    EXPECT_FALSE(row(all[1])->isAuthorised());
    // Closing and opening again keeps the authorisation.
    shown.setExpanded(false);
    shown.setExpanded(true);
    EXPECT_TRUE(shown.isAuthorised());
}

// ---- Delete ----

class BasketProductDeleteTest : public BasketProductTest {
protected:
    void SetUp() override {
        BasketProductTest::SetUp();
        grant({QStringLiteral("Allow Delete Sale Item in Till")});
    }
    // A composite line with two components.
    std::shared_ptr<BasketLine> compositeLine() {
        // The lines come in the order parent, bun, patty, which the delete tests rely on when they
        // pick lines by position.
        auto composite = product(QStringLiteral("combo"), 50, std::nullopt, 2);
        auto parentLine = runTask(baskets().addAndRetreiveBasketLine(openBasket(), composite, 1));
        for (const char *name : {"bun", "patty"})
            runTask(baskets().addOrUpdateStandardCompositeBasketLine(
                openBasket(), product(QLatin1String(name), 20), parentLine, 1));
        return parentLine;
    }
    // The guids of the lines the back end was asked to delete, in the order the requests arrived.
    QStringList deletedGuids() const {
        QStringList guids;
        for (const auto &request : backend.requests("DELETE", "/basketlines"))
            guids << request.formValue(QStringLiteral("guid"));
        return guids;
    }
    // The open basket's lines as the back end accepted them (a retrieved parked sale's).
    void markSent() {
        for (const auto &line : lines()) {
            // The marks of a line the back end has accepted. Without them a delete stays local and
            // sends nothing.
            line->createdAt = QDateTime::currentDateTime();
            line->isSynced = line->isUploaded = true;
            line->save();
        }
    }
};

TEST_F(BasketProductDeleteTest, ComponentsGoFirstThenTheLineAtTheBackEndAndLocally) {
    auto parentLine = compositeLine();
    addLine(product(QStringLiteral("other"), 5), 1);
    // Called after the last line is added, as it only marks lines that are already there.
    markSent();
    const auto before = lines();
    ASSERT_EQ(before.size(), 4u);
    makePanel();
    QPointer<BasketProduct> shown = row(parentLine);
    ASSERT_TRUE(shown);
    part<VButton>(shown, "basketProductDelete")->click();
    TRY_COMPARE_WITH_TIMEOUT(baskets().basketLineBox().length(), 1, 15000);
    ASSERT_EQ(lines().size(), 1u);
    // Positions 1 and 2 are the components and 0 is their parent, so the parent is deleted at the
    // back end last.
    EXPECT_EQ(deletedGuids(), (QStringList{*before[1]->guid, *before[2]->guid, *before[0]->guid}));
    EXPECT_EQ(*lines().front()->productGuid, QStringLiteral("other"));
    // The row went with its line; the other row stays.
    TRY_VERIFY_WITH_TIMEOUT(!shown, 10000);
    EXPECT_EQ(host.findChildren<BasketProduct *>().size(), 1);
    EXPECT_TRUE(openBasket()->isInBox());
    // The sale counts the line it has left, as it is sent and listed.
    EXPECT_EQ(openBasket()->lineQty, 1);
}

TEST_F(BasketProductDeleteTest, LinesTheBackEndNeverHadGoAtOnceWithoutADelete) {
    auto parentLine = compositeLine();
    addLine(product(QStringLiteral("other"), 5), 1);
    // Components count as lines of their own: parent, bun, patty and the other product make 4.
    ASSERT_EQ(openBasket()->lineQty, 4);
    makePanel();
    part<VButton>(row(parentLine), "basketProductDelete")->click();
    TRY_COMPARE_WITH_TIMEOUT(baskets().basketLineBox().length(), 1, 15000);
    // The lines were not marked as sent, so there is nothing to delete at the back end.
    EXPECT_TRUE(deletedGuids().isEmpty());
    EXPECT_EQ(openBasket()->lineQty, 1);
}

// The lines leave the sale here at once; the back end is told again by the next upload pass.
TEST_F(BasketProductDeleteTest, ARefusedOrLostBackEndDeleteKeepsTheRemovalForTheNextUpload) {
    struct Case {
        const char *label;
        Answer answer;
        // Only the start of the log line, as the text after it can vary.
        const char *logged;
    };
    const Case cases[] = {
        {"refused", Answer::json(500, "{\"error\":\"no\"}"), "Error: {\"error\":\"no\"}"},
        {"dropped", Answer::drop(), "Error deleting basket line in cloud: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        backend.route("DELETE", "/basketlines", c.answer);
        log.clear();
        db::Box<BasketLine> lineBox = baskets().basketLineBox();
        // Failed removals keep their records in the box, so the earlier case's three would spoil
        // the counts below.
        lineBox.deleteAll(lineBox.keys());
        auto parentLine = compositeLine();
        markSent();
        makePanel();
        part<VButton>(row(parentLine), "basketProductDelete")->click();
        TRY_VERIFY_WITH_TIMEOUT(lines().empty(), 20000);
        // The parent's removal is tried after its components', so by the time its guid is logged
        // all three have been dealt with.
        TRY_VERIFY_WITH_TIMEOUT(
            log.contains(QStringLiteral("Basket line removal waits for the back end: ") + *parentLine->guid), 20000);
        // The basket no longer lists the lines, but their three records stay in the box as pending
        // removals, which is what lets a later upload repeat the delete.
        EXPECT_EQ(baskets().basketLineBox().length(), 3);
        EXPECT_EQ(baskets().pendingLineRemovals().size(), 3u);
        bool logged = false;
        for (const QString &line : log.lines())
            logged = logged || line.startsWith(QLatin1String(c.logged));
        EXPECT_TRUE(logged);
        delete panel;
        panel = nullptr;
    }
}

TEST_F(BasketProductDeleteTest, EachDeleteAsksTheManagerAgain) {
    managerWithPin();
    addLine(product(QStringLiteral("p-a"), 10), 1);
    addLine(product(QStringLiteral("p-b"), 10), 1);
    makePanel();
    const auto all = lines();
    part<VButton>(row(all[0]), "basketProductDelete")->click();
    // Cancelling has to leave the line in the basket and send nothing.
    answerPin(QString());
    test::drainEvents();
    EXPECT_EQ(lines().size(), 2u);
    EXPECT_TRUE(backend.requests("DELETE", "/basketlines").empty());
    part<VButton>(row(all[0]), "basketProductDelete")->click();
    answerPin(QStringLiteral("4321"));
    TRY_COMPARE_WITH_TIMEOUT(lines().size(), 1u, 15000);
    // The PIN given for the first line does not carry over: the second delete opens the dialog
    // again, and cancelling it keeps the line.
    part<VButton>(row(all[1]), "basketProductDelete")->click();
    TRY_VERIFY_WITH_TIMEOUT(pinDialog() != nullptr, 10000);
    answerPin(QString());
    test::drainEvents();
    EXPECT_EQ(lines().size(), 1u);
}

} // namespace
