#include "root/loading_screen.h"

#include "blocs/basket_bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/look_up_steps.h"
#include "blocs/store_registry.h"
#include "blocs/tender_bloc.h"
#include "blocs/user_bloc.h"
#include "blocs/user_permission_bloc.h"
#include "cardterminal/approval_advices.h"
#include "cardterminal/nueft_saf_block.h"
#include "cardterminal/terminal_integration.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "manage/page_pause.h"
#include "models/company.h"
#include "models/local_config.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "platform/device_info.h"
#include "platform/durations.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "shell/platform_brand.h"
#include "shell/router.h"
#include "shell/site_records.h"
#include "sync/clean_up_utility.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"
#include "till/sales_history_index.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace vantro {

namespace loading_screen_detail {

// How far below the page's centre the slow-loading hint stands.
constexpr int kHintOffset = 160;
// The widest the failure notice and its buttons stand.
constexpr int kFailurePanelWidth = 480;
// The bar moves on by itself within a step's slot once it has stood still this long, by this share
// of what is left of the slot, looked at every kCreepTickMs.
constexpr int kStillBeforeCreepMs = 400;
constexpr int kCreepTickMs = 100;
constexpr double kCreepShare = 0.125;
// The most pauses the page waits for the sales' look-ups (made on threads) before it ends anyway:
// past them the first sale waits for what is left.
constexpr int kMostSalesPreparationPauses = 1000;

// Whether the till holds what a sale needs from an earlier loading: the signed-in user's rights
// (a technician holds every right without them). Without them, a loading that read nothing would
// open the till on "Not Authorised" with nothing to sell.
bool holdsDataToOpenWith(StoreRegistry &registry) {
    const std::shared_ptr<User> user = firstSignedIn(registry.get<UserBloc>().userBox());
    if (!user || !user->guid)
        return false;
    if (user->technician)
        return true;
    for (const auto &link : registry.get<UserPermissionBloc>().userPermissionBox().values())
        if (link && link->userGuid == user->guid && !link->deletedAt)
            return true;
    return false;
}
} // namespace loading_screen_detail

LoadingScreen::LoadingScreen(const ScreenContext &context, TerminalCheck terminalCheck, QWidget *parent)
    : TransitionPage(parent)
    , m_context(context)
    , m_terminalCheck(terminalCheck ? std::move(terminalCheck) : TerminalCheck(checkNUEFTIntegration))
    , m_retrievalUtility(std::make_unique<RetrievalUtility>()) {
    setObjectName(QStringLiteral("LoadingScreen"));
    m_stepLabel = new QLabel;
    m_stepLabel->setObjectName(QStringLiteral("loadingStep"));
    m_counterLabel = new QLabel;
    m_counterLabel->setObjectName(QStringLiteral("loadingCounter"));
    m_track = addContent({m_stepLabel, m_counterLabel});
    m_track->setTarget(0);

    m_hint = new QLabel(QStringLiteral("This may take a few minutes"), this);
    m_hint->setObjectName(QStringLiteral("slowLoadingHint"));
    QFont hintFont = m_hint->font();
    hintFont.setPixelSize(13);
    m_hint->setFont(hintFont);
    QPalette hintPalette = m_hint->palette();
    hintPalette.setColor(QPalette::WindowText, ThemeService::current().mutedText);
    m_hint->setPalette(hintPalette);
    m_hint->adjustSize();
    m_hint->hide();

    // Shown instead of moving on when reads failed.
    m_failurePanel = new QWidget(this);
    m_failurePanel->setObjectName(QStringLiteral("loadingFailures"));
    auto *panelLayout = new QVBoxLayout(m_failurePanel);
    m_failureText = new QLabel(m_failurePanel);
    m_failureText->setObjectName(QStringLiteral("loadingFailureText"));
    m_failureText->setAlignment(Qt::AlignCenter);
    m_failureText->setWordWrap(true);
    panelLayout->addWidget(m_failureText);
    auto *buttons = new QHBoxLayout;
    auto *retry = new QPushButton(QStringLiteral("Try Again"), m_failurePanel);
    retry->setObjectName(QStringLiteral("retryLoadingButton"));
    auto *goOn = new QPushButton(QStringLiteral("Continue"), m_failurePanel);
    goOn->setObjectName(QStringLiteral("continueLoadingButton"));
    buttons->addStretch();
    buttons->addWidget(retry);
    buttons->addWidget(goOn);
    buttons->addStretch();
    panelLayout->addLayout(buttons);
    m_failurePanel->hide();
    connect(retry, &QPushButton::clicked, this, [this] { tryAgain(); });
    connect(goOn, &QPushButton::clicked, this, [this] {
        if (m_context.router.top() == this)
            m_context.router.replaceNamed(QStringLiteral("/home"));
    });
    redraw();
    m_creep = new QTimer(this);
    m_creep->setInterval(scaledMs(loading_screen_detail::kCreepTickMs));
    connect(m_creep, &QTimer::timeout, this, [this] { creep(); });
    m_creep->start();

    // From the next turn of the event loop, once the router holds the page.
    QTimer::singleShot(0, this, [this] {
        fireAndForget(setPlatform());
        fireAndForget(fetchData());
        QTimer::singleShot(scaledMs(durations().slowLoadingHintMs), this, [this] {
            if (m_failurePanel->isVisible())
                return;
            m_showSlowHint = true;
            redraw();
        });
    });
}

LoadingScreen::~LoadingScreen() = default;

void LoadingScreen::redraw() {
    m_stepLabel->setText(QStringLiteral("Loading ") + m_currentStep + QStringLiteral("..."));
    m_counterLabel->setText(QStringLiteral("(%1/%2)").arg(m_completedSteps).arg(kTotalSteps));
    // Never back: a long step may have moved the bar within its share already.
    moveBar(double(m_completedSteps) / kBarSlots);
    m_hint->setVisible(m_showSlowHint);
    placeHint();
    Q_EMIT progressChanged();
}

void LoadingScreen::showStepShare(double share) {
    moveBar((m_completedSteps + share) / kBarSlots);
}

void LoadingScreen::moveBar(double target) {
    if (m_track->target() && *m_track->target() >= target)
        return;
    m_track->setTarget(target);
    m_sinceMoved.start();
}

void LoadingScreen::creep() {
    if (!m_running || m_failurePanel->isVisible() ||
        m_sinceMoved.elapsed() < scaledMs(loading_screen_detail::kStillBeforeCreepMs))
        return;
    const double slotEnd = std::min(1.0, double(m_completedSteps + 1) / kBarSlots);
    const double now = m_track->target().value_or(0.0);
    if (slotEnd > now)
        moveBar(now + (slotEnd - now) * loading_screen_detail::kCreepShare);
}

void LoadingScreen::placeHint() {
    m_hint->adjustSize();
    m_hint->move((width() - m_hint->width()) / 2,
                 height() / 2 + loading_screen_detail::kHintOffset - m_hint->height() / 2);
    const int panelWidth = std::min(width(), loading_screen_detail::kFailurePanelWidth);
    m_failurePanel->setFixedWidth(panelWidth);
    m_failurePanel->adjustSize();
    m_failurePanel->move((width() - panelWidth) / 2,
                         height() / 2 + loading_screen_detail::kHintOffset - m_failurePanel->height() / 2);
}

void LoadingScreen::showFailures() {
    m_showSlowHint = false;
    m_currentStep = QStringLiteral("failed");
    QString text = m_failedSteps.isEmpty()
                       ? QStringLiteral("Nothing could be loaded: the back end could not be reached, or "
                                        "its answer could not be read, and this till holds no data "
                                        "to open with yet. Try again.")
                       : QStringLiteral("These could not be loaded: ") + m_failedSteps.join(QStringLiteral(", ")) +
                             QStringLiteral(". Try again, or continue with the data on this till.");
    if (!m_droppedNote.isEmpty())
        text += QStringLiteral("\n") + m_droppedNote + QLatin1Char('.');
    m_failureText->setText(text);
    redraw();
    m_stepLabel->setText(QStringLiteral("Loading failed"));
    m_failurePanel->show();
    placeHint();
}

void LoadingScreen::tryAgain() {
    if (m_running)
        return;
    m_failurePanel->hide();
    m_failedSteps.clear();
    m_droppedNote.clear();
    m_completedSteps = 0;
    m_currentStep = QStringLiteral("offline data");
    redraw();
    fireAndForget(fetchData());
}

void LoadingScreen::resizeEvent(QResizeEvent *event) {
    TransitionPage::resizeEvent(event);
    placeHint();
}

QCoro::Task<> LoadingScreen::setPlatform() {
    DeviceInfo &deviceInfo = m_context.platform.deviceInfo;
    QString brand;
    try {
        const DeviceFacts facts = co_await deviceInfo.getDeviceInfo();
        const QVariant value = deviceFact(facts, QStringLiteral("brand"));
        if (value.isValid() && !value.isNull())
            brand = value.toString();
    } catch (...) {
        debugLog(QStringLiteral("Error reading the device facts: ") + errorText(std::current_exception()));
    }
    setPlatformBrand(brand);
}

QCoro::Task<> LoadingScreen::loadStep(QString label, std::function<QCoro::Task<>()> step) {
    QPointer<LoadingScreen> self(this);
    m_currentStep = std::move(label);
    redraw();
    const qsizetype failuresBefore = m_sync ? m_sync->failureCount() : 0;
    co_await step();
    if (!self)
        co_return;
    if (m_sync && m_sync->failureCount() > failuresBefore && !m_failedSteps.contains(m_currentStep))
        m_failedSteps.append(m_currentStep);
    ++m_completedSteps;
    redraw();
}

QCoro::Task<> LoadingScreen::fetchData() {
    QPointer<LoadingScreen> self(this);
    StoreRegistry &registry = m_context.registry;
    SyncContext sync(registry, this);
    sync.noteFailures();
    sync.collectDropped();
    // A long step moves the bar within its own share as its records are stored.
    sync.setProgress([self](qsizetype done, qsizetype total) {
        if (self)
            self->showStepShare(total > 0 ? double(std::clamp<qsizetype>(done, 0, total)) / double(total) : 0.0);
    });
    m_sync = sync;
    m_running = true;

    LocalConfigBloc &localConfig = registry.get<LocalConfigBloc>();
    if (localConfig.localConfigBox().isEmpty()) {
        auto config = std::make_shared<VLocalConfig>();
        config->isOnline = true;
        co_await localConfig.createLocalConfig(std::move(config));
    }

    // A failed clean-up must not keep the till on this page: it is logged and loading goes on.
    const auto cleanUp = [](const char *what, QCoro::Task<> task) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            debugLog(QStringLiteral("Error cleaning ") + QLatin1String(what) + QStringLiteral(": ") +
                     errorText(std::current_exception()));
        }
    };
    if (!self)
        co_return;
    CleanUpUtility cleaner;
    const char *localDataLabel = "local data";
    QCoro::Task<> localData = cleaner.cleanAll(sync);
    co_await cleanUp(localDataLabel, std::move(localData));
    if (!self)
        co_return;
    const char *invalidTendersLabel = "invalid tenders";
    QCoro::Task<> invalidTenders = cleaner.cleanInvalidTenders(sync);
    co_await cleanUp(invalidTendersLabel, std::move(invalidTenders));
    if (!self)
        co_return;
    // What a kill left owed to the card terminal: approvals of finished sales are finalised, those
    // given up (or whose sale is gone) reversed; approvals of an unfinished payment stay held.
    try {
        settleAdvicesAtStart(registry);
    } catch (...) {
        debugLog(QStringLiteral("Error settling the card terminal's advices: ") + errorText(std::current_exception()));
    }
    auto hooks = sessionHooksFor(m_context.router);
    co_await checkConnection(registry, this, std::move(hooks), true);
    if (!self)
        co_return;
    // The check found the back end away: every step would only wait out its time limit, so the
    // steps go by without fetching and the till opens on the stored data.
    const bool offline = localConfig.knownOffline();
    // Offline on a till that has never loaded (the health check's answer did not come, or could
    // not be used), the steps would read nothing and the till would open with nothing to sell.
    const bool readsNothing = offline && !loading_screen_detail::holdsDataToOpenWith(registry);
    if (readsNothing)
        debugLog(QStringLiteral("Device offline and no data stored: nothing to load from"));
    else if (offline)
        debugLog(QStringLiteral("Device offline: loading from the stored data"));

    const std::shared_ptr<User> user = firstSignedIn(registry.get<UserBloc>().userBox());
    const std::shared_ptr<Company> company = firstSignedIn(registry.get<CompanyBloc>().companyBox());
    const QString userGuid = user ? user->guid.value_or(QString()) : QString();
    const QString companyGuid = company ? company->guid.value_or(QString()) : QString();
    RetrievalUtility &retrieval = *m_retrievalUtility;

    using Step = std::function<QCoro::Task<>()>;
    const auto fetch = [&retrieval, sync](const char *identifier) -> Step {
        return [&retrieval, sync, identifier] {
            return retrieval.fetchData(QString::fromLatin1(identifier), sync);
        };
    };
    const auto call = [&retrieval, sync](QCoro::Task<> (RetrievalUtility::*routine)(SyncContext)) -> Step {
        return [&retrieval, sync, routine] { return (retrieval.*routine)(sync); };
    };
    const Step images = [&retrieval, sync, companyGuid]() -> QCoro::Task<> {
        // The other images load beside the later steps; the step waits for the site logos only.
        for (const char *type : {"User", "Product", "Community"})
            fireAndForget(retrieval.fetchUpsertImages(sync, companyGuid, QString::fromLatin1(type)));
        const QString siteType = QStringLiteral("Site");
        co_await retrieval.fetchUpsertImages(sync, companyGuid, siteType);
    };
    const std::vector<std::pair<const char *, Step>> steps = {
        {"permissions", call(&RetrievalUtility::fetchUpsertRoles)},
        {"permissions", call(&RetrievalUtility::fetchUpsertPermissions)},
        {"permissions",
         [&retrieval, sync, userGuid] { return retrieval.fetchUpsertUserPermissions(sync, userGuid); }},
        {"permissions", call(&RetrievalUtility::fetchUpsertManagerActions)},
        {"users", fetch("user")},
        {"categories", fetch("category")},
        {"brands", fetch("brand")},
        {"products", fetch("product")},
        {"variant joins", fetch("variantJoin")},
        {"attributes", fetch("attribute")},
        {"attribute lines", fetch("attributeLine")},
        {"tender types", fetch("tenderType")},
        {"product tags", fetch("productTag")},
        {"communities", fetch("community")},
        {"baskets", fetch("basket")},
        {"onhand data", call(&RetrievalUtility::fetchOnhand)},
        {"barcodes", call(&RetrievalUtility::fetchUpsertBarcodes)},
        {"receipt lines", call(&RetrievalUtility::fetchUpsertReceiptLine)},
        {"images", images},
        {"general settings", call(&RetrievalUtility::fetchUpsertGeneralSettings)},
        {"promotions", call(&RetrievalUtility::fetchUpsertPromotions)},
        {"promotions", call(&RetrievalUtility::fetchUpsertPromotionProducts)},
    };
    const Step stored = []() -> QCoro::Task<> { co_return; };
    for (const auto &[label, step] : steps) {
        const QString name = QString::fromLatin1(label);
        const Step &chosen = offline ? stored : step;
        co_await loadStep(name, chosen);
        if (!self)
            co_return;
    }

    if (m_terminalCheck(registry)) {
        const QString name = QStringLiteral("advises");
        Step advises = offline ? stored : call(&RetrievalUtility::fetchUpsertAdvises);
        co_await loadStep(name, std::move(advises));
        if (!self)
            co_return;
        m_safBlock = &registry.get<NUEFTSafBlock>();
        m_safBlock->startSafTask();
    }
    try {
        // The first sale reads every basket, line and tender on the till: read here, while the
        // page still shows, rather than while the first customer waits.
        registry.get<BasketBloc>().prepareForSelling();
        registry.get<TenderBloc>().prepareForSelling();
    } catch (...) {
        debugLog(QStringLiteral("Error reading the sales: ") + errorText(std::current_exception()));
    }
    // The first scan looks its code up in the barcodes' and the products' tables, and the products
    // list its stock figures up by product: made here, a step a turn so that the page keeps
    // painting (a large catalogue's tables on threads of their own meanwhile), rather than at the
    // first scan or opening.
    const int pause = scaledMs(durations().scanTablesStepMs);
    const std::vector<std::function<bool()>> lookUpSteps = catalogueLookUpSteps(registry);
    for (std::size_t made = 0; made < lookUpSteps.size(); ++made) {
        // The last slot of the bar, a like share a table.
        showStepShare(double(made) / double(lookUpSteps.size()));
        const std::function<bool()> &step = lookUpSteps[made];
        bool more = true;
        while (more) {
            co_await pauseForPage(this, pause);
            if (!self)
                co_return;
            try {
                more = step();
            } catch (...) {
                debugLog(QStringLiteral("Error reading the catalogue: ") + errorText(std::current_exception()));
                more = false;
            }
        }
    }
    // The sales history lists every finished sale: read here too, in a turn of its own, so that it
    // opens at once.
    co_await pauseForPage(this, pause);
    if (!self)
        co_return;
    try {
        BasketBloc &baskets = registry.get<BasketBloc>();
        SalesHistoryIndex::keptBeside(baskets, baskets.basketBox())->prepare();
    } catch (...) {
        debugLog(QStringLiteral("Error reading the sales history: ") + errorText(std::current_exception()));
    }
    // The look-ups that the first sale's writes need, made on their threads meanwhile: the page
    // waits for them (a loaded machine may still be making them), so that the first sale does not.
    for (int waited = 0; waited < loading_screen_detail::kMostSalesPreparationPauses; ++waited) {
        try {
            if (!registry.get<BasketBloc>().preparingForSelling() && !registry.get<TenderBloc>().preparingForSelling())
                break;
        } catch (...) {
            break;
        }
        co_await pauseForPage(this, pause);
        if (!self)
            co_return;
    }
    m_running = false;
    m_droppedNote = droppedRecordsNote(sync.dropped());
    if (!m_droppedNote.isEmpty())
        debugLog(QStringLiteral("Loading left out records: ") + m_droppedNote);
    redraw();
    if (!m_failedSteps.isEmpty()) {
        debugLog(QStringLiteral("Loading failed for: ") + m_failedSteps.join(QStringLiteral(", ")));
        showFailures();
        co_return;
    }
    if (readsNothing) {
        debugLog(QStringLiteral("Loading failed: nothing was read"));
        showFailures();
        co_return;
    }
    // The till opens on what was read; the cashier is told what was left out.
    if (!m_droppedNote.isEmpty())
        VToastError::showToast(m_context.toasts, m_droppedNote + QLatin1Char('.'), kDroppedRecordsTitle);
    // Only this page goes: when another page has come over it, the screen is no longer shown.
    if (m_context.router.top() == this)
        m_context.router.replaceNamed(QStringLiteral("/home"));
}

} // namespace vantro
