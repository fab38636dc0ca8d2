/*
 * Builds the customers list and keeps it in step with the stores. Records go from the community
 * box into m_index, filter() narrows them into m_shown, and showPage() hands one slice of m_shown
 * to the table. Rows, index and shown list share the same record pointers, so a value changed in
 * place reaches a row as soon as its page is drawn again, while the searched text needs a rebuild
 * of the index. The long work (refresh, create, exchange) runs in coroutines that hold a QPointer
 * to the screen and test it before touching a member after a wait.
 */
#include "settings/customers/customers_manage_screen.h"

#include "blocs/bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_permission_bloc.h"
#include "components/theme/icons.h"
#include "components/toast_service.h"
#include "components/v_text_fields.h"
#include "manage/list_frame.h"
#include "manage/list_refresh.h"
#include "models/community.h"
#include "models/company.h"
#include "models/local_config.h"
#include "models/site.h"
#include "platform/durations.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "settings/customers/v_table_customers.h"
#include "shell/hosted_screens.h"
#include "shell/permissions.h"
#include "shell/router.h"
#include "shell/site_records.h"
#include "shell/tab_navigator.h"
#include "sync/http_utility.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace vantro {

namespace customers_manage_detail {

const QString kExchangeType = QStringLiteral("Customers");
// Keeps a match inside one field: "ann" and "abe" joined directly would give "annabe", and a
// search for "na" would find a customer none of whose fields contains it.
constexpr QChar kFieldGap = QChar(0x1F); // no typed text holds it

// No signed-in record and a record without a guid both come back as an empty string, so callers
// cannot tell the two apart.
template <class T> QString signedInGuidOrEmpty(const db::Box<T> &box) {
    const auto record = firstSignedIn(box);
    return record ? record->guid.value_or(QString()) : QString();
}

// Only the first configuration counts; an empty box or a null first record means offline.
bool customersOnline(StoreRegistry &registry) {
    const auto configs = registry.get<LocalConfigBloc>().localConfigBox().values();
    return !configs.empty() && configs.front() && configs.front()->isOnline;
}

} // namespace customers_manage_detail

namespace cmd = customers_manage_detail;

// Starts from nothing each time. An entry shares the customer's record but holds its searched text
// as a copy, so a later change of the record is not searchable until the next rebuild.
void CustomerSearchIndex::rebuild(StoreRegistry &registry) {
    m_entries.clear();
    for (const auto &c : registry.get<CommunityBloc>().communityBox().values()) {
        if (!c || c->deletedAt || (c->type != QLatin1String("0") && c->type != QLatin1String("2")))
            continue;
        const auto lowered = [](const std::optional<QString> &text) {
            return text.value_or(QString()).toLower();
        };
        QString fields = lowered(c->name);
        // A missing field adds an empty text but still its gap. A customer named "Ann Lee" with
        // only the e-mail "a@b" gives "ann lee", two empty fields, "a@b" and one more empty field.
        for (const auto *field : {&c->fname, &c->sname, &c->email, &c->number})
            fields += cmd::kFieldGap + lowered(*field);
        m_entries.push_back({c, std::move(fields)});
    }
    // Customers of the same name keep the box's order, so they do not swap places between rebuilds
    // of an unchanged box. A missing name sorts as an empty one, ahead of the rest.
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) {
        return a.customer->name.value_or(QString()) < b.customer->name.value_or(QString());
    });
}

// The text is lower-cased like the index but not trimmed: "ann " with its space finds "Ann Lee"
// but not a customer whose only match is a field ending in "ann".
std::vector<std::shared_ptr<Community>> CustomerSearchIndex::find(const QString &text) const {
    const QString needle = text.toLower();
    std::vector<std::shared_ptr<Community>> found;
    // An empty text returns every entry, so the full size is known; for a search the number of
    // matches is not, and the vector grows as they come.
    found.reserve(needle.isEmpty() ? m_entries.size() : 0);
    for (const Entry &entry : m_entries)
        if (needle.isEmpty() || entry.fields.contains(needle))
            found.push_back(entry.customer);
    return found;
}

// The order matters: the table exists before the frame that takes it, the header actions before
// updateHeaderActions() addresses them, and the frame before the refresh, whose hooks use it.
CustomersManageScreen::CustomersManageScreen(const ScreenContext &context, OnSelect onCustomerSelected,
                                             std::function<void()> onToggleSidebar, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_onSelect(std::move(onCustomerSelected))
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    setObjectName(QStringLiteral("CustomersManageScreen"));
    m_table = new VTableCustomers(context.registry, [this](const std::shared_ptr<Community> &customer) {
        if (m_onSelect)
            m_onSelect(customer);
    });
    m_frame = new ManageListFrame(
        {QStringLiteral("customers"), QStringLiteral("Customers"), QStringLiteral("Loading New Customers..."),
         QStringLiteral("Search Customers by Name, Phone Number, Email..."), QStringLiteral("Add Customer"),
         QStringLiteral("No Customers Yet"),
         QStringLiteral("Create your first Customer, or reload the Till to get the latest data.")},
        m_table, kListPageSize, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));
    m_frame->setCompactWidth(kCompactWidth);
    m_frame->addHeaderAction(icons::receipt, QStringLiteral("Statements"), [this] { openStatements(); });
    // As on Products: the records come in under a downward arrow and go out under an upward one.
    m_frame->addHeaderAction(icons::download, QStringLiteral("Import"), [this] { importCustomers(); });
    m_frame->addHeaderAction(icons::upload, QStringLiteral("Export"), [this] { exportCustomers(); });
    // Read once, as the screen opens; updateHeaderActions() covers the other actions but not this
    // one.
    if (checkPermission(context.registry, QStringLiteral("Allow Add Customers")))
        m_frame->setAddAction([this] { addCustomer(); });
    m_frame->setOnPage([this](qsizetype from, qsizetype to) { showPage(from, to); });
    updateHeaderActions();

    // The clean-up, the refresh's first step, has removed the nameless records when this returns.
    fireAndForget(refresh());
    m_frame->setOnSearch([this](const QString &search) { filter(search); });
    // A cursor move restarts the search as a change of the text does.
    connect(m_frame->searchField(), &QLineEdit::cursorPositionChanged, this,
            [this] { m_frame->restartSearchTimer(); });
    // Built after the refresh has been started, so the records its first step removed are not
    // indexed. filter() needs the index and fills m_shown for the first time.
    m_index.rebuild(context.registry);
    filter(QString());
    // Customers changed in place show their new values; the index follows the box.
    connect(&context.registry.get<CommunityBloc>(), &Bloc::changed, this, [this] {
        // m_shown is not searched again: the count and the page stay where they are, and only the
        // rows are redrawn from the shared records.
        m_index.rebuild(m_context.registry);
        showPage(m_frame->pager().from(), m_frame->pager().to());
    });
    connect(&context.registry.get<LocalConfigBloc>(), &Bloc::changed, this,
            [this] { updateHeaderActions(); });
    connect(&context.registry.get<UserPermissionBloc>(), &Bloc::changed, this,
            [this] { updateHeaderActions(); });
}

CustomersManageScreen::~CustomersManageScreen() = default;

QCoro::Task<> CustomersManageScreen::refresh() {
    // The screen may be closed during the wait below; the pointer is then null and the flag is
    // left alone.
    const QPointer<CustomersManageScreen> self = this;
    ListRefresh plan = communityListRefresh();
    ListRefreshHooks hooks;
    hooks.readFailed = [this](const QString &reason) { m_frame->showReadFailure(reason); };
    hooks.setLoading = [this](bool loading) {
        m_frame->setLoading(loading);
        updateHeaderActions();
        if (!loading) {
            // The fetch changes records in place without a word: the index reads them again.
            m_index.rebuild(m_context.registry);
            showPage(m_frame->pager().from(), m_frame->pager().to());
        }
    };
    co_await runListRefresh(this, m_context, m_retrieval, std::move(plan), std::move(hooks));
    if (self)
        m_refreshing = false;
}

// The frame is told the number of all matches, not of one page, as it does the paging; showPage()
// takes the slices.
void CustomersManageScreen::filter(const QString &search) {
    m_shown = m_index.find(search);
    m_frame->showCount(qsizetype(m_shown.size()));
}

// The captions serve as keys here, so they must match the texts given to addHeaderAction() in the
// constructor. Being offline hides all three actions, whatever the permissions.
void CustomersManageScreen::updateHeaderActions() {
    StoreRegistry &registry = m_context.registry;
    const bool online = cmd::customersOnline(registry);
    const bool exchange =
        online && checkPermission(registry, QStringLiteral("Allow Customer Import and Export"));
    const bool statements =
        online && checkPermission(registry, QStringLiteral("Customer Statements Report"));
    m_frame->setHeaderActionShown(QStringLiteral("Statements"), statements);
    m_frame->setHeaderActionShown(QStringLiteral("Import"), exchange);
    m_frame->setHeaderActionShown(QStringLiteral("Export"), exchange);
}

void CustomersManageScreen::openStatements() {
    QWidget *page = buildHostedScreen(m_context, kCustomerStatementsScreen, HostedScreenArgs{});
    if (!page) {
        debugLog(QStringLiteral("No screen for the customer statements"));
        return;
    }
    // Inside a tab the page goes on the tab's own navigator; without one it goes on the router.
    if (m_context.tab)
        m_context.tab->push(page);
    else
        m_context.router.push(page);
}

void CustomersManageScreen::addCustomer() {
    fireAndForget(create());
}

// A new customer is opened through the same callback as a tapped row. The callback is a member, so
// self is tested first, in case the screen was closed while the store was at work.
QCoro::Task<> CustomersManageScreen::create() {
    const QPointer<CustomersManageScreen> self = this;
    // A failure is logged by the store and goes to the handler of uncaught errors; nothing opens.
    const std::shared_ptr<Community> customer =
        co_await m_context.registry.get<CommunityBloc>().createAndRetreiveCustomer();
    if (self && m_onSelect)
        m_onSelect(customer);
}

// Import and export share one flag, so neither starts while the other runs; a tap in that time is
// dropped, not queued.
void CustomersManageScreen::importCustomers() {
    if (!m_exchanging)
        fireAndForget(exchange(true));
}

void CustomersManageScreen::exportCustomers() {
    if (!m_exchanging)
        fireAndForget(exchange(false));
}

QCoro::Task<> CustomersManageScreen::exchange(bool import) {
    const QPointer<CustomersManageScreen> self = this;
    // What the exchange uses outlives the screen: the stores, the toasts and the platform services.
    StoreRegistry &registry = m_context.registry;
    ToastPresenter &toasts = m_context.toasts;
    PlatformServices &platform = m_context.platform;
    // Set before the first co_await, so a tap that arrives during the transfer finds it set.
    m_exchanging = true;
    const QString company = cmd::signedInGuidOrEmpty(registry.get<CompanyBloc>().companyBox());
    const QString site = cmd::signedInGuidOrEmpty(registry.get<SiteBloc>().siteBox());
    // Holds the toasts and not the screen, so a message can still be shown after the screen has
    // been closed.
    HttpUtility::ShowMessage show = [&toasts](const QString &message) {
        toasts.showSnackBar(message, durations().snackBarMs);
    };
    // Lives in the coroutine's frame, and so until the awaited transfer has finished.
    HttpUtility http;
    if (import) {
        // The picker is dereferenced for the call, so a platform without one gets a message
        // instead of an upload.
        if (platform.filePicker)
            co_await http.uploadFile(*platform.filePicker, show, company, site, cmd::kExchangeType);
        else
            show(QStringLiteral("Error uploading file: No file picker is available."));
    } else {
        co_await http.downloadAndSaveFile(company, platform.fileSaver, show, site, cmd::kExchangeType);
    }
    if (self)
        m_exchanging = false;
}

// The range comes from the pager and may reach past the list. The end is clamped first, then the
// start to that end: 100 to 150 of 120 customers gives the last 20, and 50 to 100 of 30 gives 30
// to 30, an empty page. Unclamped, the iterators would run past the end.
void CustomersManageScreen::showPage(qsizetype from, qsizetype to) {
    to = std::min<qsizetype>(to, qsizetype(m_shown.size()));
    from = std::min(from, to);
    m_table->setCustomers(
        std::vector<std::shared_ptr<Community>>(m_shown.begin() + from, m_shown.begin() + to));
}

} // namespace vantro
