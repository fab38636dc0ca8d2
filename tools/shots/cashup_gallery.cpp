// The cash-up steps over a small till of their own (boxes in a temporary folder): the type choice
// with its cashier list, each notice and the loading line, at 1300 and 560; counting at 1300 and
// 900. The opening health check fails at once against a closed loopback port; the till is then
// marked online again, so that the shots show the choice rather than the offline notice. The
// loading shot holds its fetch, and the completing one the cash-up's send, at a stand-in back end.
#include "blocs/cash_up_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "cashup/cashup_cash_screen.h"
#include "cashup/cashup_detail_screen.h"
#include "cashup/cashup_manage_screen.h"
#include "cashup/cashup_overview_screen.h"
#include "cashup/cashup_screen.h"
#include "cashup/cashup_tables.h"
#include "cashup/cashup_type_screen.h"
#include "components/page_stack.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/toast_service.h"
#include "components/v_date_picker.h"
#include "components/v_sidebar_frame.h"
#include "components/v_text_fields.h"
#include "db/box_database.h"
#include "gallery.h"
#include "support/event_wait.h"
#include "models/basket.h"
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/company.h"
#include "models/general_setting.h"
#include "models/local_config.h"
#include "models/permission.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "net/analytics_service.h"
#include "platform/uncaught.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shot_fakes.h"
#include "support/fake_backend.h"
#include "support/platform_fakes.h"

#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace vantro::shots {

namespace {

// What the till lacks. The choice fill has everything; each other value makes store() change or
// leave out one thing, so that a single notice has its cause.
enum class CashUpFill { choice, offline, noUsers, noPaymentMethods, noSales };

// A whole till in one widget: boxes, stores, router and the screen on show. The constructor fills
// the boxes and builds the stores; then one open method adds what its screen needs and pushes it.
// Use one open method per world, as several of them add records under the same guids, such as
// cu-open.
class CashUpWorld : public QWidget {
public:
    CashUpWorld(CashUpFill fill, int width, ToastPresenter &toasts, bool loading = false)
        : m_toasts(toasts) {
        // With loading, the health and validation requests are answered and the cash-up and
        // checksum fetches are held, so the screen stays at its loading line for the shot.
        // Otherwise requests go to the closed port and fail quickly, with no wait for a time
        // limit.
        if (loading) {
            m_backend = std::make_unique<test::FakeBackend>();
            m_backend->route(QStringLiteral("GET"), QStringLiteral("/health"), test::Answer::json(200, "{}"));
            m_backend->route(QStringLiteral("GET"), QStringLiteral("/validation"),
                             test::Answer::json(200, "{}"));
            m_backend->route(QStringLiteral("GET"), QStringLiteral("/cashups"), test::Answer::hold());
            m_backend->route(QStringLiteral("GET"), QStringLiteral("/checksums"), test::Answer::hold());
        } else {
            // This changes the environment of the whole process and not of this world alone, so it
            // outlasts the widget.
            qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        }
        // The order matters: the directory comes first, then the record adapters, then the boxes
        // that need both, and then the records. The stores are made last, over boxes that are
        // already filled.
        m_database.setDirectory(m_dir.path());
        registerRecordAdapters(m_database.registry());
        initializeBoxes(m_database);
        store(fill);
        m_registry = std::make_unique<StoreRegistry>(StoreServices(m_database, m_analytics, m_quiet));
        m_stack = new PageStack(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_stack);
        // The router and the context refer to each other. The router is therefore built first, the
        // context takes a reference to it, and the router gets the context's address afterwards.
        m_router = std::make_unique<Router>(*m_stack);
        m_context = std::make_unique<ScreenContext>(
            ScreenContext{*m_registry, *m_router, m_toasts, m_fakes.platform});
        m_router->setContext(m_context.get());
        // Remembered for markOnline, which has to write the wanted state again after the health
        // check.
        m_online = fill != CashUpFill::offline;
        resize(width, 760);
    }
    ~CashUpWorld() override {
        // The screens go first, by hand. As child widgets they would otherwise be deleted by the
        // QWidget destructor, which runs after the members they refer to (context, router, stores,
        // database) are gone.
        delete m_stack;
        if (m_backend) {
            // The held fetch ends (and its screen's steps with it) before the stores go.
            m_backend->dropHeld();
            pause(300);
        }
        m_router.reset();
        m_registry.reset();
    }

    // Shows the type step, with the cashier list opened if cashier is true. What it waits for
    // depends on the back end: the end of the opening checks at the closed port, or the start of
    // the loading line when the fetch is held.
    CashUpTypeScreen *openType(bool cashier) {
        auto *screen = new CashUpTypeScreen(*m_context, {});
        m_router->push(screen);
        // Only a world built with loading has a back end here. Waiting for that screen to stop
        // being busy would use up the full 5 seconds, as its fetch gets no answer.
        if (!m_backend) {
            (void)test::waitFor([screen] { return !screen->isBusy(); }, 5000);
            // This has to follow the wait: the failing health check marks the till offline, and
            // would undo an earlier change. In the offline world the same call writes false, so
            // its notice stays.
            markOnline();
        } else {
            (void)test::waitFor([screen] { return screen->isLoading(); }, 5000);
        }
        // Type 1 is a cashier's cash-up, 0 the store's.
        if (cashier)
            screen->selectType(1);
        // The online flag was changed in the box behind the screen's back, so it is drawn again
        // before the picture is taken.
        screen->redrawNow();
        return screen;
    }
    CashUpCashScreen *openCash() {
        // An unfinished store cash-up for the counting screen to find, stored before that screen
        // is built. It is dated 5 March 17:04:09, after the third sale at 21:02:41 the evening
        // before, so the three sales fall ahead of it.
        auto cashUp = std::make_shared<CashUp>();
        cashUp->guid = QStringLiteral("cu-open");
        cashUp->sguid = QStringLiteral("s1");
        cashUp->userGuid = QStringLiteral("u1");
        cashUp->cashupType = 0;
        cashUp->createdAt = QDateTime(QDate(2024, 3, 5), QTime(17, 4, 9));
        m_database.box<CashUp>(QStringLiteral("cashUpBox")).add(cashUp);
        auto *screen = new CashUpCashScreen(*m_context, {});
        m_router->push(screen);
        // The counts are handed in directly, without typing. The same texts are then put in the
        // fields, so that what the picture shows agrees with what was submitted.
        screen->submitCount(0, QStringLiteral("3"));
        screen->submitCount(2, QStringLiteral("1"));
        screen->submitCount(8, QStringLiteral("2"));
        screen->countField(0)->setText(QStringLiteral("3"));
        screen->countField(2)->setText(QStringLiteral("1"));
        screen->countField(8)->setText(QStringLiteral("2"));
        return screen;
    }

    // The overview of a store cash-up started between the second and the third sale (so the
    // banner shows), its cash counted 10.00 short and a tip on the first sale.
    // `moreTenders`: two more payment methods, five rows in the lines' table with its total.
    CashUpOverviewScreen *openOverview(bool blind, bool moreTenders = false) {
        // The records come before the screen, which opens on the cash-up stored here.
        storeOverview(blind, moreTenders);
        auto *screen = new CashUpOverviewScreen(*m_context, {});
        m_router->push(screen);
        return screen;
    }
    // Puts a store cash-up at its overview step. Payment methods and the blind setting are stored
    // first, so that they are in place when the cash-up's values are worked out.
    void storeOverview(bool blind, bool moreTenders) {
        // With Cash and Card from store() this makes four payment methods; the total is the fifth
        // row.
        if (moreTenders)
            for (const auto &[guid, name, category] :
                 {std::tuple{"tt-account", "Account", 2}, std::tuple{"tt-snapscan", "SnapScan", 1}}) {
                auto type = std::make_shared<TenderType>();
                type->guid = QString::fromLatin1(guid);
                type->name = QString::fromLatin1(name);
                type->category = category;
                m_database.box<TenderType>(QStringLiteral("tenderTypeBox")).add(type);
            }
        if (blind) {
            auto setting = std::make_shared<GeneralSetting>();
            setting->guid = QStringLiteral("g-blind");
            setting->setting = QStringLiteral("blind_cashup");
            setting->value = QStringLiteral("1");
            setting->active = 1;
            m_database.box<GeneralSetting>(QStringLiteral("generalSettingBox")).add(setting);
        }
        // Needs at least one sale in the box, as front() on an empty list is undefined. The
        // callers use the choice fill, which stores three.
        auto first = m_database.box<Basket>(QStringLiteral("basketBox")).values().front();
        first->tip = 5.0;
        first->save();
        auto cashUp = std::make_shared<CashUp>();
        cashUp->guid = QStringLiteral("cu-open");
        cashUp->sguid = QStringLiteral("s1");
        cashUp->userGuid = QStringLiteral("u1");
        cashUp->cashupType = 0;
        cashUp->note = QStringLiteral("Drawer recounted twice");
        // The sales were paid at 19:02:41, 20:02:41 and 21:02:41, so 20:32:41 leaves two before
        // the cash-up and one after it.
        cashUp->createdAt = QDateTime(QDate(2024, 3, 4), QTime(20, 32, 41));
        m_database.box<CashUp>(QStringLiteral("cashUpBox")).add(cashUp);
        CashUpBloc &cashUps = m_registry->get<CashUpBloc>();
        // The first two sales are 45.50 and 91.00, together 136.50, so a count of 126.50 is 10.00
        // short. The call is started and not waited for; a caller that goes on to press Complete
        // first waits until the overview has stopped populating.
        fireAndForget(cashUps.populateCashUpValues(cashUp, 126.5));
        // Completed cash-ups in this till carry step 3, so 2 leaves this one open at the overview.
        cashUp->step = 2;
        cashUp->save();
    }

    // The overview's Complete pressed while the back end takes the cash-up and does not answer:
    // what the cashier reads while the till waits on the send.
    CashUpOverviewScreen *openCompleting() {
        // The world was built without a back end, so one is made now, before anything is sent. Its
        // only route holds the send, and the destructor lets go of it later.
        m_backend = std::make_unique<test::FakeBackend>();
        m_backend->route(QStringLiteral("POST"), QStringLiteral("/cashups"), test::Answer::hold());
        CashUpOverviewScreen *screen = openOverview(false);
        (void)test::waitFor([screen] { return !screen->isPopulating(); }, 5000);
        // Pressed only after the wait for the values. The wait that follows ends when the back end
        // holds one request, which shows that the send has really left the till.
        screen->pressComplete();
        (void)test::waitFor([this] { return m_backend->heldCount() == 1; }, 1500);
        return screen;
    }

    // The Cash Up tab of a manager completing the overview while the back end hangs from the send
    // on: the history it goes on to, the cash-up marked Not Sent, and the notice that says so.
    CashUpScreen *openCompletedNotSent() {
        m_backend = std::make_unique<test::FakeBackend>();
        m_backend->hangFrom(QStringLiteral("POST"), QStringLiteral("/cashups"));
        // The permission is stored before the screen is made, since the tab differs for a user who
        // may manage cash-ups.
        grant("Allow Cash Up Management");
        storeOverview(false, false);
        auto *screen = new CashUpScreen(*m_context);
        m_router->push(screen);
        // The tab picks its own step from the stored cash-up, so the overview is looked up among
        // its children. If it isn't there, nothing is pressed, and the wait for the history runs
        // out after 10 seconds.
        if (auto *overview = screen->findChild<CashUpOverviewScreen *>()) {
            (void)test::waitFor([overview] { return !overview->isPopulating(); }, 5000);
            overview->pressComplete();
        }
        (void)test::waitFor([screen] { return screen->findChild<CashUpManageScreen *>() != nullptr; }, 10000);
        // The history refreshes when it opens; the picture waits up to 5 seconds for that to end,
        // so that it shows the list and the notice.
        if (auto *history = screen->findChild<CashUpManageScreen *>())
            (void)test::waitFor([history] { return !history->isRefreshing(); }, 5000);
        return screen;
    }

    // The Cash Up tab for a user who may manage cash-ups; `open`: the sidebar opened by the menu.
    CashUpScreen *openTab(bool open) {
        grant("Allow Cash Up Management");
        auto *screen = new CashUpScreen(*m_context);
        m_router->push(screen);
        // The tab opens on the type step, which runs the same opening check as in openType. It
        // gets the same treatment: wait, mark online, redraw.
        if (auto *type = screen->findChild<CashUpTypeScreen *>()) {
            (void)test::waitFor([type] { return !type->isBusy(); }, 5000);
            markOnline();
            type->redrawNow();
        }
        if (open) {
            // The sidebar slides, so the wait keeps the picture from catching it halfway.
            screen->toggleSidebar();
            (void)test::waitFor([screen] { return !screen->frame().isSliding(); }, 5000);
        }
        return screen;
    }

    // The history of a year's last days: completed cash-ups of both types, over, under and
    // balanced; `filters`: the filter row shown with a user chosen.
    CashUpManageScreen *openHistory(bool empty, bool filters) {
        // store() has already put the completed cu-done in the box, so an empty history means
        // removing what is there. The other case adds twelve cash-ups beside it, thirteen in
        // total.
        if (empty) {
            for (const auto &cashUp : m_database.box<CashUp>(QStringLiteral("cashUpBox")).values())
                cashUp->remove();
        } else {
            storeHistory();
        }
        auto *screen = new CashUpManageScreen(*m_context, {});
        m_router->push(screen);
        (void)test::waitFor([screen] { return !screen->isRefreshing(); }, 5000);
        if (filters) {
            screen->toggleFilters();
            // The field's text and the range are set separately, and have to be kept in agreement
            // by hand. The range ends at 23:59:59 so that the evening cash-up of 3 March is inside
            // it.
            screen->dateField()->setText(QStringLiteral("2024-02-20 to 2024-03-03"));
            screen->setDateRange(QDateTime(QDate(2024, 2, 20), QTime(0, 0)),
                                 QDateTime(QDate(2024, 3, 3), QTime(23, 59, 59)));
            // The entry is built by hand, so its name and guid must be those of the second user in
            // store(). Within the range, u2 has the cash-ups cu-h1, cu-h4, cu-h7 and cu-h10.
            screen->userDropdown()->dropdown().chooseEntry(
                {QStringLiteral("Pieter Botha"), QStringLiteral("u2"), std::nullopt, QVariant()});
        }
        return screen;
    }

    // The detail of the evening's store cash-up: its lines, 10.00 under, and the day's sales.
    CashUpDetailScreen *openDetail() {
        // Stored before the detail screen is built, as its reprint action depends on this
        // permission.
        grant("Allow Reprint");
        auto first = m_database.box<Basket>(QStringLiteral("basketBox")).values().front();
        first->tip = 5.0;
        first->save();
        auto cashUp = std::make_shared<CashUp>();
        cashUp->guid = QStringLiteral("cu-evening");
        cashUp->sguid = QStringLiteral("s1");
        cashUp->userGuid = QStringLiteral("u1");
        cashUp->cashupType = 0;
        cashUp->step = 3;
        // Must agree with the lines below: 263.00 declared less 273.00 calculated is -10.00.
        cashUp->difference = -10.0;
        cashUp->note = QStringLiteral("Drawer recounted twice");
        // Later than the last sale at 21:02:41, so the three sales since cu-done belong to it:
        // 45.50 + 91.00 + 136.50 = 273.00, the calculated cash.
        cashUp->createdAt = QDateTime(QDate(2024, 3, 4), QTime(23, 15, 2));
        m_database.box<CashUp>(QStringLiteral("cashUpBox")).add(cashUp);
        // The lines are written out as finished figures; nothing here works them out from the
        // sales. Changing an amount in store() means changing these too.
        const struct {
            const char *guid, *type, *name;
            double declared, calculated;
        } lines[] = {{"l1", "tt-cash", "Cash", 263.0, 273.0}, {"l2", "tt-card", "Card", 0.0, 0.0}};
        for (const auto &each : lines) {
            auto line = std::make_shared<CashUpLine>();
            line->guid = QString::fromLatin1(each.guid);
            // The guid of the cash-up is what ties a line to it.
            line->cashupGuid = cashUp->guid;
            line->tenderTypeGuid = QString::fromLatin1(each.type);
            line->tenderName = QString::fromLatin1(each.name);
            line->declared = each.declared;
            line->calculated = each.calculated;
            m_database.box<CashUpLine>(QStringLiteral("cashUpLineBox")).add(line);
        }
        auto *screen = new CashUpDetailScreen(*m_context, cashUp, {});
        m_router->push(screen);
        (void)test::waitFor([screen] { return !screen->isFetching(); }, 5000);
        return screen;
    }

private:
    // Gives u1, the signed-in user, a permission by its name. Two records are needed, the
    // permission and the link from the user to it. Their guids come from the name, as in p-Allow
    // Reprint and up-p-Allow Reprint, so two different permissions don't collide.
    void grant(const char *name) {
        const QString guid = QStringLiteral("p-") + QLatin1String(name);
        auto permission = std::make_shared<Permission>();
        permission->guid = guid;
        permission->name = QString::fromLatin1(name);
        m_database.box<Permission>(QStringLiteral("permissionBox")).add(permission);
        auto link = std::make_shared<UserPermission>();
        link->guid = QStringLiteral("up-") + guid;
        link->userGuid = QStringLiteral("u1");
        link->permissionGuid = guid;
        m_database.box<UserPermission>(QStringLiteral("userPermissionBox")).add(link);
    }

    // Twelve completed cash-ups, one a day going back from 3 March. Negative differences are
    // under, positive ones over, and 0.0 is balanced.
    void storeHistory() {
        const double differences[] = {0.0, -12.5, 3.2, 0.0, -0.5, 0.0, 45.0, 0.0, -1.0, 0.0, 0.0, 2.75};
        int n = 0;
        for (double difference : differences) {
            auto cashUp = std::make_shared<CashUp>();
            cashUp->guid = QStringLiteral("cu-h%1").arg(n);
            cashUp->sguid = QStringLiteral("s1");
            // Every third one, from n = 1 on, is a cashier's cash-up by u2; the rest are store
            // cash-ups by u1. The same test decides both fields, so user and type stay in step.
            cashUp->userGuid = n % 3 == 1 ? QStringLiteral("u2") : QStringLiteral("u1");
            cashUp->cashupType = n % 3 == 1 ? 1 : 0;
            cashUp->step = 3;
            cashUp->difference = difference;
            // Besides the day, each goes back 97 seconds more than the one before, so the times
            // differ too: n = 0 is 3 March 21:30:00, n = 1 is 2 March 21:28:23, and n = 11 is 21
            // February 21:12:13.
            cashUp->createdAt = QDateTime(QDate(2024, 3, 3), QTime(21, 30)).addDays(-n).addSecs(-97 * n);
            // The newest one was completed while the back end could not be reached.
            cashUp->isUploaded = cashUp->isSynced = n != 0;
            m_database.box<CashUp>(QStringLiteral("cashUpBox")).add(cashUp);
            ++n;
        }
    }

    // Writes the world's own state over what the failed health check left in the stored
    // configuration. Call it only after that check has ended.
    void markOnline() {
        for (const auto &config : m_database.box<VLocalConfig>(QStringLiteral("localConfigBox")).values()) {
            config->isOnline = m_online;
            config->save();
        }
    }

    // Fills the boxes for a signed-in company and site. The fill decides what is changed or left
    // out; the guids used here (s1, u1, u2, tt-cash, cu-done) are repeated as text in the open
    // methods and must stay the same there.
    void store(CashUpFill fill) {
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c1");
        company->isSignedIn = true;
        m_database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s1");
        site->name = QStringLiteral("Main");
        site->isSignedIn = true;
        m_database.box<Site>(QStringLiteral("siteBox")).add(site);
        auto config = std::make_shared<VLocalConfig>();
        config->isOnline = fill != CashUpFill::offline;
        m_database.box<VLocalConfig>(QStringLiteral("localConfigBox")).add(config);
        const struct {
            const char *guid, *fname, *sname;
        } people[] = {{"u1", "Thandi", "Mokoena"}, {"u2", "Pieter", "Botha"}};
        for (const auto &person : people) {
            auto user = std::make_shared<User>();
            user->guid = QString::fromLatin1(person.guid);
            user->fname = QString::fromLatin1(person.fname);
            user->sname = QString::fromLatin1(person.sname);
            user->live = true;
            // For the no-users notice the two people are still stored and live, but neither is
            // signed in. Otherwise u1 is the one signed in, the user that grant() gives
            // permissions to.
            user->isSignedIn = fill != CashUpFill::noUsers && user->guid == QLatin1String("u1");
            m_database.box<User>(QStringLiteral("userBox")).add(user);
        }
        // Without payment methods the sales are still stored, with tenders that point to a tt-cash
        // that has no record. The notice then has one cause and not two.
        if (fill != CashUpFill::noPaymentMethods) {
            const struct {
                const char *guid, *name;
                qint64 category;
            } types[] = {{"tt-cash", "Cash", 0}, {"tt-card", "Card", 1}};
            for (const auto &each : types) {
                auto type = std::make_shared<TenderType>();
                type->guid = QString::fromLatin1(each.guid);
                type->name = QString::fromLatin1(each.name);
                type->category = each.category;
                m_database.box<TenderType>(QStringLiteral("tenderTypeBox")).add(type);
            }
        }
        // The end of the last completed cash-up. The sales are timed from it, so that they fall
        // after it and are still to be cashed up.
        const QDateTime last(QDate(2024, 3, 4), QTime(18, 2, 41));
        auto done = std::make_shared<CashUp>();
        done->guid = QStringLiteral("cu-done");
        done->sguid = site->guid;
        done->userGuid = QStringLiteral("u1");
        done->cashupType = 0;
        done->step = 3;
        done->createdAt = last;
        m_database.box<CashUp>(QStringLiteral("cashUpBox")).add(done);
        // Leaves after the completed cash-up is stored, so this till has a past cash-up and
        // nothing sold since.
        if (fill == CashUpFill::noSales)
            return;
        int n = 0;
        for (const char *cashier : {"u1", "u2", "u1"}) {
            auto basket = std::make_shared<Basket>();
            // n is raised here, before its other uses, so the sales count from 1: b1 to b3 and
            // INV-101 to INV-103.
            basket->guid = QStringLiteral("b%1").arg(++n);
            basket->status = 3;
            basket->sguid = site->guid;
            basket->cashierGuid = QString::fromLatin1(cashier);
            basket->documentNumber = QStringLiteral("INV-10%1").arg(n);
            m_database.box<Basket>(QStringLiteral("basketBox")).add(basket);
            auto tender = std::make_shared<Tender>();
            tender->guid = QStringLiteral("t%1").arg(n);
            tender->basketGuid = basket->guid;
            tender->tenderTypeGuid = QStringLiteral("tt-cash");
            tender->title = QStringLiteral("Cash");
            // Gives 45.50, 91.00 and 136.50, paid one, two and three hours after the last cash-up.
            // By cashier that is 182.00 for u1 and 91.00 for u2. The figures in storeOverview and
            // openDetail rest on these amounts.
            tender->amount = 45.5 * n;
            tender->createdAt = tender->updatedAt = last.addSecs(3600 * n);
            m_database.box<Tender>(QStringLiteral("tenderBox")).add(tender);
        }
    }

    ToastPresenter &m_toasts;
    // Declared ahead of the database and the platform fakes: the fakes take its path when they are
    // built, and the folder is removed only after both are gone.
    QTemporaryDir m_dir;
    // Null while requests go to the closed port; the loading and sending shots set it.
    std::unique_ptr<test::FakeBackend> m_backend;
    db::BoxDatabase m_database;
    // Must stay above m_analytics, which is built on it.
    ShotAnalytics m_silent;
    AnalyticsService m_analytics{m_silent};
    // Takes the stores' toasts. The screens use m_toasts instead, so only their notices reach the
    // presenter given to the shot.
    ShotToasts m_quiet;
    test::FakePlatformServices m_fakes{m_dir.path()};
    std::unique_ptr<StoreRegistry> m_registry;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ScreenContext> m_context;
    // A child of this widget, yet deleted by hand in the destructor.
    QStackedWidget *m_stack = nullptr;
    bool m_online = true;
};

} // namespace

// Adds the shots in groups, one for each step. A shot is a name and a function that builds a new
// world when it is called, so no till is shared between two pictures. Some have a second function
// that acts on the built widget.
void addCashUpShots(std::vector<Shot> &shots) {
    for (int width : screenWidths()) {
        const QString suffix = QStringLiteral("-%1").arg(width);
        shots.push_back(
            {QStringLiteral("cashup-type-choice") + suffix, [width](ToastPresenter &toasts) -> QWidget * {
                 auto *world = new CashUpWorld(CashUpFill::choice, width, toasts);
                 world->openType(true);
                 return world;
             }});
        shots.push_back(
            {QStringLiteral("cashup-type-loading") + suffix, [width](ToastPresenter &toasts) -> QWidget * {
                 // The last argument asks for the held back end, which openType then waits on.
                 auto *world = new CashUpWorld(CashUpFill::choice, width, toasts, true);
                 world->openType(false);
                 return world;
             }});
        const struct {
            const char *name;
            CashUpFill fill;
        } notices[] = {{"cashup-type-offline", CashUpFill::offline},
                       {"cashup-type-no-users", CashUpFill::noUsers},
                       {"cashup-type-no-payment-methods", CashUpFill::noPaymentMethods},
                       {"cashup-type-no-sales", CashUpFill::noSales}};
        for (const auto &notice : notices) {
            shots.push_back({QString::fromLatin1(notice.name) + suffix,
                             [notice, width](ToastPresenter &toasts) -> QWidget * {
                                 // The notice is captured by value, because the table it comes
                                 // from is gone by the time this runs; its name points to a
                                 // literal, which stays.
                                 auto *world = new CashUpWorld(notice.fill, width, toasts);
                                 world->openType(false);
                                 return world;
                             }});
        }
    }
    for (int width : screenWidths()) {
        for (bool blind : {false, true}) {
            // The blind overview is left out at 960, which the ordinary one still covers if that
            // width is in the list.
            if (blind && width == 960)
                continue;
            // The first part is empty unless blind, giving names such as cashup-overview-560 and
            // cashup-overview-blind-560.
            const QString name = QStringLiteral("cashup-overview%1-%2")
                                     .arg(blind ? QStringLiteral("-blind") : QString())
                                     .arg(width);
            shots.push_back({name, [width, blind](ToastPresenter &toasts) -> QWidget * {
                                 auto *world = new CashUpWorld(CashUpFill::choice, width, toasts);
                                 world->openOverview(blind);
                                 return world;
                             }});
        }
    }
    // Four payment methods: the lines' table of five rows stands whole in the page.
    for (int width : {1280, 560})
        shots.push_back({QStringLiteral("cashup-overview-four-tenders-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new CashUpWorld(CashUpFill::choice, width, toasts);
                             world->openOverview(false, true);
                             return world;
                         }});
    // A counted amount tapped: the notice that a change is mailed to the store manager.
    for (int width : {1280, 560})
        shots.push_back({QStringLiteral("cashup-overview-amount-notice-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new CashUpWorld(CashUpFill::choice, width, toasts);
                             world->openOverview(false);
                             return world;
                         },
                         [](QWidget *built) -> QWidget * {
                             // The second step gets a plain widget, so the screen is looked up in
                             // it. Both the screen and the field are tested first; if either is
                             // missing the picture is taken without the click.
                             if (auto *screen = built->findChild<CashUpOverviewScreen *>())
                                 if (VTextFieldCurrencyCashup *field = screen->linesTable()->countedField(0))
                                     QTest::mouseClick(field, Qt::LeftButton);
                             pause(50);
                             return built;
                         }});
    for (int width : {1280, 560})
        shots.push_back({QStringLiteral("cashup-overview-completing-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new CashUpWorld(CashUpFill::choice, width, toasts);
                             world->openCompleting();
                             return world;
                         }});
    for (int width : {1280, 560})
        shots.push_back({QStringLiteral("cashup-tab-not-sent-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new CashUpWorld(CashUpFill::choice, width, toasts);
                             world->openCompletedNotSent();
                             return world;
                         }});
    for (int width : {1300, 1200, 1100}) {
        shots.push_back(
            {QStringLiteral("cashup-tab-%1").arg(width), [width](ToastPresenter &toasts) -> QWidget * {
                 auto *world = new CashUpWorld(CashUpFill::choice, width, toasts);
                 // The sidebar is opened by the menu at 1200 and 1100 only; the 1300 shot shows
                 // the tab as it first appears.
                 world->openTab(width <= 1200);
                 return world;
             }});
    }
    for (int width : screenWidths()) {
        // Only the filled history gets the filter row, as the empty one has nothing to narrow
        // down.
        const struct {
            const char *name;
            bool empty, filters;
        } histories[] = {{"cashup-history", false, false},
                         {"cashup-history-filters", false, true},
                         {"cashup-history-empty", true, false}};
        for (const auto &history : histories) {
            shots.push_back({QStringLiteral("%1-%2").arg(QLatin1String(history.name)).arg(width),
                             [history, width](ToastPresenter &toasts) -> QWidget * {
                                 auto *world = new CashUpWorld(CashUpFill::choice, width, toasts);
                                 world->openHistory(history.empty, history.filters);
                                 return world;
                             }});
        }
        shots.push_back(
            {QStringLiteral("cashup-detail-%1").arg(width), [width](ToastPresenter &toasts) -> QWidget * {
                 auto *world = new CashUpWorld(CashUpFill::choice, width, toasts);
                 world->openDetail();
                 return world;
             }});
    }
    for (int width : screenWidths()) {
        shots.push_back(
            {QStringLiteral("cashup-count-%1").arg(width), [width](ToastPresenter &toasts) -> QWidget * {
                 auto *world = new CashUpWorld(CashUpFill::choice, width, toasts);
                 world->openCash();
                 return world;
             }});
    }
    // A count the rule refuses: its message under its field, the coins below making room for it,
    // said there alone.
    for (int width : {1440, 1280, 560}) {
        shots.push_back(
            {QStringLiteral("cashup-count-refused-%1").arg(width), [width](ToastPresenter &toasts) -> QWidget * {
                 auto *world = new CashUpWorld(CashUpFill::choice, width, toasts);
                 CashUpCashScreen *screen = world->openCash();
                 // Field 1 is one that openCash leaves blank, so the refused -5 stands between
                 // accepted counts. Text and submission are both given, as there.
                 screen->countField(1)->setText(QStringLiteral("-5"));
                 screen->submitCount(1, QStringLiteral("-5"));
                 return world;
             }});
    }
}

} // namespace vantro::shots
