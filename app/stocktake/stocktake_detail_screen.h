// The detail of one finished stocktake: the summary panel (without progress), its lines ten to a
// page sorted by product name regardless of case, Print (for users with "Allow Reprint") of the
// lines that differ, and "Send Again" while the stocktake or one of its counted lines has not
// reached the back end. Opening checks the connection and fetches the stocktake's lines into the
// line box; offline the lines on the till are shown. Nothing here edits the stocktake.
#pragma once

#include "manage/list_pager.h"
#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

class QLabel;

namespace vantro {

class RetrievalUtility;
class StockTakeCountOverview;
class VBusyIndicator;
class VButton;
class VTableStockTakeLinesDetail;
struct StockTake;
struct StockTakeLine;

class StockTakeDetailScreen : public QWidget {
    Q_OBJECT
public:
    using Lines = std::vector<std::shared_ptr<StockTakeLine>>;
    static constexpr int kMenuButtonMaxWidth = 1200;

    StockTakeDetailScreen(const ScreenContext &context, std::shared_ptr<StockTake> stockTake,
                          std::function<void()> onToggleSidebar, std::function<void()> onBack,
                          QWidget *parent = nullptr);
    ~StockTakeDetailScreen() override;

    const Lines &lines() const { return m_lines; }
    Lines pagedStockTakeLines() const;
    const ListPager &pager() const { return m_pager; }
    bool isLoading() const { return m_loading; }
    // From the opening until the lines were fetched and shown (or the fetch was left).
    bool isFetching() const { return m_fetching; }
    bool isSending() const { return m_sending; }
    VTableStockTakeLinesDetail &table() const { return *m_table; }
    StockTakeCountOverview &overview() const { return *m_overview; }

    void nextPage();
    void previousPage();
    QCoro::Task<> print();
    QCoro::Task<> sendAgain();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> fetchData();
    void loadInitialData();
    void showPage();
    void rebuildTitle();
    void applyWidth();

    ScreenContext m_context;
    std::shared_ptr<StockTake> m_stockTake;
    std::function<void()> m_onBack;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    Lines m_lines;
    ListPager m_pager;
    bool m_loading = false;
    bool m_fetching = true;
    bool m_sending = false;

    QWidget *m_menuButton = nullptr;
    VBusyIndicator *m_spinner = nullptr;
    VButton *m_print = nullptr;
    VButton *m_sendAgain = nullptr;
    StockTakeCountOverview *m_overview = nullptr;
    VTableStockTakeLinesDetail *m_table = nullptr;
    VButton *m_previous = nullptr;
    VButton *m_next = nullptr;
    QLabel *m_pageText = nullptr;
};

} // namespace vantro
