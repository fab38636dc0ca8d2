// The basket panel: what it offers by permission and width, its totals and Pay checks, the sale
// discount and tip, note and coupon, the customer, storing, retrieving and deleting a sale, the
// kitchen tickets and the drawer kick at printers faked on loopback addresses.
#include "blocs/basket_bloc.h"
#include "blocs/user_permission_bloc.h"
#include "components/searchable_dropdown/searchable_dropdown.h"
#include "components/v_text_fields.h"
#include "models/local_config.h"
#include "printing/cash_drawer.h"
#include "shell/product_selection.h"
#include "support/file_size_limit.h"
#include "support/wait.h"
#include "sync/retrieval_utility.h"
#include "till/basket_product.h"
#include "till_basket_fixture.h"

#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <functional>

using namespace vantro;

namespace {

using test::Answer;
using test::makeRecord;
using test::runTask;

// Drives the basket panel through its methods and its named widgets, and checks what it shows,
// stores in the boxes, sends to the back end and prints. A test fills the boxes, makes the panel
// and then acts; runTask() returns once a coroutine is done, while text changes and redraws still
// need the event loop. Where a test writes a field of a record directly, it emits changed() to
// have it drawn. The derived fixtures add setting a discount text, storing a sale through its
// dialog, and a disk with no room left.
class BasketPanelTest : public test::TillBasketFixture {};

// ---- Header actions ----

TEST_F(BasketPanelTest, HeaderActionsFollowPermissionsAndWidth) {
    // Below 580 the menu stands in for the two payment buttons, so for a permitted cashier exactly
    // one of the first two flags is true. The third covers the controls that depend on permission
    // and not on width.
    struct Case {
        int width;
        bool permitted;
        bool menu, paymentButtons, actions;
    };
    // 579 and 580 pin both sides of the boundary. The case at 1200 without permissions shows that
    // room alone brings no control back.
    const Case cases[] = {
        {579, true, true, false, true},
        {580, true, false, true, true},
        {579, false, false, false, false},
        {1200, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.permitted);
        if (c.permitted) {
            grant(everyPermission());
            storePrinter(QStringLiteral("Front"), QStringLiteral("127.0.0.1"));
        }
        // The cases share one basket, so its lines add up. The guid carries the width and a letter
        // because 579 occurs twice, and a repeated guid would be the same product again.
        addLine(product(QStringLiteral("p-") + QString::number(c.width) + (c.permitted ? "a" : "b"), 10), 1);
        makePanel(c.width);
        EXPECT_EQ(shows("paymentsMenu"), c.menu);
        EXPECT_EQ(shows("accountPaymentButton"), c.paymentButtons);
        EXPECT_EQ(shows("pettyCashButton"), c.paymentButtons);
        EXPECT_EQ(shows("historyButton"), c.actions);
        EXPECT_EQ(shows("drawerButton"), c.actions);
        EXPECT_EQ(shows("saleDiscountButton"), c.actions);
        EXPECT_EQ(shows("storeSaleButton"), c.actions);
        EXPECT_EQ(shows("deleteSaleButton"), c.actions);
        EXPECT_EQ(shows("customerDropdown"), c.actions);
        // Coupon and note are expected in the unpermitted cases too: they depend on the basket
        // having lines, not on a permission.
        EXPECT_TRUE(shows("couponButton")); // the basket has lines
        EXPECT_TRUE(shows("noteButton"));
        // The title moves from the top bar into the header at 930.
        EXPECT_EQ(shows("topTitle"), c.width < 930);
        EXPECT_EQ(shows("headerTitle"), c.width >= 930);
        // Without the page's product grid the panel offers the product search.
        EXPECT_EQ(shows("basketProductSearch"), c.width < 930);
        // The pointer is set to null because TearDown() deletes it again, and makePanel() would
        // otherwise leave two panels under the host.
        delete panel;
        panel = nullptr;
        // Without this the unpermitted cases would inherit the links of the permitted ones. The
        // permission records stay behind, which does no harm once nothing links the cashier to
        // them.
        for (auto &link : box<UserPermission>("userPermissionBox").values())
            link->remove();
        for (auto &printer : box<ReceiptPrinter>("receiptPrinterBox").values())
            printer->remove();
    }
}

TEST_F(BasketPanelTest, PermissionsChangingRedrawTheHeader) {
    makePanel();
    EXPECT_FALSE(shows("historyButton"));
    grant({QStringLiteral("Allow Sales History")});
    // grant() writes straight to the boxes, so the signal is emitted by hand. The panel was made
    // without the permission and has to read it again.
    Q_EMIT registry->get<UserPermissionBloc>().changed();
    TRY_VERIFY_WITH_TIMEOUT(shows("historyButton"), 10000);
}

TEST_F(BasketPanelTest, StoredSalesControlOffersRetrieveOnlyForAnEmptyBasket) {
    grant({QStringLiteral("Allow All Stored Sales"), QStringLiteral("Allow Sale")});
    // Status 1 is an open sale, 2 a parked one and 3 a sold one; retrieving and storing move a
    // basket between 1 and 2.
    auto parked = makeRecord<Basket>([](Basket &b) {
        b.guid = QStringLiteral("parked-1");
        b.status = 2;
        b.documentNumber = QStringLiteral("B-0007");
        b.note = QStringLiteral("Table 4");
        b.updatedAt = QDateTime(QDate(2026, 3, 5), QTime(9, 7));
        b.lineQty = 3;
        b.incl = 45.5;
    });
    box<Basket>("basketBox").add(parked);
    box<Basket>("basketBox").add(makeRecord<Basket>([](Basket &b) {
        b.guid = QStringLiteral("sold-1");
        b.status = 3;
    }));
    // Taken up on another till: the back end marked it deleted.
    box<Basket>("basketBox").add(makeRecord<Basket>([](Basket &b) {
        b.guid = QStringLiteral("parked-elsewhere");
        b.status = 2;
        b.deletedAt = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
    }));
    auto &shown = makePanel();
    EXPECT_TRUE(shows("retrieveSaleDropdown"));
    EXPECT_FALSE(shows("storeSaleButton"));
    EXPECT_EQ(labelText("emptyTitle"), QStringLiteral("Your next sale awaits!"));
    auto *dropdown = host.findChild<SearchableDropdown *>(QStringLiteral("retrieveSaleDropdown"));
    ASSERT_NE(dropdown, nullptr);
    dropdown->showDropdownDialog();
    // The entries are loaded after the dialog opens, so reading them before the status says loaded
    // could find none.
    TRY_VERIFY_WITH_TIMEOUT(dropdown->controller().loadStatus() == SearchableDropdownStatus::loaded, 10000);
    ASSERT_TRUE(dropdown->controller().items());
    const DropdownItems entries = *dropdown->controller().items();
    ASSERT_EQ(entries.size(), 1u); // parked baskets only, none the back end deleted
    EXPECT_EQ(entries[0].value, QStringLiteral("parked-1"));
    // Day, month, hour and minute are written without leading zeros: 5 March at 09:07 becomes
    // "5/3/2026 9:7". The total has two decimals, so 45.5 becomes "R45.50".
    EXPECT_EQ(entries[0].label,
              QStringLiteral("B-0007 - Table 4\nDate: 5/3/2026 9:7\nItems: 3, Total: R45.50"));
    dropdown->closePopup();
    // A basket with no field set shows what replaces each one: "Sale" for the number and note, "No
    // Date", a quantity of 0 and a total of R0.00.
    EXPECT_EQ(storedSaleEntryText(Basket{}), QStringLiteral("Sale\nDate: No Date\nItems: 0, Total: R0.00"));

    // The first line swaps the two controls, since a basket with lines can be stored. No signal is
    // emitted here: adding through the bloc is enough to have the panel redrawn.
    addLine(product(QStringLiteral("p-1"), 10), 1);
    TRY_VERIFY_WITH_TIMEOUT(shows("storeSaleButton"), 10000);
    EXPECT_FALSE(shows("retrieveSaleDropdown"));
    Q_UNUSED(shown);
}

// ---- Totals and Pay ----

TEST_F(BasketPanelTest, TotalsOfTheWorkedExample) {
    grant({QStringLiteral("Allow Sale")});
    // Three at 10 make 30 with VAT, which is 30 / 1.15 = 26.087 without it and 3.913 of VAT. The
    // discount and tip leave those two alone and change only the total: 30 - 1.50 + 2.00 = 30.50.
    addLine(product(QStringLiteral("p-1"), 10), 3);
    openBasket()->discount = 1.5;
    openBasket()->tip = 2.0;
    auto &shown = makePanel();
    // The basket keeps excl and VAT unrounded, while the calculate methods return them rounded to
    // two decimals. Storing the rounded values would break these two checks.
    EXPECT_DOUBLE_EQ(*openBasket()->excl, 26.086956521739133);
    EXPECT_DOUBLE_EQ(*openBasket()->vat, 3.9130434782608656);
    EXPECT_EQ(shown.calculateSubtotal(), 26.09);
    EXPECT_EQ(shown.calculateVat(), 3.91);
    EXPECT_EQ(shown.calculateTotal(), 30.5);
    EXPECT_EQ(basket_totals::toCents(*openBasket()->incl), 3050);
    EXPECT_EQ(labelText("payLabel"), QStringLiteral("Pay"));
    EXPECT_EQ(labelText("payAmount"), QStringLiteral("30.50"));
    EXPECT_EQ(labelText("discountRowAmount"), QStringLiteral("-1.50"));
}

TEST_F(BasketPanelTest, RoundingTakesTheStoredValueWithHalvesAwayFromZero) {
    EXPECT_EQ(basket_totals::roundedToTwo(1.005), 1.0); // stored as 1.00499999...
    // 0.125 is held exactly in binary, so it is a true half. Rounding halves to even would give
    // 0.12 here, and rounding halves upwards would give -0.12 on the next line.
    EXPECT_EQ(basket_totals::roundedToTwo(0.125), 0.13);
    EXPECT_EQ(basket_totals::roundedToTwo(-0.125), -0.13);
    // 79.999999 is 7999.9999 cents, which must round to 8000; cutting off the fraction would lose
    // a cent.
    EXPECT_EQ(basket_totals::toCents(79.999999), 8000);
    // At least one decimal is kept, so a whole number reads "10.0" and not "10".
    EXPECT_EQ(basket_totals::plainNumber(0), QStringLiteral("0.0"));
    EXPECT_EQ(basket_totals::plainNumber(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(basket_totals::plainNumber(10), QStringLiteral("10.0"));
}

TEST_F(BasketPanelTest, CompositeChildrenLineDiscountsRefundsAndAnEmptyBasket) {
    auto composite = product(QStringLiteral("combo"), 20);
    addLine(composite, 1);
    auto child = lines().front();
    // A component line counts through its parent only.
    auto componentLine = makeRecord<BasketLine>([&](BasketLine &l) {
        l.guid = QStringLiteral("child-1");
        l.basketGuid = openBasket()->guid;
        l.productGuid = QStringLiteral("combo-part");
        l.parent = child->guid;
        l.qty = 1;
        l.sell = 999;
        l.vat = 15;
    });
    box<BasketLine>("basketLineBox").add(componentLine);
    // The discount is set at quantity 1 and the quantity raised afterwards. A value discount holds
    // per unit, so it grows from 0.50 to 1.00 with the second unit.
    runTask(baskets().updateBasketLine(openBasket(), child,
                                       BasketLineChange{}.withDiscount(0.5, DiscountMode::value)));
    runTask(baskets().updateBasketLine(openBasket(), child, BasketLineChange{}.withQty(2)));
    // An absent discount must count as zero in the total rather than be read as a value.
    openBasket()->discount = std::nullopt;
    auto &shown = makePanel();
    EXPECT_EQ(shown.calculateTotal(), 39.0); // 2 x 19.50; the child's 999 left out
    // A line discount of 0.50 per unit on 2 units, with an absent sale discount.
    EXPECT_EQ(labelText("discountRowAmount"), QStringLiteral("-1.00"));

    // A refund basket.
    child->qty = -2;
    Q_EMIT baskets().changed();
    ASSERT_TRUE(test::waitFor([&] { return labelText("payLabel") == QStringLiteral("Refund"); }, 10000));
    EXPECT_EQ(labelText("payAmount"), QStringLiteral("-39.00"));

    // Without lines: grey, "Pay", tip minus discount; excl and vat keep their last values. The
    // label follows excl's sign, so the basket is a sale again before its lines go.
    child->qty = 2;
    Q_EMIT baskets().changed();
    ASSERT_TRUE(test::waitFor([&] { return labelText("payLabel") == QStringLiteral("Pay"); }, 10000));
    // 39 / 1.15, about 33.91. It is kept to show below that losing all lines leaves excl as it
    // was, while incl is worked out anew.
    const double excl = *openBasket()->excl;
    ASSERT_GT(excl, 0.0);
    runTask(baskets().deleteBasketLine(componentLine));
    runTask(baskets().deleteBasketLine(child));
    // With no lines left the total is 3.00 - 1.00 = 2.00, which also lands in incl.
    openBasket()->tip = 3.0;
    openBasket()->discount = 1.0;
    Q_EMIT baskets().changed();
    ASSERT_TRUE(test::waitFor([&] { return labelText("payAmount") == QStringLiteral("2.00"); }, 10000))
        << labelText("payAmount").toStdString();
    EXPECT_EQ(labelText("payLabel"), QStringLiteral("Pay"));
    EXPECT_EQ(*openBasket()->excl, excl);
    EXPECT_EQ(*openBasket()->incl, 2.0);
    EXPECT_TRUE(shows("emptyBasket"));
    // This test grants no "Allow Sale"; with that permission an empty basket shows "Your next sale
    // awaits!" instead.
    EXPECT_EQ(labelText("emptyTitle"), QStringLiteral("Not Authorised"));
}

TEST_F(BasketPanelTest, DiscountRowWithAnAbsentSaleDiscountShowsZero) {
    addLine(product(QStringLiteral("p-1"), 10), 1);
    // Absent and zero are drawn differently: an absent discount keeps the row and shows 0.00, a
    // stored 0.0 hides it. Turning one into the other in the store would change what the cashier
    // sees.
    openBasket()->discount = std::nullopt;
    makePanel();
    EXPECT_TRUE(shows("discountRow"));
    EXPECT_EQ(labelText("discountRowAmount"), QStringLiteral("0.00"));
    openBasket()->discount = 0.0;
    Q_EMIT baskets().changed();
    TRY_VERIFY_WITH_TIMEOUT(!shows("discountRow"), 10000);
}

TEST_F(BasketPanelTest, ARedrawWithNothingChangedWritesNothing) {
    addLine(product(QStringLiteral("p-1"), 10), 3);
    makePanel();
    // Read after makePanel(), because the first draw may store the totals it works out. From then
    // on the same lines give the same totals, and the count must stand still.
    const quint64 writes = box<Basket>("basketBox").changeCount();
    for (int i = 0; i < 3; ++i) {
        // A new spy for each round, made before the signal, so the redraw it counts belongs to
        // this round and not to an earlier one.
        QSignalSpy drawn(panel, &VTillBasket::redrawn);
        Q_EMIT baskets().changed();
        TRY_VERIFY_WITH_TIMEOUT(drawn.count() > 0, 10000);
    }
    EXPECT_EQ(box<Basket>("basketBox").changeCount(), writes);
}

TEST_F(BasketPanelTest, ARedrawStoresTheTotalsItChangedInOneWrite) {
    addLine(product(QStringLiteral("p-1"), 10), 3);
    makePanel();
    auto line = lines().front();
    // 3 x 23 is 69 with VAT, which splits into 60 and 9. All three stored totals change, and still
    // only one write is allowed.
    line->sell = 23.0;
    line->save();
    // Taken after the line is saved and before the redraw is asked for, so the one extra write is
    // the panel's own.
    const quint64 writes = box<Basket>("basketBox").changeCount();
    QSignalSpy drawn(panel, &VTillBasket::redrawn);
    Q_EMIT baskets().changed();
    TRY_VERIFY_WITH_TIMEOUT(drawn.count() > 0, 10000);
    EXPECT_EQ(box<Basket>("basketBox").changeCount(), writes + 1);
    const auto stored = box<Basket>("basketBox").values();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(basket_totals::toCents(*stored.front()->excl), 6000);
    EXPECT_EQ(basket_totals::toCents(*stored.front()->vat), 900);
    EXPECT_EQ(basket_totals::toCents(*stored.front()->incl), 6900);
    EXPECT_EQ(labelText("payAmount"), QStringLiteral("69.00"));
}

TEST_F(BasketPanelTest, PayChecksPaymentMethodsThenLines) {
    auto &shown = makePanel();
    // The basket is empty and there is no payment method either. The toast about the methods shows
    // which of the two checks comes first.
    runTask(shown.payTapped());
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, QStringLiteral("Your Till currently has 0 payment methods"));
    EXPECT_EQ(sink.toasts[0].message, QStringLiteral("Setup atleast one payment method, then try again."));
    tenderType();
    runTask(shown.payTapped());
    ASSERT_EQ(sink.toasts.size(), 2u);
    EXPECT_EQ(sink.toasts[1].title, QStringLiteral("No products in basket"));
    EXPECT_EQ(sink.toasts[1].message, QStringLiteral("Add a product to the basket and try again"));
    EXPECT_EQ(sink.toasts[1].durationMs, 4000);
    addLine(product(QStringLiteral("p-1"), 10), 3);
    openBasket()->tip = 2.0;
    log.clear();
    runTask(shown.payTapped());
    // The count staying at 2 means both checks let the sale through. The total then comes to 3 x
    // 10 plus a tip of 2.
    EXPECT_EQ(sink.toasts.size(), 2u);
    EXPECT_TRUE(log.contains(
        QStringLiteral("No open sale or page to show the payment on"))); // reached the payment dialog, which
                                                                         // has no page here
    EXPECT_DOUBLE_EQ(*openBasket()->excl, 26.086956521739133);           // unrounded
    EXPECT_EQ(*openBasket()->incl, 32.0);                                // rounded
}

TEST_F(BasketPanelTest, ResetAfterASaleClearsThePerSaleTexts) {
    addLine(product(QStringLiteral("p-1"), 100), 1);
    auto &shown = makePanel();
    shown.noteText().setText(QStringLiteral("for Sam"));
    shown.tipText().setText(QStringLiteral("10"));
    // The tip text is a percentage, here 10 % of 100. It reaches the basket by way of the event
    // loop, hence the wait.
    TRY_COMPARE_WITH_TIMEOUT(openBasket()->tip.value_or(0), 10.0, 10000);
    // Resetting writes "0.00" into the tip field, and that change then carries on to the basket.
    // The last check uses -1 for an absent tip, so a tip that was merely removed would not pass as
    // 0.
    shown.resetBasketState();
    EXPECT_EQ(shown.noteText().text(), QString());
    EXPECT_EQ(shown.discountText().text(), QStringLiteral("0.00"));
    EXPECT_EQ(shown.tipText().text(), QStringLiteral("0.00"));
    EXPECT_FALSE(shown.isRetrievedSale());
    TRY_COMPARE_WITH_TIMEOUT(openBasket()->tip.value_or(-1), 0.0, 10000);
}

// ---- Discount and tip ----

class BasketSaleDiscountTest : public BasketPanelTest {
protected:
    // The sale comes to 2 x 50 + 100 = 200. At that total 10 % is 20 in money and 10 in money is 5
    // %, so a mix-up of the two modes gives a wrong number.
    VTillBasket &twoLines() {
        addLine(product(QStringLiteral("p-50"), 50), 2);
        addLine(product(QStringLiteral("p-100"), 100), 1);
        return makePanel();
    }
    // Sets the whole text at once instead of key by key. A text refused this way is replaced by
    // the stored value straight away, whereas keys typed into the dialog stay in the field,
    // marked.
    void type(VTillBasket &shown, const QString &text) {
        shown.discountText().setText(text);
        QCoreApplication::processEvents();
    }
};

TEST_F(BasketSaleDiscountTest, PercentageAndValueStoreBothFields) {
    auto &shown = twoLines();
    type(shown, QStringLiteral("10"));
    // -1 stands for an absent value, so a discount that was not stored cannot be taken for a real
    // one. Both fields are kept in step: 10 % of 200 is 20.
    EXPECT_DOUBLE_EQ(openBasket()->discount.value_or(-1), 20.0);
    EXPECT_DOUBLE_EQ(openBasket()->discountPercentage.value_or(-1), 10.0);
    // A changed discount clears the mark, so the basket counts as one still to be sent.
    EXPECT_FALSE(openBasket()->isSynced);
    // The amount button takes the number as it stands: 10 becomes 10 in money.
    shown.discountModeChanged(DiscountMode::value);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(openBasket()->discount.value_or(-1), 10.0);
    EXPECT_DOUBLE_EQ(openBasket()->discountPercentage.value_or(-1), 5.0);
    type(shown, QStringLiteral("20"));
    EXPECT_DOUBLE_EQ(openBasket()->discount.value_or(-1), 20.0);
    EXPECT_DOUBLE_EQ(openBasket()->discountPercentage.value_or(-1), 10.0);
    // An empty field changes nothing.
    type(shown, QString());
    EXPECT_DOUBLE_EQ(openBasket()->discount.value_or(-1), 20.0);
}

TEST_F(BasketSaleDiscountTest, BoundsOfEachMode) {
    auto &shown = twoLines();
    // The upper bound belongs to the range: 100 is taken, 101 is refused and the field goes back
    // to the stored value, written with two decimals.
    type(shown, QStringLiteral("100"));
    EXPECT_DOUBLE_EQ(openBasket()->discountPercentage.value_or(-1), 100.0);
    type(shown, QStringLiteral("101"));
    EXPECT_DOUBLE_EQ(openBasket()->discountPercentage.value_or(-1), 100.0);
    EXPECT_EQ(shown.discountText().text(), QStringLiteral("100.00"));
    EXPECT_TRUE(log.contains(QStringLiteral("Discount can only be between 0 - 100")));

    // Leaves the 100 % discount behind before the mode changes, because the new mode takes the
    // number in the field as an amount: 7.5 in money.
    type(shown, QStringLiteral("7.5"));
    shown.discountModeChanged(DiscountMode::value);
    QCoreApplication::processEvents();
    type(shown, QStringLiteral("15"));
    QCoreApplication::processEvents();
    // The bound for an amount is the stored incl plus the stored discount, so the total must be up
    // to date before the next amount is tried: 185 + 15 = 200.
    shown.calculateTotal(); // incl = 200 - 15
    EXPECT_DOUBLE_EQ(*openBasket()->incl, 185.0);
    type(shown, QStringLiteral("200")); // incl + discount: accepted
    EXPECT_DOUBLE_EQ(openBasket()->discount.value_or(-1), 200.0);
    // With a discount of 200, incl falls to 0 and the bound stays at 0 + 200. Going back to 15
    // gives 185 + 15, the same bound again.
    shown.calculateTotal();
    type(shown, QStringLiteral("15"));
    shown.calculateTotal();
    type(shown, QStringLiteral("200.01")); // one cent more: refused, back to the stored 15
    EXPECT_DOUBLE_EQ(openBasket()->discount.value_or(-1), 15.0);
    EXPECT_EQ(shown.discountText().text(), QStringLiteral("15.00"));
    EXPECT_TRUE(log.contains(QStringLiteral("Discount can only be between 0 - 200.0")));
}

TEST_F(BasketSaleDiscountTest, ManagerPinUsersChangeNothingByTyping) {
    grant({QStringLiteral("Require Manager PIN")});
    auto &shown = twoLines();
    // The discount may be absent here. Comparing the optionals also catches an absent discount
    // that was turned into 0.
    const auto before = openBasket()->discount;
    type(shown, QStringLiteral("10"));
    shown.discountModeChanged(DiscountMode::value);
    QCoreApplication::processEvents();
    EXPECT_EQ(openBasket()->discount, before);
    // The mode itself does change; what stays as it was is the discount in the basket.
    EXPECT_EQ(shown.discountMode(), DiscountMode::value);
}

TEST_F(BasketSaleDiscountTest, AnItemDiscountOnTheFirstLineDropsTheSaleDiscount) {
    grant({QStringLiteral("Allow Basket Discount in Till")});
    auto &shown = twoLines();
    EXPECT_TRUE(shows("saleDiscountButton"));
    type(shown, QStringLiteral("10"));
    EXPECT_DOUBLE_EQ(openBasket()->discount.value_or(-1), 20.0);
    // Later lines with a discount leave the offer in place.
    runTask(baskets().updateBasketLine(openBasket(), lines()[1], BasketLineChange{}.withDiscount(5)));
    // The discount is on the second line, and the sale discount button must survive the redraw.
    // This is why the check waits for the redraw instead of for a change.
    redrawn();
    EXPECT_TRUE(shows("saleDiscountButton"));
    // A discount on the first line withdraws the sale discount: both stored fields become 0 and
    // the text becomes "0", not the "0.00" that a reset writes.
    runTask(baskets().updateBasketLine(openBasket(), lines()[0], BasketLineChange{}.withDiscount(10)));
    TRY_VERIFY_WITH_TIMEOUT(!shows("saleDiscountButton"), 10000);
    EXPECT_EQ(openBasket()->discount, 0.0);
    EXPECT_EQ(openBasket()->discountPercentage, 0.0);
    EXPECT_EQ(shown.discountText().text(), QStringLiteral("0"));
}

TEST_F(BasketSaleDiscountTest, DialogClearAndTheTip) {
    grant({QStringLiteral("Allow Basket Discount in Till")});
    auto &shown = twoLines();
    // Held by QPointer because the dialog may be deleted once it closes. Tests therefore accept
    // either a null pointer or a finished layer as closed.
    QPointer<DialogLayer> layer = shown.showBasketDiscountDialog();
    auto *field = layer->findChild<VTextFieldValueDiscount *>(QStringLiteral("saleDiscountField"));
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("10"));
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(openBasket()->discount.value_or(-1), 20.0);
    // The button does two things at once: it takes the discount off the basket and closes the
    // dialog.
    QTest::mouseClick(layer->findChild<QWidget *>(QStringLiteral("clearDiscountButton")), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE((!layer || layer->isFinished()));
    EXPECT_DOUBLE_EQ(openBasket()->discount.value_or(-1), 0.0);

    // The discount was cleared just before, so the tip is 10 % of the full 200.
    shown.tipText().setText(QStringLiteral("10"));
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(openBasket()->tip.value_or(-1), 20.0);
    EXPECT_DOUBLE_EQ(openBasket()->tipPercentage.value_or(-1), 10.0);
    // An emptied tip field sets the tip and its percentage to 0, unlike an emptied discount field,
    // which changes nothing.
    shown.tipText().clear();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(openBasket()->tip.value_or(-1), 0.0);
    EXPECT_DOUBLE_EQ(openBasket()->tipPercentage.value_or(-1), 0.0);
}

// Typed key by key into the dialog, a text the rule or the mode's bound refuses stays in the field,
// marked, with its message under the field and clear of the buttons; the basket goes back to the
// discount it had before the typing began, not one typed on the way; leaving the field returns the
// text to the stored value.
TEST_F(BasketSaleDiscountTest, ARefusedTypedDiscountStaysMarkedAndTheBasketKeepsItsDiscountFromBefore) {
    grant({QStringLiteral("Allow Basket Discount in Till")});
    auto &shown = twoLines();
    // The discount to return to: 10 %, or 20 in money. The refused texts below must bring the
    // basket back to it.
    type(shown, QStringLiteral("10"));
    ASSERT_DOUBLE_EQ(openBasket()->discount.value_or(-1), 20.0);
    QPointer<DialogLayer> layer = shown.showBasketDiscountDialog();
    auto *field = layer->findChild<VTextFieldValueDiscount *>(QStringLiteral("saleDiscountField"));
    auto *message = layer->findChild<QLabel *>(QStringLiteral("saleDiscountRefusal"));
    ASSERT_TRUE(field && message);
    // The field needs real focus, because leaving it is what restores the text at the end of each
    // step.
    host.activateWindow();
    field->setFocus();
    ASSERT_TRUE(test::waitFor([field] { return field->hasFocus(); }, 5000));
    // The event loop runs after each key, so every shorter text on the way is taken or refused by
    // itself, as when a cashier types. Keys are passed as single chars, which suits the digits and
    // signs used here.
    const auto typeKeys = [&](const QString &keys) {
        for (const QChar key : keys) {
            QTest::keyClick(field, char(key.unicode()));
            redrawn();
        }
    };
    // The label and the buttons may have different parents, so their positions are mapped to the
    // dialog before the rectangles are compared.
    const auto controlsClearOf = [&](QWidget *label) {
        const QRect at(label->mapTo(layer, QPoint(0, 0)), label->size());
        for (const char *name : {"clearDiscountButton", "doneDiscountButton"}) {
            auto *button = layer->findChild<QWidget *>(QLatin1String(name));
            const QRect buttonAt(button->mapTo(layer, QPoint(0, 0)), button->size());
            EXPECT_FALSE(at.intersects(buttonAt)) << name;
        }
    };
    // The first two keys of each text make a discount the field takes, and the third makes it
    // refused. On a sale of 200, "15" gives 30 and "12" gives 24 as percentages, and "25" is 25 in
    // the amount mode; "150", "12-" and "250" are then refused.
    struct Step {
        const char *name;
        QString keys;
        bool amount;               // typed after the amount button
        double discountAfterStart; // after the first keys of the typing, taken
        QString refusalStart;      // the message of the refused text, from its start
    } const steps[] = {
        {"a percentage over 100", QStringLiteral("150"), false, 30.0,
         QStringLiteral("Enter a percentage from 0 to 100")},
        // No number, which leaving the field does not rewrite.
        {"a sign after the number", QStringLiteral("12-"), false, 24.0,
         QStringLiteral("Enter a percentage from 0 to 100")},
        {"an amount over the sale", QStringLiteral("250"), true, 25.0,
         QStringLiteral("Discount can only be between 0 - ")},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.amount) {
            QTest::mouseClick(field->findChild<QWidget *>(QStringLiteral("amountModeButton")),
                              Qt::LeftButton);
            redrawn();
            // Changing the mode takes the field's number as money, so the amount is set anew to
            // start this step from 20 like the others.
            type(shown, QStringLiteral("20")); // set, not typed: R20, as before the typing
            redrawn();
        }
        // Both fields are kept, as a refusal must restore the percentage along with the amount.
        const std::optional<double> before = openBasket()->discount;
        const std::optional<double> percentBefore = openBasket()->discountPercentage;
        // With everything selected, the first key replaces the stored text instead of adding to
        // it.
        field->selectAll();
        typeKeys(step.keys.left(2));
        EXPECT_DOUBLE_EQ(openBasket()->discount.value_or(-1), step.discountAfterStart);
        // The third key is refused. The discount has to go from, say, 30 back to 20, the one from
        // before the typing, and not stay at 30.
        typeKeys(step.keys.mid(2));
        EXPECT_EQ(field->text(), step.keys);
        EXPECT_TRUE(field->isMarkedRefused());
        EXPECT_TRUE(message->isVisible());
        EXPECT_TRUE(message->text().startsWith(step.refusalStart)) << message->text().toStdString();
        controlsClearOf(message);
        EXPECT_EQ(openBasket()->discount, before);
        EXPECT_EQ(openBasket()->discountPercentage, percentBefore);
        // A key more is still refused and moves nothing.
        typeKeys(QStringLiteral("5"));
        EXPECT_EQ(openBasket()->discount, before);
        // Back to a number it takes, and refused again.
        QTest::keyClick(field, Qt::Key_Backspace);
        // Two characters go: the extra 5 and the key that was refused before it. What is left is
        // the two-key text, such as "15", which is taken again.
        QTest::keyClick(field, Qt::Key_Backspace);
        redrawn();
        EXPECT_DOUBLE_EQ(openBasket()->discount.value_or(-1), step.discountAfterStart);
        // Refused a second time in the same visit to the field, after an accepted text. The basket
        // still returns to the discount from before the first key.
        typeKeys(step.keys.mid(2));
        EXPECT_EQ(openBasket()->discount, before);
        // Leaving: the text is the stored value again.
        QTest::keyClick(field, Qt::Key_Tab);
        redrawn();
        EXPECT_FALSE(field->hasFocus());
        // The field shows the number of its mode: the amount 20.00 in the amount mode, the
        // percentage 10.00 otherwise.
        const double stored = step.amount ? before.value_or(0) : percentBefore.value_or(0);
        EXPECT_EQ(field->text(), QString::number(stored, 'f', 2));
        EXPECT_FALSE(field->isMarkedRefused());
        EXPECT_FALSE(message->isVisible());
        EXPECT_EQ(openBasket()->discount, before);
        // The next step types into the field again, so the focus that Tab moved away has to come
        // back first.
        field->setFocus();
        ASSERT_TRUE(test::waitFor([field] { return field->hasFocus(); }, 5000));
    }
}

// ---- Note and coupon ----

TEST_F(BasketPanelTest, NoteDialogKeepsTypingAndClearsToNone) {
    addLine(product(QStringLiteral("p-1"), 10), 1);
    auto &shown = makePanel();
    QPointer<DialogLayer> layer = shown.showAddNoteDialog();
    auto *field = layer->findChild<QLineEdit *>(QStringLiteral("noteField"));
    QTest::keyClicks(field, QStringLiteral("Table 9"));
    // Cancel only closes this dialog: the note was stored while it was typed and stays in the
    // basket.
    QTest::mouseClick(layer->findChild<QWidget *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(openBasket()->note, QStringLiteral("Table 9"));
    EXPECT_FALSE(openBasket()->isSynced);
    TRY_COMPARE_WITH_TIMEOUT(labelText("noteRowText"), QStringLiteral("Table 9"), 10000);

    layer = shown.showAddNoteDialog();
    EXPECT_EQ(layer->findChild<QLineEdit *>(QStringLiteral("noteField"))->text(), QStringLiteral("Table 9"));
    // Clearing makes the note absent rather than an empty text, and the dialog stays open for a
    // new one.
    QTest::mouseClick(layer->findChild<QWidget *>(QStringLiteral("clearNoteButton")), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(openBasket()->note, std::nullopt);
    EXPECT_FALSE((!layer || layer->isFinished()));
    // What the box file holds after the coalesced saves: no note.
    QCoreApplication::processEvents();
    // The panel goes before the box files are read back, so it takes no further part in what the
    // boxes hold.
    delete panel;
    panel = nullptr;
    const auto stored = storedRecords<Basket>(QStringLiteral("basketBox"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->note, std::nullopt);
    // Lets go of the record from before the read, so a later openBasket() would fetch the basket
    // again.
    basket.reset();
}

TEST_F(BasketPanelTest, CouponContinueAppliesPromotionsInLineOrderAndCancelRemovesIt) {
    addLine(product(QStringLiteral("p-a"), 10), 1);
    addLine(product(QStringLiteral("p-b"), 20), 1);
    // A component line has a promotion call of its own, so its product is expected after those of
    // the two lines added before it.
    auto componentLine = makeRecord<BasketLine>([&](BasketLine &l) {
        l.guid = QStringLiteral("child-1");
        l.basketGuid = openBasket()->guid;
        l.productGuid = QStringLiteral("p-part");
        l.parent = lines()[1]->guid;
        l.qty = 1;
    });
    box<BasketLine>("basketLineBox").add(componentLine);
    auto &shown = makePanel();
    QPointer<DialogLayer> layer = shown.showAddCouponDialog();
    // Continue with an empty field stores an empty text, which differs from the absent coupon that
    // Cancel leaves. The dialog closes only after the promotions have run, hence the wait.
    QTest::mouseClick(layer->findChild<QWidget *>(QStringLiteral("continueButton")), Qt::LeftButton);
    TRY_VERIFY_WITH_TIMEOUT((!layer || layer->isFinished()), 10000);
    EXPECT_EQ(openBasket()->coupon, QString()); // an empty coupon is recorded
    const QString guid = *openBasket()->guid;
    EXPECT_EQ(promoted, (std::vector<std::pair<QString, QString>>{{guid, QStringLiteral("p-a")},
                                                                  {guid, QStringLiteral("p-b")},
                                                                  {guid, QStringLiteral("p-part")}}));

    layer = shown.showAddCouponDialog();
    QTest::keyClicks(layer->findChild<QLineEdit *>(QStringLiteral("couponField")), QStringLiteral("SAVE10"));
    QTest::mouseClick(layer->findChild<QWidget *>(QStringLiteral("continueButton")), Qt::LeftButton);
    TRY_VERIFY_WITH_TIMEOUT((!layer || layer->isFinished()), 10000);
    EXPECT_EQ(openBasket()->coupon, QStringLiteral("SAVE10"));
    // Cancel here takes the stored coupon away and empties the text, unlike in the note dialog,
    // where it keeps what was typed.
    layer = shown.showAddCouponDialog();
    QTest::mouseClick(layer->findChild<QWidget *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    EXPECT_TRUE((!layer || layer->isFinished()));
    EXPECT_EQ(openBasket()->coupon, std::nullopt);
    EXPECT_EQ(shown.couponText().text(), QString());
}

// ---- Customer ----

TEST_F(BasketPanelTest, ChoosingAndRemovingACustomerReappliesPromotions) {
    grant({QStringLiteral("Allow Add Customer to Sale")});
    box<Community>("communityBox").add(makeRecord<Community>([](Community &c) {
        c.guid = QStringLiteral("c-1");
        c.name = QStringLiteral("Sam Dube");
        c.fname = QStringLiteral("sam");
        c.sname = QStringLiteral("dube");
        c.number = QStringLiteral("0821234567");
        c.type = QStringLiteral("0");
        c.live = QStringLiteral("1");
        c.currentBalance = 12.5;
    }));
    addLine(product(QStringLiteral("p-a"), 10), 1);
    addLine(product(QStringLiteral("p-b"), 20), 1);
    auto &shown = makePanel();
    // Marked as sent and stamped with an old date, so that the new mark and the new time can be
    // told from the ones before.
    openBasket()->isSynced = true;
    openBasket()->updatedAt = QDateTime(QDate(2026, 1, 1), QTime(8, 0));
    runTask(shown.chooseCustomer(QStringLiteral("c-1")));
    EXPECT_EQ(openBasket()->communityGuid, QStringLiteral("c-1"));
    EXPECT_FALSE(openBasket()->isSynced);
    EXPECT_GT(*openBasket()->updatedAt, QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
    // One call for each of the two lines, in line order; removing the customer later adds two
    // more.
    ASSERT_EQ(promoted.size(), 2u);
    EXPECT_EQ(promoted[1].second, QStringLiteral("p-b"));
    TRY_VERIFY_WITH_TIMEOUT(shows("customerCard"), 10000);
    EXPECT_EQ(labelText("customerName"), QStringLiteral("Sam Dube"));
    // With no e-mail stored the number stands without the " - " that joins the two.
    EXPECT_EQ(labelText("customerDetails"), QStringLiteral("0821234567")); // the number alone
    EXPECT_EQ(labelText("customerInitials"), QStringLiteral("SD"));
    EXPECT_EQ(labelText("customerBalance"), QStringLiteral("12.50"));

    // Choosing a customer stamps the basket and marks it unsent, while removing one leaves both
    // the time and the mark as they were. The promotions run again in either case.
    const QDateTime stamped = *openBasket()->updatedAt;
    openBasket()->isSynced = true;
    runTask(shown.removeCustomer());
    EXPECT_EQ(openBasket()->communityGuid, std::nullopt);
    EXPECT_EQ(*openBasket()->updatedAt, stamped);
    EXPECT_TRUE(openBasket()->isSynced);
    EXPECT_EQ(promoted.size(), 4u);
    TRY_VERIFY_WITH_TIMEOUT(shows("customerDropdown"), 10000);

    // A guid that no stored customer has.
    openBasket()->communityGuid = QStringLiteral("gone");
    Q_EMIT baskets().changed();
    TRY_COMPARE_WITH_TIMEOUT(labelText("customerName"), QStringLiteral("Unknown Customer"), 10000);
    EXPECT_EQ(labelText("customerBalance"), QStringLiteral("0.00"));
    EXPECT_EQ(labelText("customerDetails"), QString());
}

TEST_F(BasketPanelTest, CustomerDetailsJoinEmailAndNumber) {
    grant({QStringLiteral("Allow Add Customer to Sale")});
    box<Community>("communityBox").add(makeRecord<Community>([](Community &c) {
        c.guid = QStringLiteral("c-2");
        c.email = QStringLiteral("a@b.co");
        c.number = QStringLiteral("011");
    }));
    // Set before the panel is made, so the first draw shows the customer. This one is stored but
    // has no name, which gives the same title as a guid nobody has.
    openBasket()->communityGuid = QStringLiteral("c-2");
    makePanel();
    EXPECT_EQ(labelText("customerDetails"), QStringLiteral("a@b.co - 011"));
    EXPECT_EQ(labelText("customerName"), QStringLiteral("Unknown Customer"));
}

// ---- Storing, retrieving and deleting ----

class BasketStoredSaleTest : public BasketPanelTest {
protected:
    // Gives method and path in the order sent. Reads are left out, so health checks and fetches do
    // not disturb the comparison.
    std::vector<QString> writes() const {
        std::vector<QString> out;
        for (const auto &request : backend.requests())
            if (request.method != QLatin1String("GET"))
                out.push_back(request.method + QLatin1Char(' ') + request.path);
        return out;
    }
    // Stores the sale the way a cashier does. The click only starts the work, and the dialog
    // closes once the sale is parked, so the helper waits for that.
    void store(VTillBasket &shown, const QString &note) {
        QPointer<DialogLayer> layer = shown.showAddNoteToStoreDialog();
        auto *field = layer->findChild<QLineEdit *>(QStringLiteral("storeNoteField"));
        field->setText(note);
        QTest::mouseClick(layer->findChild<QWidget *>(QStringLiteral("continueButton")), Qt::LeftButton);
        TRY_VERIFY_WITH_TIMEOUT((!layer || layer->isFinished()), 15000);
    }
};

TEST_F(BasketStoredSaleTest, StoringANewSaleSendsLinesThenTheParkedBasket) {
    grant({QStringLiteral("Allow All Stored Sales")});
    addLine(product(QStringLiteral("p-a"), 10), 1);
    addLine(product(QStringLiteral("p-b"), 20), 2);
    auto &shown = makePanel();
    shown.tipText().setText(QStringLiteral("10"));
    QCoreApplication::processEvents();
    // Set on the basket after the tip has been taken up. Storing keeps this discount of 3.0 but
    // sets the tip back to 0.0.
    openBasket()->discount = 3.0;
    store(shown, QStringLiteral("Table 4"));
    EXPECT_EQ(writes(),
              (std::vector<QString>{QStringLiteral("POST /basketlines"), QStringLiteral("POST /basketlines"),
                                    QStringLiteral("POST /baskets")}));
    // The basket goes out already as parked, with the status as the last form field.
    const auto posted = backend.requests("POST", "/baskets");
    EXPECT_EQ(posted[0].formValue(QStringLiteral("status")), QStringLiteral("2"));
    EXPECT_EQ(posted[0].formKeys().last(), QStringLiteral("status"));
    EXPECT_EQ(openBasket()->status, 2);
    EXPECT_EQ(openBasket()->note, QStringLiteral("Table 4"));
    EXPECT_EQ(openBasket()->tip, 0.0);
    EXPECT_EQ(openBasket()->discount, 3.0);
    EXPECT_FALSE(shown.isPosting());
    // The panel's note text is emptied for the next sale, while the stored basket keeps "Table 4".
    EXPECT_EQ(shown.noteText().text(), QString());
}

TEST_F(BasketStoredSaleTest, SyncedLinesAreNotSentAgainAndOfflineStoringStillParks) {
    addLine(product(QStringLiteral("p-a"), 10), 1);
    auto &shown = makePanel();
    // The first send marks the line and the basket as accepted. The requests are cleared after it,
    // so the checks see just what the second send adds.
    runTask(shown.postBasket());
    backend.clearRequests();
    // Accepted before: only the basket goes, as an update.
    openBasket()->isSynced = false;
    runTask(shown.postBasket());
    EXPECT_EQ(writes(), (std::vector<QString>{QStringLiteral("PATCH /baskets")}));

    // A new line is unsent, so the next store tries it as well as the basket. Both sends are
    // dropped below.
    addLine(product(QStringLiteral("p-b"), 5), 1);
    backend.clearRequests();
    backend.failWith("POST", "/basketlines", Answer::drop());
    backend.failWith("PATCH", "/baskets", Answer::drop());
    store(shown, QStringLiteral("offline"));
    // Parked on this till although nothing got through. The line and the basket stay marked
    // unsent, and that mark is what postBasket() goes by when it chooses what to send.
    EXPECT_EQ(openBasket()->status, 2);
    EXPECT_FALSE(openBasket()->isSynced);
    EXPECT_FALSE(lines()[1]->isSynced);
    EXPECT_FALSE(shown.isPosting());
}

TEST_F(BasketStoredSaleTest, RetrievingIntoAnEmptyBasketKeepsCreatedAtAndResetsTheDiscountMode) {
    grant({QStringLiteral("Allow All Stored Sales")});
    // The back end answers, so the parked sale's lines are fetched.
    backend.route("GET", "/health", Answer::json(200, "{}"));
    auto parked = makeRecord<Basket>([](Basket &b) {
        b.guid = QStringLiteral("parked-1");
        b.status = 2;
        b.note = QStringLiteral("Table 4");
        // Only the percentages are given, without amounts, so the amounts checked at the end must
        // have been worked out from the lines.
        b.discountPercentage = 10.0;
        b.tipPercentage = 10.0;
        b.createdAt = QDateTime(QDate(2026, 2, 1), QTime(10, 0));
        b.isSynced = true;
    });
    box<Basket>("basketBox").add(parked);
    auto parkedProduct = product(QStringLiteral("p-200"), 200);
    box<BasketLine>("basketLineBox").add(makeRecord<BasketLine>([](BasketLine &l) {
        l.guid = QStringLiteral("pl-1");
        l.basketGuid = QStringLiteral("parked-1");
        l.productGuid = QStringLiteral("p-200");
        l.qty = 1;
        l.sell = 200;
        l.vat = 15;
        l.discount = 0;
    }));
    auto empty = openBasket();
    auto &shown = makePanel();
    // Puts the panel in the amount mode on purpose. If retrieving did not set it back to
    // percentages, the text "10.0" would be read as 10 in money and not as 10 % of 200.
    shown.discountModeChanged(DiscountMode::value);
    runTask(shown.retrieveSale(QStringLiteral("parked-1")));
    // The empty basket that was open is removed from its box, since there is nothing in it to
    // park.
    EXPECT_FALSE(empty->isInBox());
    EXPECT_EQ(parked->status, 1);
    EXPECT_EQ(parked->cashierGuid, QStringLiteral("u-1"));
    EXPECT_EQ(parked->createdAt, QDateTime(QDate(2026, 2, 1), QTime(10, 0)));
    // The parked sale was marked as sent; reopening it changes its status and cashier, so it must
    // be sent again.
    EXPECT_FALSE(parked->isSynced);
    EXPECT_EQ(shown.discountMode(), DiscountMode::percentage);
    EXPECT_EQ(shown.discountText().text(), QStringLiteral("10.0"));
    EXPECT_EQ(shown.noteText().text(), QStringLiteral("Table 4"));
    EXPECT_TRUE(shown.isRetrievedSale());
    EXPECT_FALSE(shown.isRetrievingSale());
    // The discount and tip texts are turned into amounts in the event loop, so they are read only
    // after it has run.
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(parked->discount.value_or(-1), 20.0); // 10 % of 200, not 10.00 in money
    EXPECT_DOUBLE_EQ(parked->tip.value_or(-1), 20.0);
    EXPECT_EQ(backend.requests("GET", "/basketlines").size(), 1u);
    Q_UNUSED(parkedProduct);

    // A guid that is not stored: logged, the indicator cleared.
    runTask(shown.retrieveSale(QStringLiteral("nowhere")));
    EXPECT_TRUE(log.contains(QStringLiteral("Error retrieving basket: Bad state: No element")));
    EXPECT_FALSE(shown.isRetrievingSale());
}

// Known offline with the back end hung: the parked sale reopens with its stored lines at once,
// without a health check or a fetch that would wait out their time limits.
TEST_F(BasketStoredSaleTest, KnownOfflineARetrievedSaleReopensFromTheBoxWithoutAskingTheBackEnd) {
    // The stored flag is what tells the till that it is offline; with it set, no health check is
    // needed to find out.
    auto offline = std::make_shared<VLocalConfig>();
    offline->isOnline = false;
    box<VLocalConfig>("localConfigBox").add(offline);
    backend.hangFrom();
    auto parked = makeRecord<Basket>([](Basket &b) {
        b.guid = QStringLiteral("parked-1");
        b.status = 2;
        b.note = QStringLiteral("Table 4");
    });
    box<Basket>("basketBox").add(parked);
    box<BasketLine>("basketLineBox").add(makeRecord<BasketLine>([](BasketLine &l) {
        l.guid = QStringLiteral("pl-1");
        l.basketGuid = QStringLiteral("parked-1");
        l.productGuid = QStringLiteral("p-200");
        l.qty = 1;
        l.sell = 200;
    }));
    auto &shown = makePanel();
    runTask(shown.retrieveSale(QStringLiteral("parked-1")));
    EXPECT_EQ(parked->status, 1);
    EXPECT_TRUE(shown.isRetrievedSale());
    EXPECT_FALSE(shown.isRetrievingSale());
    EXPECT_EQ(shown.noteText().text(), QStringLiteral("Table 4"));
    // Not one request, reads included: with the back end hung, any of them could hold up the
    // cashier.
    EXPECT_TRUE(backend.requests().empty());
    backend.answerAgain();
}

TEST_F(BasketStoredSaleTest, RetrievingWhileTheBasketHasLinesParksItWithTheNote) {
    auto parked = makeRecord<Basket>([](Basket &b) {
        b.guid = QStringLiteral("parked-1");
        b.status = 2;
    });
    box<Basket>("basketBox").add(parked);
    addLine(product(QStringLiteral("p-a"), 10), 1);
    auto open = openBasket();
    auto &shown = makePanel();
    // This text belongs to the panel and was not entered through the store dialog. It must go to
    // the sale being parked, not to the one being opened.
    shown.noteText().setText(QStringLiteral("Table 1"));
    runTask(shown.retrieveSale(QStringLiteral("parked-1")));
    EXPECT_EQ(open->status, 2);
    EXPECT_EQ(open->note, QStringLiteral("Table 1"));
    EXPECT_EQ(parked->status, 1);
    EXPECT_EQ(backend.requests("POST", "/baskets").size(), 1u); // sent before it was parked
    // The panel now works on the retrieved basket, while openBasket() still returns the one that
    // was parked.
    EXPECT_EQ(shown.basket(), parked);
}

TEST_F(BasketStoredSaleTest, DeletingTheSaleDeletesAtTheBackEndFirst) {
    grant({QStringLiteral("Allow Delete Sale in Till")});
    addLine(product(QStringLiteral("p-a"), 10), 1);
    addLine(product(QStringLiteral("p-b"), 20), 1);
    auto open = openBasket();
    auto &shown = makePanel();
    // Without a connection, or refused by the back end, nothing goes, and the cashier is told:
    // a sale the back end keeps would come back with its next read.
    for (const Answer &trouble : {Answer::drop(), Answer::json(500, "{}")}) {
        // The first delete to be sent is a line's, so failing it shows that the rest is not
        // carried out: both lines and the basket stay in their boxes.
        backend.failWith("DELETE", "/basketlines", trouble);
        const std::size_t toastsBefore = sink.toasts.size();
        runTask(shown.deleteSale());
        EXPECT_TRUE(open->isInBox());
        EXPECT_EQ(lines().size(), 2u);
        ASSERT_GT(sink.toasts.size(), toastsBefore);
        EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Sale Not Deleted"));
        // Ends this answer before the next one is set, and lets the deletion at the end go
        // through.
        backend.clearTrouble();
    }
    // A sale that holds a payment is not deleted with it.
    auto paid = test::makeRecord<Tender>([&](Tender &t) {
        t.guid = QStringLiteral("t-paid");
        t.basketGuid = open->guid;
        t.title = QStringLiteral("Cash");
        t.amount = 5.0;
    });
    box<Tender>(QStringLiteral("tenderBox")).add(paid);
    backend.clearRequests();
    // No request at all goes out, so the payment is looked for before the first delete and not
    // after some lines are gone.
    runTask(shown.deleteSale());
    EXPECT_TRUE(open->isInBox());
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Sale Not Deleted"));
    paid->remove();
    backend.clearRequests();
    shown.noteText().setText(QStringLiteral("x"));
    runTask(shown.deleteSale());
    // Lines first, the basket last. If a line's delete fails, the basket is still there on both
    // sides and the cashier can try again.
    EXPECT_EQ(writes(), (std::vector<QString>{QStringLiteral("DELETE /basketlines"),
                                              QStringLiteral("DELETE /basketlines"),
                                              QStringLiteral("DELETE /baskets")}));
    EXPECT_FALSE(open->isInBox());
    EXPECT_TRUE(baskets().basketLines(*open->guid).empty());
    EXPECT_EQ(shown.noteText().text(), QString());
    // With its sale deleted, the panel shows its progress widget rather than an empty basket.
    TRY_VERIFY_WITH_TIMEOUT(shows("basketProgress"), 10000);
}

TEST_F(BasketStoredSaleTest, ARefusedManagerPinDeletesNothing) {
    grant({QStringLiteral("Allow Delete Sale in Till"), QStringLiteral("Require Manager PIN")});
    addLine(product(QStringLiteral("p-a"), 10), 1);
    auto &shown = makePanel();
    // Nobody enters a PIN here, and the task still comes to an end: without approval it stops
    // before the first request.
    runTask(shown.deleteSale());
    EXPECT_TRUE(openBasket()->isInBox());
    EXPECT_TRUE(writes().empty());
}

// ---- Printers ----

TEST_F(BasketStoredSaleTest, KitchenTicketsGoByCategoryWithVariantsByTheirParents) {
    category(QStringLiteral("food"));
    category(QStringLiteral("drinks"));
    auto bar = fakePrinter(QStringLiteral("127.0.0.1"));
    auto kitchen = fakePrinter(QStringLiteral("127.0.0.2"));
    auto front = fakePrinter(QStringLiteral("127.0.0.3"));
    // The three printers differ in one point each: the bar takes drinks only, the kitchen has no
    // list and so takes all categories, and the front is no kitchen printer.
    storePrinter(QStringLiteral("Bar"), QStringLiteral("127.0.0.1"), true,
                 QStringList{QStringLiteral("drinks")});
    storePrinter(QStringLiteral("Kitchen"), QStringLiteral("127.0.0.2"), true);
    storePrinter(QStringLiteral("Front"), QStringLiteral("127.0.0.3"), false);
    addLine(product(QStringLiteral("burger"), 80, QStringLiteral("food")), 2);
    auto &shown = makePanel();
    runTask(shown.printKitchenTickets());
    TRY_COMPARE_WITH_TIMEOUT(kitchen->jobs().size(), 1, 15000);
    EXPECT_TRUE(kitchen->jobs()[0].contains("KITCHEN ORDER"));
    EXPECT_TRUE(kitchen->jobs()[0].contains("Item burger"));
    // Counts connections and not jobs: the bar has nothing to print for a food order, so it must
    // not even be contacted.
    EXPECT_EQ(bar->connectionCount(), 0);
    EXPECT_EQ(front->connectionCount(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("No matching categories found for printer: Bar")));
    EXPECT_TRUE(log.contains(QStringLiteral("Printing all categories for printer: Kitchen")));

    // A variant without a category of its own goes by its parent's.
    product(QStringLiteral("cola"), 0, QStringLiteral("drinks"), 3);
    addLine(product(QStringLiteral("cola-can"), 15, std::nullopt, 4, QStringLiteral("cola")), 1);
    log.clear();
    runTask(shown.printKitchenTickets());
    TRY_COMPARE_WITH_TIMEOUT(bar->jobs().size(), 1, 15000);
    EXPECT_TRUE(log.contains(QStringLiteral("Matching categories: drinks")));
    // The printer without a list gets a ticket each time, and jobs() keeps the first one, which
    // makes two.
    TRY_COMPARE_WITH_TIMEOUT(kitchen->jobs().size(), 2, 15000);
}

TEST_F(BasketStoredSaleTest, StoringPrintsTheKitchenTicketsOfTheParkedSale) {
    grant({QStringLiteral("Allow All Stored Sales")});
    category(QStringLiteral("food"));
    auto kitchen = fakePrinter(QStringLiteral("127.0.0.2"));
    storePrinter(QStringLiteral("Kitchen"), QStringLiteral("127.0.0.2"), true);
    addLine(product(QStringLiteral("burger"), 80, QStringLiteral("food")), 1);
    auto &shown = makePanel();
    store(shown, QStringLiteral("Table 2"));
    TRY_COMPARE_WITH_TIMEOUT(kitchen->jobs().size(), 1, 15000);
    // The panel's note text is cleared once a sale is stored, so the ticket must carry the note of
    // the parked sale itself.
    EXPECT_TRUE(kitchen->jobs()[0].contains("Table 2"));
}

TEST_F(BasketStoredSaleTest, TheDrawerOpensOnTheNextPrinterWhenOneIsUnreachable) {
    auto second = fakePrinter(QStringLiteral("127.0.0.2"));
    // No fake printer listens on this address. It is stored first, so the drawer kick meets the
    // failure before it gets to the printer that works.
    storePrinter(QStringLiteral("Off"), QStringLiteral("127.0.0.9"));
    storePrinter(QStringLiteral("Kitchen"), QStringLiteral("127.0.0.2"), true);
    auto &shown = makePanel();
    runTask(shown.openCashDrawer());
    TRY_COMPARE_WITH_TIMEOUT(second->jobs().size(), 1, 15000);
    // The job has to end with the drawer command. A kitchen printer will do for it, as the choice
    // does not depend on that flag.
    EXPECT_TRUE(second->jobs()[0].endsWith(openCashDrawer()));
    bool logged = false;
    // Only the start of the entry is compared, since the rest is the text of the network error.
    for (const QString &line : log.lines())
        logged = logged || line.startsWith(QStringLiteral("Error opening cash drawer: "));
    EXPECT_TRUE(logged);
}

TEST_F(BasketPanelTest, PayoutAndAccountPaymentNeedAPaymentMethod) {
    auto &shown = makePanel();
    runTask(shown.startPayout());
    // The argument picks the wording of the toast, which is compared letter by letter below.
    runTask(shown.startCustomerPayment(true));
    runTask(shown.startCustomerPayment(false));
    ASSERT_EQ(sink.toasts.size(), 3u);
    EXPECT_EQ(sink.toasts[0].message, QStringLiteral("Setup atleast one payment method, then try again."));
    EXPECT_EQ(sink.toasts[1].message, QStringLiteral("Setup at least one payment method, then try again."));
    EXPECT_EQ(sink.toasts[2].message, QStringLiteral("Setup atleast one payment method, then try again."));
    tenderType();
    log.clear();
    runTask(shown.startPayout());
    // Past the check the pay-out dialog is asked for; this panel has no page to show it on.
    EXPECT_EQ(sink.toasts.size(), 3u);
    EXPECT_TRUE(log.contains(QStringLiteral("No page to show the pay-out on")));
}

// ---- A full disk ----

// The basket box cannot grow (a full disk: every file of the till may grow no further than the
// basket box is now). Each write path of the till is driven: the program goes on, a toast says
// what was not done, and the baskets and lines stand as they were stored, in memory and in their
// box files.
class BasketFullDiskTest;

// One write path of the till: prepare runs while there is still room, act once the file named by
// fullFile can grow no more, and title and notDone are the expected toast. The functions take the
// fixture by reference, which lets this type come before the fixture that is parameterised with
// it.
struct FullDiskCase {
    const char *name;
    std::function<void(BasketFullDiskTest &, VTillBasket &)> act;
    const char *title;
    const char *notDone;
    // Done before the disk fills, so part of what is stored.
    std::function<void(BasketFullDiskTest &)> prepare = {};
    // The file that can grow no further (and no file past its size).
    const char *fullFile = "basketbox.box";
};

// GoogleTest finds this by its name and uses it to print a parameter; without it a failure would
// show the struct as raw bytes.
void PrintTo(const FullDiskCase &c, std::ostream *out) {
    *out << c.name;
}

// Compares the sale before and after a failed write, in memory and on disk. The using lines below
// make protected members of the base public, because the functions in the table of cases are not
// members of this class.
class BasketFullDiskTest : public BasketStoredSaleTest, public ::testing::WithParamInterface<FullDiskCase> {
public:
    // Holds copies of the fields, so a later change to a live record does not alter the snapshot.
    // The defaulted comparison takes every field and the order of the records.
    struct Stored {
        std::vector<Basket::Fields> baskets;
        std::vector<BasketLine::Fields> lines;
        bool operator==(const Stored &) const = default;
    };
    // The cast copies only the stored fields of each record and leaves out the rest of the object,
    // which says nothing about the sale.
    static Stored fieldsOf(const std::vector<std::shared_ptr<Basket>> &baskets,
                           const std::vector<std::shared_ptr<BasketLine>> &lines) {
        Stored stored;
        for (const auto &basket : baskets)
            stored.baskets.push_back(static_cast<const Basket::Fields &>(*basket));
        for (const auto &line : lines)
            stored.lines.push_back(static_cast<const BasketLine::Fields &>(*line));
        return stored;
    }
    // Takes all records of both boxes, so damage to a parked or sold basket would show as well as
    // damage to the open one.
    Stored inMemory() { return fieldsOf(baskets().basketBox().values(), baskets().basketLineBox().values()); }
    // The index must exist: the check only reports a bad one and does not stop the call.
    BasketProduct &row(int index) {
        auto rows = host.findChildren<BasketProduct *>();
        EXPECT_GT(rows.size(), index);
        return *rows.at(index);
    }
    qint64 fileSize(const char *name) { return QFileInfo(path() + QLatin1Char('/') + QLatin1String(name)).size(); }

    using BasketStoredSaleTest::baskets;
    using BasketStoredSaleTest::context;
    using BasketStoredSaleTest::openBasket;
    using BasketStoredSaleTest::sink;
    using BasketStoredSaleTest::backend;

    std::shared_ptr<Basket> parked;
    RetrievalUtility retrieval;
};

TEST_P(BasketFullDiskTest, TheTillGoesOnTellsAndKeepsTheSaleAsStored) {
    const FullDiskCase &c = GetParam();
    grant(everyPermission());
    box<Community>("communityBox").add(makeRecord<Community>([](Community &customer) {
        customer.guid = QStringLiteral("c-1");
        customer.name = QStringLiteral("Sam Dube");
        customer.type = QStringLiteral("0");
        customer.live = QStringLiteral("1");
    }));
    // Stored but not in the sale, so that one case can add it as a new line and another can bring
    // it in from outside.
    product(QStringLiteral("p-c"), 5);
    addLine(product(QStringLiteral("p-a"), 10), 1);
    addLine(product(QStringLiteral("p-b"), 20), 2);
    parked = makeRecord<Basket>([](Basket &b) {
        b.guid = QStringLiteral("parked");
        b.status = 2;
        b.documentNumber = QStringLiteral("B-9");
    });
    baskets().basketBox().add(parked);
    // Sales of the day before: the basket box is the larger file, so the line box keeps room for
    // a change's line and its undoing while the basket box can take nothing more.
    for (const char *number : {"B-1", "B-2", "B-3", "B-4", "B-5", "B-6", "B-7", "B-8"})
        baskets().basketBox().add(makeRecord<Basket>([number](Basket &b) {
            b.guid = QString::fromLatin1(number);
            b.status = 3;
            b.documentNumber = QString::fromLatin1(number);
            b.note = QStringLiteral("a sale of the day before, with a note long enough to take some room");
        }));
    auto &shown = makePanel();
    if (c.prepare)
        c.prepare(*this);
    // Draws whatever prepare changed and the panel was told about, so the snapshot below is what
    // the till had settled on.
    redrawn();
    const Stored before = inMemory();
    // Guards the set-up: if the line box were nearly as large, a change could fail on that file
    // first and test something else.
    ASSERT_GT(fileSize("basketbox.box"), fileSize("basketlinebox.box") + 1000);
    const std::size_t toastsBefore = sink.toasts.size();
    {
        // The line box is the smaller: a change may store its line and then find the basket box full.
        const test::FileSizeLimit full{rlim_t(fileSize(c.fullFile))};
        // The limit holds for the whole process until the block ends. The redraws stay inside it
        // because text changes are only stored when the event loop runs, and they have to meet the
        // full disk.
        c.act(*this, shown);
        redrawn();
        redrawn();
    }
    ASSERT_GT(sink.toasts.size(), toastsBefore) << "no toast\n" << log.lines().join(QLatin1Char('\n')).toStdString();
    // Looks at the first toast after the act; redraws during the limit may have added others.
    const Toast &told = sink.toasts[toastsBefore];
    EXPECT_EQ(told.title, QString::fromLatin1(c.title));
    EXPECT_TRUE(told.message.startsWith(QString::fromLatin1(c.notDone) +
                                        QStringLiteral(": this till could not store the sale (")))
        << told.message.toStdString();
    // This is the system's text for a write past the size limit, so it shows that the cause
    // reached the cashier.
    EXPECT_TRUE(told.message.contains(QStringLiteral("File too large"))) << told.message.toStdString();
    EXPECT_EQ(told.type, ToastType::Error);
    // The till must undo in memory whatever it changed before the write failed, or the panel would
    // go on with a sale that the box does not hold.
    EXPECT_TRUE(inMemory() == before) << "the sale in memory is not the one stored before";
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(u'\n').toStdString();
    // The panel still works: the next write goes through once the disk has room.
    shown.noteText().setText(QStringLiteral("after"));
    redrawn();
    EXPECT_EQ(openBasket()->note, QStringLiteral("after"));

    delete panel;
    panel = nullptr;
    QCoreApplication::processEvents();
    // What the box files hold (the note written afterwards aside).
    const auto storedBaskets = storedRecords<Basket>(QStringLiteral("basketBox"));
    // Opened again before it is read, so the lines too come from the file and not from the records
    // in use before.
    database->openBox<BasketLine>("basketLineBox");
    Stored stored = fieldsOf(storedBaskets, database->box<BasketLine>("basketLineBox").values());
    for (auto &basket : stored.baskets)
        if (basket.note == QStringLiteral("after")) {
            // The basket with the later note is swapped for its fields from the snapshot, found by
            // guid, so that note alone does not fail the comparison. The other baskets and all
            // lines are compared as read.
            const auto was = std::find_if(before.baskets.begin(), before.baskets.end(),
                                          [&](const Basket::Fields &b) { return b.guid == basket.guid; });
            ASSERT_NE(was, before.baskets.end());
            basket = *was;
        }
    EXPECT_TRUE(stored == before) << "the box files do not hold the sale stored before";
}

INSTANTIATE_TEST_SUITE_P(
    WritePaths, BasketFullDiskTest,
    ::testing::Values(
        FullDiskCase{"a_tapped_product",
                     [](BasketFullDiskTest &t, VTillBasket &) {
                         // This product already has a line, so the path under test raises its
                         // quantity; the next case uses a product that needs a new line.
                         runTask(handleProductSelection(*t.context, QStringLiteral("p-a"), t.retrieval, 1));
                     },
                     "Cannot add to the sale", "The product was not added"},
        FullDiskCase{"a_new_product",
                     [](BasketFullDiskTest &t, VTillBasket &) {
                         runTask(handleProductSelection(*t.context, QStringLiteral("p-c"), t.retrieval, 1));
                     },
                     "Cannot add to the sale", "The product was not added"},
        FullDiskCase{"the_totals_of_a_redraw",
                     [](BasketFullDiskTest &t, VTillBasket &) { Q_EMIT t.baskets().changed(); },
                     "Cannot change the sale", "The sale's totals were not stored",
                     [](BasketFullDiskTest &t) {
                         // A line written from outside the store (a fetch), not yet drawn.
                         t.baskets().basketLineBox().add(makeRecord<BasketLine>([&](BasketLine &l) {
                             l.guid = QStringLiteral("fetched");
                             l.basketGuid = t.openBasket()->guid;
                             l.productGuid = QStringLiteral("p-c");
                             l.qty = 1;
                             // Raises the sale from 50 to 55. Without a changed total the redraw
                             // would have nothing to store and could not fail.
                             l.sell = 5;
                             l.vat = 15;
                         }));
                     }},
        FullDiskCase{"a_line_quantity",
                     [](BasketFullDiskTest &t, VTillBasket &) { runTask(t.row(1).updateQuantity(5)); },
                     "Cannot change the sale", "The quantity was not changed"},
        FullDiskCase{"a_line_removed",
                     [](BasketFullDiskTest &t, VTillBasket &) { runTask(t.row(0).deleteLine()); },
                     "Cannot change the sale", "The line was not removed", {}, "basketlinebox.box"},
        FullDiskCase{"the_note",
                     [](BasketFullDiskTest &, VTillBasket &shown) {
                         // Setting the text stores nothing by itself yet; the redraws after the
                         // act run the event loop while the limit still holds.
                         shown.noteText().setText(QStringLiteral("Table 4"));
                     },
                     "Cannot change the sale", "The note was not stored"},
        FullDiskCase{"the_sale_discount",
                     [](BasketFullDiskTest &, VTillBasket &shown) {
                         shown.discountText().setText(QStringLiteral("10"));
                     },
                     "Cannot change the sale", "The sale discount was not stored"},
        FullDiskCase{"the_tip",
                     [](BasketFullDiskTest &, VTillBasket &shown) { shown.tipText().setText(QStringLiteral("10")); },
                     "Cannot change the sale", "The tip was not stored"},
        FullDiskCase{"a_customer",
                     [](BasketFullDiskTest &, VTillBasket &shown) {
                         runTask(shown.chooseCustomer(QStringLiteral("c-1")));
                     },
                     "Cannot change the sale", "The customer was not added to the sale"},
        FullDiskCase{"parking_the_sale",
                     [](BasketFullDiskTest &t, VTillBasket &shown) {
                         QPointer<DialogLayer> layer = shown.showAddNoteToStoreDialog();
                         layer->findChild<QLineEdit *>(QStringLiteral("storeNoteField"))->setText("Table 4");
                         QTest::mouseClick(layer->findChild<QWidget *>(QStringLiteral("continueButton")),
                                           Qt::LeftButton);
                         // The click only starts the storing. Waiting here keeps the limit in
                         // force until the failure has been reported.
                         TRY_VERIFY_WITH_TIMEOUT(!t.sink.toasts.empty(), 15000);
                         EXPECT_TRUE(layer && !layer->isFinished()) << "the dialog stays for another try";
                     },
                     "Cannot change the sale", "The sale was not stored"},
        FullDiskCase{"retrieving_a_parked_sale",
                     [](BasketFullDiskTest &t, VTillBasket &shown) {
                         runTask(shown.retrieveSale(QStringLiteral("parked")));
                         // The panel stays on the open sale, because a parked sale that could not
                         // be stored as open must not replace it.
                         EXPECT_EQ(shown.basket(), t.openBasket());
                     },
                     "Cannot change the sale", "The sale was not retrieved",
                     [](BasketFullDiskTest &t) {
                         // The open sale's sends are refused: nothing of them is stored.
                         t.backend.failWith("POST", "/basketlines", Answer::json(500, "{}"));
                         t.backend.failWith("POST", "/baskets", Answer::json(500, "{}"));
                     }},
        FullDiskCase{"deleting_the_sale",
                     [](BasketFullDiskTest &, VTillBasket &shown) { runTask(shown.deleteSale()); },
                     "Cannot change the sale", "The sale was not deleted"}),
    [](const ::testing::TestParamInfo<FullDiskCase> &info) { return std::string(info.param.name); });

} // namespace
