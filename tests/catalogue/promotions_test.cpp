// The promotions list over a signed-in till's stores and the stand-in back end: every promotion
// listed by name (a blank one first), the discount and date texts, the columns at 779 and 780,
// the rights, and the fresh reading of the box after the fetch.
#include "blocs/promotion_bloc.h"
#include "catalogue/promotions_manage_screen.h"
#include "catalogue/v_table_promotions.h"
#include "manage/list_frame.h"
#include "manage/manage_fixture.h"
#include "models/promotion.h"
#include "support/backend_data.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QLabel>

using namespace vantro;

namespace {

// Puts promotions in the local box, opens the list screen over them and records what the screen
// reports as selected. Opening also starts a fetch from the back end, so a test that looks at
// fetched records, or deletes the screen itself, first waits for isRefreshing to turn false.
class PromotionsTest : public test::ManageFixture {
protected:
    // Lets a running refresh finish before the base fixture takes its parts down. The pointer is
    // tested again inside the wait because the screen may be deleted meanwhile.
    void TearDown() override {
        if (m_list) {
            EXPECT_TRUE(test::waitFor([this] { return !m_list || !m_list->isRefreshing(); }, 20000));
        }
        ManageFixture::TearDown();
    }
    // The extra changes run last, so they can override the guid, name and active flag set here as
    // well as add a discount or dates.
    std::shared_ptr<Promotion> storePromotion(const QString &guid, std::optional<QString> name,
                                              const std::function<void(Promotion &)> &more = {}) {
        auto promotion = test::makeRecord<Promotion>([&](Promotion &p) {
            p.guid = guid;
            p.cguid = QStringLiteral("c1");
            p.name = name;
            p.active = 1;
            if (more)
                more(p);
        });
        box<Promotion>(QStringLiteral("promotionBox")).add(promotion);
        return promotion;
    }
    // Records must be stored and rights granted before this call for the first display to reflect
    // them. The first callback collects the selected promotions; the second does nothing in these
    // tests.
    PromotionsManageScreen &openList(int width = 1400) {
        auto *screen = new PromotionsManageScreen(
            *context, [this](const std::shared_ptr<Promotion> &promotion) { selected.push_back(promotion); },
            [] {});
        m_list = screen;
        return *show(screen, width);
    }
    // Gives null when no such child exists, which the rights test uses to tell a missing add
    // control from a present one.
    template <class W = QWidget> W *control(const QString &name) const { return stack.findChild<W *>(name); }

    std::vector<std::shared_ptr<Promotion>> selected;
    // Becomes null by itself when the screen is deleted, so TearDown skips its wait after a test
    // that has removed its own screen.
    QPointer<PromotionsManageScreen> m_list;
};

TEST_F(PromotionsTest, EveryPromotionIsListedByNameWithItsTexts) {
    storePromotion("p1", QStringLiteral("Winter"), [](Promotion &p) {
        p.discountValue = 15.0;
        p.startDate = QDateTime(QDate(2025, 3, 1), QTime(8, 0));
        p.endDate = QDateTime(QDate(2025, 8, 31), QTime(23, 59, 59));
    });
    // No name, discount or dates: this record supplies the fallback texts expected in row 0.
    storePromotion("p2", std::nullopt);
    storePromotion("p3", QStringLiteral("Autumn"), [](Promotion &p) {
        p.discountValue = 12.5;
        p.deletedAt = QDateTime::currentDateTime(); // still listed
    });
    openList();
    EXPECT_FALSE(control("promotionsSearch")->isVisible());
    // The count takes in the promotion marked as deleted, as do the rows below.
    EXPECT_EQ(control<QLabel>("promotionsCount")->text(), "Count: 3");
    const auto &model = m_list->table().tableModel();
    const auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < 4; ++c)
            cells << model.index(r, c).data().toString();
        return cells;
    };
    // Stored as Winter, nameless, Autumn, and shown sorted. A missing discount reads 0.00%, with
    // two decimals, while a stored 15.0 reads 15.0%.
    EXPECT_EQ(row(0), (QStringList{"", "0.00%", "No Start Date", "No End Date"}));
    EXPECT_EQ(row(1), (QStringList{"Autumn", "12.5%", "No Start Date", "No End Date"}));
    EXPECT_EQ(row(2), (QStringList{"Winter", "15.0%", "2025-03-01 at 08:00:00", "2025-08-31 at 23:59:59"}));
}

TEST_F(PromotionsTest, BelowSevenHundredEightyTheTextsStackUnderTheName) {
    storePromotion("p1", QStringLiteral("Winter"), [](Promotion &p) { p.discountValue = 10.0; });
    // 780 is the narrowest width that keeps the columns and 779 the widest that stacks them, so
    // the pair pins the boundary from both sides.
    for (const int width : {780, 779}) {
        SCOPED_TRACE(width);
        openList(width);
        auto &table = m_list->table();
        const bool columns = width >= 780;
        // Starts at 1 because column 0 holds the name and, when narrow, the stacked texts too.
        for (int c = 1; c < 4; ++c)
            EXPECT_EQ(table.isColumnHidden(c), !columns);
        EXPECT_EQ(table.tableModel().index(0, 0).data(ManageTableModel::SubTextRole).toString(),
                  columns ? "" : "Discount: 10.0%\nStart Date: No Start Date\nEnd Date: No End Date");
        EXPECT_TRUE(test::waitFor([this] { return !m_list->isRefreshing(); }, 20000));
        // Each width gets a new screen. The wait just before keeps the old one from being deleted
        // in the middle of its refresh.
        delete m_list;
    }
}

TEST_F(PromotionsTest, TheFetchedPromotionsShowAfterTheReload) {
    // Goes to the back end only, not to the box, so the list is empty until the fetch has stored
    // the record and the screen has read the box again.
    backend.data().put("promotions",
                       Json{{"guid", "p9"}, {"cguid", "c1"}, {"name", "Fetched"}, {"discount_value", "5"}});
    openList();
    EXPECT_TRUE(control("promotionsEmpty")->isVisible());
    ASSERT_TRUE(test::waitFor([&] { return !m_list->isRefreshing(); }, 20000));
    // An assertion that stops the test, since the next line reads element 0.
    ASSERT_EQ(m_list->shownPromotions().size(), 1u);
    EXPECT_EQ(m_list->shownPromotions()[0]->name, "Fetched");
    EXPECT_FALSE(control("promotionsEmpty")->isVisible());
}

struct PromotionRightsCase {
    bool add;
    bool edit;
};

// Joins the fixture above with GoogleTest's parameter interface, which is what provides GetParam
// here.
class PromotionRightsTest : public PromotionsTest,
                            public ::testing::WithParamInterface<PromotionRightsCase> {};

TEST_P(PromotionRightsTest, AddControlAndRowTapsFollowTheRights) {
    if (GetParam().add)
        grant("Allow Add Promotions");
    if (GetParam().edit)
        grant("Allow Edit or Delete Promotions");
    storePromotion("p1", QStringLiteral("Winter"));
    openList();
    auto *add = control<QAbstractButton>("promotionsAdd");
    // Without the add right the control is not created at all, rather than hidden or disabled.
    ASSERT_EQ(add != nullptr, GetParam().add);
    auto &table = m_list->table();
    // The click goes to the viewport because visualRect gives its coordinates there.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      table.visualRect(table.model()->index(0, 0)).center());
    EXPECT_EQ(selected.size(), GetParam().edit ? 1u : 0u);
    if (add) {
        add->click();
        // Adding reports through the same callback as a tap, some time after the click. With the
        // edit right the earlier tap is already recorded, so the total is 2; without it the total
        // is 1.
        ASSERT_TRUE(test::waitFor([&] { return selected.size() == (GetParam().edit ? 2u : 1u); }, 5000));
        EXPECT_FALSE(selected.back()->name);
        // The new promotion is stored before it is reported, still without a name.
        EXPECT_TRUE(selected.back()->isInBox());
    }
}

INSTANTIATE_TEST_SUITE_P(Rights, PromotionRightsTest,
                         ::testing::Values(PromotionRightsCase{false, false},
                                           PromotionRightsCase{true, false}, PromotionRightsCase{false, true},
                                           PromotionRightsCase{true, true}));

} // namespace
