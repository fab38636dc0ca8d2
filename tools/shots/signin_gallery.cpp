// The sign-in screens: the form wide and narrow, with the PIN field, with a failure toast, and the
// dialogs of the flow over it. Each shot runs over boxes of its own in a temporary folder.
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/dialog_presenter.h"
#include "components/toast_service.h"
#include "db/box.h"
#include "db/box_database.h"
#include "gallery.h"
#include "models/check_sum.h"
#include "models/company.h"
#include "models/record_types.h"
#include "models/site.h"
#include "net/analytics_service.h"
#include "platform/analytics.h"
#include "platform/device_info.h"
#include "platform/documents_folder.h"
#include "platform/file_opener.h"
#include "platform/file_saver.h"
#include "platform/image_picker.h"
#include "shell/local_database.h"
#include "shell/placeholder_screen.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shell/store_toasts.h"
#include "shot_fakes.h"
#include "signin/password_reset_screen.h"
#include "signin/selection_screens.h"
#include "signin/sign_in_controller.h"
#include "signin/sign_in_screen.h"
#include "signin/sign_up_screen.h"
#include "signin/two_factor_screens.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace vantro::shots {

namespace {

// Platform services that the sign-in screens never call.
class ShotDocumentsFolder final : public DocumentsFolder {
public:
    // QCoro tasks start running as soon as they are called, so a body that only returns is
    // finished before the caller awaits it. The five stubs here can therefore never hold a page
    // back.
    QCoro::Task<QString> path() override { co_return QDir::tempPath(); }
};
class ShotFileOpener final : public FileOpener {
public:
    QCoro::Task<> open(QString) override { co_return; }
};
class ShotFileSaver final : public FileSaver {
public:
    QCoro::Task<> platformSpecificDownloadFile(QByteArray, QString) override { co_return; }
};
class ShotImagePicker final : public ImagePicker {
public:
    QCoro::Task<std::optional<QByteArray>> pickImage() override { co_return std::nullopt; }
};
class ShotDeviceInfoService final : public DeviceInfoService {
public:
    QCoro::Task<DeviceFacts> deviceFacts() override { co_return DeviceFacts(); }
};

// A root stack over a till's stores, with its own toasts drawn over it.
class SignInStage : public QStackedWidget {
public:
    // The three toast members are chained: the sink draws on this widget, the presenter writes to
    // the sink, and the stores' toasts write to the presenter. They are initialised in the order
    // of their declaration, not of this list, so m_sink, m_toasts and m_storeToasts must stay
    // declared in that order.
    SignInStage(int width, int height)
        : m_sink(this)
        , m_toasts(m_sink)
        , m_storeToasts(m_toasts) {
        resize(width, height);
        // The order matters: first the folder the boxes live in, then the adapters for the record
        // types, then the boxes themselves. The stores come after all three because they are built
        // over this database.
        m_database.setDirectory(m_dir.path());
        registerRecordAdapters(m_database.registry());
        initializeBoxes(m_database);
        m_registry = std::make_unique<StoreRegistry>(StoreServices(m_database, m_analytics, m_storeToasts));
        m_router = std::make_unique<Router>(*this);
        // The context refers to the registry and the router, so both must exist first. The router
        // in turn needs the context to hand to its page builders, which is why it is given the
        // pointer afterwards and not in its constructor.
        m_context =
            std::make_unique<ScreenContext>(ScreenContext{*m_registry, *m_router, m_toasts, m_platform});
        m_router->setContext(m_context.get());
        // The page is built when the route is pushed, not here, so records stored between the
        // constructor and openSignIn() are there for the form to read.
        m_router->addRoute(QStringLiteral("/sign-in"), [](const ScreenContext &context) -> QWidget * {
            return new SignInScreen(context);
        });
        // Destinations a page may ask the router for, each answered by a placeholder. Capturing
        // the bare pointer is enough because string literals live as long as the program.
        for (const char *name : {"/onboarding", "/loading", "/switch"})
            m_router->addRoute(QString::fromLatin1(name), [name](const ScreenContext &) -> QWidget * {
                return new PlaceholderScreen(QString::fromLatin1(name));
            });
    }
    // The pages hold the context and its stores, so they are deleted while those still exist. Left
    // to the base class, they would be deleted only after the members were gone. Deleting a page
    // takes it out of the stack, so count() falls each time round and index 0 is always the next
    // one.
    ~SignInStage() override {
        while (count() > 0)
            delete widget(0);
        m_router.reset();
        m_registry.reset();
    }

    // The demo business: a company with two locations.
    void storeCompanyAndSites() {
        // Two companies are stored, and only this one is marked as onboarded. Neither is marked as
        // signed in.
        auto company = std::make_shared<Company>();
        company->guid = QStringLiteral("c1");
        company->name = QStringLiteral("Karoo Provisions");
        company->live = 1;
        company->OnBoarded = 1;
        m_database.box<Company>(QStringLiteral("companyBox")).add(company);
        auto second = std::make_shared<Company>();
        second->guid = QStringLiteral("c2");
        second->name = QStringLiteral("Bo-Kaap Bakery");
        second->live = 1;
        m_database.box<Company>(QStringLiteral("companyBox")).add(second);
        for (const char *name : {"Stellenbosch Deli", "Franschhoek Market"}) {
            auto site = std::make_shared<Site>();
            // The name doubles as the guid, so the names in this list must differ from each other.
            site->guid = QString::fromLatin1(name);
            site->name = QString::fromLatin1(name);
            site->live = 1;
            // True for the second name only: Stellenbosch Deli is stored as not signed in,
            // Franschhoek Market as signed in.
            site->isSignedIn = QLatin1String(name) == QLatin1String("Franschhoek Market");
            m_database.box<Site>(QStringLiteral("siteBox")).add(site);
        }
    }

    // Adds one record with its default values. It has to be called before openSignIn() if the form
    // is to find it, as the new account shot does.
    void storeCheckSum() {
        m_database.box<CheckSum>(QStringLiteral("checkSumBox")).add(std::make_shared<CheckSum>());
    }

    // Takes a page that is already built, so no builder for this route name has to be registered
    // in the constructor.
    void push(QWidget *page) { m_router->push(page, QStringLiteral("/sign-up")); }
    SignInScreen *openSignIn() {
        // The cast gives null if the pushed page is of another type. Callers use the result at
        // once, so the route registered in the constructor must go on building a SignInScreen.
        return qobject_cast<SignInScreen *>(m_router->pushNamed(QStringLiteral("/sign-in")));
    }
    const ScreenContext &context() const { return *m_context; }

private:
    // Declared before the database so that it is destroyed after it: QTemporaryDir deletes its
    // folder when it goes, and the boxes keep their files there.
    QTemporaryDir m_dir;
    db::BoxDatabase m_database;
    ShotAnalytics m_analyticsLayer;
    AnalyticsService m_analytics{m_analyticsLayer};
    WidgetToastSink m_sink;
    ToastPresenter m_toasts;
    StoreToasts m_storeToasts;
    ShotDocumentsFolder m_documents;
    ShotFileOpener m_opener;
    ShotFileSaver m_saver;
    ShotImagePicker m_imagePicker;
    ShotDeviceInfoService m_deviceService;
    DeviceInfo m_deviceInfo{m_deviceService};
    // Built from the five services above, so it has to be declared after them.
    PlatformServices m_platform{m_deviceInfo, m_imagePicker, m_saver, m_documents, m_opener};
    std::unique_ptr<StoreRegistry> m_registry;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<ScreenContext> m_context;
};

// Waits for a dialog's slide before the photograph.
QWidget *afterSlide(QWidget *built) {
    // Hands back the widget it was given, so it can stand as the last entry of a shot whose widget
    // needs no other work.
    pause(500);
    return built;
}

// The records go in before the form is built. The company flag is all that separates signin-wide
// from signin-pin: both are 1200 by 800, the first over empty boxes and the second over the stored
// companies and sites.
QWidget *signInForm(int width, int height, bool company) {
    auto *stage = new SignInStage(width, height);
    if (company)
        stage->storeCompanyAndSites();
    stage->openSignIn();
    return stage;
}

// The presenter passed in is left unused. The toast goes through the stage's own presenter, whose
// sink is the stage, so it appears inside the photographed widget.
QWidget *signInWithToast(ToastPresenter &) {
    auto *stage = new SignInStage(1200, 800);
    stage->openSignIn();
    // The wording comes from the sign-in code itself, asked for status 403, so the picture follows
    // a change of the text there.
    const SignInFailureText text = signInFailureText(403, QString());
    ToastOptions error;
    error.type = ToastType::Error;
    VToastError::showToast(stage->context().toasts, text.message, text.title, error);
    return stage;
}

// A dialog built over the stage's sign-in screen.
QWidget *overSignIn(int width, int height, const std::function<QWidget *(const ScreenContext &)> &dialog) {
    // The dialog's builder runs last, once the records are stored and the sign-in page is up. The
    // context it receives belongs to the stage, so it lasts as long as the dialog laid over that
    // stage's page.
    auto *stage = new SignInStage(width, height);
    stage->storeCompanyAndSites();
    SignInScreen *screen = stage->openSignIn();
    DialogLayer::present(screen, dialog(stage->context()));
    return stage;
}

// Each instance has the signature of a shot's builder and can be listed by name. It suits only
// dialogs that are built from a context alone; those with more arguments call overSignIn() with a
// lambda of their own.
template <class Dialog> QWidget *dialogOverSignIn(ToastPresenter &) {
    return overSignIn(1200, 800, [](const ScreenContext &context) { return new Dialog(context); });
}

QWidget *setUpDialog(int width, int height) {
    return overSignIn(width, height, [](const ScreenContext &context) {
        // The %40 is the encoded @ of the account name. The text is passed on without arg(), which
        // would take %40 for a placeholder.
        return new MFASetupScreen(
            context, QStringLiteral("KP4M-7QX2-DEMO"),
            QStringLiteral("otpauth://totp/Vantro:aisha%40karooprovisions.example?secret="
                           "JBSWY3DPEHPK3PXP&issuer=Vantro"));
    });
}

// With mismatch set, the fields are filled after the page is pushed, and the two passwords differ
// in their last character. Without it the form stays empty.
QWidget *signUpPage(int width, int height, bool mismatch) {
    auto *stage = new SignInStage(width, height);
    auto *page = new SignUpScreen(stage->context());
    stage->push(page);
    if (mismatch) {
        const std::pair<const char *, const char *> fields[] = {{"firstNameField", "Ann"},
                                                                {"lastNameField", "Dlamini"},
                                                                {"passwordField", "secret-1"},
                                                                {"confirmPasswordField", "secret-2"}};
        // The fields are found by object name and used without a null check, so these names must
        // match the ones SignUpScreen sets.
        for (const auto &[name, text] : fields)
            page->findChild<QLineEdit *>(QString::fromLatin1(name))->setText(QString::fromLatin1(text));
    }
    return stage;
}

} // namespace

// Shots are added in the order listed. Each has a name and a builder; those whose picture contains
// something that slides in also name afterSlide.
void addSignInShots(std::vector<Shot> &shots) {
    shots.push_back(
        {QStringLiteral("signin-wide"), [](ToastPresenter &) { return signInForm(1200, 800, false); }});
    shots.push_back(
        {QStringLiteral("signin-narrow"), [](ToastPresenter &) { return signInForm(600, 1200, false); }});
    shots.push_back(
        {QStringLiteral("signin-pin"), [](ToastPresenter &) { return signInForm(1200, 800, true); }});
    shots.push_back({QStringLiteral("signin-toast"), signInWithToast, afterSlide});
    shots.push_back(
        {QStringLiteral("signin-company-chooser"), dialogOverSignIn<CompanySelectionScreen>, afterSlide});
    shots.push_back(
        {QStringLiteral("signin-location-chooser"), dialogOverSignIn<SiteSelectionScreen>, afterSlide});
    shots.push_back(
        {QStringLiteral("signin-password-reset"), dialogOverSignIn<PasswordResetScreen>, afterSlide});
    shots.push_back({QStringLiteral("signin-two-factor"),
                     [](ToastPresenter &) {
                         // MFAScreen takes a second argument, so dialogOverSignIn cannot build it.
                         return overSignIn(1200, 800, [](const ScreenContext &context) {
                             return new MFAScreen(context, QStringLiteral("KP4M-7QX2-DEMO"));
                         });
                     },
                     afterSlide});
    shots.push_back({QStringLiteral("signin-two-factor-setup"),
                     [](ToastPresenter &) { return setUpDialog(1200, 800); }, afterSlide});
    shots.push_back({QStringLiteral("signin-two-factor-setup-narrow"),
                     [](ToastPresenter &) { return setUpDialog(600, 1000); }, afterSlide});
    shots.push_back({QStringLiteral("signin-new-account-confirmation"),
                     [](ToastPresenter &) {
                         auto *stage = new SignInStage(1200, 800);
                         stage->storeCompanyAndSites();
                         stage->storeCheckSum();
                         SignInScreen *screen = stage->openSignIn();
                         // click() runs the button's handlers before it returns, so whatever they
                         // open directly is already there when afterSlide starts its wait.
                         screen->findChild<QAbstractButton *>(QStringLiteral("createAccountButton"))->click();
                         return static_cast<QWidget *>(stage);
                     },
                     afterSlide});
    // The wide page shows the filled form with differing passwords, the narrow one the empty form.
    shots.push_back(
        {QStringLiteral("signup-wide"), [](ToastPresenter &) { return signUpPage(1200, 900, true); }});
    shots.push_back(
        {QStringLiteral("signup-narrow"), [](ToastPresenter &) { return signUpPage(600, 1200, false); }});
}

} // namespace vantro::shots
