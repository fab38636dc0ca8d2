// The promotion editor and its rules table over a signed-in till's stores and the stand-in back
// end: the opening, fields written as typed, the apply modes, the dates, the rule picker, the
// percent and price conversions, saving (order, methods, a write without an answer, refused
// fields), Cancel after a write whose answer was lost, what the back end applies for what the
// editor saved, leaving a never-sent promotion, deleting, printing and removing a rule.
#include "blocs/local_config_bloc.h"
#include "blocs/promotion_bloc.h"
#include "blocs/promotion_product_bloc.h"
#include "catalogue/promotion_editor_screen.h"
#include "catalogue/v_table_promotion_products.h"
#include "components/searchable_dropdown/dropdown_popup.h"
#include "components/searchable_dropdown/searchable_dropdown.h"
#include "components/v_text_fields.h"
#include "manage/editor_frame.h"
#include "manage/manage_fixture.h"
#include "models/product.h"
#include "models/promotion.h"
#include "models/promotion_product.h"
#include "shell/connection_check.h"
#include "shell/product_pickers.h"
#include "support/async.h"
#include "support/backend_data.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QRadioButton>
#include <cmath>

using namespace vantro;

namespace {

// Fixture for the promotion editor. Promotions, products and rules are put straight into the
// till's boxes, while tests that need the back end to know a record put it there separately. The
// helpers share the guid p1, which ties rules to their promotion.
class PromotionEditorTest : public test::ManageFixture {
protected:
    // The opening fetch must end before the base class takes the stores down. The lambda checks
    // the pointer again, as the editor can be deleted while waiting.
    void TearDown() override {
        if (m_editor) {
            EXPECT_TRUE(test::waitFor([this] { return !m_editor || !m_editor->isLoading(); }, 20000));
        }
        ManageFixture::TearDown();
    }
    // By default a promotion that was never sent: a guid, but no name, creation time or sync
    // flags. The editor shows such a record as "Add Promotion".
    std::shared_ptr<Promotion> storePromotion(const std::function<void(Promotion &)> &more = {}) {
        auto promotion = test::makeRecord<Promotion>([&](Promotion &p) {
            p.guid = QStringLiteral("p1");
            p.cguid = QStringLiteral("c1");
            p.active = 1;
            if (more)
                more(p);
        });
        box<Promotion>(QStringLiteral("promotionBox")).add(promotion);
        return promotion;
    }
    // The same record as one the back end has accepted. The caller's changes run after these
    // defaults, so they win over both layers.
    std::shared_ptr<Promotion> storeSent(const std::function<void(Promotion &)> &more = {}) {
        return storePromotion([&](Promotion &p) {
            p.name = QStringLiteral("Winter");
            p.discountValue = 10.0;
            p.createdAt = QDateTime(QDate(2025, 1, 2), QTime(9, 0));
            p.isUploaded = p.isSynced = true;
            if (more)
                more(p);
        });
    }
    // Without a sell price, percent and price cannot be converted into each other, so sell is
    // optional. The name is built from the guid: "a" becomes "Product a", which the refusal texts
    // repeat.
    std::shared_ptr<Product> storeProduct(const QString &guid, std::optional<double> sell,
                                          const std::function<void(Product &)> &more = {}) {
        auto product = test::makeRecord<Product>([&](Product &p) {
            p.guid = guid;
            p.name = QStringLiteral("Product ") + guid;
            p.sku = guid.toUpper();
            p.live = QStringLiteral("1");
            p.type = 1;
            p.sell = sell;
            if (more)
                more(p);
        });
        box<Product>(QStringLiteral("productBox")).add(product);
        return product;
    }
    // The rule belongs to promotion p1, so this does not fit tests that give their promotion
    // another guid. With sent set, the rule gets a guid such as "r-a", a creation time and both
    // flags; without it, it looks like one just added in the editor.
    std::shared_ptr<PromotionProduct> storeRule(const QString &productGuid, std::optional<double> percent,
                                                bool sent = false) {
        auto rule = test::makeRecord<PromotionProduct>([&](PromotionProduct &r) {
            r.promotionGuid = QStringLiteral("p1");
            r.productGuid = productGuid;
            r.discountPercentage = percent;
            if (sent) {
                r.guid = QStringLiteral("r-") + productGuid;
                r.createdAt = QDateTime(QDate(2025, 1, 2), QTime(9, 0));
                r.isUploaded = r.isSynced = true;
            }
        });
        box<PromotionProduct>(QStringLiteral("promotionProductBox")).add(rule);
        return rule;
    }
    // Remembers the screen before showing it, so that waitLoaded and TearDown can reach it. The
    // last callback counts how often the editor went back to the list.
    PromotionEditorScreen &openEditor(const std::shared_ptr<Promotion> &promotion, int width = 1400) {
        auto *screen = new PromotionEditorScreen(
            *context, promotion, [] {}, [this] { ++backs; });
        m_editor = screen;
        show(screen, width);
        return *screen;
    }
    // Opening starts a fetch of the rules. Tests wait for it before they edit or count rules, so
    // the fetch cannot mix with their own changes.
    void waitLoaded() {
        ASSERT_TRUE(test::waitFor([this] { return !m_editor->isLoading(); }, 20000)) << "rule fetch";
    }
    // Null if the stack holds no such control. Tests that open several editors in turn delete the
    // old one first, or its controls could be found instead.
    template <class W = QWidget> W *control(const QString &name) const { return stack.findChild<W *>(name); }
    void click(const QString &name) {
        auto *button = control<QAbstractButton>(name);
        ASSERT_TRUE(button) << name.toStdString();
        button->click();
    }
    // In the order of the box: a newly added rule comes last, and several tests read it by its
    // index.
    std::vector<std::shared_ptr<PromotionProduct>> storedRules() {
        return box<PromotionProduct>(QStringLiteral("promotionProductBox")).values();
    }
    // The requests that change the back end's promotions and rules (not the opening's fetch).
    std::vector<QString> writes() const {
        // Entries read like "POST /promotions" and keep the order in which the back end received
        // them.
        std::vector<QString> out;
        for (const auto &request : backend.requests())
            if (request.method != QLatin1String("GET") &&
                (request.path == QLatin1String("/promotions") ||
                 request.path == QLatin1String("/product_promotions")))
                out.push_back(request.method + QLatin1Char(' ') + request.path);
        return out;
    }

    int backs = 0;
    // Turns null when a test deletes the editor itself, so TearDown then has nothing to wait for.
    QPointer<PromotionEditorScreen> m_editor;
};

// ---- Opening and the fields ----

TEST_F(PromotionEditorTest, ANewPromotionOpensEmptyAndAutomatic) {
    auto &editor = openEditor(storePromotion());
    waitLoaded();
    EXPECT_EQ(editor.nameField()->text(), "");
    EXPECT_EQ(editor.discountField()->text(), "");
    EXPECT_EQ(editor.startField()->text(), "");
    // The apply mode comes from the coupon code; a promotion without one opens as automatic.
    EXPECT_TRUE(editor.autoChoice()->isChecked());
    EXPECT_FALSE(editor.couponBox()->isVisible());
    EXPECT_EQ(control<QLabel>("promotionTitle")->text(), "Add Promotion");
    EXPECT_EQ(control<QAbstractButton>("promotionSave")->text(), "Add");
    EXPECT_FALSE(control("promotionPrint")->isVisible());
    EXPECT_FALSE(control("promotionDelete")->isVisible());
    EXPECT_EQ(editor.summaryText(),
              "This promotion runs indefinitely, and discounts all products automatically for "
              "all customers and locations.");
    EXPECT_EQ(control<QLabel>("promotionSummary")->text(), editor.summaryText());
    EXPECT_TRUE(control("promotionNoRules")->isVisible());
    EXPECT_FALSE(control("promotionRulesLoading")->isVisible());
    // Filling the fields was no edit.
    EXPECT_FALSE(editor.promotion()->updatedAt);
}

TEST_F(PromotionEditorTest, FieldsAreWrittenAsTypedAndTheSyncFlagsStay) {
    auto promotion = storeSent();
    auto &editor = openEditor(promotion);
    waitLoaded();
    EXPECT_EQ(editor.discountField()->text(), "10.0");
    // The trailing space stays in the record, while the summary below starts with the trimmed
    // name.
    editor.nameField()->setText(QStringLiteral("Big Sale "));
    EXPECT_EQ(promotion->name, "Big Sale ");
    EXPECT_TRUE(promotion->updatedAt);
    struct DiscountCase {
        QString typed;
        std::optional<double> stored;
        QString discountPart;
    };
    // The rows run in order on one promotion, so a refused entry shows the value accepted before
    // it. "abc" leaves 12.5, an empty field clears the discount, "7" sets 7, and the last four
    // keep 7 because they lie outside 0 to 100 or are not a plain decimal number.
    for (const DiscountCase &c : {DiscountCase{"12.50", 12.5, "discounts all products by 12.5%"},
                                  // Refused: the promotion keeps its last accepted discount.
                                  DiscountCase{"abc", 12.5, "discounts all products by 12.5%"},
                                  DiscountCase{"", std::nullopt, "discounts all products automatically"},
                                  DiscountCase{"7", 7.0, "discounts all products by 7%"},
                                  DiscountCase{"-50", 7.0, "discounts all products by 7%"},
                                  DiscountCase{"1e20", 7.0, "discounts all products by 7%"},
                                  DiscountCase{"150", 7.0, "discounts all products by 7%"},
                                  DiscountCase{"0x10", 7.0, "discounts all products by 7%"}}) {
        SCOPED_TRACE(c.typed.toStdString());
        editor.discountField()->setText(c.typed);
        EXPECT_EQ(promotion->discountValue, c.stored);
        EXPECT_TRUE(editor.summaryText().contains(c.discountPart)) << editor.summaryText().toStdString();
    }
    EXPECT_TRUE(editor.summaryText().startsWith("Big Sale runs"));
    // Unlike a category's flags, a promotion's stay set while its fields are edited.
    EXPECT_TRUE(promotion->isUploaded && promotion->isSynced);
    // Saved as typed: the box holds the edits.
    auto stored = box<Promotion>(QStringLiteral("promotionBox")).values();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->name, "Big Sale ");
    EXPECT_EQ(stored[0]->discountValue, 7.0);
    // A fetched name of blanks leads with "This promotion".
    editor.nameField()->setText(QStringLiteral("   "));
    EXPECT_TRUE(editor.summaryText().startsWith("This promotion runs"));
}

TEST_F(PromotionEditorTest, TheCouponFollowsTheApplyMode) {
    auto promotion = storeSent();
    {
        auto &editor = openEditor(promotion);
        waitLoaded();
        // Choosing manual changes the editor only. With no code in the record the summary still
        // says "automatically", and the next opening starts in automatic mode.
        editor.manualChoice()->click();
        EXPECT_EQ(editor.applyMode(), PromotionEditorScreen::ApplyMode::manual);
        EXPECT_TRUE(editor.couponBox()->isVisible());
        // No code typed: still applied automatically, and it reopens so.
        EXPECT_FALSE(promotion->couponCode);
        EXPECT_TRUE(editor.summaryText().contains("% automatically for"));
        // Deleting the screen and opening another on the same record shows what the record alone
        // preserves, as nothing is carried over from the old editor.
        delete m_editor;
    }
    {
        auto &editor = openEditor(promotion);
        waitLoaded();
        EXPECT_TRUE(editor.autoChoice()->isChecked());
        editor.manualChoice()->click();
        // The code is stored without the surrounding blanks, as "VIP10", and the summary quotes
        // the stored form.
        editor.couponField()->setText(QStringLiteral(" VIP10 "));
        EXPECT_EQ(promotion->couponCode, "VIP10");
        EXPECT_TRUE(editor.summaryText().contains("manually, using the coupon code (VIP10) for"));
        delete m_editor;
    }
    {
        auto &editor = openEditor(promotion);
        waitLoaded();
        EXPECT_TRUE(editor.manualChoice()->isChecked());
        EXPECT_TRUE(editor.couponBox()->isVisible());
        EXPECT_EQ(editor.couponField()->text(), "VIP10");
        // Blanks alone count as no code, so the stored one is cleared instead of being kept as
        // spaces.
        editor.couponField()->setText(QStringLiteral("   "));
        EXPECT_FALSE(promotion->couponCode);
        editor.couponField()->setText(QStringLiteral("VIP10"));
        // Going back to automatic clears the field, hides it and removes the stored code.
        // Otherwise the promotion would reopen as manual.
        editor.autoChoice()->click();
        EXPECT_EQ(editor.couponField()->text(), "");
        EXPECT_FALSE(editor.couponBox()->isVisible());
        EXPECT_FALSE(box<Promotion>(QStringLiteral("promotionBox")).values()[0]->couponCode);
    }
}

TEST_F(PromotionEditorTest, DatesAreStoredAtTheStartAndEndOfTheirDays) {
    auto promotion = storePromotion();
    auto &editor = openEditor(promotion);
    waitLoaded();
    // Captured by reference in the picker below, so each pick returns the date set just before it.
    QDate next;
    DatePickers pickers;
    pickers.single = [&next](QWidget *, QDate initial, QDate first,
                             QDate last) -> QCoro::Task<std::optional<QDate>> {
        // Both picks start from today, even the second, when the end date is already set.
        EXPECT_EQ(initial, QDate::currentDate());
        EXPECT_EQ(first, QDate(1900, 1, 1));
        EXPECT_EQ(last, QDate(2100, 1, 1));
        co_return next;
    };
    editor.setDatePickers(pickers);
    next = QDate(2025, 8, 31);
    test::runTask(editor.endField()->pick());
    // The end is stored as the last second of its day, so the promotion still runs throughout 31
    // August; the start is stored at midnight, so it covers its first day.
    EXPECT_EQ(promotion->endDate, QDateTime(QDate(2025, 8, 31), QTime(23, 59, 59)));
    EXPECT_EQ(editor.endField()->text(), "2025-08-31");
    EXPECT_TRUE(editor.summaryText().contains("runs until 31 Aug 2025,"));
    next = QDate(2025, 6, 1);
    test::runTask(editor.startField()->pick());
    EXPECT_EQ(promotion->startDate, QDateTime(QDate(2025, 6, 1), QTime(0, 0)));
    EXPECT_TRUE(editor.summaryText().contains("runs from 1 Jun 2025 until 31 Aug 2025,"));
    ASSERT_TRUE(editor.endField()->clearControl()->isVisible());
    // Clearing the end removes the date from the record, and the summary changes from a span to a
    // start without an end.
    static_cast<QAbstractButton *>(editor.endField()->clearControl())->click();
    EXPECT_FALSE(promotion->endDate);
    EXPECT_EQ(editor.endField()->text(), "");
    EXPECT_TRUE(editor.summaryText().contains("starts on 1 Jun 2025,"));
}

// ---- The rule picker ----

TEST_F(PromotionEditorTest, ThePickerOffersOnlyLiveUndeletedNonParentProductsWithoutARule) {
    // One product per rule of the picker: "off" is not live, "gone" has a deletion time, "parent"
    // has type 3 and "ruled" already has a rule. Types 1, 2 and 4 remain on offer.
    storeProduct("a", 10.0);
    storeProduct("off", 10.0, [](Product &p) { p.live = QStringLiteral("0"); });
    storeProduct("gone", 10.0, [](Product &p) { p.deletedAt = QDateTime::currentDateTime(); });
    storeProduct("parent", 10.0, [](Product &p) { p.type = 3; });
    storeProduct("child", 10.0, [](Product &p) {
        p.type = 4;
        p.parent = QStringLiteral("parent");
    });
    storeProduct("combo", 10.0, [](Product &p) { p.type = 2; });
    storeProduct("ruled", 10.0);
    auto promotion = storePromotion([](Promotion &p) { p.discountValue = 5.0; });
    storeRule("ruled", 20.0);
    auto &editor = openEditor(promotion);
    waitLoaded();
    const auto offered = [&] {
        QStringList guids;
        for (const auto &product : editor.pickableProducts())
            guids << *product->guid;
        return guids;
    };
    EXPECT_EQ(offered(), (QStringList{"a", "child", "combo"}));
    // Adding a rule for a product that has one does nothing. Of these three calls only the first
    // for "a" counts, so one stored rule becomes two.
    editor.addRule(QStringLiteral("ruled"));
    editor.addRule(QStringLiteral("a"));
    editor.addRule(QStringLiteral("a"));
    ASSERT_EQ(storedRules().size(), 2u);
    const auto made = storedRules()[1];
    EXPECT_EQ(made->productGuid, "a");
    EXPECT_EQ(made->promotionGuid, "p1");
    // A new rule starts with the promotion's own discount, here 5.
    EXPECT_EQ(made->discountPercentage, 5.0);
    // The rule is stored at once but has no guid, creation time or upload flag, which marks it as
    // not yet sent.
    EXPECT_FALSE(made->guid || made->createdAt || made->isUploaded);
    EXPECT_EQ(offered(), (QStringList{"child", "combo"}));
    EXPECT_TRUE(editor.rulesTable().percentField("a"));
    // The two rules stand at 20 and 5 percent; the summary counts both and names 20.
    EXPECT_TRUE(editor.summaryText().contains("by 5% with 2 product(s) at 20%"));
}

TEST_F(PromotionEditorTest, ThePickersListLeavesOutRuledProductsAndClosesAfterAChoice) {
    storeProduct("a", 10.0);
    storeProduct("ruled", 10.0);
    storeProduct("b", 10.0);
    auto promotion = storePromotion([](Promotion &p) { p.discountValue = 5.0; });
    storeRule("ruled", 20.0);
    auto &editor = openEditor(promotion);
    waitLoaded();
    SearchableDropdown &dropdown = editor.picker().dropdown();
    // Opens the list and waits until it has entries, as they may load after the popup appears. The
    // wait's result is dropped on purpose: the comparison of values that follows fails if nothing
    // was loaded.
    const auto openList = [&]() -> DropdownPopup * {
        dropdown.showDropdownDialog();
        DropdownPopup *popup = dropdown.popup();
        if (popup)
            (void)test::waitFor([popup] { return popup->model()->entryCount() > 0; }, test::kAsyncTimeoutMs);
        return popup;
    };
    // Rows that hold no product give a null entry and are skipped.
    const auto values = [](DropdownPopup *popup) {
        QStringList guids;
        for (int row = 0; row < popup->model()->rowCount(); ++row)
            if (const auto *entry = popup->model()->entryAt(row))
                guids << entry->value.value_or(QString());
        guids.sort(); // an upward popup lists from the bottom
        return guids;
    };
    DropdownPopup *popup = openList();
    ASSERT_TRUE(popup);
    EXPECT_EQ(values(popup), (QStringList{"a", "b"}));
    QListView *list = popup->listView();
    // The row is searched for by value because the popup may list its entries in reverse.
    int rowOfA = -1;
    for (int row = 0; row < popup->model()->rowCount(); ++row)
        if (const auto *entry = popup->model()->entryAt(row); entry && entry->value == QLatin1String("a"))
            rowOfA = row;
    ASSERT_GE(rowOfA, 0);
    const QModelIndex index = popup->model()->index(rowOfA);
    // visualRect gives a usable position only for a row in view, so the list is scrolled before
    // the click.
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    // The choice must close the popup by itself; the new rule is then the second in the box.
    TRY_VERIFY(!dropdown.popup());
    ASSERT_EQ(storedRules().size(), 2u);
    EXPECT_EQ(storedRules()[1]->productGuid, "a");
    // Opened a second time to show that the list was built anew: "a" has a rule now, so "b" alone
    // is left.
    popup = openList();
    ASSERT_TRUE(popup);
    EXPECT_EQ(values(popup), QStringList{"b"});
}

TEST_F(PromotionEditorTest, ARuleKeepsEveryProductOfItsGuidOutOfThePicker) {
    // Two products share one guid, with another between them. Leaving out just the first match, or
    // neighbouring doubles, would still offer the second twin.
    storeProduct("twin", 10.0);
    storeProduct("b", 10.0);
    storeProduct("twin", 12.0);
    auto promotion = storePromotion([](Promotion &p) { p.discountValue = 5.0; });
    storeRule("twin", 20.0);
    auto &editor = openEditor(promotion);
    waitLoaded();
    QStringList offered;
    for (const auto &product : editor.pickableProducts())
        offered << *product->guid;
    EXPECT_EQ(offered, QStringList{"b"});
}

TEST_F(PromotionEditorTest, ThePanelUnderTheRulesNamesThePromotionsOwnDiscount) {
    storeProduct("a", 30.0);
    auto promotion = storePromotion();
    storeRule("a", std::nullopt);
    auto &editor = openEditor(promotion);
    waitLoaded();
    // A promotion without a discount is shown as 0.0 here, though its own field is empty. The text
    // follows the discount field as it is typed.
    EXPECT_EQ(control<QLabel>("promotionOthersText")->text(),
              "Promotion discount (0.0%) is applied to all other products");
    editor.discountField()->setText(QStringLiteral("10"));
    EXPECT_EQ(control<QLabel>("promotionOthersText")->text(),
              "Promotion discount (10.0%) is applied to all other products");
    EXPECT_FALSE(control("promotionNoRules")->isVisible());
}

// ---- The rules table ----

struct ConversionCase {
    const char *name;
    std::optional<double> sell;
    // Empty for a rule that has no percentage yet, as one added under a promotion without a
    // discount.
    std::optional<double> stored;
    bool typePrice; // else the percent
    QString typed;
    std::optional<double> percent; // the rule's percentage afterwards
    // The field typed into must keep the text exactly as typed; the other one shows the converted
    // value, or the old one if the entry was refused.
    QString percentText;
    QString priceText;
    // Checked through the rule's updatedAt, which storeRule leaves unset.
    bool written;
    bool refused = false; // the typed field is marked with its rule's message
};

// Reuses the editor fixture for its stores but tests the table alone, without an editor around it.
class PromotionConversionTest : public PromotionEditorTest,
                                public ::testing::WithParamInterface<ConversionCase> {};

// Types one value into the percent or the price field and then checks the other field, the stored
// rule and the refusal mark.
TEST_P(PromotionConversionTest, PercentAndPriceKeepInStep) {
    const ConversionCase &c = GetParam();
    storeProduct("a", c.sell);
    auto rule = storeRule("a", c.stored);
    VTablePromotionProducts table(*registry);
    table.setRules({rule});
    EXPECT_EQ(table.sellText("a"), c.sell ? QString::number(*c.sell, 'f', 2) : QStringLiteral("0.00"));
    (c.typePrice ? static_cast<QLineEdit *>(table.priceField("a")) : table.percentField("a"))
        ->setText(c.typed);
    // Must stop the test on a mismatch, since the percentage is dereferenced next.
    ASSERT_EQ(rule->discountPercentage.has_value(), c.percent.has_value());
    if (c.percent) {
        // Compared with a tolerance because 100 / 3 has no exact floating-point value.
        EXPECT_NEAR(*rule->discountPercentage, *c.percent, 1e-9);
    }
    EXPECT_EQ(table.percentField("a")->text(), c.percentText);
    EXPECT_EQ(table.priceField("a")->text(), c.priceText);
    EXPECT_EQ(rule->updatedAt.has_value(), c.written);
    QLineEdit *typed =
        c.typePrice ? static_cast<QLineEdit *>(table.priceField("a")) : table.percentField("a");
    EXPECT_EQ(typed->property("refused").toBool(), c.refused);
    // Written into the stored rule, sync flags untouched.
    EXPECT_EQ(storedRules()[0]->discountPercentage.has_value(), c.percent.has_value());
    EXPECT_FALSE(storedRules()[0]->isUploaded);
}

// A price of 20 on a sell price of 30 is (30 - 20) / 30, or 33.33 percent; 10 percent off 30 gives
// 27.00. Refused entries leave the rule at 10: a price of 20 over a sell price of 18 keeps "10.0"
// beside it, and 150 percent keeps the price at 27.00. Without a sell price a typed price is
// ignored without a mark, while a percentage is still taken and the price stays blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, PromotionConversionTest,
    ::testing::Values(
        ConversionCase{"PriceBelowSell", 30.0, 10.0, true, "20", 100.0 / 3, "33.33", "20", true},
        ConversionCase{"PercentOfSell", 30.0, std::nullopt, false, "10", 10.0, "10", "27.00", true},
        ConversionCase{"PriceAtSellIsNoDiscount", 30.0, 10.0, true, "30", 0.0, "0.00", "30", true},
        // Refused at the field: the rule keeps its percentage, never one the price does not give.
        ConversionCase{"PriceAboveSell", 18.0, 10.0, true, "20", 10.0, "10.0", "20", false, true},
        ConversionCase{"PriceACentAboveSell", 18.0, 10.0, true, "18.01", 10.0, "10.0", "18.01", false, true},
        ConversionCase{"NegativePrice", 30.0, 10.0, true, "-5", 10.0, "10.0", "-5", false, true},
        ConversionCase{"PercentOverAHundred", 30.0, 10.0, false, "150", 10.0, "150", "27.00", false, true},
        ConversionCase{"NegativePercent", 30.0, 10.0, false, "-50", 10.0, "-50", "27.00", false, true},
        ConversionCase{"NoSellPriceIgnoresAPrice", std::nullopt, 10.0, true, "20", 10.0, "10.0", "20", false},
        ConversionCase{"NoSellPriceTakesAPercent", std::nullopt, std::nullopt, false, "12", 12.0, "12", "",
                       true},
        ConversionCase{"TheSamePercentWritesNothing", 30.0, 15.0, false, "15", 15.0, "15", "25.50", false},
        ConversionCase{"LettersWriteNothing", 30.0, 15.0, false, "abc", 15.0, "abc", "25.50", false, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PromotionEditorTest, ARuleMadeWithoutADiscountShowsTheSellPrice) {
    storeProduct("a", 30.0);
    auto rule = storeRule("a", std::nullopt);
    VTablePromotionProducts table(*registry);
    table.setRules({rule});
    // No percentage shows as an empty field, not as 0, and the price is then the full sell price.
    EXPECT_EQ(table.percentField("a")->text(), "");
    EXPECT_EQ(table.priceField("a")->text(), "30.00");
    EXPECT_EQ(table.productName("a"), "Product a");
    auto orphan = storeRule("missing", 10.0);
    table.setRules({rule, orphan});
    EXPECT_EQ(table.productName("missing"), "Unknown Product");
    EXPECT_EQ(table.sellText("missing"), "0.00");
}

TEST_F(PromotionEditorTest, RemovingARuleDeletesItByThePairAndLocallyEvenOffline) {
    storeProduct("a", 30.0);
    storeProduct("b", 30.0);
    auto promotion = storeSent();
    storeRule("a", 15.0, true);
    storeRule("b", 20.0, true);
    // The back end gets a copy of the first rule alone, as its removal is the one that will be
    // answered.
    backend.data().put("product_promotions",
                       Json{{"guid", "r-a"}, {"promotion_id", "p1"}, {"product_id", "a"}});
    auto &editor = openEditor(promotion);
    waitLoaded();
    editor.rulesTable().removeButton("a")->click();
    ASSERT_TRUE(test::waitFor([&] { return storedRules().size() == 1; }, 10000));
    const auto deletes = backend.requests("DELETE", "/product_promotions");
    ASSERT_EQ(deletes.size(), 1u);
    // The request names the rule by promotion and product, not by its own guid.
    EXPECT_EQ(deletes[0].formValue("promotion_id"), "p1");
    EXPECT_EQ(deletes[0].formValue("product_id"), "a");
    const Json *removed = backend.data().find("product_promotions", "r-a");
    ASSERT_TRUE(removed);
    // The back end keeps the removed record and marks it with a deletion time, so it can still be
    // found here.
    EXPECT_FALSE(removed->value("deleted_at", Json()).is_null()); // the pair named it
    EXPECT_FALSE(editor.rulesTable().percentField("a"));

    // With no answer to the request, the rule still goes from the box and from the table.
    backend.failWith("DELETE", "/product_promotions", test::Answer::drop());
    editor.rulesTable().removeButton("b")->click();
    ASSERT_TRUE(test::waitFor([&] { return storedRules().empty(); }, 20000));
    EXPECT_TRUE(control("promotionNoRules")->isVisible());
}

// Cancel on a stored promotion puts its rules back as the back end holds them: an edited
// percentage returns, and a rule added here (never sent) goes.
TEST_F(PromotionEditorTest, CancelPutsTheRulesBackAsTheBackEndHoldsThem) {
    storeProduct("a", 30.0);
    storeProduct("b", 30.0);
    auto promotion = storeSent();
    auto sent = storeRule("b", 20.0, true);
    // The back end's copy still says 20 percent. This is the value that Cancel has to bring back
    // after the edit below.
    backend.data().put("product_promotions", Json{{"guid", "r-b"},
                                                  {"promotion_id", "p1"},
                                                  {"product_id", "b"},
                                                  {"discount_percentage", "20.00"},
                                                  {"created_at", "Thu, 02 Jan 2025 09:00:00 GMT"}});
    auto &editor = openEditor(promotion);
    waitLoaded();
    // Drops the requests of the opening, so whatever is recorded from here on comes from the edits
    // and from Cancel.
    backend.clearRequests();
    // The edit reaches the stored rule immediately, so by the time Cancel is pressed the box
    // already holds 35.
    editor.rulesTable().percentField("b")->setText(QStringLiteral("35"));
    ASSERT_EQ(sent->discountPercentage, 35.0);
    editor.addRule(QStringLiteral("a"));
    ASSERT_TRUE(test::waitFor([&] { return storedRules().size() == 2; }, 10000));
    click("promotionCancel");
    // The editor goes back at once, while the rules are restored in the background; hence the wait
    // that follows.
    EXPECT_EQ(backs, 1);
    ASSERT_TRUE(test::waitFor([&] { return storedRules().size() == 1; }, 10000));
    const auto kept = storedRules();
    EXPECT_EQ(kept[0]->productGuid, "b");
    EXPECT_EQ(kept[0]->discountPercentage, 20.0);
    // The undo is local: the added rule was never sent, and the edit never reached the back end,
    // which still holds 20.00.
    EXPECT_TRUE(writes().empty());
    const Json *held = backend.data().find("product_promotions", "r-b");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->value("discount_percentage", Json()), Json("20.00"));
    delete m_editor.data();

    // Opened again: the rule as the back end has it.
    auto &again = openEditor(promotion);
    waitLoaded();
    EXPECT_EQ(again.rulesTable().percentField("b")->text(), "20.0");
    EXPECT_FALSE(again.rulesTable().percentField("a"));
}

// ---- Saving ----

TEST_F(PromotionEditorTest, SavingSendsThePromotionThenEachRuleByItsOwnState) {
    storeProduct("a", 30.0);
    storeProduct("b", 30.0);
    // Never sent, so it has to be created with POST, even though one of its rules is already
    // marked as sent.
    auto promotion = storePromotion([](Promotion &p) { p.discountValue = 10.0; });
    auto fresh = storeRule("a", 15.0);
    auto sent = storeRule("b", 20.0, true);
    auto &editor = openEditor(promotion);
    waitLoaded();
    editor.nameField()->setText(QStringLiteral("Winter"));
    click("promotionSave");
    // True right after the click: the save runs on while control returns to the test.
    EXPECT_TRUE(editor.isSaving());
    ASSERT_TRUE(test::waitFor([&] { return backs == 1; }, 20000));
    // The promotion goes first, since the rules refer to it by guid. Each rule then chooses its
    // own method: the fresh one is posted, the sent one patched.
    EXPECT_EQ(writes(), (std::vector<QString>{"POST /promotions", "POST /product_promotions",
                                              "PATCH /product_promotions"}));
    EXPECT_EQ(backend.requests("POST", "/promotions")[0].formValue("name"), "Winter");
    // The creation time and the upload flag are set on the records the test holds, so a second
    // save would patch them.
    EXPECT_TRUE(promotion->isUploaded && promotion->createdAt);
    EXPECT_TRUE(fresh->isUploaded && fresh->createdAt);
}

TEST_F(PromotionEditorTest, ASyncedPromotionWithoutACreationTimeIsPatchedButNeitherPrintedNorDeleted) {
    // The sync flags are set but the creation time is missing. The flags decide between update and
    // add, while printing and deleting also need the creation time.
    auto promotion = storePromotion([](Promotion &p) {
        p.name = QStringLiteral("Fetched");
        p.isUploaded = p.isSynced = true;
    });
    backend.data().put("promotions", Json{{"guid", "p1"}, {"cguid", "c1"}, {"name", "Fetched"}});
    auto &editor = openEditor(promotion, 560);
    waitLoaded();
    EXPECT_EQ(control<QLabel>("promotionTitle")->text(), "Update Promotion");
    // isHidden() asks whether the entry itself was hidden. isVisible() would also be false just
    // because something around it is not on screen.
    EXPECT_TRUE(control("promotionPrintEntry")->isHidden());
    EXPECT_TRUE(control("promotionDeleteEntry")->isHidden());
    click("promotionSaveIcon");
    ASSERT_TRUE(test::waitFor([&] { return backs == 1; }, 20000));
    EXPECT_EQ(writes(), (std::vector<QString>{"PATCH /promotions"}));
    EXPECT_FALSE(editor.isSaving());
}

TEST_F(PromotionEditorTest, AnEmptyNameIsRefusedAndAWriteWithoutAnAnswerKeepsTheEditorOpen) {
    storeProduct("a", 30.0);
    auto promotion = storePromotion();
    auto rule = storeRule("a", 15.0);
    auto &editor = openEditor(promotion);
    waitLoaded();
    // The name is still empty, so the press ends in a toast before any request is made.
    click("promotionSave");
    ASSERT_EQ(sink.toasts.size(), 1u);
    EXPECT_EQ(sink.toasts[0].title, "Validation Error");
    EXPECT_EQ(sink.toasts[0].message, "Please check that all required fields are filled.");
    EXPECT_TRUE(writes().empty());

    backend.failWith("POST", "/promotions", test::Answer::drop());
    editor.nameField()->setText(QStringLiteral("Winter"));
    click("promotionSave");
    // Waits for the end of the save and not for backs, because this time the editor must stay
    // open.
    ASSERT_TRUE(test::waitFor([&] { return !editor.isSaving(); }, 20000));
    ASSERT_EQ(sink.toasts.size(), 2u);
    EXPECT_EQ(sink.toasts[1].title, "May Already Be at the Back End");
    EXPECT_EQ(backs, 0);
    // Without an answer for the promotion its rules are held back, so the back end cannot receive
    // rules for a promotion it may not have.
    EXPECT_TRUE(backend.requests("POST", "/product_promotions").empty());
    // The records stay marked as unsent, because an unanswered write proves nothing either way.
    EXPECT_FALSE(promotion->isUploaded || promotion->createdAt || rule->isUploaded);
    EXPECT_TRUE(control("promotionSave")->isVisible());
}

// An Add whose answer was lost (the connection dropped, or the request held past its limit) says
// at once that the promotion may already be at the back end, in place of "Offline"; pressing Add
// again asks the back end first and makes no second promotion: a held one is updated, one it
// never got is created. "Offline" stays for a till that knew it was offline: nothing is sent.
TEST_F(PromotionEditorTest, AnAddWithoutAnswerSaysItMayBeAtTheBackEndAndARetryMakesNoSecond) {
    // The flags tell apart where the answer was lost. From the till "dropped after acting" and
    // "dropped before acting" look the same, so both must give the same message; the retry then
    // shows the difference.
    struct Case {
        const char *what;
        bool acted;     // the back end made the promotion before the answer was lost
        bool held;      // held past the time limit (the till then counts as offline)
        bool offline;   // the till knew it was offline before the Add
    };
    // The offline case has to be last: it leaves the till offline, and its branch skips the
    // connection check that would undo that.
    const Case cases[] = {
        {"dropped after acting", true, false, false},
        {"held past its limit after acting", true, true, false},
        {"dropped before acting", false, false, false},
        {"known offline", false, false, true},
    };
    const QString lost = "The last save got no answer, so the promotion \"Winter\" may already have been "
                         "added at the back end. Check the promotions list before adding it again.";
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Trouble, requests, toasts and the counter carry over from the case before and would
        // spoil the counts below.
        backend.clearTrouble();
        backend.clearRequests();
        sink.toasts.clear();
        backs = 0;
        // A new guid for each case keeps its promotion apart from earlier ones.
        const QString guid = QStringLiteral("p-%1").arg(++n);
        auto promotion = storePromotion([&](Promotion &p) { p.guid = guid; });
        auto &editor = openEditor(promotion);
        waitLoaded();
        editor.nameField()->setText(QStringLiteral("Winter"));
        editor.discountField()->setText(QStringLiteral("5"));
        // Three ways to lose the save: the till knows it is offline and sends nothing, the back
        // end acts and its answer is dropped or held, or the request is dropped before it acts.
        if (c.offline)
            test::runTask(registry->get<LocalConfigBloc>().updateConnectionOffline());
        else if (c.acted)
            backend.failAfterActing("POST", "/promotions",
                                    c.held ? test::Answer::hold() : test::Answer::drop());
        else
            backend.failWith("POST", "/promotions", test::Answer::drop(), 1);
        click("promotionSave");
        ASSERT_TRUE(test::waitFor([&] { return !editor.isSaving(); }, 20000));
        ASSERT_EQ(sink.toasts.size(), 1u);
        EXPECT_EQ(backs, 0);
        if (c.offline) {
            EXPECT_EQ(sink.toasts[0].title, "Offline");
            EXPECT_EQ(sink.toasts[0].message, "Please connect to the internet and try again.");
            EXPECT_TRUE(writes().empty());
            delete m_editor.data();
            continue;
        }
        EXPECT_EQ(sink.toasts[0].title, "May Already Be at the Back End");
        EXPECT_EQ(sink.toasts[0].message, lost);
        // One request so far: the till does not repeat the POST by itself.
        EXPECT_EQ(backend.requests("POST", "/promotions").size(), 1u);
        EXPECT_EQ(backend.data().find("promotions", guid) != nullptr, c.acted);

        // Add again, once the back end answers again.
        backend.dropHeld();
        // The trouble must be lifted before the connection check. A request held past its limit
        // leaves the till counting as offline, and the second Add would then stop at the "Offline"
        // toast.
        backend.clearTrouble();
        test::runTask(checkConnection(*registry, nullptr));
        click("promotionSave");
        ASSERT_TRUE(test::waitFor([&] { return backs == 1; }, 20000));
        // If the back end has the guid the retry becomes an update, otherwise a second POST
        // creates it. Nothing else is written.
        EXPECT_EQ(writes(), (std::vector<QString>{"POST /promotions", c.acted ? "PATCH /promotions"
                                                                              : "POST /promotions"}));
        int held = 0;
        // Counts undeleted promotions with this name, adding one for each match. Exactly one must
        // be there whichever way the first answer was lost.
        for (const Json &record : *backend.data().findCollection("promotions"))
            held += record.value("name", Json()) == Json("Winter") &&
                    record.value("deleted_at", Json()).is_null();
        EXPECT_EQ(held, 1);
        EXPECT_TRUE(promotion->isSynced && promotion->createdAt);
        delete m_editor.data();
        // Both sides are emptied so that the next case counts its own promotion alone.
        box<Promotion>(QStringLiteral("promotionBox")).clear();
        backend.data().remove("promotions", guid);
    }
}

// Update over a refused field sends nothing and says which fields, at every press; the records
// keep what they held. The case: a Discounted Price of 20 on a sell price of 18.00.
TEST_F(PromotionEditorTest, SaveOverRefusedFieldsSendsNothingAndNamesThemEveryPress) {
    storeProduct("a", 18.0);
    auto promotion = storeSent();
    auto rule = storeRule("a", 10.0, true);
    auto &editor = openEditor(promotion);
    waitLoaded();
    backend.clearRequests();
    // 20 is above the sell price of 18 and 150 is above 100 percent, so both fields are refused
    // while the records keep 10.
    editor.rulesTable().priceField("a")->setText(QStringLiteral("20"));
    editor.discountField()->setText(QStringLiteral("150"));
    const QString priceRefusal =
        "Discounted Price of Product a: Enter a discounted price from 0.00 to the sell price (18.00)";
    // The field shows the same sentence that the toast later repeats after the column and product
    // name.
    EXPECT_EQ(editor.rulesTable().priceField("a")->toolTip(),
              "Enter a discounted price from 0.00 to the sell price (18.00)");
    sink.toasts.clear();
    // Pressed twice, because the refusal must be reported again as long as the fields stay wrong.
    for (int press = 1; press <= 2; ++press) {
        click("promotionSave");
        ASSERT_EQ(sink.toasts.size(), size_t(press));
        EXPECT_EQ(sink.toasts.back().title, "Not Saved");
        // The promotion's own field is named first and then the rule's, joined by a semicolon.
        EXPECT_EQ(sink.toasts.back().message,
                  "Nothing was sent. Correct first: Discount Percentage: Enter a percentage from 0 to 100; " +
                      priceRefusal);
    }
    EXPECT_FALSE(editor.isSaving());
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(backs, 0);
    EXPECT_EQ(rule->discountPercentage, 10.0);
    // Checked in the box as well as on the record in hand, so neither may have taken the refused
    // value.
    EXPECT_EQ(storedRules()[0]->discountPercentage, 10.0);
    EXPECT_EQ(promotion->discountValue, 10.0);
    EXPECT_EQ(box<Promotion>(QStringLiteral("promotionBox")).values()[0]->discountValue, 10.0);

    // Corrected, it saves what the fields show.
    editor.discountField()->setText(QStringLiteral("5"));
    // 9 on a sell price of 18 is half, so the rule is sent as "50.0"; the typed 5 goes out as
    // "5.0".
    editor.rulesTable().priceField("a")->setText(QStringLiteral("9"));
    click("promotionSave");
    ASSERT_TRUE(test::waitFor([&] { return backs == 1; }, 20000));
    EXPECT_EQ(writes(), (std::vector<QString>{"PATCH /promotions", "PATCH /product_promotions"}));
    EXPECT_EQ(backend.requests("PATCH", "/promotions")[0].formValue("discount_value"), "5.0");
    EXPECT_EQ(backend.requests("PATCH", "/product_promotions")[0].formValue("discount_percentage"), "50.0");
}

// ---- Cancel after a write whose answer was lost ----

// A promotion added with its POST answer lost is not dropped without a word on Cancel: the dialog
// says it may be at the back end, and Remove takes it off there (or, when that gets no answer
// either, keeps everything and says so), Keep keeps it here as it was sent, Cancel stays.
TEST_F(PromotionEditorTest, CancelAfterAnAddWithoutAnswerOffersToRemoveItAtTheBackEnd) {
    // Each case presses one button of the dialog and states what is left on both sides, whether
    // the editor closed, and which toast came last.
    struct Case {
        const char *what;
        const char *button;
        bool removalLost;
        bool atBackEnd;    // live there afterwards
        bool keptHere;     // in the till's box afterwards
        bool left;         // the editor went back to the list
        const char *toast; // the last toast's title
    };
    // A successful Remove and Keep add no toast, so the last title is still the one from the lost
    // save. A Remove without an answer adds "Not Removed" and leaves everything as it was.
    const Case cases[] = {
        {"Remove", "deleteDialogDelete", false, false, false, true, "May Already Be at the Back End"},
        {"Remove without an answer", "deleteDialogDelete", true, true, true, false, "Not Removed"},
        {"Keep", "deleteDialogSaveDraft", false, true, true, true, "May Already Be at the Back End"},
        {"Cancel", "deleteDialogCancel", false, true, true, false, "May Already Be at the Back End"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        backend.clearTrouble();
        // The box is counted at the end of each case, so earlier promotions must not remain in it.
        box<Promotion>(QStringLiteral("promotionBox")).clear();
        const QString guid = QStringLiteral("p-%1").arg(++n);
        auto promotion = storePromotion([&](Promotion &p) { p.guid = guid; });
        auto &editor = openEditor(promotion);
        waitLoaded();
        editor.nameField()->setText(QStringLiteral("Winter"));
        editor.discountField()->setText(QStringLiteral("5"));
        // The back end stores the promotion and then loses the answer, so the till cannot know
        // that it is there.
        backend.failAfterActing("POST", "/promotions", test::Answer::drop());
        click("promotionSave");
        ASSERT_TRUE(test::waitFor([&] { return !editor.isSaving(); }, 20000));
        ASSERT_TRUE(backend.data().find("promotions", guid)) << "the back end acted";
        ASSERT_EQ(backs, 0);
        const int before = backs;
        // Set after the add, so it affects just the removal that the dialog sends.
        if (c.removalLost)
            backend.failWith("DELETE", "/promotions", test::Answer::drop());
        click("promotionCancel");
        ASSERT_TRUE(test::waitFor([&] { return control("deleteDialog") != nullptr; }, 5000));
        EXPECT_EQ(control<QLabel>("deleteDialogTitle")->text(), "May Already Be at the Back End");
        EXPECT_EQ(
            control<QLabel>("deleteDialogText")->text(),
            "The last save got no answer, so the back end may already hold the promotion \"Winter\". "
            "Remove takes it off the back end and this till; Keep keeps it on this till as it was sent.");
        click(c.button);
        ASSERT_TRUE(test::waitFor([&] { return control("deleteDialog") == nullptr; }, 20000));
        // Lets work queued by the closing dialog finish, such as going back, before the results
        // are read.
        test::drainEvents();
        const Json *held = backend.data().find("promotions", guid);
        // Found even after a successful removal, since the back end marks a deleted promotion
        // instead of dropping it. The deletion time tells the cases apart.
        ASSERT_TRUE(held);
        EXPECT_EQ(held->value("deleted_at", Json()).is_null(), c.atBackEnd);
        EXPECT_EQ(box<Promotion>(QStringLiteral("promotionBox")).values().size(), c.keptHere ? 1u : 0u);
        EXPECT_EQ(backs, before + (c.left ? 1 : 0));
        ASSERT_FALSE(sink.toasts.empty());
        EXPECT_EQ(sink.toasts.back().title, c.toast);
        delete m_editor.data();
        backs = 0;
    }
}

// A rule raised 20 -> 40 % whose PATCH answer was lost: Cancel keeps 40 % on the till, as the
// back end has it and charges it, and says so.
TEST_F(PromotionEditorTest, CancelAfterARuleChangeWithoutAnswerKeepsWhatWasSent) {
    // Till and back end start in step, with the rule at 20 percent on both sides. The change to 40
    // then reaches the back end while the till gets no answer.
    storeProduct("b", 30.0);
    auto promotion = storeSent([](Promotion &p) { p.discountValue = 10.0; });
    backend.data().put(
        "promotions",
        Json{{"guid", "p1"}, {"cguid", "c1"}, {"name", "Winter"}, {"discount_value", "10"}, {"active", 1}});
    storeRule("b", 20.0, true);
    backend.data().put("product_promotions", Json{{"guid", "r-b"},
                                                  {"promotion_id", "p1"},
                                                  {"product_id", "b"},
                                                  {"discount_percentage", "20.00"},
                                                  {"created_at", "Thu, 02 Jan 2025 09:00:00 GMT"}});
    backend.addPromotionEndpoints();
    auto &editor = openEditor(promotion);
    waitLoaded();
    editor.rulesTable().percentField("b")->setText(QStringLiteral("40"));
    // The back end takes the new percentage before the answer is lost, which the check after the
    // save confirms.
    backend.failAfterActing("PATCH", "/product_promotions", test::Answer::drop());
    click("promotionSave");
    ASSERT_TRUE(test::waitFor([&] { return !editor.isSaving(); }, 20000));
    // The lost answer keeps the editor open, so there is still something to cancel.
    ASSERT_EQ(backs, 0);
    ASSERT_EQ(backend.data().find("product_promotions", "r-b")->value("discount_percentage", Json()),
              Json("40.0"));
    click("promotionCancel");
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(sink.toasts.back().title, "Kept as Sent");
    EXPECT_EQ(sink.toasts.back().message,
              "The last save got no answer, and the back end may already hold what "
              "it sent: this till keeps that. Save again to be sure.");
    // Without a lost answer Cancel would put the rule back to 20. Here that would show a discount
    // the back end no longer applies, so 40 stays.
    EXPECT_EQ(storedRules()[0]->discountPercentage, 40.0);
    // What the till sells the product at is what the editor last showed.
    EXPECT_EQ(test::runTask(registry->get<PromotionBloc>().getPromotionDiscount("null", "null", "b")), 40.0);
    delete m_editor.data();
    // The kept value must survive the fetch of a new opening as well.
    auto &again = openEditor(promotion);
    waitLoaded();
    EXPECT_EQ(again.rulesTable().percentField("b")->text(), "40.0");
}

// What the editor says ("applied to all other products") is what the back end applies, in both
// modes; and a promotion made here reads on another till as one it may print and delete.
TEST_F(PromotionEditorTest, TheBackEndAppliesWhatTheEditorSavedInBothModes) {
    storeProduct("croissant", 24.0);
    storeProduct("jam", 30.0);
    backend.addPromotionEndpoints();
    // The passes differ in the coupon code alone, so the same products and percentages are
    // expected in both.
    for (const bool coupon : {false, true}) {
        SCOPED_TRACE(coupon ? "coupon" : "automatic");
        const QString guid = coupon ? QStringLiteral("p-coupon") : QStringLiteral("p-auto");
        auto promotion = storePromotion([&](Promotion &p) { p.guid = guid; });
        auto &editor = openEditor(promotion);
        waitLoaded();
        editor.nameField()->setText(QStringLiteral("Ghost Promo"));
        editor.discountField()->setText(QStringLiteral("5"));
        if (coupon) {
            editor.setApplyMode(PromotionEditorScreen::ApplyMode::manual);
            editor.couponField()->setText(QStringLiteral("GHOST"));
        }
        editor.addRule(QStringLiteral("jam"));
        // The row appears some time after addRule returns, and its field is needed for the next
        // step. The rule starts at the promotion's 5 percent and is then raised to 20.
        ASSERT_TRUE(test::waitFor([&] { return editor.rulesTable().percentField("jam"); }, 10000));
        editor.rulesTable().percentField("jam")->setText(QStringLiteral("20"));
        EXPECT_EQ(control<QLabel>("promotionOthersText")->text(),
                  "Promotion discount (5.0%) is applied to all other products");
        // The counter is not reset between the passes, so the check is relative to its value here.
        const int before = backs;
        click("promotionSave");
        ASSERT_TRUE(test::waitFor([&] { return backs == before + 1; }, 20000));
        PromotionBloc &promotions = registry->get<PromotionBloc>();
        // The lookup takes the text "null" where no coupon was entered.
        const QString code = coupon ? QStringLiteral("GHOST") : QStringLiteral("null");
        // The croissant has no rule and gets the promotion's 5 percent; the jam's own rule gives
        // 20 in its place.
        EXPECT_EQ(test::runTask(promotions.getPromotionDiscount(code, "null", "croissant")), 5.0);
        EXPECT_EQ(test::runTask(promotions.getPromotionDiscount(code, "null", "jam")), 20.0);
        // Without its code a coupon promotion must not apply, so the same product gets nothing
        // off.
        if (coupon) {
            EXPECT_EQ(test::runTask(promotions.getPromotionDiscount("null", "null", "croissant")), 0.0);
        }
        const Json *held = backend.data().find("promotions", guid);
        ASSERT_TRUE(held);
        EXPECT_TRUE(held->value("created_at", Json()).is_string());
        // Builds the promotion from the back end's record as another till would receive it. The
        // creation time must come through, since printing and deleting depend on it.
        const auto elsewhere = Promotion::fromJson(*held);
        ASSERT_TRUE(elsewhere->createdAt);
        EXPECT_TRUE(PromotionEditorScreen::canPrintOrDelete(*elsewhere));
        delete m_editor.data();
        backend.data().remove("promotions", guid); // the next mode on its own
    }
}

// ---- Leaving, deleting, printing ----

TEST_F(PromotionEditorTest, LeavingANewPromotionRemovesItAndItsRulesAndSendsNothing) {
    storeProduct("a", 30.0);
    // The back control and Cancel must both clean up a promotion that was never sent, so each gets
    // its own promotion and rule.
    for (const QString &leave : {QStringLiteral("promotionBack"), QStringLiteral("promotionCancel")}) {
        SCOPED_TRACE(leave.toStdString());
        auto promotion = storePromotion();
        auto &editor = openEditor(promotion);
        waitLoaded();
        editor.addRule(QStringLiteral("a"));
        // The added rule is in the box already, so leaving has to remove it along with the
        // promotion.
        ASSERT_EQ(storedRules().size(), 1u);
        const int before = backs;
        click(leave);
        EXPECT_EQ(backs, before + 1);
        // The rules go after the editor has already gone back, so their removal is awaited.
        ASSERT_TRUE(test::waitFor([&] { return storedRules().empty(); }, 5000));
        EXPECT_TRUE(box<Promotion>(QStringLiteral("promotionBox")).values().empty());
        delete m_editor;
    }
    EXPECT_TRUE(writes().empty());
    // A sent one keeps its edits.
    auto sent = storeSent();
    // A promotion that was sent before is not removed on leaving. The new name, written while
    // typing, stays on the till although nothing was sent.
    auto &editor = openEditor(sent);
    waitLoaded();
    editor.nameField()->setText(QStringLiteral("Kept"));
    click("promotionCancel");
    ASSERT_EQ(box<Promotion>(QStringLiteral("promotionBox")).values().size(), 1u);
    EXPECT_EQ(box<Promotion>(QStringLiteral("promotionBox")).values()[0]->name, "Kept");
    EXPECT_TRUE(writes().empty());
}

TEST_F(PromotionEditorTest, DeleteAsksThenSendsAndRemovesThePromotion) {
    auto promotion = storeSent();
    // The back end needs its own copy, or there would be nothing for the delete request to act on.
    backend.data().put("promotions", Json{{"guid", "p1"}, {"cguid", "c1"}, {"name", "Winter"}});
    auto &editor = openEditor(promotion);
    waitLoaded();
    // Print and the "Update" text appear because the promotion has been sent; a new one shows
    // neither.
    EXPECT_TRUE(control("promotionPrint")->isVisible());
    EXPECT_EQ(control<QAbstractButton>("promotionSave")->text(), "Update");
    // Opens the question only. The request goes out after the dialog's own delete button has been
    // pressed.
    editor.askToDelete();
    ASSERT_TRUE(test::waitFor([&] { return control("deleteDialog") != nullptr; }, 5000));
    EXPECT_EQ(control<QLabel>("deleteDialogTitle")->text(), "Delete \"Winter\"?");
    EXPECT_EQ(control<QLabel>("deleteDialogText")->text(),
              "Are you sure you want to delete this promotion? This action cannot be undone.");
    click("deleteDialogDelete");
    ASSERT_TRUE(test::waitFor([&] { return backs == 1; }, 20000));
    const auto deletes = backend.requests("DELETE", "/promotions");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].formValue("guid"), "p1");
    // The till drops the promotion from its box altogether, unlike a category, which stays there
    // with a deletion time.
    EXPECT_TRUE(box<Promotion>(QStringLiteral("promotionBox")).values().empty());
}

TEST_F(PromotionEditorTest, PrintShowsThePromotionDocument) {
    storeProduct("a", 30.0);
    auto promotion = storeSent();
    storeRule("a", 15.0, true);
    openEditor(promotion);
    waitLoaded();
    click("promotionPrint");
    // The document is produced after the click returns. The fixture's file opener records the path
    // it is asked to open, so the test can wait for that.
    ASSERT_TRUE(test::waitFor([&] { return !fileOpener.opened.isEmpty(); }, 20000)) << "document opened";
    // The file is named after the promotion's guid, so only the end of the path is compared; the
    // folder may differ.
    EXPECT_TRUE(fileOpener.opened[0].endsWith("/promotion_p1.pdf")) << fileOpener.opened[0].toStdString();
}

} // namespace
