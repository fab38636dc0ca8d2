#include "till/till_screen.h"

#include "blocs/basket_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "cardterminal/terminal_settings.h"
#include "db/box_database.h"
#include "platform/durations.h"
#include "models/basket.h"
#include "models/product.h"
#include "models/scanned_product_result.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "printing/socket_mobile_bloc.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "shell/scanned_codes.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"
#include "manage/page_pause.h"
#include "till/product_card.h"
#include "till/products_and_search.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>

namespace vantro {

TillTimings &tillTimings() {
    static TillTimings timings;
    return timings;
}

namespace till_screen_detail {

TillBasketPanel &basketPanel() {
    static TillBasketPanel panel;
    return panel;
}

// Stands in for the basket panel: the open basket's number and the loading flag.
QWidget *standInPanel(QWidget *parent) {
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("VTillBasket"));
    auto *layout = new QHBoxLayout(panel);
    auto *label = new QLabel(panel);
    label->setObjectName(QStringLiteral("basketNumber"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return panel;
}

void updateStandIn(QWidget *panel, const std::shared_ptr<Basket> &basket, bool isLoading) {
    panel->setProperty("isLoading", isLoading);
    panel->setProperty("basketGuid", basket ? basket->guid.value_or(QString()) : QString());
    if (auto *label = panel->findChild<QLabel *>(QStringLiteral("basketNumber")))
        label->setText(basket ? basket->documentNumber.value_or(QString()) : QString());
}

// Shown for a basket that could not be got because this till's disk can take nothing more. A
// write that fails is undone, and a damaged box is kept whole before it is cut (or moved aside
// whole when it cannot be), so what the till held of the sale is there again once it has room.
const QString &diskFullBasketText() {
    static const QString text = QStringLiteral(
        "Error loading basket\nThe disk of this till is full. Free space on the till's disk or call "
        "support, then restart the till: nothing of the sale was thrown away.");
    return text;
}

} // namespace till_screen_detail

void setTillBasketPanel(TillBasketPanel panel) {
    till_screen_detail::basketPanel() = std::move(panel);
}

TillScreen::TillScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_retrieval(std::make_shared<RetrievalUtility>())
    , m_alive(std::make_shared<bool>(true)) {
    setObjectName(QStringLiteral("TillScreen"));
    setFocusPolicy(Qt::StrongFocus);
    StoreRegistry &registry = m_context.registry;
    auto &products = registry.get<ProductBloc>();
    m_productsSeen = products.productBox().changeCount();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_productPanel = new ProductsAndSearch(m_context, products.productBox().values(), this);
    layout->addWidget(m_productPanel);
    m_basketArea = new QStackedWidget(this);
    m_basketArea->setObjectName(QStringLiteral("basketArea"));
    m_blank = new QWidget(m_basketArea);
    m_basketArea->addWidget(m_blank);
    m_basketMessage = new QLabel(m_basketArea);
    m_basketMessage->setObjectName(QStringLiteral("basketMessage"));
    m_basketMessage->setAlignment(Qt::AlignCenter);
    m_basketMessage->setWordWrap(true);
    m_basketArea->addWidget(m_basketMessage);
    layout->addWidget(m_basketArea, 1);

    connect(&products, &ProductBloc::changed, this, &TillScreen::takeProducts);
    connect(&registry.get<BasketBloc>(), &BasketBloc::changed, this, &TillScreen::scheduleBasket);

    // Opening: the fetches run by themselves, the scanner store is listened to, and the page asks
    // for the keyboard once it is first shown.
    fireAndForget(fetchData());
    auto &scanner = registry.get<SocketMobileBloc>();
    connect(&scanner, &SocketMobileBloc::changed, this, &TillScreen::onScannerData);
    scheduleBasket();
    applyLayout();
}

TillScreen::~TillScreen() {
    *m_alive = false;
}

QWidget *TillScreen::basketArea() const {
    return m_basketArea;
}

QSize TillScreen::minimumSizeHint() const {
    QSize least = QWidget::minimumSizeHint();
    least.setWidth(std::min(least.width(), m_basketArea->minimumSizeHint().width()));
    return least;
}

QCoro::Task<> TillScreen::fetchData() {
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<RetrievalUtility> retrieval = m_retrieval;
    StoreRegistry &registry = m_context.registry;
    const SyncContext sync(registry, this);
    auto hooks = sessionHooksFor(m_context.router);
    co_await checkConnection(registry, this, std::move(hooks), false);
    if (!*alive)
        co_return;
    // Known offline: the page sells from the stored sales instead of waiting out the fetches.
    if (registry.get<LocalConfigBloc>().knownOffline()) {
        scheduleBasket();
        co_return;
    }
    const int delay = scaledMs(tillTimings().fetchDelayMs);
    co_await pauseForPage(this, delay);
    if (!*alive)
        co_return;
    m_loading = true;
    m_fetching = true;
    if (m_basketPanel)
        showBasket(m_shownBasket);
    // A fetch under way when the page goes finishes; the ones after it are not started.
    const QString baskets = QStringLiteral("basket");
    co_await retrieval->fetchData(baskets, sync);
    if (!*alive)
        co_return;
    const QString tenders = QStringLiteral("tender");
    co_await retrieval->fetchData(tenders, sync);
    if (!*alive)
        co_return;
    if (checkNUEFTIntegration(registry.get<GeneralSettingBloc>()))
        co_await retrieval->fetchUpsertAdvises(sync);
    if (!*alive)
        co_return;
    m_fetching = false;
    m_loading = false;
    if (m_basketPanel)
        showBasket(m_shownBasket);
    // The fetches notify nobody: the page looks for the open basket again.
    scheduleBasket();
}

void TillScreen::scheduleBasket() {
    if (m_basketScheduled)
        return;
    m_basketScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_basketScheduled = false;
        fireAndForget(requestBasket());
    });
}

QCoro::Task<> TillScreen::requestBasket() {
    const std::shared_ptr<bool> alive = m_alive;
    const quint64 request = ++m_basketRequests;
    BasketBloc &baskets = m_context.registry.get<BasketBloc>();
    if (m_basketState != BasketState::shown) {
        // While the request runs: the first open basket of the box, when there is one.
        std::shared_ptr<Basket> open;
        for (const auto &basket : baskets.basketBox().values()) {
            if (basket && basket->status == 1) {
                open = basket;
                break;
            }
        }
        if (open)
            showBasket(open);
        else
            showMessage(BasketState::waiting, QString());
    }
    const db::BoxDatabase &database = m_context.registry.services().database;
    const quint64 failedWritesBefore = database.failedWrites();
    std::shared_ptr<Basket> basket;
    bool failed = false;
    bool diskFull = false;
    try {
        basket = co_await baskets.getMostRecentBasket();
    } catch (...) {
        failed = true; // logged by the basket store
        // The store words its own failure; the write that a full disk refused says why.
        diskFull = db::isDiskFullFailure(errorText(std::current_exception())) ||
                   (database.failedWrites() != failedWritesBefore &&
                    db::isDiskFullFailure(database.lastWriteFailure()));
    }
    if (!*alive || request != m_basketRequests)
        co_return;
    if (failed && diskFull)
        showMessage(BasketState::failed, till_screen_detail::diskFullBasketText());
    else if (failed)
        showMessage(BasketState::failed, QStringLiteral("Error loading basket"));
    else if (!basket)
        showMessage(BasketState::missing, QStringLiteral("No basket available"));
    else
        showBasket(basket);
}

void TillScreen::showBasket(std::shared_ptr<Basket> basket) {
    const TillBasketPanel &slot = till_screen_detail::basketPanel();
    if (!m_basketPanel) {
        m_basketPanel = slot.create ? slot.create(m_context, m_basketArea) : till_screen_detail::standInPanel(m_basketArea);
        m_basketArea->addWidget(m_basketPanel);
    }
    m_shownBasket = std::move(basket);
    m_basketState = BasketState::shown;
    if (slot.create && slot.update)
        slot.update(m_basketPanel, m_shownBasket, m_loading);
    else if (!slot.create)
        till_screen_detail::updateStandIn(m_basketPanel, m_shownBasket, m_loading);
    m_basketArea->setCurrentWidget(m_basketPanel);
    applyLayout(); // the panel's own minimum width counts from now on
}

void TillScreen::showMessage(BasketState state, const QString &text) {
    m_basketState = state;
    m_basketMessage->setText(text);
    m_basketArea->setCurrentWidget(text.isEmpty() ? m_blank : static_cast<QWidget *>(m_basketMessage));
}

void TillScreen::takeProducts() {
    auto &products = m_context.registry.get<ProductBloc>();
    const quint64 seen = products.productBox().changeCount();
    if (seen == m_productsSeen)
        return;
    m_productsSeen = seen;
    m_productPanel->setProducts(products.productBox().values());
}

void TillScreen::applyLayout() {
    const int width = this->width();
    // The products take their share, but never so much that the basket's minimum would widen the
    // page past its window.
    const int basketNeeds = m_basketArea->minimumSizeHint().width();
    const auto productShare = [&](double share) {
        return std::max(0, std::min(qRound(width * share), width - basketNeeds));
    };
    if (width >= kWideWidth) {
        m_productPanel->show();
        m_productPanel->setFixedWidth(productShare(0.6));
    } else if (width >= kSplitWidth) {
        m_productPanel->show();
        m_productPanel->setFixedWidth(productShare(0.5));
    } else {
        m_productPanel->hide();
    }
    m_productPanel->setWideWindow(width >= kWideWidth);
}

void TillScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyLayout();
}

void TillScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_focusAsked)
        return;
    m_focusAsked = true;
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

void TillScreen::keyPressEvent(QKeyEvent *event) {
    handleBarcodeKeyEvent(event);
}

void TillScreen::keyReleaseEvent(QKeyEvent *event) {
    handleBarcodeKeyEvent(event);
}

void TillScreen::handleBarcodeKeyEvent(QKeyEvent *event) {
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat())
        return;
    // Return ends a scan; the keypad's Enter (Qt::Key_Enter) is an ordinary key with its text.
    if (event->key() == Qt::Key_Return) {
        const QString code = m_scanBuffer;
        m_scanBuffer.clear();
        if (!code.isEmpty())
            lookUp(code);
        return;
    }
    m_scanBuffer += event->text();
}

void TillScreen::lookUp(const QString &code) {
    ScannedProductResult result;
    try {
        result = getProductFromBarcode(m_context.registry, code);
    } catch (...) {
        result = {};
    }
    if (!result.product || !result.product->guid) {
        debugLog(QStringLiteral("No product found"));
        return;
    }
    debugLog(QStringLiteral("Found product: ") + result.product->name.value_or(QString()));
    const double quantity = calculateWeightedQty(result.price, *result.product);
    startProductSelection(m_context, *result.product->guid, m_retrieval, quantity);
}

void TillScreen::onScannerData() {
    auto &scanner = m_context.registry.get<SocketMobileBloc>();
    if (!scanner.hasScannedData())
        return;
    // Nothing on this platform delivers such scans; the newest one is where this path ends.
    const DecodedScan latest = scanner.scannedData().constLast();
    Q_UNUSED(latest);
}

} // namespace vantro
