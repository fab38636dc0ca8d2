/*
 * Builds the reports page: a sidebar with the report groups the user may see and, beside it, the
 * page of the selected tab. The constructor reads the permissions into m_groups, settles
 * m_selected from them and only then builds both halves in the frame. selectTab() later changes
 * m_selected and builds both again, so the highlighted entry and the page come from the same
 * number. Tab numbers tie the parts together: the group table, the m_groups index and the switch
 * in buildContentArea() have to agree.
 */
#include "reports/reports_screen.h"

#include "components/v_sidebar_frame.h"
#include "components/v_sidebar_item.h"
#include "platform/log.h"
#include "reports/report_parts.h"
#include "reports/report_tab_screen.h"
#include "reports/report_tabs.h"
#include "shell/deployment_links.h"
#include "shell/permissions.h"
#include "shell/screen_context.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace vantro {

namespace {

// One sidebar entry. tab indexes m_groups, so it has to stay below kTabCount; holding any one of
// the permissions is enough to show the group.
struct ReportsGroup {
    int tab;
    const char *title;
    const char *subtitle;
    std::vector<const char *> permissions;
};

const std::vector<ReportsGroup> &reportsGroups() {
    static const std::vector<ReportsGroup> groups{
        {1,
         "Sales Reports",
         "Reports on your sales",
         {"Sales Summary Report", "Sales Detailed Summary Report", "Sales Daily Summary Report",
          "Sales Per Customer Report", "Sales Audit Report"}},
        {2, "Stock Reports", "Reports on your products", {"In Stock Report", "Low Stock Report"}},
        {3,
         "Movement Reports",
         "Reports on your stock movements",
         {"Movement Summary Report", "Supplier Summary Report", "Movement Audit Report"}},
        {4,
         "Top Sell Reports",
         "View top products and customers",
         {"Top Products Report", "Top Customers Report"}},
        {5,
         "Customer Reports",
         "Reports on your customers",
         {"Customer Balances Report", "Customer Statements Report", "Customer Purchase Summary Report",
          "Customer Purchase Detailed Report"}},
    };
    return groups;
}

// Only an absolute https address with a host goes to the launcher.
bool reportsLegacyAcceptable(const QString &address) {
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace

ReportsScreen::ReportsScreen(const ScreenContext &context, int initialTab, QString initialReportName,
                             std::optional<QString> legacyAddress, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_initialReportName(std::move(initialReportName))
    , m_legacyAddress(legacyAddress ? *legacyAddress : deploymentLinks().legacyReports) {
    setObjectName(QStringLiteral("ReportsScreen"));
    for (const ReportsGroup &group : reportsGroups())
        for (const char *permission : group.permissions)
            if (checkPermission(m_context.registry, QString::fromLatin1(permission))) {
                m_groups[size_t(group.tab)] = true;
                break;
            }
    // Tab 1, and a group the user may not see, fall through to the first group the user may see.
    m_selected = initialTab;
    // With groups 2 and 5 allowed, 1 and 3 both become 2, while 5 stays. 0 and numbers outside the
    // range are left alone and end at the dashboard or the "Select a tab" page. The range test
    // comes first because m_groups is indexed right after it.
    if (initialTab >= 1 && initialTab < kTabCount && (initialTab == 1 || !m_groups[size_t(initialTab)])) {
        m_selected = 1;
        for (int tab = 1; tab < kTabCount; ++tab)
            if (m_groups[size_t(tab)]) {
                m_selected = tab;
                break;
            }
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new VSidebarFrame(QStringLiteral("reports"), this);
    layout->addWidget(m_frame);
    m_entries = new QWidget;
    m_entries->setObjectName(QStringLiteral("reportsEntries"));
    auto *entries = new QVBoxLayout(m_entries);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(4);
    // This stretch has to be in place before buildSidebar(), which puts each entry just before the
    // last layout item.
    entries->addStretch(1);
    m_frame->setSidebar(m_entries);
    buildSidebar();
    m_frame->setContent(buildContentArea());
}

ReportsScreen::~ReportsScreen() = default;

QWidget *ReportsScreen::content() const {
    return m_frame->content();
}

void ReportsScreen::selectTab(int tab) {
    m_selected = tab;
    m_frame->close();
    buildSidebar();
    // The old tab may be the one whose action runs now: the frame lets it go afterwards.
    m_frame->setContent(buildContentArea());
}

void ReportsScreen::toggleSidebar() {
    m_frame->toggle();
}

void ReportsScreen::openLegacyReports() {
    if (!reportsLegacyAcceptable(m_legacyAddress)) {
        debugLog(QStringLiteral("Could not launch ") + m_legacyAddress);
        return;
    }
    launchLink(m_context.platform.urlOpener, m_context.toasts, m_legacyAddress, false);
}

void ReportsScreen::buildSidebar() {
    auto *entries = static_cast<QVBoxLayout *>(m_entries->layout());
    // The old entries go once control is back in the event loop: one of them may be running its tap.
    for (VSidebarItem *item :
         m_entries->findChildren<VSidebarItem *>(QString(), Qt::FindDirectChildrenOnly)) {
        entries->removeWidget(item);
        // The old entry stays alive until the event loop deletes it, so it gives up its name now,
        // and a search by object name finds only the new one.
        item->setObjectName(QString());
        // Hidden before it loses its parent, since a widget without a parent is a window of its
        // own. Without a parent it also drops out of the next findChildren().
        item->hide();
        item->setParent(nullptr);
        item->deleteLater();
    }
    auto add = [&](VSidebarItem *item, const QString &name) {
        item->setObjectName(name);
        // With only the stretch in the layout this inserts at 0, with two entries at 2, so the
        // stretch stays last and keeps the entries at the top.
        entries->insertWidget(entries->count() - 1, item);
    };
    for (const ReportsGroup &group : reportsGroups()) {
        if (!m_groups[size_t(group.tab)])
            continue;
        const int tab = group.tab;
        add(new VSidebarItem(
                QString::fromLatin1(group.title), QString::fromLatin1(group.subtitle),
                QStringLiteral("chart"), m_selected == tab, [this, tab] { selectTab(tab); }, false,
                m_entries),
            QStringLiteral("reportsEntry%1").arg(tab));
    }
    // Added whatever the permissions, and never highlighted, as it opens a link and selects no
    // tab.
    add(new VSidebarItem(
            QStringLiteral("Legacy Reports"), QStringLiteral("View legacy Vantro reports"),
            QStringLiteral("reportsFolder"), false, [this] { openLegacyReports(); }, false, m_entries),
        QStringLiteral("reportsLegacyEntry"));
}

// Makes a new page at each call, so what the old page held is not carried over. The tab pages get
// a callback that holds this, so it must not be called after the screen is gone.
QWidget *ReportsScreen::buildContentArea() {
    const auto toggle = [this] { toggleSidebar(); };
    switch (m_selected) {
    case 0:
        return new ReportsDashboardManageScreen(toggle);
    case 1:
        return new ReportsSalesManageScreen(m_context, toggle);
    case 2:
        return new ReportsStockManageScreen(m_context, toggle);
    case 3:
        return new ReportsMovementsManageScreen(m_context, toggle);
    case 4:
        return new ReportsTopSellManageScreen(m_context, toggle);
    case 5:
        // The starting report name goes along every time this tab is built, not just the first
        // time.
        return new ReportsCommunityManageScreen(m_context, toggle, m_initialReportName);
    default: {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("reportsSelectATab"));
        auto *column = new QVBoxLayout(page);
        QLabel *label = reportLabel(QStringLiteral("Select a tab"), 14, QFont::Normal, page);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
        return page;
    }
    }
}

ReportsDashboardManageScreen::ReportsDashboardManageScreen(std::function<void()> onToggleSidebar,
                                                           QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ReportsDashboardManageScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(15);
    auto *header = new ReportTabHeader(QStringLiteral("dashboard"), QStringLiteral("Dashboard"),
                                       std::move(onToggleSidebar), this);
    column->addWidget(header);
    column->addWidget(reportLabel(QStringLiteral("Dashboard reports..."), 12, QFont::Normal, this));
    column->addStretch();
}

} // namespace vantro
