// The sales history of the till's site: the finished baskets of the basket box (sales and refunds,
// voids, account payments and pay-outs; never open or parked ones), latest first, 50 to a page in
// the sales table, with a search by number, date or total, a status choice and a foldable panel
// with a date range, a cashier and a customer. A tapped row opens the sale detail.
//
// It opens with every finished basket listed. Two seconds later it runs the health check and
// fetches the site's baskets and then its tenders, showing "Loading New Transactions..." meanwhile;
// what the fetch brings is listed at the next filter run. Typing filters 300 ms after the last
// key; every other choice filters at once. Every filter run returns to the first page. From a
// window width of 1000 the statuses are buttons on the header line; below it, a dropdown.
#pragma once

#include "shell/screen_context.h"
#include "till/sales_history_index.h"

#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QTimer;

namespace vantro {

class RetrievalUtility;
class VButton;
class VDatePickerField;
class VDropdownCommunities;
class VDropdownPlain;
class VDropdownUsers;
class VSecondaryButton;
class VTableSales;
class VTextField;
struct DatePickers;

// The pause before the refresh and the search debounce, before scaledMs().
struct SalesHistoryTimings {
    int fetchDelayMs = 2000;
    int searchDebounceMs = 300;
};
SalesHistoryTimings &salesHistoryTimings();

class SalesHistoryScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;
    static constexpr int kWideWidth = 1000;
    // Baskets whose search texts are made in one idle step (in shares: a few milliseconds).
    static constexpr size_t kPrepareStep = 20000;

    explicit SalesHistoryScreen(const ScreenContext &context, QWidget *parent = nullptr);
    ~SalesHistoryScreen() override;

    // The state the page shows.
    SalesHistoryIndex::Baskets listedBaskets() const { return m_listed.all(); }
    size_t listedCount() const { return m_listed.size(); }
    SalesHistoryIndex::Baskets pagedBaskets() const;
    int pageIndex() const { return m_pageIndex; }
    int pageCount() const;
    qint64 statusFilter() const { return m_filter.status; }
    const SalesHistoryFilter &filter() const { return m_filter; }
    bool filtersShown() const { return m_filtersShown; }
    bool isLoading() const { return m_loading; }
    // From the opening until its refresh has ended (or was left for a closed page).
    bool isFetching() const { return m_fetching; }

    VTableSales *table() const { return m_table; }
    VTextField *searchField() const { return m_search; }
    VDatePickerField *dateField() const { return m_dateField; }
    VDropdownUsers *userDropdown() const { return m_userDropdown; }
    VDropdownCommunities *customerDropdown() const { return m_customerDropdown; }
    // The calendars the date field opens (tests put their own in place).
    void setDatePickers(DatePickers pickers);

    // What the controls do.
    void setStatusFilter(qint64 status);
    void toggleFilters();
    void setDateRange(const QDateTime &start, const QDateTime &end);
    void clearDateRange();
    void setUserFilter(const QString &guid);
    void setCustomerFilter(const QString &guid);
    void nextPage();
    void previousPage();
    void filterBaskets();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> fetchData();
    void triggerFilter();
    void closePage();
    void applyWidth();
    void showList();
    void showLoading();
    void showStatusChoice();
    QWidget *buildFilterPanel();

    ScreenContext m_context;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    std::shared_ptr<bool> m_alive;
    std::shared_ptr<SalesHistoryIndex> m_index; // kept beside the basket store
    SalesHistoryIndex::Listing m_listed;
    SalesHistoryFilter m_filter;
    int m_pageIndex = 0;
    bool m_filtersShown = false;
    bool m_loading = false;
    bool m_fetching = true;
    bool m_wide = true;

    QTimer *m_searchTimer = nullptr;
    QTimer *m_prepareTimer = nullptr; // makes the search texts in idle moments
    QHBoxLayout *m_header = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_loadingLine = nullptr;
    QWidget *m_statusButtons = nullptr;
    std::vector<VButton *> m_statusButtonList;
    QWidget *m_narrowLine = nullptr;
    VDropdownPlain *m_statusDropdown = nullptr;
    VSecondaryButton *m_filterButton = nullptr;
    VTextField *m_search = nullptr;
    QScrollArea *m_filterPanel = nullptr;
    VDatePickerField *m_dateField = nullptr;
    VDropdownUsers *m_userDropdown = nullptr;
    VDropdownCommunities *m_customerDropdown = nullptr;
    QStackedWidget *m_results = nullptr;
    VTableSales *m_table = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyText = nullptr;
    QLabel *m_pageText = nullptr;
    VButton *m_previous = nullptr;
    VButton *m_next = nullptr;
};

} // namespace vantro
