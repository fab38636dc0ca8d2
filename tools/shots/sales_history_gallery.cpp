// The sales table at each of its widths and the sales history page (wide with its filter panel
// open, narrow, and empty) over a small till of its own (boxes in a temporary folder).
#include "blocs/basket_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/page_stack.h"
#include "components/toast_service.h"
#include "db/box_database.h"
#include "gallery.h"
#include "models/basket.h"
#include "models/community.h"
#include "models/company.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/user.h"
#include "net/analytics_service.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shot_fakes.h"
#include "support/platform_fakes.h"
#include "till/sales_history_screen.h"
#include "till/sales_table.h"

#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace vantro::shots {

namespace {

// A till with its own boxes; the shown widget is its one child, which goes before the stores do.
class HistoryWorld : public QWidget {
public:
    // Without baskets nothing at all is seeded: fill() also adds the company, site, user and
    // customer, so the empty shot has none of these either.
    HistoryWorld(bool withBaskets, int width, ToastPresenter &toasts)
        : m_toasts(toasts) {
        qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        // One hour in milliseconds, far longer than a shot takes. The setting is shared and is not
        // put back when the world goes.
        salesHistoryTimings().fetchDelayMs = 3600 * 1000;
        m_database.setDirectory(m_dir.path());
        registerRecordAdapters(m_database.registry());
        initializeBoxes(m_database);
        // The boxes must be open before they are filled, and they are filled before the stores are
        // built over them.
        if (withBaskets)
            fill();
        m_registry = std::make_unique<StoreRegistry>(StoreServices(m_database, m_analytics, m_quiet));
        m_stack = new PageStack(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_stack);
        m_router = std::make_unique<Router>(*m_stack);
        m_context =
            std::make_unique<ScreenContext>(ScreenContext{*m_registry, *m_router, m_toasts, m_fakes.platform});
        // The router is given the bare address of the context, which could only be made once the
        // router existed. It must be set before a page is pushed.
        m_router->setContext(m_context.get());
        resize(width, 760);
    }
    // The stack goes first, with the pages in it, while the stores they use still exist; left to
    // QWidget, it would go after the members. The router is reset by hand so that it goes before
    // the context whose address it holds, since plain member order would destroy the context
    // first.
    ~HistoryWorld() override {
        delete m_stack;
        m_router.reset();
        m_registry.reset();
    }

    // The screen is returned so that a shot can work on it further, as the wide one does to open
    // the filters.
    SalesHistoryScreen *openHistory() {
        auto *screen = new SalesHistoryScreen(*m_context);
        m_router->push(screen);
        return screen;
    }
    // The table is given every basket in the box directly, without the history page around it, and
    // has its rows before it is pushed.
    VTableSales *openTable() {
        auto *table = new VTableSales(*m_context);
        table->setBaskets(m_registry->get<BasketBloc>().basketBox().values());
        m_router->push(table);
        return table;
    }

private:
    void fill() {
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c1");
        company->isSignedIn = true;
        m_database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s1");
        site->name = QStringLiteral("Main");
        site->isSignedIn = true;
        m_database.box<Site>(QStringLiteral("siteBox")).add(site);
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("u1");
        user->fname = QStringLiteral("Thandi");
        user->sname = QStringLiteral("Mokoena");
        user->isSignedIn = true;
        user->live = true;
        m_database.box<User>(QStringLiteral("userBox")).add(user);
        auto customer = std::make_shared<Community>();
        customer->guid = QStringLiteral("cust1");
        customer->name = QStringLiteral("Acme Catering");
        customer->type = QStringLiteral("0");
        customer->live = QStringLiteral("1");
        m_database.box<Community>(QStringLiteral("communityBox")).add(customer);
        struct Row {
            const char *number;
            qint64 status;
            double incl;
            bool customer;
            bool synced;
        };
        // The rows cover different cases: four statuses, a negative and a zero total, three
        // baskets with a customer, and one basket, the first, that is not yet synced.
        const Row rows[] = {{"S-MTMM-128", 3, 245.5, true, false}, {"S-MTMM-127", 3, -32.0, false, true},
                            {"S-MTMM-126", 4, 0.0, false, true},   {"CP-MTMM-12", 5, 500.0, true, true},
                            {"PO-MTMM-7", 6, 120.0, false, true},  {"S-MTMM-125", 3, 89.99, false, true},
                            {"S-MTMM-124", 3, 12.5, true, true}};
        const QDateTime last(QDate(2024, 3, 1), QTime(14, 30));
        int i = 0;
        for (const Row &row : rows) {
            auto basket = std::make_shared<Basket>();
            basket->guid = QStringLiteral("b%1").arg(i);
            basket->documentNumber = QString::fromLatin1(row.number);
            basket->status = row.status;
            basket->incl = row.incl;
            // Takes 15% tax out of the total: 500.0 becomes about 434.78. A negative total stays
            // negative, so -32.0 becomes about -27.83.
            basket->excl = row.incl / 1.15;
            // Each basket is 1 hour, 1 minute and 40 seconds older than the one before: 14:30:00,
            // then 13:28:20, down to 08:20:00 for the seventh, all on one day. The counter moves
            // on here, so the guid above must be made before this line.
            basket->updatedAt = last.addSecs(-3700 * i++);
            basket->sguid = site->guid;
            basket->cashierGuid = user->guid;
            // The other rows keep the communityGuid of a new basket.
            if (row.customer)
                basket->communityGuid = customer->guid;
            basket->isSynced = row.synced;
            m_database.box<Basket>(QStringLiteral("basketBox")).add(basket);
        }
    }

    ToastPresenter &m_toasts;
    // Stands before the database and the fakes that use its path, so the folder is removed after
    // both are gone.
    QTemporaryDir m_dir;
    db::BoxDatabase m_database;
    ShotAnalytics m_silent;
    AnalyticsService m_analytics{m_silent};
    ShotToasts m_quiet;
    test::FakePlatformServices m_fakes{m_dir.path()};
    std::unique_ptr<StoreRegistry> m_registry;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ScreenContext> m_context;
    // Owned as a child of this widget, yet deleted by hand in the destructor.
    QStackedWidget *m_stack = nullptr;
};

} // namespace

void addSalesHistoryShots(std::vector<Shot> &shots) {
    const struct {
        const char *name;
        int width;
    } tables[] = {{"sales-table-wide", 1250}, {"sales-table-narrow", 700}, {"sales-table-very-narrow", 380}};
    // The entry is captured by value, because the function may run after this array is gone.
    for (const auto &table : tables) {
        shots.push_back({QString::fromLatin1(table.name), [table](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new HistoryWorld(true, table.width, toasts);
                             world->openTable();
                             return world;
                         }});
    }
    // The filters are toggled, not set open, so this relies on the page starting with its panel
    // closed.
    shots.push_back({QStringLiteral("sales-history-wide"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new HistoryWorld(true, 1300, toasts);
                         world->openHistory()->toggleFilters();
                         return world;
                     }});
    shots.push_back({QStringLiteral("sales-history-narrow"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new HistoryWorld(true, 900, toasts);
                         world->openHistory();
                         return world;
                     }});
    // The same page and size as the wide shot, but over unfilled boxes and with the filters left
    // alone.
    shots.push_back({QStringLiteral("sales-history-empty"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new HistoryWorld(false, 1300, toasts);
                         world->openHistory();
                         return world;
                     }});
}

} // namespace vantro::shots
