// The main navigator's bars and the pending-uploads dialog over a small till: a signed-in user and
// location, a few records still waiting for the back end, the till offline and an update offered.
#include "blocs/basket_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/dialog_presenter.h"
#include "platform/durations.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "db/box_database.h"
#include "gallery.h"
#include "models/basket.h"
#include "models/brand.h"
#include "models/local_config.h"
#include "models/permission.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "net/analytics_service.h"
#include "net/update_checker.h"
#include "platform/analytics.h"
#include "platform/device_info.h"
#include "platform/documents_folder.h"
#include "platform/file_opener.h"
#include "platform/file_saver.h"
#include "platform/image_picker.h"
#include "platform/toasts.h"
#include "platform/url_opener.h"
#include "root/v_navigation_bar.h"
#include "shell/invalid_session.h"
#include "shell/local_database.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shell/v_sync_modal_screen.h"
#include "shell/v_tab_bar_mobile.h"
#include "shot_fakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace vantro::shots {

namespace {

// Adds named shots of the shell's bars and dialogs, where a shot pairs a name with a function that
// builds a widget when called. The builders draw on one shared ShotTill, which ties a seeded
// database to the stores, the router and platform services that do nothing real. Most window shots
// go through barWindow, which sets the till online or offline and then puts a navigation bar at
// the top. State written to the till outlasts the shot that wrote it, so a builder has to set what
// it depends on or accept what an earlier one left.
class ShotToastSink final : public ToastSink {
public:
    void present(const Toast &) override {}
};
class ShotDevice final : public DeviceInfoService {
public:
    QCoro::Task<DeviceFacts> deviceFacts() override { co_return DeviceFacts{}; }
};
class ShotPicker final : public ImagePicker {
public:
    QCoro::Task<std::optional<QByteArray>> pickImage() override { co_return std::nullopt; }
};
class ShotSaver final : public FileSaver {
public:
    QCoro::Task<> platformSpecificDownloadFile(QByteArray, QString) override { co_return; }
};
class ShotFolder final : public DocumentsFolder {
public:
    QCoro::Task<QString> path() override { co_return QString(); }
};
class ShotOpener final : public FileOpener {
public:
    QCoro::Task<> open(QString) override { co_return; }
};
class ShotLinks final : public UrlOpener {
public:
    // Reports success although nothing is opened, so a caller takes the path of a launched link.
    QCoro::Task<bool> launch(QString) override { co_return true; }
};
class ShotUpdates final : public UpdateChecker {
public:
    // The argument is ignored, so an update is offered whatever version is passed in. Only the
    // version text is filled; the other three fields stay empty.
    QCoro::Task<std::optional<UpdateMetadata>> getUpdateMetadataIfAvailable(QString) override {
        co_return UpdateMetadata{QStringLiteral("1.90.0"), QString(), QString(), QString()};
    }
};

// The till the shots show; made at the first shot and kept for the run.
struct ShotTill {
    // The order matters. The directory and the record adapters are in place before the boxes are
    // initialised, and the registry and router exist before the context dereferences them. The
    // router gets the context afterwards because each needs the other. Seeding comes last, since
    // it adds to boxes that must already be set up.
    ShotTill() {
        database.setDirectory(folder.path());
        registerRecordAdapters(database.registry());
        initializeBoxes(database);
        registry = std::make_unique<StoreRegistry>(StoreServices(database, analytics, toasts));
        router = std::make_unique<Router>(stack);
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, presenter, platform});
        router->setContext(context.get());
        seed();
    }

    // The record's own type selects the typed box, so callers give only the box name. That name
    // has to belong to a box holding the same type.
    template <class T> void add(const char *box, std::shared_ptr<T> record) {
        database.box<T>(QString::fromLatin1(box)).add(std::move(record));
    }
    // Because the signed-out records are added first, a widget that took the first user or site
    // instead of the signed-in one would show Mandla or First Street rather than Ann and Main
    // Street.
    void seed() {
        // A used till: the manager who signed out and the first location come first in their boxes.
        auto manager = std::make_shared<User>();
        manager->guid = QStringLiteral("u-0");
        manager->fname = QStringLiteral("Mandla");
        manager->sname = QStringLiteral("Manager");
        manager->isSignedIn = false;
        add("userBox", manager);
        auto firstSite = std::make_shared<Site>();
        firstSite->guid = QStringLiteral("s-0");
        firstSite->name = QStringLiteral("First Street");
        firstSite->isSignedIn = false;
        add("siteBox", firstSite);
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("u-1");
        user->fname = QStringLiteral("Ann");
        user->sname = QStringLiteral("Smith");
        user->isSignedIn = true;
        add("userBox", user);
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s-1");
        site->name = QStringLiteral("Main Street");
        site->isSignedIn = true;
        add("siteBox", site);
        // The only config record seeded here. setOnline() later flips its flag in place instead of
        // adding another.
        auto config = std::make_shared<VLocalConfig>();
        config->isOnline = true;
        add("localConfigBox", config);
        // Numbers a permission and its link together: the permission's guid increments n and the
        // link reuses it, giving p-1 with l-1 up to p-3 with l-3.
        int n = 0;
        for (const char *name : {"Allow Supplier Management", "Allow Reports", "Allow Store Switching"}) {
            auto permission = std::make_shared<Permission>();
            permission->guid = QStringLiteral("p-%1").arg(++n);
            permission->name = QString::fromLatin1(name);
            add("permissionBox", permission);
            // A permission reaches a user only through a link record, so without this one the
            // permission would exist but not belong to u-1.
            auto link = std::make_shared<UserPermission>();
            link->guid = QStringLiteral("l-%1").arg(n);
            link->userGuid = QStringLiteral("u-1");
            link->permissionGuid = permission->guid;
            add("userPermissionBox", link);
        }
        // Three brands, b-0 to b-2, with nothing but a guid set; their other fields keep the
        // model's defaults.
        for (int i = 0; i < 3; ++i) {
            auto brand = std::make_shared<Brand>();
            brand->guid = QStringLiteral("b-%1").arg(i);
            add("brandBox", brand);
        }
        auto sale = std::make_shared<Basket>();
        sale->guid = QStringLiteral("sale-1");
        sale->status = 3;
        add("basketBox", sale);
    }
    // Changes the stored flag and then tells listeners, so that bars built earlier on the same
    // till can follow as well as new ones.
    void setOnline(bool online) {
        for (const auto &config : database.box<VLocalConfig>(QStringLiteral("localConfigBox")).values()) {
            config->isOnline = online;
            config->save();
        }
        // Emitted once after the loop, so a listener that reads the box finds the saved records
        // already changed.
        Q_EMIT registry->get<LocalConfigBloc>().changed();
    }

    // QTemporaryDir removes its folder when destroyed, but till() never deletes the ShotTill, so
    // the folder is removed by the routine registered there instead.
    QTemporaryDir folder;
    db::BoxDatabase database;
    ShotAnalytics analyticsLayer;
    // Members are initialised in the order they are declared. Keep a service above the member
    // built from it, as with analyticsLayer here, sink for presenter, and the device, picker and
    // other services for platform.
    AnalyticsService analytics{analyticsLayer};
    ShotToasts toasts;
    ShotToastSink sink;
    ToastPresenter presenter{sink};
    ShotDevice deviceService;
    DeviceInfo deviceInfo{deviceService};
    ShotPicker picker;
    ShotSaver saver;
    ShotFolder documents;
    ShotOpener opener;
    ShotLinks links;
    ShotUpdates updates;
    PlatformServices platform{deviceInfo, picker, saver, documents, opener, nullptr, &links, &updates};
    // A widget can't be created before the QApplication exists, which is one reason the till is
    // made on demand and not as a global object.
    QStackedWidget stack;
    // These three start empty and are filled in the constructor body, because they need the
    // database to be set up first.
    std::unique_ptr<StoreRegistry> registry;
    std::unique_ptr<Router> router;
    std::unique_ptr<ScreenContext> context;
};

// Kept for the whole run: the stores must outlive every widget the gallery keeps.
ShotTill &till() {
    // The static pointer is initialised once, on the first call, and the object is never deleted.
    // That keeps the stores alive through the application's shutdown, when kept widgets may still
    // refer to them.
    static ShotTill *shared = [] {
        auto *made = new ShotTill;
        // Its folder goes with the application, so that no run leaves one behind.
        qAddPostRoutine([] { QDir(till().folder.path()).removeRecursively(); });
        return made;
    }();
    return *shared;
}

// A window of the given width with the bar across its top.
QWidget *barWindow(int width, int height, bool offline, VNavigationBar **made = nullptr) {
    ShotTill &shotTill = till();
    // The flag lives in the shared till, so it is set on every call. After the offline shot, the
    // next bar window puts the till back online.
    shotTill.setOnline(!offline);
    auto *window = new QWidget;
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, ThemeService::current().pageBackground);
    window->setPalette(palette);
    auto *column = new QVBoxLayout(window);
    // Without margins the bar reaches the window's edges, as it would at the top of a real screen.
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new VNavigationBar(
        *shotTill.context, 0, [](int) {}, window);
    // The plain bar shots use a window 85 high as well, so the bar fills them. Taller windows
    // leave room below it for a menu or a page.
    bar->setFixedHeight(85);
    column->addWidget(bar);
    // Takes up the spare height below the bar. It is layout item 1, after the bar at 0, and the
    // dialog-over-page shots rely on that position.
    column->addStretch(1);
    window->resize(width, height);
    // Callers that don't need the bar itself leave this null; the menu shot passes a pointer so
    // that it can open the dropdown.
    if (made)
        *made = bar;
    return window;
}

} // namespace

void addShellBarShots(std::vector<Shot> &shots) {
    // The width is captured by value, since the builder runs after the loop variable has gone.
    for (const int width : {1440, 1366, 579}) {
        shots.push_back({QStringLiteral("shell-navigation-bar-%1").arg(width),
                         [width](ToastPresenter &) { return barWindow(width, 85, false); }});
    }
    shots.push_back({QStringLiteral("shell-navigation-bar-offline"),
                     [](ToastPresenter &) { return barWindow(1000, 85, true); }});
    shots.push_back({QStringLiteral("shell-navigation-bar-menu"), [](ToastPresenter &) {
                         VNavigationBar *bar = nullptr;
                         QWidget *window = barWindow(1000, 480, false, &bar);
                         // The window is shown before the dropdown opens, because a layout that
                         // has never been shown may not have given the bar its final place and
                         // size.
                         window->show();
                         pause(20);
                         bar->openDropdown();
                         return window;
                     }});
    // A dialog over the page beneath the bar (as "Sale Complete" stands over the till): the bar dims
    // with the page and takes no tap while it is open.
    for (const int width : {1280, 560}) {
        shots.push_back({QStringLiteral("shell-dialog-over-page-%1").arg(width), [width](ToastPresenter &) {
                             QWidget *window = barWindow(width, kShellHeight, false);
                             auto *page = new QWidget(window);
                             page->setObjectName(QStringLiteral("shotPage"));
                             // The cast holds because barWindow() installs a QVBoxLayout on the
                             // windows it returns. Changing the layout there would break this.
                             auto *column = static_cast<QVBoxLayout *>(window->layout());
                             // The page goes in at index 1, between the bar at 0 and the stretch,
                             // which moves to index 2.
                             column->insertWidget(1, page, 1);
                             // With the trailing stretch set to 0, the page gets all the height
                             // left under the bar instead of sharing it.
                             column->setStretch(2, 0);
                             auto *card = new QWidget;
                             card->setObjectName(QStringLiteral("shotDialog"));
                             auto *lines = new QVBoxLayout(card);
                             lines->setContentsMargins(24, 24, 24, 24);
                             auto *title = new QLabel(QStringLiteral("Sale Complete"), card);
                             QFont bold = title->font();
                             bold.setPixelSize(20);
                             bold.setWeight(QFont::DemiBold);
                             title->setFont(bold);
                             lines->addWidget(title);
                             lines->addWidget(new QLabel(QStringLiteral("Change 0.00"), card));
                             lines->addWidget(new VPrimaryButton(QStringLiteral("New Sale"), [] {}, card));
                             // Leaves at least 20 on either side, up to a width of 420. Both
                             // widths used here give 420, from 1240 and 520; the margin would only
                             // count in windows narrower than 460.
                             card->setFixedWidth(std::min(width - 40, 420));
                             window->show();
                             pause(20);
                             DialogOptions options;
                             // With no slide, the card is not caught partway through its entrance.
                             options.slideMs = 0;
                             // Presented on the page and not on the window, to match a dialog
                             // raised by a screen that sits under the bar.
                             DialogLayer::present(page, card, options);
                             pause(50);
                             return window;
                         }});
    }
    shots.push_back({QStringLiteral("shell-invalid-session"), [](ToastPresenter &) {
                         // The scale applies until the builder returns, so it is declared before
                         // the modal is shown and covers the pause too.
                         ScopedDurationScale fast(0.01);
                         QWidget *window = barWindow(1000, 480, false);
                         window->show();
                         showInvalidSessionModal(window, {});
                         pause(50);
                         return window;
                     }});
    for (const int width : {1000, 600}) {
        shots.push_back({QStringLiteral("shell-tab-bar-mobile-%1").arg(width), [width](ToastPresenter &) {
                             // This builder doesn't use barWindow(), so it resets the flag itself;
                             // otherwise the offline shot's state could carry over.
                             till().setOnline(true);
                             auto *bar = new VTabBarMobile(*till().registry, 1, [](int) {});
                             bar->resize(width, 90);
                             // The cast makes the lambda's deduced return type QWidget *, like the
                             // other builders.
                             return static_cast<QWidget *>(bar);
                         }});
    }
    for (const int width : {1000, 600}) {
        shots.push_back({QStringLiteral("shell-pending-uploads-%1").arg(width), [width](ToastPresenter &) {
                             ScopedDurationScale fast(0.01);
                             auto *window = new QWidget;
                             window->resize(width, 860);
                             window->show();
                             // Nothing here sets the online flag, so the dialog works with the
                             // state last written to the till. In list order that is online, from
                             // the tab bar shots.
                             DialogLayer::present(window, new VSyncModalScreen(*till().registry));
                             pause(50);
                             return window;
                         }});
    }
    // A sale the back end refused: its row in the refused list, with the back end's reason.
    for (const int width : {1000, 560}) {
        shots.push_back({QStringLiteral("shell-pending-uploads-refused-%1").arg(width),
                         [width](ToastPresenter &) {
                             ScopedDurationScale fast(0.01);
                             LocalConfigBloc &config = till().registry->get<LocalConfigBloc>();
                             LocalConfigBloc::Refusal refusal;
                             refusal.path = QStringLiteral("/baskets");
                             // A fallback guid, kept when no sale in the box has both a guid and a
                             // document number.
                             refusal.guid = QStringLiteral("shot-refused-sale");
                             // The first sale with both values wins, so the refusal refers to a
                             // sale that is really in the box when there is one.
                             for (const auto &sale : till().registry->get<BasketBloc>().basketBox().values())
                                 if (sale && sale->guid && sale->documentNumber) {
                                     refusal.guid = *sale->guid;
                                     break;
                                 }
                             // HTTP 422 means the server understood the request but would not
                             // process its content, which fits a sale number already in use.
                             refusal.status = 422;
                             refusal.reason = QStringLiteral("The sale number S-FTNL-395 is already in use");
                             // Noted before the dialog is built, so the refusal is there when the
                             // dialog reads the store. It goes into the shared till and not into
                             // this window, which is why these shots are listed after the plain
                             // pending-uploads ones.
                             config.noteRefused(refusal);
                             auto *window = new QWidget;
                             window->resize(width, 860);
                             window->show();
                             DialogLayer::present(window, new VSyncModalScreen(*till().registry));
                             pause(50);
                             return window;
                         }});
    }
}

} // namespace vantro::shots
