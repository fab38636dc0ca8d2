// The reports home over a signed-in till: the groups by permission and the tab shown first (the
// fall-through of tab 1, an opener's tab honoured only when its group is shown), "Select a tab",
// the sidebar at 1300, 1200 and 1100 and folded beside a report whose figures need its width, and
// the legacy entry through the URL opener.
#include "components/v_sidebar_frame.h"
#include "components/v_sidebar_item.h"
#include "reports/report_split_table.h"
#include "reports/report_tab_screen.h"
#include "reports/reports_fixture.h"
#include "reports/reports_screen.h"
#include "support/log_capture.h"

using namespace vantro;

namespace {

// The home owns the tab, and the tab owns the choice of report, so both openHome and TearDown look
// through the home's content to find the report that the base fixture has to wait for.
class ReportsHomeTest : public test::ReportsFixture {
protected:
    // The recording opener goes in after the base set-up and before a home is opened, so a click
    // on the legacy entry is recorded here and no browser starts.
    void SetUp() override {
        ReportsFixture::SetUp();
        platform.urlOpener = &urlOpener;
    }
    ReportsScreen &openHome(int tab, int width = 1300, QString report = {},
                            std::optional<QString> legacy = {}) {
        auto *home = new ReportsScreen(*context, tab, std::move(report), std::move(legacy));
        m_home = home;
        show(home, width);
        // The content is a report tab only for some entries. For the dashboard or the "Select a
        // tab" page the cast gives null and m_screen keeps its earlier value, so such a test must
        // not wait on it.
        if (auto *tabScreen = qobject_cast<ReportTabScreen *>(home->content()))
            m_screen = tabScreen->reportScreen();
        return *home;
    }
    // Looks up the report again because clicks may have changed the tab or the report since
    // openHome. A home deleted by its test leaves m_home null, and the lookup is skipped.
    void TearDown() override {
        if (m_home)
            if (auto *tabScreen = qobject_cast<ReportTabScreen *>(m_home->content()))
                m_screen = tabScreen->reportScreen();
        ReportsFixture::TearDown();
    }
    QStringList entries(const ReportsScreen &home, QString *selected = nullptr) const {
        QStringList titles;
        for (VSidebarItem *item : home.findChildren<VSidebarItem *>()) {
            // Entries of the reports sidebar carry an object name; sidebar items without one are
            // left out of the list. As in the tab tests, selected is written only when an entry is
            // selected.
            if (item->objectName().isEmpty())
                continue;
            titles << item->text();
            if (selected && item->isSelected())
                *selected = item->text();
        }
        return titles;
    }

    test::RecordingUrlOpener urlOpener;
    QPointer<ReportsScreen> m_home;
};

TEST_F(ReportsHomeTest, TheGroupsAndTheFirstTabFollowThePermissions) {
    // Tab 1 without a sales group moves on to the first group shown, here 4, and with no group at
    // all stays 1 with nothing selected. Tab 5 without its permission ends at 1. Tabs 0 and 7
    // belong to no group, so they are kept and no entry is selected.
    const struct {
        QStringList granted;
        int initialTab;
        QStringList entries;
        int shown;
        QString selected;
    } cases[] = {
        {{"Top Customers Report"}, 1, {"Top Sell Reports", "Legacy Reports"}, 4, "Top Sell Reports"},
        {{"Sales Audit Report", "In Stock Report"},
         1,
         {"Sales Reports", "Stock Reports", "Legacy Reports"},
         1,
         "Sales Reports"},
        {{"Customer Statements Report", "Sales Summary Report"},
         5,
         {"Sales Reports", "Customer Reports", "Legacy Reports"},
         5,
         "Customer Reports"},
        {{}, 1, {"Legacy Reports"}, 1, ""},
        // Safe form: a group the user may not see is not shown from an opener either.
        {{"Sales Summary Report"}, 5, {"Sales Reports", "Legacy Reports"}, 1, "Sales Reports"},
        {{"Sales Summary Report"}, 7, {"Sales Reports", "Legacy Reports"}, 7, ""},
        {{"Sales Summary Report"}, 0, {"Sales Reports", "Legacy Reports"}, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.granted.join(", ").toStdString() + " / " + std::to_string(c.initialTab));
        box<UserPermission>(QStringLiteral("userPermissionBox")).clear();
        box<Permission>(QStringLiteral("permissionBox")).clear();
        for (const QString &name : c.granted)
            grant(name);
        // The same report name is handed over in every case, though only the customers tab offers
        // it; the other tabs must open normally despite a name that is not theirs.
        ReportsScreen &home = openHome(c.initialTab, 1300, QStringLiteral("Customer Statement"));
        QString selected;
        EXPECT_EQ(entries(home, &selected), c.entries);
        EXPECT_EQ(home.selectedTab(), c.shown);
        EXPECT_EQ(selected, c.selected);
        if (c.shown == 7) {
            EXPECT_EQ(home.content()->objectName(), "reportsSelectATab");
        } else if (c.shown == 0) {
            EXPECT_EQ(home.content()->objectName(), "ReportsDashboardManageScreen");
        } else if (c.shown == 5) {
            auto *tab = qobject_cast<ReportTabScreen *>(home.content());
            ASSERT_TRUE(tab);
            EXPECT_EQ(tab->selectedReport(), "Customer Statement") << "the customers list's report";
        }
        // Closes the report in its first wait before the home is deleted. The dashboard and the
        // "Select a tab" page fail the cast and have nothing to close.
        if (auto *tab = qobject_cast<ReportTabScreen *>(home.content()); tab && tab->reportScreen())
            tab->reportScreen()->closeReport();
        delete m_home;
    }
}

TEST_F(ReportsHomeTest, TheSidebarStandsBesideTheContentOrSlidesInByWidth) {
    grant(QStringLiteral("Sales Summary Report"));
    grant(QStringLiteral("In Stock Report"));
    ReportsScreen &home = openHome(1, 1300);
    EXPECT_EQ(home.frame().mode(), VSidebarFrame::Mode::inlined);
    auto *tab = qobject_cast<ReportTabScreen *>(home.content());
    ASSERT_TRUE(tab);
    EXPECT_FALSE(tab->header().menuButton()->isVisibleTo(tab));

    // 1200 is the upper edge of the range where the sidebar starts hidden. The menu button there
    // brings it in beside the content and a second click takes it away again.
    stack.resize(1200, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(tab->header().menuButton()->isVisibleTo(tab));
    EXPECT_EQ(home.frame().mode(), VSidebarFrame::Mode::hidden);
    QTest::mouseClick(tab->header().menuButton(), Qt::LeftButton);
    EXPECT_EQ(home.frame().mode(), VSidebarFrame::Mode::inlined);
    QTest::mouseClick(tab->header().menuButton(), Qt::LeftButton);
    EXPECT_EQ(home.frame().mode(), VSidebarFrame::Mode::hidden);

    // At 1100 the same button opens the sidebar as a panel over the content, not beside it.
    stack.resize(1100, 800);
    QCoreApplication::processEvents();
    QTest::mouseClick(tab->header().menuButton(), Qt::LeftButton);
    EXPECT_TRUE(home.frame().isOpen());
    EXPECT_EQ(home.frame().mode(), VSidebarFrame::Mode::panel);
    // An entry chosen in the panel shows its tab, made afresh, and closes the panel.
    auto *stock = home.findChild<VSidebarItem *>(QStringLiteral("reportsEntry2"));
    ASSERT_TRUE(stock);
    // The click below replaces this tab, so its report is closed first. The tab pointer is not
    // used after that; the new tab is read from home.content().
    tab->reportScreen()->closeReport();
    QTest::mouseClick(stock, Qt::LeftButton);
    EXPECT_EQ(home.selectedTab(), 2);
    EXPECT_FALSE(home.frame().isOpen());
    ASSERT_TRUE(qobject_cast<ReportTabScreen *>(home.content()));
    EXPECT_EQ(home.content()->objectName(), "stockTab");
}

// A detailed summary of wide figures: nine figures of thousands and a long name per line.
Json wideDetailedAnswer() {
    // Three products under one category, cashier and store. Products are an object keyed by p0 to
    // p2 while the levels above are lists, and the totals agree with the lines: 3 x 1212.5 gives
    // the quantity 3637.5.
    Json products = Json::object();
    for (int i = 0; i < 3; ++i)
        products["p" + std::to_string(i)] =
            Json{{"sku", "SKU-" + std::to_string(100 + i)}, {"product_name", "House Blend Coffee Beans 250g"},
                 {"qty", 1212.5},   {"onhand", 1240},      {"discount", 1250.5},
                 {"cost", 19625.25}, {"sell_excl", 30672.5}, {"vat", 4600.88},
                 {"sell", 35273.38}, {"gp_amount", 11047.25}, {"gp_percent", 36.03}};
    const Json category{{"category_name", "Hot Drinks"}, {"products", products}};
    const Json cashier{{"cashier_name", "Thandi"}, {"categories", Json::array({category})}};
    return Json{{"sites", Json::array({Json{{"site_name", "Main"}, {"cashiers", Json::array({cashier})}}})},
                {"totals", Json{{"qty", 3637.5}, {"sell", 105820.13}, {"gp_amount", 33141.75}}}};
}

TEST_F(ReportsHomeTest, AReportWhoseFiguresNeedTheWidthFoldsTheSidebar) {
    grant(QStringLiteral("Sales Summary Report"));
    grant(QStringLiteral("Sales Detailed Summary Report"));
    // 1280 is above the 1200 limit, so the window width alone would keep the sidebar inline. Any
    // folding in this test comes from the width of the figures.
    ReportsScreen &home = openHome(1, 1280);
    auto *tab = qobject_cast<ReportTabScreen *>(home.content());
    ASSERT_TRUE(tab);
    waitIdle();
    EXPECT_FALSE(home.frame().isFolded()) << "the summary's figures fit beside the sidebar";
    EXPECT_EQ(home.frame().mode(), VSidebarFrame::Mode::inlined);

    tab->selectReport(QStringLiteral("Sales Detailed Summary"));
    m_screen = tab->reportScreen();
    // The new screen's own load has to finish first; its answer, arriving later, would replace the
    // wide one shown next.
    waitIdle();
    m_screen->showAnswer(wideDetailedAnswer());
    TRY_VERIFY(home.frame().isFolded());
    EXPECT_EQ(home.frame().mode(), VSidebarFrame::Mode::hidden);
    EXPECT_TRUE(tab->header().menuButton()->isVisibleTo(tab));
    // The shortfall may have no value yet. value_or(1) counts that as still too narrow, so the
    // wait goes on until a real measurement says the figures fit.
    TRY_VERIFY(m_screen->figuresShortfall().value_or(1) <= 0); // every figure in sight once folded
    for (ReportSplitTable *table : m_screen->findChildren<ReportSplitTable *>())
        if (table->isVisible())
            EXPECT_EQ(table->figuresView().horizontalScrollBar()->maximum(), 0);
    // The menu button opens it over the report; a refresh keeps it folded while it loads.
    QTest::mouseClick(tab->header().menuButton(), Qt::LeftButton);
    // Opened beside the report, the sidebar would take back the width that the figures need, so
    // when folded it comes as a panel even at 1280.
    EXPECT_EQ(home.frame().mode(), VSidebarFrame::Mode::panel);
    home.frame().close();
    // While loading, the figures must not be taken as fitting: if the sidebar came back now it
    // would fold again as soon as the answer was shown.
    m_screen->setLoading(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(home.frame().isFolded());
    m_screen->setLoading(false);

    // Wide enough for the figures beside it: the sidebar comes back inline, the menu button goes.
    stack.resize(1700, 800);
    TRY_VERIFY(!home.frame().isFolded());
    EXPECT_EQ(home.frame().mode(), VSidebarFrame::Mode::inlined);
    TRY_VERIFY(!tab->header().menuButton()->isVisibleTo(tab));
    // Narrowing again without a new answer shows that the fold is worked out afresh on each
    // resize, in both directions.
    stack.resize(1280, 800);
    TRY_VERIFY(home.frame().isFolded());

    // Another report, whose figures fit: inline again.
    tab->selectReport(QStringLiteral("Sales Summary"));
    m_screen = tab->reportScreen();
    waitIdle();
    // Short figures that fit beside the sidebar at the same 1280, so the only thing that changed
    // is the report.
    m_screen->showAnswer(Json::parse(R"({"sites":[{"site_name":"Main","total_sales":3,"sell":12.5}],
                                         "totals":{"total_sales":3,"sell":12.5}})"));
    TRY_VERIFY(!home.frame().isFolded());
    EXPECT_EQ(home.frame().mode(), VSidebarFrame::Mode::inlined);
}

TEST_F(ReportsHomeTest, LegacyReportsOpensAnHttpsAddressOnly) {
    grant(QStringLiteral("Sales Summary Report"));
    // The second case passes the address check but the opener reports failure, so a launch is
    // recorded and a failure logged. The last three never reach the opener: plain http, another
    // scheme, and an address with no scheme.
    const struct {
        QString address;
        bool answer;
        bool launched;
    } cases[] = {{"https://till.example.test", true, true},
                 {"https://till.example.test", false, true},
                 {"http://till.example.test", true, false},
                 {"javascript:alert(1)", true, false},
                 {"till.example.test", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        urlOpener.launched.clear();
        urlOpener.answer = c.answer;
        // A fresh capture for each case, so a failure message logged for an earlier address cannot
        // satisfy the check below.
        test::LogCapture log;
        ReportsScreen &home = openHome(1, 1300, {}, c.address);
        auto *legacy = home.findChild<VSidebarItem *>(QStringLiteral("reportsLegacyEntry"));
        ASSERT_TRUE(legacy);
        EXPECT_FALSE(legacy->isSelected());
        QTest::mouseClick(legacy, Qt::LeftButton);
        EXPECT_EQ(home.selectedTab(), 1) << "the home stays as it was";
        if (c.launched) {
            TRY_VERIFY(!urlOpener.launched.isEmpty());
            EXPECT_EQ(urlOpener.launched, QStringList{c.address});
        } else {
            // Nothing signals that a launch was refused, so a short wait gives a wrong one time to
            // be recorded.
            QTest::qWait(20);
            EXPECT_TRUE(urlOpener.launched.isEmpty());
        }
        // A refused address and a failed launch leave the same log line, and neither raises a
        // toast.
        if (!c.answer || !c.launched) {
            TRY_VERIFY(log.contains("Could not launch " + c.address));
        }
        EXPECT_TRUE(sink.toasts.empty());
        if (auto *tab = qobject_cast<ReportTabScreen *>(home.content()); tab && tab->reportScreen())
            tab->reportScreen()->closeReport();
        delete m_home;
    }
}

} // namespace
