#include "products/products_manage_screen.h"

#include "blocs/company_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_permission_bloc.h"
#include "components/theme/icons.h"
#include "components/toast_service.h"
#include "components/v_text_fields.h"
#include "models/company.h"
#include "models/product.h"
#include "models/site.h"
#include "platform/durations.h"
#include "platform/uncaught.h"
#include "printing/socket_mobile_bloc.h"
#include "products/v_table_products.h"
#include "shell/permissions.h"
#include "shell/search_filters.h"
#include "shell/site_records.h"
#include "shell/tab_entries.h"
#include "sync/clean_up_utility.h"
#include "sync/http_utility.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace vantro {

namespace products_manage_detail {

const QString kExchangeType = QStringLiteral("Products");

template <class R> QString signedInGuid(const db::Box<R> &box) {
    const std::shared_ptr<R> record = firstSignedIn(box);
    return record ? record->guid.value_or(QString()) : QString();
}

} // namespace products_manage_detail

namespace pmd = products_manage_detail;

ProductsManageScreen::ProductsManageScreen(const ScreenContext &context, OpenEditor openEditor,
                                           std::function<void()> onToggleSidebar, QWidget *parent)
    : RecordListScreen(context, std::move(openEditor), &VTableProducts::setProducts, parent) {
    setObjectName(QStringLiteral("ProductsManageScreen"));
    // The key listener of the wedge: the screen takes the focus when it opens.
    setFocusPolicy(Qt::StrongFocus);
    ListScreenKind kind{
        {QStringLiteral("products"), QStringLiteral("Products"), QStringLiteral("Loading New Products..."),
         QStringLiteral("Search Products by Name, SKU, Category, Brand, Tags..."),
         QStringLiteral("Add Product"), QStringLiteral("No Products Yet"),
         QStringLiteral("Create your first Product, or reload the Till to get the latest data."),
         QStringLiteral("package")}};
    if (checkPermission(context.registry, QStringLiteral("Allow Add Products")))
        kind.add = [this] { addProduct(); };
    kind.refresh.cleanUp = [](SyncContext sync) -> QCoro::Task<> {
        CleanUpUtility cleanUp;
        co_await cleanUp.cleanProducts(sync);
        co_await cleanUp.cleanComposites(sync);
    };
    kind.refresh.fetches = {QStringLiteral("product")};
    kind.refresh.fetch = [](RetrievalUtility &retrieval, SyncContext sync) -> QCoro::Task<> {
        co_await retrieval.fetchOnhand(sync);
        const QString company = pmd::signedInGuid(sync.stores().get<CompanyBloc>().companyBox());
        const QString imageType = QStringLiteral("Product");
        co_await retrieval.fetchUpsertImages(sync, company, imageType);
    };
    kind.search = [this](const QString &search) { filter(search); };
    kind.load = [this] { listOpening(); };
    kind.store = &context.registry.get<ProductBloc>();
    open(&table(), std::move(onToggleSidebar), std::move(kind));
    // Placed before the add control, as the frame puts them.
    frame().addHeaderAction(icons::download, QStringLiteral("Import"), [this] { importProducts(); });
    frame().addHeaderAction(icons::upload, QStringLiteral("Export"), [this] { exportProducts(); });
    updateHeaderActions();
    connect(&context.registry.get<LocalConfigBloc>(), &Bloc::changed, this,
            [this] { updateHeaderActions(); });
    connect(&context.registry.get<UserPermissionBloc>(), &Bloc::changed, this,
            [this] { updateHeaderActions(); });
    connect(&context.registry.get<SocketMobileBloc>(), &SocketMobileBloc::changed, this,
            [this] { onScannerData(); });
    qApp->installEventFilter(this);
}

ProductsManageScreen::~ProductsManageScreen() {
    qApp->removeEventFilter(this);
}

void ProductsManageScreen::listOpening() {
    // The order the search keeps, once its tables are made; before that, the box read once.
    if (productOrderKept(m_context.registry)) {
        m_listing = listProducts(m_context.registry, QString());
        frame().showCount(qsizetype(m_listing->size()));
        return;
    }
    m_order.read(m_context.registry.get<ProductBloc>().productBox(), kVariantChild,
                 size_t(frame().pager().pageSize), m_shown);
    frame().showCount(qsizetype(m_shown.size()));
}

const std::vector<std::shared_ptr<Product>> &ProductsManageScreen::shownProducts() {
    if (m_listing) {
        if (m_shown.size() != m_listing->size())
            m_shown = m_listing->all();
        return m_shown;
    }
    m_order.orderUpTo(m_shown.size(), m_shown);
    return m_shown;
}

qsizetype ProductsManageScreen::shownCount() const {
    return qsizetype(m_listing ? m_listing->size() : m_shown.size());
}

void ProductsManageScreen::showPage(qsizetype from, qsizetype to) {
    if (m_listing) {
        table().setProducts(m_listing->slice(size_t(from), size_t(to)));
        return;
    }
    m_order.orderUpTo(size_t(to), m_shown);
    RecordListScreen::showPage(from, to);
}

void ProductsManageScreen::filter(const QString &search) {
    // The list it replaces (up to a whole catalogue's references) is let go once the new page is
    // drawn, not before it.
    struct Replaced {
        std::vector<std::shared_ptr<Product>> shown;
        FirstPageOrder order;
        std::optional<ProductListing> listing;
    };
    auto replaced =
        std::make_shared<Replaced>(Replaced{std::move(m_shown), std::move(m_order), std::move(m_listing)});
    m_shown.clear();
    m_order = FirstPageOrder();
    m_listing.reset();
    QTimer::singleShot(0, this, [replaced] { Q_UNUSED(replaced); });
    // An empty search needs no tables: before they are made, it lists as the opening does.
    if (search.isEmpty()) {
        listOpening();
        return;
    }
    m_listing = listProducts(m_context.registry, search);
    frame().showCount(qsizetype(m_listing->size()));
}

void ProductsManageScreen::updateHeaderActions() {
    const bool online = tillIsOnline(m_context.registry);
    frame().setHeaderActionsShown(
        online && checkPermission(m_context.registry, QStringLiteral("Allow Product Import and Export")));
    frame().setWideAddShown(online);
}

void ProductsManageScreen::addProduct() {
    fireAndForget(createAndSelect([this] { return m_context.registry.get<ProductBloc>().createProduct(); }));
}

void ProductsManageScreen::importProducts() {
    if (!m_exchanging)
        fireAndForget(exchange(true));
}

void ProductsManageScreen::exportProducts() {
    if (!m_exchanging)
        fireAndForget(exchange(false));
}

QCoro::Task<> ProductsManageScreen::exchange(bool import) {
    const QPointer<ProductsManageScreen> self = this;
    // What the transfer uses outlives the screen: the stores, the toasts and the platform's services.
    StoreRegistry &registry = m_context.registry;
    ToastPresenter &toasts = m_context.toasts;
    PlatformServices &platform = m_context.platform;
    m_exchanging = true;
    const QString company = pmd::signedInGuid(registry.get<CompanyBloc>().companyBox());
    const QString site = pmd::signedInGuid(registry.get<SiteBloc>().siteBox());
    HttpUtility::ShowMessage show = [&toasts](const QString &message) {
        toasts.showSnackBar(message, durations().snackBarMs);
    };
    HttpUtility http;
    if (import) {
        if (platform.filePicker)
            co_await http.uploadFile(*platform.filePicker, show, company, site, pmd::kExchangeType);
        else
            show(QStringLiteral("Error uploading file: No file picker is available."));
    } else {
        co_await http.downloadAndSaveFile(company, platform.fileSaver, show, site, pmd::kExchangeType);
    }
    if (self)
        m_exchanging = false;
}

void ProductsManageScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_focused)
        return;
    m_focused = true;
    // After the first frame, as the listener of the wedge.
    QTimer::singleShot(0, this, [self = QPointer<ProductsManageScreen>(this)] {
        if (self)
            self->setFocus(Qt::OtherFocusReason);
    });
}

void ProductsManageScreen::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    if (m_searchPrepared)
        return;
    m_searchPrepared = true;
    // Once the first page is on screen, the search's tables are made, rather than on the first
    // letter typed.
    QTimer::singleShot(0, this, [this] { prepareProductSearch(m_context.registry); });
}

bool ProductsManageScreen::eventFilter(QObject *watched, QEvent *event) {
    // Every key the screen or a control in it receives first (the window's focus widget), once: a
    // key a control ignores travels on to its parents.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if ((widget == this || isAncestorOf(widget)) && widget == keyTarget())
            handleBarcodeKey(static_cast<QKeyEvent *>(event));
    }
    return QWidget::eventFilter(watched, event);
}

QWidget *ProductsManageScreen::keyTarget() const {
    QWidget *focus = window()->focusWidget();
    return focus ? focus : const_cast<ProductsManageScreen *>(this);
}

void ProductsManageScreen::handleBarcodeKey(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return && !(event->modifiers() & Qt::KeypadModifier)) {
        VTextField *search = frame().searchField();
        // Typed into the search box, the text is the user's own: it stays as typed (the buffer also
        // holds what was typed there, without the corrections).
        if (!m_wedge.isEmpty() && keyTarget() != search)
            search->setText(m_wedge);
        m_wedge.clear();
        return;
    }
    for (const QChar c : event->text())
        if (c.isPrint())
            m_wedge.append(c);
}

void ProductsManageScreen::onScannerData() {
    // A keyboard-wedge scanner types into the screen; the scans of a scanner service are only taken
    // (none arrive on this platform).
    const auto &scanner = m_context.registry.get<SocketMobileBloc>();
    if (!scanner.hasScannedData())
        return;
    const DecodedScan latest = scanner.scannedData().constLast();
    Q_UNUSED(latest);
}

} // namespace vantro
