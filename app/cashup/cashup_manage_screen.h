// The cash-up history: every completed cash-up of the local box, newest first, fifty to a page,
// searched by the cashier's names, the date text and the site's name, and filtered by a date range
// and a user. Opening lists the box and refreshes at once: the tenders of unfinished baskets go,
// the health check runs, the site's cash-ups are fetched and the list is worked out again with the
// search and filters still shown. Typing and the date range wait 300 ms before they filter; the
// user filter works at once. A tap on a row opens that cash-up's detail through the root.
#pragma once

#include "shell/screen_context.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

class ManageListFrame;
class RetrievalUtility;
class VButton;
class VDatePickerField;
class VDropdownUsers;
class VTableCashUpHistory;
struct CashUp;
struct Site;
struct User;

// What the root hands the history.
struct CashUpManageActions {
    std::function<void()> menu;
    std::function<void()> newCashUp;                           // to "New Cash Up" at type selection
    std::function<void(const std::shared_ptr<CashUp> &)> open; // the detail of that cash-up
};

// The search and the three filters of the history.
struct CashUpHistoryFilter {
    QString search;                 // as typed; matched in lower case, untrimmed
    std::optional<QDateTime> start; // both or neither
    std::optional<QDateTime> end;   // the last day (its time of day does not count)
    QString user;                   // a user's guid; empty: any user
};

class CashUpManageScreen : public QWidget {
    Q_OBJECT
public:
    using CashUps = std::vector<std::shared_ptr<CashUp>>;

    CashUpManageScreen(const ScreenContext &context, CashUpManageActions actions, QWidget *parent = nullptr);
    ~CashUpManageScreen() override;

    // Every completed cash-up (step 3), newest createdAt first, those without one last.
    static CashUps completedCashUps(const CashUps &all);
    // The completed cash-ups passing the filter, newest first: the search found in the user's
    // "first last" in lower case, the date text or the site's name in lower case; a createdAt from
    // the range's first day at 00:00 to before the day after its last (none passes); a userGuid
    // holding the chosen user; and a sguid. One without a userGuid or a sguid never passes.
    static CashUps filterCashUps(const CashUps &all, const std::vector<std::shared_ptr<User>> &users,
                                 const std::vector<std::shared_ptr<Site>> &sites,
                                 const CashUpHistoryFilter &filter);

    const CashUps &shownCashUps() const { return m_shown; }
    const CashUpHistoryFilter &filter() const { return m_filter; }
    ManageListFrame &frame() const { return *m_frame; }
    VTableCashUpHistory &table() const { return *m_table; }
    VDatePickerField *dateField() const { return m_dateField; }
    VDropdownUsers *userDropdown() const { return m_userDropdown; }
    bool filtersShown() const { return m_filtersShown; }
    // From the opening until the refresh has ended (or was left for a closed screen).
    bool isRefreshing() const { return m_refreshing; }

    // What the controls do. The range and its clearing restart the 300 ms timer; a user chosen or
    // cleared filters at once, from the first page.
    void setDateRange(const QDateTime &start, const QDateTime &end);
    void clearDateRange();
    void chooseUser(const std::optional<QString> &guid);
    void toggleFilters();

private:
    QCoro::Task<> refresh();
    void loadInitialCashUps();
    void filterNow(bool keepPage = false);
    void showPage(qsizetype from, qsizetype to);

    ScreenContext m_context;
    CashUpManageActions m_actions;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    CashUps m_shown;
    CashUpHistoryFilter m_filter;
    // Whether the search or a filter has been changed since the opening: until then the list is
    // the unfiltered one.
    bool m_filtered = false;
    bool m_filtersShown = false;
    bool m_refreshing = true;

    ManageListFrame *m_frame = nullptr;
    VTableCashUpHistory *m_table = nullptr;
    VButton *m_filterButton = nullptr;
    QWidget *m_filters = nullptr;
    VDatePickerField *m_dateField = nullptr;
    VDropdownUsers *m_userDropdown = nullptr;
};

} // namespace vantro
