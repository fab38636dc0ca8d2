#include "root/app_root.h"

#include "blocs/check_sum_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "components/page_stack.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "db/box_database.h"
#include "net/analytics_service.h"
#include "net/update_checker.h"
#include "platform/analytics.h"
#include "platform/crash_reports.h"
#include "platform/device_info.h"
#include "platform/documents_folder.h"
#include "platform/durations.h"
#include "platform/file_opener.h"
#include "platform/file_picker.h"
#include "platform/file_saver.h"
#include "platform/image_picker.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "platform/update_platform.h"
#include "platform/url_opener.h"
#include "printing/extension_service.h"
#include "root/app_component.h"
#include "shell/damaged_data.h"
#include "shell/local_database.h"
#include "shell/screen_context.h"
#include "shell/store_toasts.h"
#include "till/till_basket.h"
#include "till/till_screen.h"
#include "till/variant_selection_screen.h"

#include <QLabel>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vantro {

// The services the root builds from the host's channels and the main window, for the run.
struct AppRoot::Services {
    Services(BinaryMessenger &messenger, ToastPresenter &presenter, AnalyticsLayer &analyticsLayer)
        : toasts(presenter)
        , storeToasts(presenter)
        , analytics(analyticsLayer)
        , documentsFolder(messenger)
        , fileOpener(messenger, storeToasts)
        , filePicker(messenger)
        , imagePicker(filePicker)
        , fileSaver(documentsFolder, fileOpener)
        , urlOpener(messenger)
        , deviceInfo(deviceInfoService)
        , printers(messenger)
        , platform{deviceInfo, imagePicker, fileSaver,      documentsFolder, fileOpener,
                   &printers,  &urlOpener,  &updateChecker, &filePicker,     &updatePlatform} {}

    ToastPresenter &toasts;
    StoreToasts storeToasts;
    AnalyticsService analytics;
    ChannelDocumentsFolder documentsFolder;
    ChannelFileOpener fileOpener;
    ChannelFilePicker filePicker;
    PlatformImagePicker imagePicker;
    DocumentsFileSaver fileSaver;
    ChannelUrlOpener urlOpener;
    DesktopUpdatePlatform updatePlatform;
    HttpUpdateChecker updateChecker{updatePlatform};
    LinuxDeviceInfoService deviceInfoService;
    DeviceInfo deviceInfo;
    PrinterEnvironment printers;
    ExtensionService printService{printers};
    PlatformServices platform;
};

namespace app_root_detail {

QWidget *openingDisplay(QWidget *parent) {
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("openingDisplay"));
    auto *layout = new QVBoxLayout(page);
    auto *spinner = new VBusyIndicator(40, VBusyIndicator::Tone::Primary, page);
    spinner->setObjectName(QStringLiteral("openingProgress"));
    layout->addStretch();
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    layout->addStretch();
    return page;
}

QWidget *failedDisplay(QWidget *parent, const QString &text, const QString &detail = {}) {
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("failedDisplay"));
    auto *layout = new QVBoxLayout(page);
    layout->addStretch();
    auto *line = new QLabel(text, page);
    line->setObjectName(QStringLiteral("failedMessage"));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    layout->addWidget(line);
    if (!detail.isEmpty()) {
        // A headline over its explanation.
        QFont headline = line->font();
        headline.setBold(true);
        headline.setPointSizeF(headline.pointSizeF() * 1.3);
        line->setFont(headline);
        auto *more = new QLabel(detail, page);
        more->setObjectName(QStringLiteral("failedDetail"));
        more->setAlignment(Qt::AlignCenter);
        more->setWordWrap(true);
        layout->addWidget(more);
    }
    layout->addStretch();
    return page;
}

} // namespace app_root_detail

AppRoot::AppRoot(AppParts parts, BinaryMessenger &messenger, ToastPresenter &toasts, QWidget *parent)
    : QWidget(parent)
    , m_parts(std::move(parts))
    , m_services(std::make_unique<Services>(messenger, toasts, *m_parts.analyticsLayer)) {
    setObjectName(QStringLiteral("appRoot"));
    m_displays = new PageStackLayout(this);
    m_displays->addWidget(app_root_detail::openingDisplay(this));
    installTillBasketPanel(&m_services->printService);
    installVariantSelection();
}

AppRoot::~AppRoot() {
    if (m_crashReporterInstalled)
        setUncaughtErrorHandler({});
    // Screens first, then the stores, then the boxes.
    delete m_component;
    m_component = nullptr;
    setTillBasketPanel({});
    setVariantChooser({});
    m_registry.reset();
    m_parts.database.reset();
}

db::BoxDatabase &AppRoot::database() const {
    return *m_parts.database;
}

CrashReportLayer &AppRoot::crashReportLayer() const {
    return *m_parts.crashReportLayer;
}

StoreRegistry *AppRoot::registry() const {
    return m_registry.get();
}

void AppRoot::installCrashReporter() {
    CrashReportLayer *layer = m_parts.crashReportLayer.get();
    setUncaughtErrorHandler([layer](std::exception_ptr error) {
        const QString report = errorText(error);
        try {
            layer->recordFatal(report);
        } catch (...) {
            debugLog(QStringLiteral("Uncaught error: ") + report);
        }
    });
    m_crashReporterInstalled = true;
}

void AppRoot::start() {
    if (m_started)
        return;
    m_started = true;
    // One turn first, so the progress indicator is on the screen while the boxes open.
    QTimer::singleShot(0, this, [this] { open(); });
}

void AppRoot::open() {
    const OpeningOutcome outcome = initOrClearBoxes(*m_parts.database, ShellBoxSet::signIn);
    if (outcome == OpeningOutcome::Failed || outcome == OpeningOutcome::HeldElsewhere) {
        fail(outcome);
        return;
    }
    // After a recovery every box is open already.
    if (outcome == OpeningOutcome::OpenedAfterRecovery) {
        showComponent();
        takeBoxCuts();
        setState(State::Ready);
        return;
    }
    // The other boxes open on worker threads while the screens start, so that the sign-in screen
    // does not wait for their reading; a screen that needs one of them first (the loading screen of
    // a till that was signed in when it closed) waits for that box alone.
    openLaterBoxes();
    showComponent();
    takeBoxCuts();
}

void AppRoot::openLaterBoxes() {
    // The last worker to finish posts the end to the event loop; the database waits for its
    // workers before it goes, so the root is still there when the post is made.
    initializeBoxesInBackground(*m_parts.database, ShellBoxSet::afterSignIn, [this] {
        QMetaObject::invokeMethod(
            this, [this] { laterBoxesOpened(); }, Qt::QueuedConnection);
    });
}

void AppRoot::laterBoxesOpened() {
    if (!m_parts.database->isOpeningInBackground())
        return;
    try {
        finishBoxOpening(*m_parts.database, ShellBoxSet::afterSignIn);
        takeBoxCuts();
        setState(State::Ready);
        return;
    } catch (...) {
        // The screens and stores hold boxes that the recovery closes: they go first.
        const std::exception_ptr failure = std::current_exception();
        delete m_component;
        m_component = nullptr;
        m_registry.reset();
        if (const OpeningOutcome outcome = recoverBoxes(*m_parts.database, failure);
            outcome == OpeningOutcome::Failed || outcome == OpeningOutcome::HeldElsewhere) {
            fail(outcome);
            return;
        }
    }
    showComponent();
    takeBoxCuts();
    setState(State::Ready);
}

// A box cut at a damaged frame (or moved away by a recovery) has read back what its kept copy still
// held, but the damaged records themselves are gone. The kinds it holds are fetched whole at the
// next load (their change stamps would otherwise tell that nothing changed), and the person at the
// till is told what was damaged, what came back, where the copy lies and what to do.
void AppRoot::takeBoxCuts() {
    const std::vector<db::BoxCut> cuts = m_parts.database->takeCuts();
    if (cuts.empty() || !m_registry)
        return;
    std::vector<QString> boxes;
    for (const db::BoxCut &cut : cuts)
        boxes.push_back(cut.box);
    m_registry->get<CheckSumBloc>().forgetStampsOfBoxes(boxes);
    ToastOptions options;
    options.type = ToastType::Error;
    options.autoCloseDurationMs = scaledMs(durations().storageFailureToastMs);
    VToastError::showToast(m_services->toasts, damagedDataText(cuts), tr("Damaged Local Data"), options);
}

void AppRoot::fail(OpeningOutcome outcome) {
    // A second start on the data folder of a till that is running touches none of its files.
    auto *failed = outcome == OpeningOutcome::HeldElsewhere
                       ? app_root_detail::failedDisplay(
                             this, tr("Vantro is already running"),
                             tr("This till's data is open in another window. Close this one and go on in "
                                "the window that is open."))
                       : app_root_detail::failedDisplay(this, tr("The local database failed to initialise."));
    m_displays->addWidget(failed);
    m_displays->setCurrentWidget(failed);
    setState(State::Failed);
}

void AppRoot::setState(State state) {
    m_state = state;
    Q_EMIT stateChanged(m_state);
}

void AppRoot::showComponent() {
    m_registry = std::make_unique<StoreRegistry>(
        StoreServices(*m_parts.database, m_services->analytics, m_services->storeToasts));
    m_component = new AppComponent(*m_registry, m_services->toasts, m_services->platform,
                                   m_services->analytics, m_parts.flavor, this);
    m_displays->addWidget(m_component);
    m_displays->setCurrentWidget(m_component);
}

} // namespace vantro
