// The record sections of the settings: the users list (rows, loading, empty) and the user editor
// (new and stored), the customers and the locations with their editors, over a small till of their own (boxes
// in a temporary folder) and the stand-in back end, which serves the users' pictures and answers no reads.
// The list shots are taken before the refresh's 2-second pause ends. Then the onboarding pages, its skip
// dialog and its user editor.
#include "blocs/community_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "blocs/user_bloc.h"
#include "components/page_stack.h"
#include "components/picker_images.h"
#include "components/toast_service.h"
#include "components/v_text_fields.h"
#include "db/box_database.h"
#include "gallery.h"
#include "support/event_wait.h"
#include "manage/list_frame.h"
#include "models/community.h"
#include "models/company.h"
#include "models/local_config.h"
#include "models/permission.h"
#include "models/pin_hash.h"
#include "models/record_types.h"
#include "models/role.h"
#include "models/site.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "net/analytics_service.h"
#include "settings/customers/customer_editor_screen.h"
#include "settings/customers/customers_manage_screen.h"
#include "settings/locations/location_editor_screen.h"
#include "settings/locations/locations_manage_screen.h"
#include "settings/onboarding/onboarding_pages.h"
#include "settings/onboarding/onboarding_screens.h"
#include "settings/onboarding/users_setup_screen.h"
#include "settings/users/permission_groups.h"
#include "settings/users/user_editor_screen.h"
#include "settings/users/users_manage_screen.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shot_fakes.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "support/platform_fakes.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace vantro::shots {

namespace {

// A portrait stand-in: a coloured ground with a head and shoulders.
QByteArray recordPortrait(const QColor &ground) {
    // A square of 160 by 160 with shapes in a lighter shade of the ground, so one colour is enough
    // to tell two people apart.
    QImage image(160, 160, QImage::Format_RGB32);
    image.fill(ground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ground.lighter(160));
    painter.drawEllipse(QRect(52, 28, 56, 56));
    // The shoulders run from y 96 to y 196 and the image ends at 160, so the lower part of the
    // ellipse is cut off by the edge.
    painter.drawEllipse(QRect(24, 96, 112, 100));
    // Painting is ended before the image is read for encoding, as the painter would otherwise
    // still be active on it.
    painter.end();
    QByteArray png;
    // The buffer writes straight into png, which is declared first and so outlives it. The bytes
    // are sent as the body of a picture reply, with no file on disk.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A logo stand-in: a wide banner with a band and a mark.
QByteArray recordLogo(const QColor &ground) {
    // Twice as wide as high, unlike the square portrait, so a location's picture is shown with a
    // shape that does not fill a square.
    QImage image(500, 250, QImage::Format_RGB32);
    image.fill(ground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ground.lighter(150));
    painter.drawRoundedRect(QRect(40, 60, 130, 130), 24, 24);
    painter.drawRect(QRect(200, 90, 260, 26));
    painter.drawRect(QRect(200, 134, 180, 18));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// One till per shot, as a widget that can be photographed. The constructor fills the boxes and
// builds the stores and the router; an open function then pushes the screen; one of the when
// functions waits for what arrives later and returns the widget to shoot. Nothing is shared
// between two worlds but what the program itself shares, such as the picture cache.
class RecordsWorld : public QWidget {
public:
    // What store() puts in the boxes. The company and the location s1 are there in each case. none
    // adds only the local configuration; twoUsers and users add people, permissions and roles;
    // customers is users plus the customers; locations adds only more locations, with no
    // configuration and no users.
    enum class Fill { none, twoUsers, users, customers, locations };

    // toasts is kept by reference, so it must outlive the world. The height defaults to 760;
    // editors are given more so that more of their form fits.
    RecordsWorld(Fill fill, int width, ToastPresenter &toasts, int height = 760)
        : m_toasts(toasts) {
        // The two checks answer 200, so the till counts as online until goOffline() replaces the
        // health route.
        m_backend.route(QStringLiteral("GET"), QStringLiteral("/health"), test::Answer::json(200, "{}"));
        m_backend.route(QStringLiteral("GET"), QStringLiteral("/validation"), test::Answer::json(200, "{}"));
        // No read answers: a fetch that ends after its screen (and this world) went finds nothing to
        // store, and the permissions editor keeps the till's links when its read fails.
        m_backend.route(
            QStringLiteral("GET"), QStringLiteral("/pictures/thandi.png"),
            test::Answer{
                test::Answer::Kind::reply, 200, recordPortrait(QColor(0x8E, 0x5A, 0x3C)), "image/png", {}});
        m_backend.route(
            QStringLiteral("GET"), QStringLiteral("/pictures/harbour.png"),
            test::Answer{
                test::Answer::Kind::reply, 200, recordLogo(QColor(0x1F, 0x5F, 0x8B)), "image/png", {}});
        m_backend.route(
            QStringLiteral("GET"), QStringLiteral("/pictures/pieter.png"),
            test::Answer{
                test::Answer::Kind::reply, 200, recordPortrait(QColor(0x3C, 0x6E, 0x8E)), "image/png", {}});
        // The order matters here: the directory is set and the adapters are registered before the
        // boxes are opened, and the boxes are filled before the stores are built over them, so the
        // stores start with the records in place.
        m_database.setDirectory(m_dir.path());
        registerRecordAdapters(m_database.registry());
        initializeBoxes(m_database);
        store(fill);
        // The stores report to m_quiet, while the screens get the shot's own presenter through the
        // context below. A message from a store therefore does not go to the presenter of the
        // shot.
        m_registry = std::make_unique<StoreRegistry>(StoreServices(m_database, m_analytics, m_quiet));
        m_stack = new PageStack(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_stack);
        // Router and context need each other: the context is built with the router, and the router
        // is then handed the finished context. A screen can be pushed only after both steps, so
        // the open functions rely on a completed constructor.
        m_router = std::make_unique<Router>(*m_stack);
        m_context = std::make_unique<ScreenContext>(
            ScreenContext{*m_registry, *m_router, m_toasts, m_fakes.platform});
        m_router->setContext(m_context.get());
        resize(width, height);
    }
    ~RecordsWorld() override {
        // The pages go first because they work with the context, the router and the stores. Left
        // to the base class, the stack would be deleted only after the members were gone. Deleting
        // it here also takes it off the widget's list of children, so it is not deleted twice.
        delete m_stack;
        m_router.reset();
        // The stores go while the database is still there; it is a member and is destroyed after
        // this body has run.
        m_registry.reset();
    }

    // The screen is returned so that a shot can still change it, as the loading shot does through
    // frame().
    UsersManageScreen *openUsers() {
        auto *list = new UsersManageScreen(*m_context, {}, [] {});
        m_router->push(list);
        return list;
    }
    // Opens the editor for the stored user with this guid. A guid that no user has, such as "new",
    // gives a blank user instead.
    void openUser(const QString &guid) {
        std::shared_ptr<User> user;
        for (const auto &each : m_registry->get<UserBloc>().userBox().values())
            if (each->guid == guid)
                user = each;
        // The blank user gets the till's company and is live, but has no name, email or picture.
        // It is put in the box before the editor opens, so the editor works on a record that the
        // store holds, as it does for a stored user.
        if (!user) {
            user = std::make_shared<User>();
            user->guid = guid;
            user->cguid = QStringLiteral("c1");
            user->live = true;
            m_registry->get<UserBloc>().userBox().add(user);
        }
        m_router->push(new UserEditorScreen(
            *m_context, user, [] {}, [] {}));
    }
    // The editor of Pieter, given the PIN another user has and saved: refused.
    QWidget *whenPinRefused() {
        // Needs openUser() to have run first: the editor is looked up among the pages and used
        // without a check for null.
        auto *editor = m_stack->findChild<UserEditorScreen *>();
        // Aisha (u3) is stored without a PIN, so she is given 2468 here, as a hash. This must come
        // before the save below, or the same digits typed for Pieter would clash with nobody.
        for (const auto &each : m_registry->get<UserBloc>().userBox().values())
            if (each->guid == QStringLiteral("u3"))
                each->pin = hashPin(QStringLiteral("2468"), 10);
        editor->pin()->setText(QStringLiteral("2468"));
        // The save goes on after this call returns, so the wait looks for both the note and the
        // end of saving. isHidden() asks about the note alone, where isVisible() would also depend
        // on its parents. After 5 seconds the shot goes ahead whatever the state.
        editor->save();
        (void)test::waitFor([editor] { return !editor->pinTakenNote()->isHidden() && !editor->isSaving(); },
                            5000);
        return whenPicturesArrived();
    }
    // The till offline: the health check fails.
    void goOffline() {
        // The answer and the stored flag are changed together. With the route alone the
        // configuration would still say online; with the flag alone the next health check would
        // answer 200. Call it before opening a screen that should start offline.
        m_backend.route(QStringLiteral("GET"), QStringLiteral("/health"), test::Answer::json(503, "{}"));
        for (const auto &config : m_registry->get<LocalConfigBloc>().localConfigBox().values())
            config->isOnline = false;
    }
    CustomersManageScreen *openCustomers() {
        auto *list = new CustomersManageScreen(*m_context, {}, [] {});
        m_router->push(list);
        return list;
    }
    // Returns the stored customer, or has the store make a blank one when the guid is unknown.
    // Unlike the blank user of openUser(), this one does not carry the guid that was asked for.
    std::shared_ptr<Community> customer(const QString &guid) {
        for (const auto &each : m_registry->get<CommunityBloc>().communityBox().values())
            if (each->guid == guid)
                return each;
        // Making the record is an asynchronous task; runTask() runs it to its result, so the
        // caller gets a customer and not a pending task.
        auto blank = test::runTask(m_registry->get<CommunityBloc>().createAndRetreiveCustomer());
        return blank;
    }
    void openCustomer(const QString &guid) {
        m_router->push(new CustomerEditorScreen(
            *m_context, customer(guid), [] {}, [] {}));
    }
    // The till's dialog over an empty page.
    void openCustomerModal(const QString &guid) {
        // The dialog needs a page to belong to, so an empty one is pushed first and then passed as
        // its parent.
        auto *page = new QWidget;
        m_router->push(page);
        showCustomerEditorModal(*m_context, page, customer(guid), [] {});
    }
    LocationsManageScreen *openLocations() {
        auto *list = new LocationsManageScreen(*m_context, {}, [] {});
        m_router->push(list);
        return list;
    }
    // A stored location by guid, or a blank one as "Add Location" makes it.
    void openLocation(const QString &guid) {
        std::shared_ptr<Site> site;
        for (const auto &each : m_registry->get<SiteBloc>().siteBox().values())
            if (each->guid == guid)
                site = each;
        // Reached for "new", which matches no stored guid. The store makes the blank location,
        // just as customer() does for customers.
        if (!site)
            site = test::runTask(m_registry->get<SiteBloc>().createAndRetreiveSite());
        m_router->push(new LocationEditorScreen(
            *m_context, site, [] {}, [] {}));
    }
    // No location at all (a till whose box was emptied).
    void removeLocations() { m_registry->get<SiteBloc>().siteBox().clear(); }
    // page counts from 0: 0 is the welcome page, 1 the users page and 2 the last page.
    OnboardingScreens *openOnboarding(int page) {
        auto *screens = new OnboardingScreens(*m_context);
        m_router->push(screens);
        screens->pager().animateTo(page, 1);
        return screens;
    }
    // The onboarding's user editor over its users page, for a stored user or a blank one.
    void openOnboardingEditor(const QString &guid) {
        // The dialog belongs to the users page, so that page is brought up first.
        OnboardingScreens *screens = openOnboarding(1);
        // The pager has only just been told to move, so it gets a moment before the users page is
        // looked up.
        pause(100);
        auto *page = screens->findChild<UsersSetupScreen *>();
        std::shared_ptr<User> user;
        for (const auto &each : m_registry->get<UserBloc>().userBox().values())
            if (each->guid == guid)
                user = each;
        // As in openUser(), a blank user is put in the box before the editor sees it.
        if (!user) {
            user = std::make_shared<User>();
            user->guid = guid;
            user->cguid = QStringLiteral("c1");
            user->live = true;
            m_registry->get<UserBloc>().userBox().add(user);
        }
        // Without a users page no dialog opens, and the shot shows the onboarding alone.
        if (page)
            page->showAddUserModal(user);
    }
    // Waits (a while at most) until every picture on show has arrived.
    QWidget *whenPicturesArrived() {
        // m_pictures holds the addresses that store() gave to records. Each gets up to 3 seconds,
        // so the two pictures of the users fill can take 6 seconds at worst. With no pictures the
        // loop does nothing and only the pause remains.
        for (const QString &address : m_pictures)
            (void)test::waitFor(
                [&] {
                    // Asking for a picture also starts its loading if need be, so this works for
                    // pictures that the open screen does not show. Any state but loading ends the
                    // wait, so a failed picture does not hold it up for the full time.
                    return PickerImageCache::shared().request(address) != PickerImageCache::State::loading;
                },
                3000);
        // Time for the screens to take up the pictures and repaint after the cache has them.
        pause(400);
        return this;
    }

private:
    // Runs from the constructor, before the stores exist, and so writes to the boxes directly. It
    // leaves early twice: after the locations, and after the configuration when no people are
    // wanted.
    void store(Fill fill) {
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c1");
        company->name = QStringLiteral("Karoo Farm Stall");
        company->isSignedIn = true;
        m_database.box<Company>(QStringLiteral("companyBox")).add(company);
        // The location this till is signed into. It is stored for each fill, which is why the shot
        // of an empty locations list has to call removeLocations().
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s1");
        site->cguid = QStringLiteral("c1");
        site->name = QStringLiteral("Main Road");
        site->live = 1;
        site->createdAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
        site->isSignedIn = true;
        m_database.box<Site>(QStringLiteral("siteBox")).add(site);
        if (fill == Fill::locations) {
            storeLocations();
            return;
        }
        // Not reached by the locations fill, so a till with locations has no configuration record
        // and goOffline() would find no flag to change there.
        auto config = std::make_shared<VLocalConfig>();
        config->isOnline = true;
        m_database.box<VLocalConfig>(QStringLiteral("localConfigBox")).add(config);
        if (fill == Fill::none)
            return;
        struct Row {
            // picture is null for a user without one. The names include a very long one and an
            // empty surname, to show how a row copes with both.
            const char *guid;
            const char *fname;
            const char *sname;
            const char *picture;
            bool live;
        };
        const Row rows[] = {
            {"u1", "Thandi", "Nkosi", "thandi.png", true},
            {"u2", "Pieter", "van Wyk", "pieter.png", true},
            {"u3", "Aisha", "Daniels", nullptr, true},
            {"u4", "Johan Christoffel Hendrik", "van der Merwe-Oosthuizen", nullptr, false},
            {"u5", "Lerato", "", nullptr, true},
        };
        for (const Row &row : rows) {
            // Guids are compared as text: "u1" and "u2" pass, "u3" is greater than "u2" and ends
            // the loop. The rows must therefore stay in guid order.
            if (fill == Fill::twoUsers && QLatin1String(row.guid) > QLatin1String("u2"))
                break;
            auto user = std::make_shared<User>();
            user->guid = QString::fromLatin1(row.guid);
            user->cguid = company->guid;
            user->fname = QString::fromUtf8(row.fname);
            user->sname = QString::fromUtf8(row.sname);
            user->email =
                user->fname->section(QLatin1Char(' '), 0, 0).toLower() + QStringLiteral("@karoo.example");
            user->live = row.live;
            // Only Thandi (u1) is signed in, and the technician flag follows from that. The field
            // is optional, hence the value_or().
            user->isSignedIn = user->guid == QLatin1String("u1");
            user->technician = user->isSignedIn.value_or(false);
            user->isUploaded = user->isSynced = true;
            // The address is kept twice: on the user for the screens, and in m_pictures so that
            // whenPicturesArrived() knows what to wait for. A picture left out of the list could
            // be missing from the shot.
            if (row.picture) {
                const QString address =
                    m_backend.baseUrl() + QStringLiteral("/pictures/") + QLatin1String(row.picture);
                user->imagePath = address;
                m_pictures << address;
            }
            m_database.box<User>(QStringLiteral("userBox")).add(user);
        }
        // The catalogue, two roles, and Pieter's links.
        int index = 0;
        // These names must match the texts of the permission entries letter for letter. A name
        // that matches none makes no link and gives no error; the permission just shows as not
        // held.
        QStringList held{QStringLiteral("Allow Sale"), QStringLiteral("Allow Reprint"),
                         QStringLiteral("Allow Sales History"), QStringLiteral("Allow Cash Up Management"),
                         QStringLiteral("Sales Summary Report")};
        for (const PermissionEntry &entry : permissionEntries()) {
            // Entries of another kind are passed over before index is raised, so the permissions
            // are numbered p0, p1, p2 and so on without gaps.
            if (entry.kind != PermissionEntry::Kind::row)
                continue;
            auto permission = std::make_shared<Permission>();
            permission->guid = QStringLiteral("p%1").arg(index++);
            permission->name = QString::fromUtf8(entry.text);
            m_database.box<Permission>(QStringLiteral("permissionBox")).add(permission);
            if (!held.contains(*permission->name))
                continue;
            // A link joins a user and a permission by their guids. Its own guid comes from the
            // permission, so p3 would give l-p3; that is unique only because u2 is the one user
            // with links.
            auto link = std::make_shared<UserPermission>();
            link->guid = QStringLiteral("l-") + *permission->guid;
            link->userGuid = QStringLiteral("u2");
            link->permissionGuid = permission->guid;
            m_database.box<UserPermission>(QStringLiteral("userPermissionBox")).add(link);
        }
        for (const char *name : {"Manager", "Cashier"}) {
            auto role = std::make_shared<Role>();
            // The guid is the name in lower case: "Manager" becomes "manager".
            role->guid = QString::fromLatin1(name).toLower();
            role->name = QString::fromLatin1(name);
            m_database.box<Role>(QStringLiteral("roleBox")).add(role);
        }
        // Customers come on top of the people, so the customers fill also has users, permissions
        // and roles.
        if (fill == Fill::customers)
            storeCustomers();
    }
    // Adds to s1, which store() has already put in the box, so this fill ends with six locations.
    void storeLocations() {
        struct Row {
            const char *guid;
            const char *name; // none: a blank location left without saving
            const char *logo;
            bool live;
            bool deleted;
        };
        // One case per row: a logo, a very long name on a location that is not live, a name of one
        // letter, a deleted location, and one without a name.
        const Row rows[] = {
            {"s2", "Harbour Road", "harbour.png", true, false},
            {"s3", "Stellenbosch Wine Route Farm Stall and Deli", nullptr, false, false},
            {"s4", "k", nullptr, true, false},
            {"s5", "Old Depot", nullptr, false, true},
            {"s6", nullptr, nullptr, true, false},
        };
        for (const Row &row : rows) {
            auto site = std::make_shared<Site>();
            site->guid = QString::fromLatin1(row.guid);
            site->cguid = QStringLiteral("c1");
            // The name is left unset for a null row. Converting the null pointer would store an
            // empty name instead, which is not the same as none.
            if (row.name)
                site->name = QString::fromUtf8(row.name);
            site->live = row.live ? 1 : 0;
            site->isSignedIn = false;
            // A location left without saving has no contact details and no creation time either,
            // so s6 keeps only its guid, company, live flag and signed-in flag.
            if (row.name) {
                site->createdAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
                site->phoneNumber = QStringLiteral("021 555 0100");
                site->email = QString::fromLatin1(row.guid) + QStringLiteral("@karoo.example");
                site->taxNumber = QStringLiteral("4120198765");
                site->registrationNumber = QStringLiteral("2019/123456/07");
                site->address1 = QStringLiteral("3 Dock Road");
                site->address2 = QStringLiteral("V&A Waterfront");
                site->city = QStringLiteral("Cape Town");
                site->states = QStringLiteral("Western Cape");
                site->zip = QStringLiteral("8001");
                site->countryCode = QStringLiteral("ZA");
            }
            if (row.deleted)
                site->deletedAt = QDateTime(QDate(2024, 6, 1), QTime(8, 0));
            if (row.logo) {
                // As with the users, the address goes both on the record and in the list to wait
                // for.
                const QString address =
                    m_backend.baseUrl() + QStringLiteral("/pictures/") + QLatin1String(row.logo);
                site->imagePath = address;
                m_pictures << address;
            }
            m_database.box<Site>(QStringLiteral("siteBox")).add(site);
        }
    }
    void storeCustomers() {
        struct Row {
            const char *guid;
            const char *name;
            const char *fname;
            const char *sname;
            const char *type;
            double balance;
            bool live;
        };
        // The balances cover an amount owed either way and zero: 1250, -12.5 and 0. The names run
        // from a long company name to a customer with neither first name nor surname.
        const Row rows[] = {
            {"k1", "Bergview Guest House", "Marike", "Botha", "0", 1250.0, true},
            {"k2", "Cape Coastal Catering and Events Company (Pty) Ltd", "Sipho", "Dlamini", "0", -12.5,
             true},
            {"k3", "Nomsa Zulu", "Nomsa", "Zulu", "2", 0.0, true},
            {"k4", "Riverside Bakery", "Pieter", "", "0", 0.0, false},
            {"k5", "walk-in regular", "", "", "2", 0.0, true},
        };
        for (const Row &row : rows) {
            auto customer = std::make_shared<Community>();
            customer->guid = QString::fromLatin1(row.guid);
            customer->cguid = QStringLiteral("c1");
            customer->name = QString::fromUtf8(row.name);
            customer->fname = QString::fromUtf8(row.fname);
            customer->sname = QString::fromUtf8(row.sname);
            customer->email = QString::fromLatin1(row.guid) + QStringLiteral("@karoo.example");
            customer->number = QStringLiteral("0215550100");
            customer->type = QString::fromLatin1(row.type);
            customer->currentBalance = row.balance;
            customer->creditLimit = 500.0;
            // Only k1 passes the test: 1250 is over 1000, so its daily limit is 1. The other
            // balances are -12.5 or 0 and give a limit of 0.
            customer->dailyLimit = row.balance > 1000 ? 1.0 : 0.0;
            // A customer's live flag is the text "1" or "0", where a location's is a number and a
            // user's a bool.
            customer->live = row.live ? QStringLiteral("1") : QStringLiteral("0");
            customer->address1 = QStringLiteral("12 Long Street");
            customer->city = QStringLiteral("Cape Town");
            customer->createdAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
            customer->isUploaded = customer->isSynced = true;
            m_database.box<Community>(QStringLiteral("communityBox")).add(customer);
        }
    }

    // Not owned; the caller of the build function keeps it.
    ToastPresenter &m_toasts;
    test::FakeBackend m_backend;
    // Declared before the database and the platform fakes: m_fakes takes its path when it is
    // constructed, and on the way out the database is destroyed before the folder is removed.
    QTemporaryDir m_dir;
    db::BoxDatabase m_database;
    ShotAnalytics m_silent;
    AnalyticsService m_analytics{m_silent};
    ShotToasts m_quiet;
    test::FakePlatformServices m_fakes{m_dir.path()};
    // These three are pointers because they can be built only in the constructor's body, once the
    // boxes are filled and the stack exists.
    std::unique_ptr<StoreRegistry> m_registry;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ScreenContext> m_context;
    // A child of this widget, yet deleted by hand in the destructor so that its pages go before
    // the stores.
    QStackedWidget *m_stack = nullptr;
    QStringList m_pictures;
};

QWidget *recordsWhenReady(QWidget *built) {
    // The cast is unchecked, so this may be used only for a shot whose build function returns a
    // RecordsWorld.
    return static_cast<RecordsWorld *>(built)->whenPicturesArrived();
}

} // namespace

// Each shot has a name, a function that builds its world and, where something arrives later, a
// function that waits and gives the widget to shoot. The build functions run after this one has
// returned, so they capture the width by value, and each makes a new world of its own.
void addSettingsRecordShots(std::vector<Shot> &shots) {
    for (const int width : screenWidths()) {
        shots.push_back({QStringLiteral("settings-users-list-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new RecordsWorld(RecordsWorld::Fill::users, width, toasts);
                             world->openUsers();
                             return world;
                         },
                         recordsWhenReady});
        shots.push_back({QStringLiteral("settings-users-loading-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new RecordsWorld(RecordsWorld::Fill::users, width, toasts);
                             // Set after the screen is opened, so that the frame shows its loading
                             // state although the box holds users.
                             world->openUsers()->frame().setLoading(true);
                             return world;
                         },
                         recordsWhenReady});
        shots.push_back({QStringLiteral("settings-users-empty-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             // No users means no pictures, so this shot has no waiting function.
                             auto *world = new RecordsWorld(RecordsWorld::Fill::none, width, toasts);
                             world->openUsers();
                             return world;
                         }});
    }
    // The whole permission list, down to the settings' rows.
    shots.push_back({QStringLiteral("settings-user-editor-permissions-1300"),
                     [](ToastPresenter &toasts) -> QWidget * {
                         // 3300 high instead of the usual 760, so that the list fits without
                         // scrolling.
                         auto *world = new RecordsWorld(RecordsWorld::Fill::users, 1300, toasts, 3300);
                         world->openUser(QStringLiteral("u2"));
                         return world;
                     },
                     recordsWhenReady});
    for (const int width : screenWidths({700})) {
        shots.push_back({QStringLiteral("settings-user-editor-new-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new RecordsWorld(RecordsWorld::Fill::users, width, toasts, 1000);
                             world->openUser(QStringLiteral("new"));
                             return world;
                         },
                         recordsWhenReady});
        shots.push_back({QStringLiteral("settings-user-editor-stored-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new RecordsWorld(RecordsWorld::Fill::users, width, toasts, 1000);
                             // Pieter is the user with both a picture and permission links, so the
                             // stored editor has something to show in each part.
                             world->openUser(QStringLiteral("u2"));
                             return world;
                         },
                         recordsWhenReady});
    }
    for (const int width : screenWidths())
        shots.push_back({QStringLiteral("settings-user-editor-pin-taken-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new RecordsWorld(RecordsWorld::Fill::users, width, toasts, 1000);
                             // Only the editor is opened here. The PIN is typed and refused in the
                             // second function, which waits for the save to end.
                             world->openUser(QStringLiteral("u2"));
                             return world;
                         },
                         [](QWidget *built) { return static_cast<RecordsWorld *>(built)->whenPinRefused(); }});

    // The customers list and editor, and the till's customer dialog.
    for (const int width : screenWidths({700})) {
        shots.push_back({QStringLiteral("settings-customers-list-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new RecordsWorld(RecordsWorld::Fill::customers, width, toasts);
                             world->openCustomers();
                             return world;
                         },
                         recordsWhenReady});
        shots.push_back({QStringLiteral("settings-customers-empty-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             // The users fill has no customers, which gives an empty list on a
                             // till that is otherwise filled.
                             auto *world = new RecordsWorld(RecordsWorld::Fill::users, width, toasts);
                             world->openCustomers();
                             return world;
                         }});
        shots.push_back({QStringLiteral("settings-customers-offline-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new RecordsWorld(RecordsWorld::Fill::customers, width, toasts);
                             // Before the list is opened, so that the screen finds the till
                             // offline from its start.
                             world->goOffline();
                             world->openCustomers();
                             return world;
                         }});
    }
    for (const int width : screenWidths({700})) {
        for (const bool stored : {false, true})
            shots.push_back(
                {QStringLiteral("settings-customer-editor-%1-%2").arg(stored ? "stored" : "new").arg(width),
                 [width, stored](ToastPresenter &toasts) -> QWidget * {
                     auto *world = new RecordsWorld(RecordsWorld::Fill::customers, width, toasts, 1100);
                     world->openCustomer(stored ? QStringLiteral("k1") : QStringLiteral("new"));
                     return world;
                 }});
        shots.push_back({QStringLiteral("customer-modal-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world =
                                 new RecordsWorld(RecordsWorld::Fill::customers, width, toasts, 900);
                             world->openCustomerModal(QStringLiteral("new"));
                             return world;
                         },
                         [](QWidget *built) -> QWidget * {
                             // The dialog gets 700 ms to come up before the shot. No picture is
                             // waited for, as customers are stored without any.
                             pause(700);
                             return built;
                         }});
    }

    // The locations list and the location editor.
    for (const int width : screenWidths()) {
        shots.push_back({QStringLiteral("settings-locations-list-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new RecordsWorld(RecordsWorld::Fill::locations, width, toasts);
                             world->openLocations();
                             return world;
                         },
                         recordsWhenReady});
        shots.push_back({QStringLiteral("settings-locations-loading-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new RecordsWorld(RecordsWorld::Fill::locations, width, toasts);
                             world->openLocations()->frame().setLoading(true);
                             return world;
                         },
                         recordsWhenReady});
        shots.push_back({QStringLiteral("settings-locations-empty-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new RecordsWorld(RecordsWorld::Fill::none, width, toasts);
                             // Needed even with the none fill, since s1 is stored there too. It
                             // must come before the list is opened.
                             world->removeLocations();
                             world->openLocations();
                             return world;
                         }});
    }
    for (const int width : screenWidths()) {
        // The build function keeps only the pointer. That holds because string literals live as
        // long as the program; a pointer into a temporary string would not.
        for (const char *which : {"new", "stored"})
            shots.push_back(
                {QStringLiteral("settings-location-editor-%1-%2").arg(QLatin1String(which)).arg(width),
                 [width, which](ToastPresenter &toasts) -> QWidget * {
                     auto *world = new RecordsWorld(RecordsWorld::Fill::locations, width, toasts, 1000);
                     // The comparison is by text, not by pointer. s2 is the stored location with a
                     // logo, so the wait below has a picture to wait for.
                     world->openLocation(QLatin1String(which) == QLatin1String("new") ? QStringLiteral("new")
                                                                                      : QStringLiteral("s2"));
                     return world;
                 },
                 recordsWhenReady});
    }
    // The location this till is signed into: no Delete, wide or narrow.
    for (const int width : screenWidths())
        shots.push_back({QStringLiteral("settings-location-editor-signed-in-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world =
                                 new RecordsWorld(RecordsWorld::Fill::locations, width, toasts, 1000);
                             // s1 is stored with the signed-in flag set, while the rows of
                             // storeLocations() have it cleared. It has no logo, so nothing is
                             // waited for.
                             world->openLocation(QStringLiteral("s1"));
                             return world;
                         }});

    // The onboarding pages.
    for (const int width : screenWidths({800})) {
        // Makes the shot for one onboarding page. The inner function takes copies of width, fill
        // and index, as it runs long after this call.
        const auto page = [width](const QString &name, RecordsWorld::Fill fill, int index) {
            return Shot{QStringLiteral("onboarding-%1-%2").arg(name).arg(width),
                        [width, fill, index](ToastPresenter &toasts) -> QWidget * {
                            auto *world = new RecordsWorld(fill, width, toasts, 900);
                            world->openOnboarding(index);
                            return world;
                        },
                        recordsWhenReady};
        };
        shots.push_back(page(QStringLiteral("welcome"), RecordsWorld::Fill::none, 0));
        shots.push_back(page(QStringLiteral("users-none"), RecordsWorld::Fill::none, 1));
        // The two stored users both have pictures, so this is the page shot for which the picture
        // wait matters; the others only get its closing pause.
        shots.push_back(page(QStringLiteral("users-two"), RecordsWorld::Fill::twoUsers, 1));
        shots.push_back(page(QStringLiteral("complete"), RecordsWorld::Fill::none, 2));
        shots.push_back({QStringLiteral("onboarding-skip-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new RecordsWorld(RecordsWorld::Fill::none, width, toasts, 900);
                             world->openOnboarding(0);
                             return world;
                         },
                         [](QWidget *built) -> QWidget * {
                             pause(200);
                             // The skip dialog is opened in the waiting step, once the welcome
                             // page has had 200 ms. If that page is not found, the shot shows the
                             // onboarding without a dialog.
                             if (auto *welcome = built->findChild<OnboardingWelcomeScreen *>())
                                 welcome->skip();
                             pause(600);
                             return built;
                         }});
        for (const bool stored : {false, true}) {
            shots.push_back(
                {QStringLiteral("onboarding-editor-%1-%2").arg(stored ? "stored" : "new").arg(width),
                 [width, stored](ToastPresenter &toasts) -> QWidget * {
                     auto *world = new RecordsWorld(RecordsWorld::Fill::twoUsers, width, toasts, 900);
                     world->openOnboardingEditor(stored ? QStringLiteral("u2") : QStringLiteral("new"));
                     return world;
                 },
                 [](QWidget *built) -> QWidget * {
                     // First the dialog gets time to come up, then the pictures of both users are
                     // waited for.
                     pause(700);
                     return recordsWhenReady(built);
                 }});
        }
    }
}

} // namespace vantro::shots
