// The settings screen (wide, at 1200 closed and open, narrow with its panel open; online and
// offline), the account section, the support section at three widths, and the general settings
// with their dialogs (payment methods, receipt lines, the card-terminal panel), over a small till
// of their own (boxes in a temporary folder) whose signed-in user may do everything.
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/dialog_presenter.h"
#include "components/page_stack.h"
#include "components/toast_service.h"
#include "components/v_text_fields.h"
#include "db/box_database.h"
#include "gallery.h"
#include "models/company.h"
#include "models/general_setting.h"
#include "models/local_config.h"
#include "models/receipt_line.h"
#include "models/receipt_printer.h"
#include "models/record_types.h"
#include "models/site.h"
#include "models/tender_type.h"
#include "models/user.h"
#include "net/analytics_service.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"
#include "platform/qt_waits.h"
#include "printing/extension_service.h"
#include "printing/subnet_scanner.h"
#include "settings/account_settings_screen.h"
#include "settings/general_settings_screen.h"
#include "settings/hardware/hardware_manage_screen.h"
#include "settings/manage_lines_screen.h"
#include "settings/nueft_settings_widget.h"
#include "settings/settings_screen.h"
#include "settings/support_details_screen.h"
#include "settings/tender_type_selection_widget.h"
#include "shell/local_database.h"
#include "support/event_wait.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shot_fakes.h"
#include "support/platform_fakes.h"

#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace vantro::shots {

namespace {

// Two network printers answer, after a pause when the shot shows the search. Like the real scan,
// the pause ends when the page that asked closes, so no search is left waiting after its shot.
class ShotPrinterScanner final : public SubnetScanner {
public:
    // Milliseconds to wait before answering. At zero or less the scan answers without waiting.
    int pauseMs = 0;
    // The hosts, the port and the number passed in are ignored: the same two reports come back
    // whatever was asked. Only the last argument matters, and only while a pause is running.
    QCoro::Task<QList<ScanReport>> scan(QStringList, quint16, int, const QObject *stopWith) override {
        if (pauseMs > 0) {
            // The gate lives in the coroutine, and both functions below refer to it. They are
            // bound to the gate's context object, so Qt drops them once that object is destroyed.
            AwaitGate pause;
            QTimer::singleShot(pauseMs, pause.context(), [&pause] { pause.open(); });
            // The caller may pass no object, and then only the timer ends the pause. Otherwise
            // whichever comes first opens the gate.
            if (stopWith)
                QObject::connect(stopWith, &QObject::destroyed, pause.context(), [&pause] { pause.open(); });
            co_await pause.wait();
        }
        // The higher address comes first, so the reports are not in numeric order.
        co_return QList<ScanReport>{{QStringLiteral("127.0.0.40"), true},
                                    {QStringLiteral("127.0.0.7"), true}};
    }
};

// One till for one shot, used in a fixed order: the constructor builds the stores, the store
// methods add further records, and an open method pushes a page and, for most pages, keeps a
// pointer to it. The store calls come before the open call, so the page finds the records when it
// is built. A capture step later gets the same object back as a plain QWidget and casts it to
// reach those pointers.
class SettingsWorld : public QWidget {
public:
    SettingsWorld(bool online, int width, ToastPresenter &toasts, int height = 760)
        : m_toasts(toasts) {
        qputenv("VANTRO_BACKEND_URL", "http://127.0.0.1:9");
        m_database.setDirectory(m_dir.path());
        registerRecordAdapters(m_database.registry());
        initializeBoxes(m_database);
        // Needs the opened boxes, and runs before the registry so that the stores start with a
        // signed-in company, site and user.
        fill(online);
        // These stand in for the machine the shots run on, so the device details are the same
        // everywhere. The memory is 8 x 1024 x 1024 x 1024 bytes, too large for a 32-bit int,
        // hence the qint64. The processor frequency is present as a key but has no value, which
        // shows how the page treats a missing fact.
        m_fakes.deviceService.facts = {{QStringLiteral("computerName"), QStringLiteral("Front Counter")},
                                       {QStringLiteral("hostName"), QStringLiteral("till-01")},
                                       {QStringLiteral("arch"), QStringLiteral("x86_64")},
                                       {QStringLiteral("model"), QStringLiteral("OptiPlex 3000")},
                                       {QStringLiteral("kernelVersion"), QStringLiteral("6.1.0-18-amd64")},
                                       {QStringLiteral("activeCPUs"), 4},
                                       {QStringLiteral("memorySize"), qint64(8589934592)},
                                       {QStringLiteral("cpuFrequency"), QVariant()}};
        m_registry = std::make_unique<StoreRegistry>(StoreServices(m_database, m_analytics, m_quiet));
        m_stack = new PageStack(this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_stack);
        m_router = std::make_unique<Router>(*m_stack);
        m_context = std::make_unique<ScreenContext>(
            ScreenContext{*m_registry, *m_router, m_toasts, m_fakes.platform});
        // The router keeps a bare pointer, so the context has to outlive it. The destructor sees
        // to that by resetting the router before the members go.
        m_router->setContext(m_context.get());
        resize(width, height);
    }
    // Deleting the stack destroys the pages while the registry is still there. It is also what
    // ends a printer search still in its pause, since the scan watches the page that asked for it.
    // The context is left to the members' own destruction, after the router that points at it.
    ~SettingsWorld() override {
        delete m_stack;
        m_router.reset();
        m_registry.reset();
    }

    // An empty section opens the screen with none chosen by the caller. The pointer is kept
    // because withSidebarOpen needs it.
    SettingsScreen *openSettings(std::optional<int> section) {
        settings = new SettingsScreen(*m_context, section);
        m_router->push(settings);
        return settings;
    }
    // The section on its own, without the settings screen and its sidebar around it. The callback
    // the page asks for does nothing here, as there is nowhere to go back to. No pointer is kept,
    // because no capture step works on this page.
    void openAccount() {
        m_router->push(new AccountSettingsScreen(*m_context, [] {}));
    }
    // Keeps the page, which the share dialog shot calls again after it is built.
    void openSupport() {
        support = new SupportDetailsScreen(*m_context, [] {});
        m_router->push(support);
    }

    // Also kept for later: the receipt line and card-terminal shots open their dialogs through
    // this page.
    GeneralSettingsScreen *openGeneral() {
        general = new GeneralSettingsScreen(*m_context, [] {});
        m_router->push(general);
        return general;
    }
    // The widget is only a part of a page, so it gets a plain page of its own with a margin of 20.
    // The stretch below takes the spare height and keeps the widget at the top. The page owns the
    // widget, so the kept pointer lasts as long as the page does.
    TenderTypeSelectionWidget *openPaymentMethods() {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(20, 20, 20, 20);
        payments = new TenderTypeSelectionWidget(*m_context, page);
        column->addWidget(payments);
        column->addStretch(1);
        m_router->push(page);
        return payments;
    }
    // Switches every flag on (but the five-second sign-out) with two receipts and the prefix "INV".
    void storeFlags() {
        auto box = m_database.box<GeneralSetting>(QStringLiteral("generalSettingBox"));
        // Runs over the screen's own list, so a flag added there is switched on here without a
        // change.
        for (const GeneralSettingsScreen::Flag &flag : GeneralSettingsScreen::flags()) {
            // qstrcmp compares the text and gives 0 when it is equal, so it does not matter
            // whether both keys are the same pointer.
            if (qstrcmp(flag.key, general_setting_keys::kSignOutAfter5Sec) == 0)
                continue;
            box.add(setting(QString::fromLatin1(flag.key), QStringLiteral("1")));
        }
        // Values are stored as text, so the count is "2" and not a number. These two settings take
        // a value and are added apart from the on/off flags.
        box.add(setting(QString::fromLatin1(general_setting_keys::kNumberOfReceipts), QStringLiteral("2")));
        box.add(setting(QString::fromLatin1(general_setting_keys::kDocNoPrefix), QStringLiteral("INV")));
    }
    // One flag switched on while the back end could not be reached.
    void storeUnsaved() {
        // setting() marks a record as uploaded and synced. Both marks are cleared before the
        // record goes into the box, so the page never sees it as saved.
        auto record = setting(QString::fromLatin1(general_setting_keys::kBlindCashup), QStringLiteral("1"));
        record->isUploaded = record->isSynced = false;
        m_database.box<GeneralSetting>(QStringLiteral("generalSettingBox")).add(record);
    }
    // Cash and Card selected, two custom methods.
    void storeTenderTypes() {
        auto box = m_database.box<TenderType>(QStringLiteral("tenderTypeBox"));
        // The index leaves out 2 (0, 1, 3, 4), so the positions have a gap. All four types belong
        // to company c1, the one fill() signs in.
        const auto add = [&](const char *guid, const char *name, qint64 category, qint64 index) {
            auto type = std::make_shared<TenderType>();
            type->guid = QString::fromLatin1(guid);
            type->cguid = QStringLiteral("c1");
            type->name = QString::fromLatin1(name);
            type->category = category;
            type->index = index;
            type->live = QStringLiteral("1");
            box.add(type);
        };
        add("tt1", "Cash", 0, 0);
        add("tt2", "Card", 1, 1);
        add("tt3", "SnapScan", 7, 3);
        add("tt4", "Gift Voucher", 11, 4);
    }
    void storeLines() {
        auto box = m_database.box<ReceiptLine>(QStringLiteral("receiptLineBox"));
        for (const char *text : {"Thank you for shopping at Karoo Farm Stall", "Bank: FNB 6271 0023 441"}) {
            auto line = std::make_shared<ReceiptLine>();
            // The first eight characters of the text serve as the guid, so a new line must differ
            // from the others within them: the first one here gets "Thank yo".
            line->guid = QString::fromLatin1(text).left(8);
            line->cguid = QStringLiteral("c1");
            line->sguid = QStringLiteral("s1");
            // Marks both as top lines, the kind the receipt line shot opens its dialog for.
            line->top = 1;
            line->content = QString::fromLatin1(text);
            box.add(line);
        }
    }
    // The printer facade over a scripted scan and one USB queue; the kitchen printer connected.
    HardwareManageScreen *openHardware(bool connected, int scanPauseMs) {
        // Everything the page will ask for is put in place before it is made: the pause, the
        // scanner, the network range, the USB answer and the printer facade. Setting any of them
        // after the push could come too late for the page's first search.
        m_scanner->pauseMs = scanPauseMs;
        // The facade and this world share one scanner, so the pause set through m_scanner is the
        // one the search uses.
        m_printers.scanner = m_scanner;
        // The scripted scan stands for the demo's range; nothing is sent anywhere.
        qputenv("VANTRO_PRINTER_SUBNET", "127.0.0");
        // Returns no addresses, so the networks of the machine taking the shots play no part in
        // the result.
        m_printers.interfaces = [] { return QList<QList<QHostAddress>>{}; };
        // Whatever method is called on the channel, the answer is the same list with one online
        // queue. The call itself is not looked at.
        MethodChannel(QStringLiteral("vantro.usb"), m_messenger)
            .setMethodCallHandler([](const MethodCall &, const MethodResult &result) {
                result.success(QVariantList{QVariantMap{{"guid", "Star_TSP143"},
                                                        {"description", "Star TSP143"},
                                                        {"type", "usb"},
                                                        {"status", "online"}}});
            });
        // A bare pointer to a member of this world. It is set only here, so the worlds of the
        // other shots keep the platform's printers as the fakes made them.
        m_fakes.platform.printers = &m_printers;
        // The connected printer is a stored record, not something the scan finds. Its address
        // differs from the two that the scan reports, so it is not one of the available printers
        // as well.
        if (connected) {
            auto printer = std::make_shared<ReceiptPrinter>();
            printer->guid = QStringLiteral("p1");
            printer->description = QStringLiteral("Kitchen Epson");
            printer->type = QStringLiteral("ip");
            printer->address = QStringLiteral("127.0.0.91");
            printer->status = QStringLiteral("online");
            printer->charactersPerLine = 48;
            printer->isKitchenPrinter = true;
            m_database.box<ReceiptPrinter>(QStringLiteral("receiptPrinterBox")).add(printer);
        }
        hardware = new HardwareManageScreen(*m_context, [] {});
        m_router->push(hardware);
        return hardware;
    }
    StoreRegistry &registry() { return *m_registry; }
    const ScreenContext &context() const { return *m_context; }

    // Each of these is null until the open method that sets it has run, so a capture step may only
    // use the one its own shot has opened. The pages are not owned here: they go with the stack.
    SettingsScreen *settings = nullptr;
    SupportDetailsScreen *support = nullptr;
    GeneralSettingsScreen *general = nullptr;
    TenderTypeSelectionWidget *payments = nullptr;
    HardwareManageScreen *hardware = nullptr;

private:
    // The key is also the guid, so a setting has one identity: storeFlags and storeUnsaved would
    // both write the blind cash-up record under the same guid. The company and site are the ones
    // fill() signs in.
    static std::shared_ptr<GeneralSetting> setting(const QString &key, const QString &value) {
        auto record = std::make_shared<GeneralSetting>();
        record->guid = key;
        record->cguid = QStringLiteral("c1");
        record->sguid = QStringLiteral("s1");
        record->setting = key;
        record->value = value;
        record->active = 1;
        // As a fetch stores it: the back end has it.
        record->isUploaded = record->isSynced = true;
        return record;
    }
    // The online argument changes a single field, in the local config. Everything else is the same
    // for the online and the offline shots.
    void fill(bool online) {
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c1");
        company->name = QStringLiteral("Karoo Farm Stall");
        company->tradingAs = QStringLiteral("Karoo Farms");
        company->countryCode = QStringLiteral("ZA");
        company->isSignedIn = true;
        m_database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto site = std::make_shared<Site>();
        site->guid = QStringLiteral("s1");
        site->name = QStringLiteral("Main Road");
        site->isSignedIn = true;
        m_database.box<Site>(QStringLiteral("siteBox")).add(site);
        auto user = std::make_shared<User>();
        user->guid = QStringLiteral("u1");
        user->cguid = company->guid;
        user->isSignedIn = true;
        // No permission records are added in this file, so this mark is what the user's rights
        // rest on.
        user->technician = true;
        m_database.box<User>(QStringLiteral("userBox")).add(user);
        auto config = std::make_shared<VLocalConfig>();
        config->isOnline = online;
        m_database.box<VLocalConfig>(QStringLiteral("localConfigBox")).add(config);
    }

    ToastPresenter &m_toasts;
    // First among the members that use it, so the folder outlives the database and the fakes that
    // were given its path.
    QTemporaryDir m_dir;
    db::BoxDatabase m_database;
    ShotAnalytics m_silent;
    AnalyticsService m_analytics{m_silent};
    ShotToasts m_quiet;
    test::FakePlatformServices m_fakes{m_dir.path()};
    // Declared before the printer environment, which is built on it and so must be destroyed
    // first.
    BinaryMessenger m_messenger;
    PrinterEnvironment m_printers{m_messenger};
    std::shared_ptr<ShotPrinterScanner> m_scanner = std::make_shared<ShotPrinterScanner>();
    std::unique_ptr<StoreRegistry> m_registry;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ScreenContext> m_context;
    QStackedWidget *m_stack = nullptr;
};

// Lets the section's load of the payment methods end (the shots' back end answers nothing).
QWidget *settingsSettled(QWidget *built) {
    // Gives the load time to begin. Asked at once, a widget that has not started yet would not be
    // busy, and the wait below would end too early.
    pause(400);
    (void)test::waitFor(
        [built] {
            // The widgets are looked up anew at each check, so one that appears late is waited for
            // too. With no such widget in the tree, none_of is true and the wait ends at once. The
            // outcome is dropped on purpose: a load still busy after 5000 ms does not stop the
            // shot.
            const auto widgets = built->findChildren<TenderTypeSelectionWidget *>();
            return std::none_of(widgets.begin(), widgets.end(),
                                [](const TenderTypeSelectionWidget *widget) { return widget->isBusy(); });
        },
        5000);
    // Lets the page handle what the end of the load has queued, such as a new layout, before the
    // picture is taken.
    pause(30);
    return built;
}

// Opens a dialog over the world and waits for its slide.
QWidget *withDialog(QWidget *built, const std::function<void(SettingsWorld &)> &open) {
    // The cast is not checked at run time, so this must only be given a widget built as a
    // SettingsWorld.
    auto *world = static_cast<SettingsWorld *>(built);
    // The page gets 300 ms to settle before the dialog opens over it, and the dialog then gets 700
    // ms. The function passed in must not wait for the slide itself.
    pause(300);
    open(*world);
    pause(700);
    return world;
}

// Opens the sidebar and waits for its slide.
QWidget *withSidebarOpen(QWidget *built) {
    // The payment methods are waited for first, so a late change of the page does not fall into
    // the slide. The world must have been opened with openSettings, because the settings pointer
    // is null otherwise.
    auto *world = static_cast<SettingsWorld *>(settingsSettled(built));
    // A toggle, not an order to open: the shot is right only if the sidebar starts closed at this
    // width.
    world->settings->toggleSidebar();
    pause(500);
    return world;
}

} // namespace

// Only describes the shots. The first function of each builds a world when the shot is taken, and
// the optional second one works on the built widget before the picture. Loop variables are
// captured by value, because the loops are long over by then.
void addSettingsShots(std::vector<Shot> &shots) {
    // Two states with four layouts each make eight shots.
    for (const bool online : {true, false}) {
        const QString state = online ? QStringLiteral("online") : QStringLiteral("offline");
        struct Layout {
            int width;
            bool open;
        };
        // The width 1200 comes twice, so the name needs its ending to stay distinct:
        // settings-online-1200 and settings-online-1200-open.
        for (const Layout layout :
             {Layout{1300, false}, Layout{1200, false}, Layout{1200, true}, Layout{900, true}}) {
            const QString name = QStringLiteral("settings-%1-%2%3")
                                     .arg(state)
                                     .arg(layout.width)
                                     .arg(layout.open ? QStringLiteral("-open") : QString());
            Shot shot{name, [online, layout](ToastPresenter &toasts) -> QWidget * {
                          auto *world = new SettingsWorld(online, layout.width, toasts);
                          world->openSettings(std::nullopt);
                          return world;
                      }};
            // The world is built the same way for both cases. Whether the sidebar is open is
            // decided only by the step that runs afterwards.
            shot.capture = layout.open ? withSidebarOpen : settingsSettled;
            shots.push_back(shot);
        }
    }
    // The account section inside the settings screen. The next shot shows the same section alone,
    // at 900.
    shots.push_back({QStringLiteral("settings-account-1300"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new SettingsWorld(true, 1300, toasts);
                         world->openSettings(SettingsScreen::account);
                         return world;
                     }});
    shots.push_back({QStringLiteral("settings-account-900"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new SettingsWorld(true, 900, toasts);
                         world->openAccount();
                         return world;
                     }});
    for (const int width : screenWidths({1000, 700})) {
        shots.push_back(
            {QStringLiteral("settings-support-%1").arg(width), [width](ToastPresenter &toasts) -> QWidget * {
                 auto *world = new SettingsWorld(true, width, toasts);
                 world->openSupport();
                 return world;
             }});
    }
    // The whole page, down to the device details.
    shots.push_back({QStringLiteral("settings-support-whole-1000"), [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new SettingsWorld(true, 1000, toasts, 1500);
                         world->openSupport();
                         return world;
                     }});
    shots.push_back({QStringLiteral("settings-support-share-dialog"),
                     [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new SettingsWorld(true, 1000, toasts);
                         world->openSupport();
                         return world;
                     },
                     [](QWidget *built) -> QWidget * {
                         // The page pointer was set by openSupport in the building function. The
                         // dialog is opened only now, on the built widget, and the pause lets it
                         // finish appearing.
                         auto *world = static_cast<SettingsWorld *>(built);
                         world->support->shareAccess();
                         pause(600);
                         return world;
                     }});
    // The support section with the settings screen around it, where the shots above show it alone.
    shots.push_back(
        {QStringLiteral("settings-support-in-screen-1300"), [](ToastPresenter &toasts) -> QWidget * {
             auto *world = new SettingsWorld(true, 1300, toasts);
             world->openSettings(SettingsScreen::support);
             return world;
         }});

    // General Settings in the Settings home as a window of the opening height shows it (the body
    // under the navigation bar and over the bottom tab bar), its sections' sidebar beside it, and
    // at 560 with the sidebar open.
    for (const int width : {1280, 560}) {
        Shot shot{QStringLiteral("settings-general-in-screen-%1").arg(width),
                  [width](ToastPresenter &toasts) -> QWidget * {
                      // The flags and payment methods are stored before the screen opens, so that
                      // its first load finds them.
                      auto *world = new SettingsWorld(true, width, toasts, 628);
                      world->storeFlags();
                      world->storeTenderTypes();
                      world->openSettings(SettingsScreen::generalSettings);
                      return world;
                  }};
        // Of the two widths, 1280 is left as it opens and 560 gets its sidebar opened. The limit
        // only has to lie between them.
        shot.capture = width < 1200 ? withSidebarOpen : settingsSettled;
        shots.push_back(shot);
    }
    // General settings: nothing stored, and every flag on, at three widths.
    for (const bool flags : {false, true}) {
        // Each width is shot twice, under names such as settings-general-empty-650 and
        // settings-general-flags-650.
        for (const int width : screenWidths({1200, 650})) {
            shots.push_back({QStringLiteral("settings-general-%1-%2")
                                 .arg(flags ? QStringLiteral("flags") : QStringLiteral("empty"))
                                 .arg(width),
                             [flags, width](ToastPresenter &toasts) -> QWidget * {
                                 auto *world = new SettingsWorld(true, width, toasts, 1400);
                                 // Without the flags neither box gets a record, so the page shows
                                 // what it makes of settings that were never stored.
                                 if (flags) {
                                     world->storeFlags();
                                     world->storeTenderTypes();
                                 }
                                 world->openGeneral();
                                 return world;
                             },
                             settingsSettled});
        }
    }
    // A setting not yet at the back end.
    for (const int width : screenWidths())
        shots.push_back({QStringLiteral("settings-general-unsaved-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new SettingsWorld(true, width, toasts, 1400);
                             // The one stored record is the blind cash-up flag; no payment methods
                             // are added.
                             world->storeUnsaved();
                             world->openGeneral();
                             return world;
                         },
                         settingsSettled});
    shots.push_back({QStringLiteral("settings-general-payment-560"),
                     [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new SettingsWorld(true, 560, toasts, 760);
                         world->storeTenderTypes();
                         // Shows the payment methods alone, without the rest of the general
                         // settings.
                         world->openPaymentMethods();
                         return world;
                     },
                     settingsSettled});
    shots.push_back({QStringLiteral("settings-general-tender-add"),
                     [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new SettingsWorld(true, 1000, toasts);
                         world->storeTenderTypes();
                         world->openPaymentMethods();
                         return world;
                     },
                     [](QWidget *built) {
                         return withDialog(built, [](SettingsWorld &world) {
                             // The call returns the layer that carries the dialog, and the layer's
                             // content is the modal itself. The cast holds only as long as this
                             // call puts a CreateTenderTypeModal there.
                             DialogLayer *layer = world.payments->showCreateTenderTypeModal();
                             auto *modal = static_cast<CreateTenderTypeModal *>(layer->content());
                             // The name is typed in with spaces around it and in lower case.
                             // Nothing is submitted, so the picture shows the dialog while it is
                             // being filled in and no record is added.
                             modal->nameField()->setText(QStringLiteral(" pax "));
                         });
                     }});
    shots.push_back({QStringLiteral("settings-general-tender-edit"),
                     [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new SettingsWorld(true, 1000, toasts);
                         world->storeTenderTypes();
                         world->openPaymentMethods();
                         return world;
                     },
                     [](QWidget *built) {
                         return withDialog(built, [](SettingsWorld &world) {
                             // front() needs at least one custom method. The records from
                             // storeTenderTypes provide them, so that call cannot be dropped from
                             // the building function.
                             world.payments->showUpdateTenderTypeModal(
                                 world.payments->customMethods().front());
                         });
                     }});
    shots.push_back({QStringLiteral("settings-general-lines"),
                     [](ToastPresenter &toasts) -> QWidget * {
                         auto *world = new SettingsWorld(true, 1000, toasts);
                         // The dialog lists stored lines, so they go into the box before the page
                         // that opens it.
                         world->storeLines();
                         world->openGeneral();
                         return world;
                     },
                     [](QWidget *built) {
                         return withDialog(built,
                                           [](SettingsWorld &world) { world.general->showTopLineModal(); });
                     }});
    // The card-terminal panel, as "Manage Settings" opens it.
    for (const int width : {730, 590}) {
        // The name gives a width 30 less than the world's: 730 is called settings-nueft-700 and
        // 590 settings-nueft-560.
        shots.push_back({QStringLiteral("settings-nueft-%1").arg(width - 30),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new SettingsWorld(true, width, toasts, 860);
                             world->openGeneral();
                             return world;
                         },
                         [](QWidget *built) {
                             return withDialog(
                                 built, [](SettingsWorld &world) { world.general->showNUEFTSettings(); });
                         }});
    }

    // Connect Hardware: nothing connected and the search running; the available printers; a
    // kitchen printer's open card.
    for (const int width : screenWidths()) {
        shots.push_back({QStringLiteral("settings-hardware-searching-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new SettingsWorld(true, width, toasts);
                             // A pause of a minute keeps the search running while the picture is
                             // taken. It does not hold up the shots that follow, because closing
                             // the page ends it.
                             world->openHardware(false, 60000);
                             return world;
                         }});
        shots.push_back({QStringLiteral("settings-hardware-kitchen-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new SettingsWorld(true, width, toasts, 1000);
                             // The kitchen printer is already stored and the scan answers without
                             // a pause, so the card is not shown beside a running search.
                             world->openHardware(true, 0);
                             return world;
                         },
                         [](QWidget *built) -> QWidget * {
                             // Gives the page time to create its cards before one is looked up.
                             pause(300);
                             auto *world = static_cast<SettingsWorld *>(built);
                             // findChild gives null when the page has no such card. The shot is
                             // then taken as the page stands, without an open card.
                             if (auto *card = world->hardware->findChild<ConnectedPrinterCard *>())
                                 card->toggleExpanded();
                             pause(100);
                             return world;
                         }});
    }
    for (const int width : {1100, 900}) {
        shots.push_back({QStringLiteral("settings-hardware-available-%1").arg(width),
                         [width](ToastPresenter &toasts) -> QWidget * {
                             auto *world = new SettingsWorld(true, width, toasts);
                             // Nothing is connected and the scan does not pause, so the page can
                             // list the two scripted network printers and the USB queue. The
                             // settling step then gives it time to show them.
                             world->openHardware(false, 0);
                             return world;
                         },
                         settingsSettled});
    }
}

} // namespace vantro::shots
