// The stocktake list: the site's stocktakes of the local box, newest update first (those without
// an update time last), 50 to a page, searched by their update time text or their location's name
// and filtered by a date range (both ends in), one 300 ms timer for both. Opening lists the box
// and starts the refresh (health check, 2 s, the stocktake fetch, 1 s, the box listed again).
// "New Stock Take" checks the connection first and opens the start dialog only online; offline
// the button turns grey and a toast says why. A user without "Allow Viewing Past Stock Takes" may
// still start one but sees a notice in place of the table.
#pragma once

#include "shell/screen_context.h"

#include <QDateTime>
#include <QHash>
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
class VTableStockTakeHistory;
struct StockTake;

class StockTakeManageScreen : public QWidget {
    Q_OBJECT
public:
    using StockTakes = std::vector<std::shared_ptr<StockTake>>;
    using OnSelect = std::function<void(const std::shared_ptr<StockTake> &)>;

    StockTakeManageScreen(const ScreenContext &context, std::function<void()> onToggleSidebar,
                          std::function<void()> onStartCount, OnSelect onSelect, QWidget *parent = nullptr);
    ~StockTakeManageScreen() override;

    const StockTakes &shownStockTakes() const { return m_shown; }
    ManageListFrame &frame() const { return *m_frame; }
    VTableStockTakeHistory &table() const { return *m_table; }
    VDatePickerField *dateField() const { return m_dateField; }
    bool filtersShown() const { return m_filtersShown; }
    bool isOnline() const { return m_online; }
    // From the opening until the refresh has ended (or was left for a closed screen).
    bool isRefreshing() const { return m_refreshing; }
    // While "New Stock Take" waits for its health check.
    bool isCheckingConnection() const { return m_checking; }

    // The stocktakes passing the search text and the range, newest update first, those without
    // one last. `siteNames` maps a location's guid to its name.
    static StockTakes filterStockTakes(const StockTakes &all, const QHash<QString, QString> &siteNames,
                                       const QString &search, const std::optional<QDateTime> &start,
                                       const std::optional<QDateTime> &end);

    // The chosen range (the field's end is taken at 23:59:59); either unset lets every stocktake
    // pass. Both restart the search timer.
    void setDateRange(const QDateTime &start, const QDateTime &end);
    void clearDateRange();
    void toggleFilters();
    QCoro::Task<> newStockTake();

private:
    QCoro::Task<> refresh();
    void loadInitialStockTakes();
    void filterNow(const QString &search);
    void showPage(qsizetype from, qsizetype to);
    void checkAccess();

    ScreenContext m_context;
    std::function<void()> m_onStartCount;
    OnSelect m_onSelect;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    StockTakes m_shown;
    std::optional<QDateTime> m_rangeStart;
    std::optional<QDateTime> m_rangeEnd;
    bool m_filtersShown = false;
    bool m_online = true;
    bool m_refreshing = true;
    bool m_checking = false;

    ManageListFrame *m_frame = nullptr;
    VTableStockTakeHistory *m_table = nullptr;
    VButton *m_filterButton = nullptr;
    QWidget *m_filters = nullptr;
    VDatePickerField *m_dateField = nullptr;
};

} // namespace vantro
