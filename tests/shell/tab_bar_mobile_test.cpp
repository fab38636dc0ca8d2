// The bottom tab bar: its tabs by permission and online state, the selected look and the spread.
#include "shell/v_tab_bar_mobile.h"
#include "shell_bars_fixture.h"

#include <QAbstractButton>
#include <QLabel>

using namespace vantro;

namespace {

// Builds the bar at a chosen width over the fixture's registry, then checks what a user would see
// and tap. Each test gets its bar from makeBar, which shows it and drains events before anything
// is measured. Labels and tabs are found by object name, so the tests depend on the names the
// widgets carry. Taps come back through the callback into a list the fixture holds, in the order
// they were made.
class TabBarMobileTest : public test::ShellBarsTest {
protected:
    void SetUp() override {
        ShellBarsTest::SetUp();
        signInUser(QStringLiteral("Ann"), QStringLiteral("Smith"));
        signInSite(QStringLiteral("Main"));
    }
    std::unique_ptr<VTabBarMobile> makeBar(int width, int currentIndex = 0) {
        // The callback captures the fixture, so the bar must not outlive it; each test holds its
        // bar in a local, which is destroyed first.
        auto bar = std::make_unique<VTabBarMobile>(*registry, currentIndex,
                                                   [this](int index) { selected << index; });
        bar->resize(width, 90);
        bar->show();
        test::drainEvents();
        return bar;
    }
    static QStringList labels(const VTabBarMobile &bar) {
        QList<QLabel *> shown;
        for (auto *label : bar.findChildren<QLabel *>())
            if (label->objectName().startsWith(QStringLiteral("tabLabel_")))
                shown << label;
        // findChildren follows the object tree, not the screen, so the labels are sorted by their
        // x in the window to read from left to right.
        std::sort(shown.begin(), shown.end(), [](auto *a, auto *b) {
            return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
        });
        QStringList texts;
        for (auto *label : shown)
            texts << label->text();
        return texts;
    }
    static QWidget *tab(const VTabBarMobile &bar, int index) {
        return bar.findChild<QWidget *>(QStringLiteral("tab_%1").arg(index));
    }
    QList<int> selected;
};

TEST_F(TabBarMobileTest, ShowsTabsByPermissionAndOnlineState) {
    auto bar = makeBar(1000);
    EXPECT_EQ(labels(*bar), QStringList({"Till", "Cash Up", "Inventory"}));

    grant("p-suppliers");
    grant("p-reports");
    // The signal is emitted by hand after both grants, and the events drained, before the labels
    // are read again.
    Q_EMIT registry->get<UserPermissionBloc>().changed();
    test::drainEvents();
    EXPECT_EQ(labels(*bar), QStringList({"Till", "Cash Up", "Inventory", "Suppliers", "Reports"}));
    setOnline(false);
    EXPECT_EQ(labels(*bar), QStringList({"Till", "Cash Up", "Inventory", "Suppliers"}));
    setOnline(true);
    EXPECT_EQ(labels(*bar).size(), 5);

    QTest::mouseClick(bar->findChild<QWidget *>(QStringLiteral("tabButton_3")), Qt::LeftButton);
    QTest::mouseClick(bar->findChild<QWidget *>(QStringLiteral("tabButton_0")), Qt::LeftButton);
    EXPECT_EQ(selected, QList<int>({3, 0}));
    // The label under the icon takes the tap too.
    QTest::mouseClick(bar->findChild<QWidget *>(QStringLiteral("tabLabel_1")), Qt::LeftButton);
    EXPECT_EQ(selected, QList<int>({3, 0, 1}));
}

TEST_F(TabBarMobileTest, DrawsTheCurrentTabSelectedAndNoneForSettings) {
    auto bar = makeBar(1000, 1);
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(tab(*bar, index)->property("selected").toBool(), index == 1) << index;
    // Without extra grants the tabs are 0 to 2, so index 5 matches none of them and the earlier
    // selection of tab 1 must clear.
    bar->setCurrentIndex(5);
    test::drainEvents();
    for (int index = 0; index < 3; ++index)
        EXPECT_FALSE(tab(*bar, index)->property("selected").toBool()) << index;
}

TEST_F(TabBarMobileTest, SpreadsWithOuterGapsFrom650) {
    // The two widths sit on either side of the switch: at 649 the tabs run from 25 to 624, at 650
    // both ends move inwards.
    for (const auto &[width, atEdges] : {std::pair{649, true}, std::pair{650, false}}) {
        auto bar = makeBar(width);
        // A minimum size could make the widget wider than asked, which would void the edge checks
        // below.
        ASSERT_EQ(bar->width(), width);
        QWidget *first = tab(*bar, 0);
        QWidget *last = tab(*bar, 2);
        const int left = first->mapTo(bar.get(), QPoint()).x();
        const int right = last->mapTo(bar.get(), QPoint(last->width(), 0)).x();
        if (atEdges) {
            EXPECT_EQ(left, 25) << width;
            EXPECT_EQ(right, width - 25) << width;
        } else {
            EXPECT_GT(left, 25) << width;
            EXPECT_LT(right, width - 25) << width;
        }
        // Equal gaps between neighbours.
        QWidget *middle = tab(*bar, 1);
        const int gapBefore = middle->mapTo(bar.get(), QPoint()).x() - (left + first->width());
        const int gapAfter =
            last->mapTo(bar.get(), QPoint()).x() - middle->mapTo(bar.get(), QPoint(middle->width(), 0)).x();
        // Whole-pixel positions can leave the gaps slightly uneven, hence the tolerance of 2.
        EXPECT_NEAR(gapBefore, gapAfter, 2) << width;
    }
}

} // namespace
