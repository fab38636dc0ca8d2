/*
 * Shows the finished sales a page at a time and narrows them by text, status, date range, cashier
 * and customer. Each of these controls writes its part of m_filter and ends in filterBaskets,
 * which asks the shared index for a new m_listed, returns to the first page and lets showList draw
 * it. The pager arrows only move m_pageIndex over the same m_listed. Beside that, a coroutine
 * started by the constructor fetches baskets and tenders and checks a shared alive flag after each
 * wait, since the page may be gone by then, and a timer makes the search texts in small steps.
 */
#include "till/sales_history_screen.h"

#include "blocs/basket_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "platform/durations.h"
#include "components/record_choosers.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_date_picker.h"
#include "components/v_text_fields.h"
#include "models/community.h"
#include "models/user.h"
#include "platform/uncaught.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "shell/router.h"
#include "shell/tab_navigator.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"
#include "manage/page_pause.h"
#include "till/sales_table.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace vantro {

// Hands out one mutable set of timings for the whole program. The page reads it each time it
// starts a delay, so a changed value counts from the next fetch or keystroke on, not for a timer
// already running.
SalesHistoryTimings &salesHistoryTimings() {
    static SalesHistoryTimings timings;
    return timings;
}

namespace sales_history_screen_detail {

// One entry feeds both the button of the wide layout and the item of the narrow dropdown, so the
// two always offer the same choices.
struct StatusChoice {
    qint64 status;
    const char *label;
    const char *icon;
};
// The order matters: showStatusChoice pairs the button at position i with the entry at position i.
// The labels must stay equal to those in statusLabel and statusOfLabel, because the dropdown finds
// its items by label.
constexpr StatusChoice kStatusChoices[] = {{0, "All", "historyAll"},
                                           {3, "Sale", "historySale"},
                                           {4, "Void", "historyVoid"},
                                           {5, "Account Payment", "historyAccountPayment"},
                                           {6, "Petty Cash", "historyPettyCash"}};

// The dropdown's text for a status filter, and back.
QString statusLabel(qint64 status) {
    // Only 0, 3, 4, 5 and 6 survive the way to a label and back. Any other number falls into the
    // default: 1 would give "Petty Cash", which statusOfLabel turns into 6. A new status therefore
    // needs a case here, a branch there and an entry in kStatusChoices.
    switch (status) {
    case 0:
        return QStringLiteral("All");
    case 3:
        return QStringLiteral("Sale");
    case 4:
        return QStringLiteral("Void");
    case 5:
        return QStringLiteral("Account Payment");
    default:
        return QStringLiteral("Petty Cash");
    }
}

qint64 statusOfLabel(const QString &label) {
    if (label == QLatin1String("All"))
        return 0;
    if (label == QLatin1String("Sale"))
        return 3;
    if (label == QLatin1String("Void"))
        return 4;
    if (label == QLatin1String("Account Payment"))
        return 5;
    // Every text that matches none of the labels above ends here too, not just "Petty Cash".
    return 6;
}

// 0 means "no status condition" and is not a status of a basket, so it takes a grey of the theme
// instead of being looked up in the sales table's colours.
QColor statusColor(qint64 status) {
    return status == 0 ? ThemeService::current().greyFill : sales_table::statusInfo(status).color;
}

// The filter row: a vertical wheel turn scrolls it sideways.
class SidewaysScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent *event) override {
        // The vertical turn wins; the horizontal one counts only when the vertical is zero, so
        // that a touchpad or tilting wheel works as well.
        const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
        QScrollBar *bar = horizontalScrollBar();
        // A positive delta moves left, a negative one right: with the bar at 300, a delta of -120
        // gives 420. The scroll bar itself keeps the value within its range, so no check is needed
        // at either end.
        bar->setValue(bar->value() - delta);
        // Accepting the event even when the bar is at its end keeps the turn from passing on to a
        // parent widget.
        event->accept();
    }
};

// Takes over the field: it becomes a child of the returned box and is deleted with it. The box
// belongs to parent, but the caller still has to put it into a layout.
QWidget *captioned(const QString &caption, QWidget *field, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *label = new QLabel(caption, box);
    QFont font = label->font();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    layout->addWidget(label);
    field->setParent(box);
    field->setFixedWidth(250);
    layout->addWidget(field);
    box->setFixedWidth(250);
    return box;
}

} // namespace sales_history_screen_detail

// Builds the widgets first, then the timers, and starts the fetch and the first listing last,
// because showLoading, showStatusChoice, showList and applyWidth use the widgets without checking
// that they exist.
SalesHistoryScreen::SalesHistoryScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_retrieval(std::make_shared<RetrievalUtility>())
    , m_alive(std::make_shared<bool>(true))
    , m_index(SalesHistoryIndex::keptBeside(context.registry.get<BasketBloc>(),
                                            context.registry.get<BasketBloc>().basketBox())) {
    namespace detail = sales_history_screen_detail;
    setObjectName(QStringLiteral("SalesHistoryScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);

    // Header: back, title and count (or the loading line), then the status buttons when wide.
    auto *header = m_header = new QHBoxLayout;
    header->setSpacing(10);
    auto *back = new VBackIcon([this] { closePage(); }, this);
    back->setObjectName(QStringLiteral("historyBack"));
    header->addWidget(back, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("History"), this);
    title->setObjectName(QStringLiteral("historyTitle"));
    QFont titleFont(ThemeService::fontFamily());
    titleFont.setPointSize(22);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titles->addWidget(title);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("historyCount"));
    titles->addWidget(m_count);
    m_loadingLine = new QWidget(this);
    m_loadingLine->setObjectName(QStringLiteral("historyLoading"));
    auto *loadingLayout = new QHBoxLayout(m_loadingLine);
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    auto *ring = new VBusyIndicator(16, VBusyIndicator::Tone::Primary, m_loadingLine);
    loadingLayout->addWidget(ring);
    loadingLayout->addWidget(new QLabel(QStringLiteral("Loading New Transactions..."), m_loadingLine));
    loadingLayout->addStretch();
    m_loadingLine->hide();
    titles->addWidget(m_loadingLine);
    header->addLayout(titles);
    header->addStretch();

    m_statusButtons = new QWidget(this);
    m_statusButtons->setObjectName(QStringLiteral("historyStatusButtons"));
    auto *buttons = new QHBoxLayout(m_statusButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(5);
    for (const auto &choice : detail::kStatusChoices) {
        auto *button = new VPrimaryButton(QString::fromLatin1(choice.label),
                                          [this, status = choice.status] { setStatusFilter(status); }, m_statusButtons);
        button->setObjectName(QStringLiteral("historyStatus_%1").arg(choice.status));
        button->setIconName(QString::fromLatin1(choice.icon));
        buttons->addWidget(button);
        // The list must be filled in the order of kStatusChoices, as showStatusChoice takes the
        // status of a button from its position.
        m_statusButtonList.push_back(button);
    }
    header->addWidget(m_statusButtons, 0, Qt::AlignTop);
    m_filterButton = new VSecondaryButton(QStringLiteral("Filter"), [this] { toggleFilters(); }, this);
    m_filterButton->setObjectName(QStringLiteral("historyFilterButton"));
    m_filterButton->setIconName(QStringLiteral("historyFilter"));
    header->addWidget(m_filterButton, 0, Qt::AlignTop);
    layout->addLayout(header);

    // Below 1000 wide: the status dropdown and the filter button on a line of their own.
    m_narrowLine = new QWidget(this);
    m_narrowLine->setObjectName(QStringLiteral("historyNarrowLine"));
    auto *narrow = new QHBoxLayout(m_narrowLine);
    narrow->setContentsMargins(0, 0, 0, 0);
    std::vector<VDropdownPlain::Item> items;
    // The label serves as both the item's key and its text, which is why the choice comes back as
    // a label and showStatusChoice searches for one.
    for (const auto &choice : detail::kStatusChoices)
        items.push_back({QString::fromLatin1(choice.label), QString::fromLatin1(choice.label)});
    m_statusDropdown = new VDropdownPlain(
        detail::statusLabel(0), std::move(items),
        [this](const QString &label) { setStatusFilter(detail::statusOfLabel(label)); }, m_narrowLine);
    m_statusDropdown->setObjectName(QStringLiteral("historyStatusDropdown"));
    narrow->addWidget(m_statusDropdown, 1);
    m_narrowLine->hide();
    layout->addWidget(m_narrowLine);

    m_search = new VTextField(this);
    m_search->setObjectName(QStringLiteral("historySearch"));
    m_search->setPlaceholderText(QStringLiteral("Search by Sale ID, Date, Total..."));
    m_search->setLeadingIcon(icons::search);
    layout->addWidget(m_search);

    m_filterPanel = new detail::SidewaysScrollArea(this);
    m_filterPanel->setObjectName(QStringLiteral("historyFilterPanel"));
    m_filterPanel->setWidget(buildFilterPanel());
    // The area leaves the row at its own size instead of squeezing it to the page's width, which
    // is what gives the sideways scrolling something to scroll. The size comes from the adjustSize
    // call at the end of buildFilterPanel.
    m_filterPanel->setWidgetResizable(false);
    m_filterPanel->setFrameShape(QFrame::NoFrame);
    m_filterPanel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_filterPanel->setFixedHeight(m_filterPanel->widget()->sizeHint().height() + 16);
    m_filterPanel->hide();
    layout->addWidget(m_filterPanel);

    // Results: the table with the page row, or the empty panel.
    m_results = new QStackedWidget(this);
    m_results->setObjectName(QStringLiteral("historyResults"));
    auto *listPage = new QWidget(m_results);
    auto *listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_table = new VTableSales(m_context, listPage);
    listLayout->addWidget(m_table, 1);
    auto *pageRow = new QHBoxLayout;
    pageRow->addStretch();
    m_previous = new VPagerArrow(icons::chevronLeft, [this] { previousPage(); }, listPage);
    m_previous->setObjectName(QStringLiteral("historyPreviousPage"));
    pageRow->addWidget(m_previous);
    m_pageText = new QLabel(listPage);
    m_pageText->setObjectName(QStringLiteral("historyPageText"));
    pageRow->addWidget(m_pageText);
    m_next = new VPagerArrow(icons::chevronRight, [this] { nextPage(); }, listPage);
    m_next->setObjectName(QStringLiteral("historyNextPage"));
    pageRow->addWidget(m_next);
    pageRow->addStretch();
    listLayout->addLayout(pageRow);
    // The list page has to be added first: showList returns to it by index 0, while it reaches the
    // empty panel by pointer.
    m_results->addWidget(listPage);

    m_empty = new QWidget(m_results);
    m_empty->setObjectName(QStringLiteral("historyEmpty"));
    m_empty->setAutoFillBackground(true);
    QPalette emptyPalette = m_empty->palette();
    emptyPalette.setColor(QPalette::Window, withOpacity(QColor(kGrey), 0.12));
    m_empty->setPalette(emptyPalette);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch();
    auto *emptyIcon = new QLabel(m_empty);
    emptyIcon->setPixmap(iconPixmap(QStringLiteral("historyEmpty"), QColor(kGrey), 64, devicePixelRatioF()));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyIcon);
    m_emptyTitle = new QLabel(m_empty);
    m_emptyTitle->setObjectName(QStringLiteral("historyEmptyTitle"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    QFont emptyFont = m_emptyTitle->font();
    emptyFont.setPointSize(16);
    emptyFont.setWeight(QFont::DemiBold);
    m_emptyTitle->setFont(emptyFont);
    emptyLayout->addWidget(m_emptyTitle);
    m_emptyText = new QLabel(m_empty);
    m_emptyText->setObjectName(QStringLiteral("historyEmptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    emptyLayout->addWidget(m_emptyText);
    emptyLayout->addStretch();
    m_results->addWidget(m_empty);
    layout->addWidget(m_results, 1);

    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    connect(m_searchTimer, &QTimer::timeout, this, &SalesHistoryScreen::filterBaskets);
    m_prepareTimer = new QTimer(this);
    // An interval of 0 fires whenever the event loop has handled its waiting events, so input and
    // painting get their turn between two steps of kPrepareStep baskets. The timer repeats until
    // prepareSome reports that all texts are made.
    m_prepareTimer->setInterval(0);
    connect(m_prepareTimer, &QTimer::timeout, this, [this] {
        if (m_index->prepareSome(kPrepareStep))
            m_prepareTimer->stop();
    });

    // Opening: the refresh runs by itself, the search field is listened to, and every finished
    // basket is listed.
    fireAndForget(fetchData());
    connect(m_search, &QLineEdit::textChanged, this, &SalesHistoryScreen::triggerFilter);
    // The head asked for is exactly one page, so the page drawn by showList below is ready without
    // the full sort. This listing sets no condition beyond the finished statuses, whereas filtered
    // also leaves out baskets without a cashier or a site; the count can thus drop once any filter
    // has run, even with "All" and an empty search.
    m_listed = m_index->listed(kPageSize);
    showStatusChoice();
    showList();
    applyWidth();
}

// The flag goes down first, so that a fetchData still waiting ends at its next check and does not
// touch the members. The timers are children and are deleted only by the QWidget base, after
// m_index and the other members, so they are stopped here.
SalesHistoryScreen::~SalesHistoryScreen() {
    *m_alive = false;
    m_searchTimer->stop();
    m_prepareTimer->stop();
}

// Makes the date, cashier and customer fields, each reporting to its own setter. The row has no
// parent yet; the scroll area takes ownership of it through setWidget.
QWidget *SalesHistoryScreen::buildFilterPanel() {
    namespace detail = sales_history_screen_detail;
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    m_dateField = new VDatePickerField(QStringLiteral("Select..."), true, [this] { clearDateRange(); });
    m_dateField->setObjectName(QStringLiteral("historyDateField"));
    m_dateField->setOnRange([this](const QDateTime &start, const QDateTime &end) { setDateRange(start, end); });
    layout->addWidget(detail::captioned(QStringLiteral("Choose a Date"), m_dateField, row));

    // The loaders outlive this call, so they capture the registry's address by value and not a
    // local variable. They read the boxes when they run, so the choices reflect the stored records
    // of that moment.
    StoreRegistry *registry = &m_context.registry;
    RecordLoader<User> users = [registry]() -> QCoro::Task<std::vector<std::shared_ptr<User>>> {
        std::vector<std::shared_ptr<User>> offered;
        for (const auto &user : registry->get<UserBloc>().userBox().values())
            if (user && user->live.value_or(false) && !user->deletedAt)
                offered.push_back(user);
        // Nothing is awaited in the loader; co_return alone makes it a coroutine, as the
        // dropdown's loader type demands. The captured pointer is thus not needed after a
        // suspension.
        co_return offered;
    };
    m_userDropdown = new VDropdownUsers(QStringLiteral("Select..."), std::move(users),
                                        [this](const std::optional<QString> &guid) {
                                            // No choice becomes an empty guid, which the filter
                                            // reads as "any cashier"; the customer dropdown below
                                            // does the same.
                                            setUserFilter(guid.value_or(QString()));
                                        });
    m_userDropdown->setObjectName(QStringLiteral("historyUserDropdown"));
    layout->addWidget(detail::captioned(QStringLiteral("Choose a User"), m_userDropdown, row));

    RecordLoader<Community> customers = [registry]() -> QCoro::Task<std::vector<std::shared_ptr<Community>>> {
        std::vector<std::shared_ptr<Community>> offered;
        for (const auto &community : registry->get<CommunityBloc>().communityBox().values())
            if (community && (community->type == QLatin1String("0") || community->type == QLatin1String("2")) &&
                community->live == QLatin1String("1"))
                offered.push_back(community);
        co_return offered;
    };
    m_customerDropdown = new VDropdownCommunities(QStringLiteral("Select..."), std::move(customers),
                                                  [this](const std::optional<QString> &guid) {
                                                      setCustomerFilter(guid.value_or(QString()));
                                                  });
    m_customerDropdown->setObjectName(QStringLiteral("historyCustomerDropdown"));
    layout->addWidget(detail::captioned(QStringLiteral("Choose a Customer"), m_customerDropdown, row));
    // Gives the row its full size now, since the scroll area will not resize it.
    row->adjustSize();
    return row;
}

void SalesHistoryScreen::setDatePickers(DatePickers pickers) {
    m_dateField->setPickers(std::move(pickers));
}

// Cuts the current page out of m_listed, and the last one may be short: with a page size of 50 and
// 120 baskets, page index 2 starts at 100 and yields 20. The cast comes before the product so that
// it is reckoned in size_t.
SalesHistoryIndex::Baskets SalesHistoryScreen::pagedBaskets() const {
    return m_listed.slice(size_t(m_pageIndex) * kPageSize, kPageSize);
}

int SalesHistoryScreen::pageCount() const {
    // Rounds up: with a page size of 50, 101 baskets give (101 + 49) / 50 = 3 pages and 100 give
    // 2. An empty listing gives 0, but showList returns before it would show that.
    return int((m_listed.size() + kPageSize - 1) / kPageSize);
}

// Runs on the page's event loop and may outlive the page. Whatever is needed after a wait without
// touching members is copied into locals first: the alive flag and the retrieval helper are held
// as shared pointers, so both last until the coroutine ends.
QCoro::Task<> SalesHistoryScreen::fetchData() {
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<RetrievalUtility> retrieval = m_retrieval;
    StoreRegistry &registry = m_context.registry;
    const int delay = scaledMs(salesHistoryTimings().fetchDelayMs);
    co_await pauseForPage(this, delay);
    // This check has to follow every co_await before any member is used, because the page can be
    // closed during each wait. A new await added here needs its own check.
    if (!*alive)
        co_return;
    // The loading line appears only after the opening delay and then stays through the connection
    // check and both fetches.
    m_loading = true;
    showLoading();
    const SyncContext sync(registry, this);
    auto hooks = sessionHooksFor(m_context.router);
    co_await checkConnection(registry, this, std::move(hooks), false);
    if (!*alive)
        co_return;
    // Known offline: the history shows the stored sales instead of waiting out the fetches.
    if (registry.get<LocalConfigBloc>().knownOffline()) {
        m_loading = false;
        m_fetching = false;
        showLoading();
        co_return;
    }
    const QString baskets = QStringLiteral("basket");
    co_await retrieval->fetchData(baskets, sync);
    if (!*alive)
        co_return;
    const QString tenders = QStringLiteral("tender");
    // The tenders are fetched only after the baskets are through, and the loading line goes away
    // only after both.
    co_await retrieval->fetchData(tenders, sync);
    if (!*alive)
        co_return;
    m_loading = false;
    m_fetching = false;
    showLoading();
}

void SalesHistoryScreen::triggerFilter() {
    // Each keystroke starts the wait anew, so the search runs once, after the typing has paused
    // for searchDebounceMs, and not for every letter.
    m_searchTimer->stop();
    m_searchTimer->start(scaledMs(salesHistoryTimings().searchDebounceMs));
}

// The one place where a filter becomes a listing. It reads the search field itself, so a status or
// date chosen while the search timer still runs already uses the latest text.
void SalesHistoryScreen::filterBaskets() {
    m_filter.search = m_search->text();
    m_listed = m_index->filtered(m_filter);
    // The old page may lie beyond the end of the new, shorter listing, so paging starts over
    // before showList draws.
    m_pageIndex = 0;
    showList();
}

void SalesHistoryScreen::setStatusFilter(qint64 status) {
    m_filter.status = status;
    // Marks the choice on the buttons and the dropdown alike, whichever of them was used, so that
    // both agree when the layout changes its width.
    showStatusChoice();
    filterBaskets();
}

// Only shows or hides the fields. Conditions already set stay in m_filter and go on narrowing the
// list while the panel is hidden.
void SalesHistoryScreen::toggleFilters() {
    m_filtersShown = !m_filtersShown;
    m_filterPanel->setVisible(m_filtersShown);
    m_filterButton->setText(m_filtersShown ? QStringLiteral("Hide Filters") : QStringLiteral("Filter"));
    m_filterButton->updateGeometry();
}

void SalesHistoryScreen::setDateRange(const QDateTime &start, const QDateTime &end) {
    // The start is moved to the beginning of its day, so a start of 14:30 on 1 March also takes in
    // that morning's sales. The end is kept exactly as the picker hands it over.
    m_filter.rangeStart = start.date().startOfDay();
    m_filter.rangeEnd = end;
    filterBaskets();
}

void SalesHistoryScreen::clearDateRange() {
    m_filter.rangeStart.reset();
    m_filter.rangeEnd.reset();
    filterBaskets();
}

void SalesHistoryScreen::setUserFilter(const QString &guid) {
    m_filter.userGuid = guid;
    filterBaskets();
}

void SalesHistoryScreen::setCustomerFilter(const QString &guid) {
    m_filter.customerGuid = guid;
    filterBaskets();
}

void SalesHistoryScreen::nextPage() {
    // True when no basket lies beyond the current page. With a page size of 50 and 100 baskets,
    // page index 1 gives 50 + 50 >= 100 and stays, so a full last page is not followed by an empty
    // one.
    if (qsizetype(m_pageIndex) * kPageSize + kPageSize >= qsizetype(m_listed.size()))
        return;
    ++m_pageIndex;
    showList();
}

void SalesHistoryScreen::previousPage() {
    if (m_pageIndex < 1)
        return;
    --m_pageIndex;
    showList();
}

void SalesHistoryScreen::closePage() {
    if (m_context.tab)
        m_context.tab->pop();
    else
        m_context.router.pop();
}

// The loading line and the count share one place under the title, so exactly one of them is set
// visible.
void SalesHistoryScreen::showLoading() {
    m_loadingLine->setVisible(m_loading);
    m_count->setVisible(!m_loading);
}

void SalesHistoryScreen::showStatusChoice() {
    const Theme &theme = ThemeService::current();
    for (size_t i = 0; i < m_statusButtonList.size(); ++i) {
        VButton *button = m_statusButtonList[i];
        const qint64 status = sales_history_screen_detail::kStatusChoices[i].status;
        const bool chosen = status == m_filter.status;
        button->setBackgroundColor(chosen ? sales_history_screen_detail::statusColor(status) : theme.tertiaryContainer);
        button->setForegroundColor(chosen ? QColor(Qt::white) : withOpacity(theme.onSurface, 0.5));
        button->setProperty("chosen", chosen);
    }
    const int index = m_statusDropdown->findData(sales_history_screen_detail::statusLabel(m_filter.status));
    m_statusDropdown->setCurrentIndex(index);
}

// Draws the state held in m_listed and m_pageIndex and must be called after either changes; it
// changes neither itself. The page index has to lie within the listing already.
void SalesHistoryScreen::showList() {
    m_count->setText(QStringLiteral("Count: %1").arg(m_listed.size()));
    if (m_listed.empty()) {
        const auto box = m_context.registry.get<BasketBloc>().basketBox();
        m_emptyTitle->setText(box.length() > 1 ? QStringLiteral("No Transactions Found")
                                               : QStringLiteral("No Transactions Yet"));
        m_emptyText->setText(box.isEmpty()
                                 ? QStringLiteral("Process your first Transaction, or reload the Till to get the latest data.")
                                 : QStringLiteral("Try changing your search or filter."));
        // Clears the table so that it does not keep the previous page behind the empty panel. The
        // page text and arrows are left as they are, since they are hidden with the list page and
        // set again by the next non-empty listing.
        m_table->setBaskets({});
        m_results->setCurrentWidget(m_empty);
        return;
    }
    m_table->setBaskets(pagedBaskets());
    m_table->scrollToTop();
    m_pageText->setText(QStringLiteral("Page %1 of %2").arg(m_pageIndex + 1).arg(pageCount()));
    m_previous->setEnabledFlag(m_pageIndex >= 1);
    // The same condition as in nextPage, turned round; the two must change together, or the arrow
    // would look usable where a click does nothing.
    m_next->setEnabledFlag(qsizetype(m_pageIndex) * kPageSize + kPageSize < qsizetype(m_listed.size()));
    m_results->setCurrentIndex(0);
}

void SalesHistoryScreen::applyWidth() {
    const QWidget *top = window();
    // The width of the whole window decides, not that of the page, which may be narrower when it
    // shares the window with other parts.
    const bool wide = (top ? top->width() : width()) >= kWideWidth;
    if (wide == m_wide && m_filterButton->parentWidget())
        return;
    // Reached only when the layout has to change, so the many resize events of a dragged window do
    // not rebuild the lines each time.
    m_wide = wide;
    m_statusButtons->setVisible(wide);
    m_narrowLine->setVisible(!wide);
    // The one filter button moves between the header line and the narrow line.
    QHBoxLayout *header = m_header;
    auto *narrow = static_cast<QBoxLayout *>(m_narrowLine->layout());
    // The button sits in just one of the two layouts; removing it from the other does nothing, so
    // there is no need to know which one holds it.
    header->removeWidget(m_filterButton);
    narrow->removeWidget(m_filterButton);
    if (wide) {
        m_filterButton->setParent(this);
        header->addWidget(m_filterButton, 0, Qt::AlignTop);
    } else {
        m_filterButton->setParent(m_narrowLine);
        narrow->addWidget(m_filterButton);
    }
    // Changing a widget's parent hides it in Qt, so without this the filter button would vanish
    // after each move.
    m_filterButton->show();
}

void SalesHistoryScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

// The constructor's applyWidth may have run before the page was placed in its final window, so the
// width is measured again here. Restarting the prepare timer at every showing costs little: once
// all texts are made, its first tick stops it.
void SalesHistoryScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    applyWidth();
    // The search texts are made in small steps once the first page is up, so that the first
    // keystroke finds them ready and the page never stalls.
    m_prepareTimer->start();
}

} // namespace vantro
