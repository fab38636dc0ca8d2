// The count screen of the stocktake in progress at this till (the first stocktake whose status is
// 0): a tool bar (wide from 960, icons below), a banner when tenders or supplier documents changed
// since the count started or was last refreshed, and a body with the overview, the search, one page
// of 10 lines and the pager, or a loading panel while a refresh or Complete runs.
//
// It is handed no record: it looks the stocktake up at every rebuild, and calls onBack when there
// is none (or once it was discarded) and onComplete with the completed stocktake. Complete sends the
// stocktake and its counted lines and stops at the first write the back end does not accept; what
// is left is sent again from the stocktake's detail (StockTakeBloc::sendStockTake).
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

class QLabel;
class QStackedWidget;
class QTimer;

namespace vantro {

class RetrievalUtility;
class StockTakeCountOverview;
class VButton;
class VTableStockTakeLines;
class VTextField;
struct StockTake;
struct StockTakeLine;

class StockTakeCountScreen : public QWidget {
    Q_OBJECT
public:
    using Lines = std::vector<std::shared_ptr<StockTakeLine>>;
    using OnComplete = std::function<void(const std::shared_ptr<StockTake> &)>;

    static constexpr int kWideToolBarWidth = 960;    // labelled buttons from this window width
    static constexpr int kMenuButtonMaxWidth = 1200; // the menu button shows up to this width

    StockTakeCountScreen(const ScreenContext &context, std::function<void()> onToggleSidebar,
                         std::function<void()> onBack, OnComplete onComplete, QWidget *parent = nullptr);
    ~StockTakeCountScreen() override;

    std::shared_ptr<StockTake> stockTake() const { return m_stockTake; }
    const Lines &allLines() const { return m_allLines; }
    const Lines &shownLines() const { return m_shownLines; }
    Lines pagedStockTakeLines() const;
    int currentPage() const { return m_page; }
    QString pageText() const;
    bool isLoading() const { return m_loading; }
    bool isOnline() const { return m_online; }
    bool isBannerShown() const;
    // While a tool-bar action (refresh, count sheet, discard, complete) runs.
    bool isBusy() const { return m_busy; }

    VTableStockTakeLines &table() const { return *m_table; }
    StockTakeCountOverview &overview() const { return *m_overview; }
    VTextField *searchField() const { return m_search; }

    // Turns to the page of the shown line with this guid; a line the search hides changes nothing.
    void goToPageForLine(const QString &lineGuid);
    // (Re)starts the 300 ms search pass.
    void filterStockTakeLines();

    // The tool bar's actions.
    QCoro::Task<> quickRefresh();
    QCoro::Task<> toolBarRefresh();
    QCoro::Task<> iconRefresh();
    QCoro::Task<> showCountSheet();
    QCoro::Task<> completeStockTake(bool wide);
    void showDeleteConfirmationDialog();
    // The loading panel in place of the body (the refreshes and Complete set it while they run).
    void setLoading(bool loading);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadInitialData();
    void runSearchPass();
    void scheduleRebuild();
    void rebuild();
    void turnTo(int page);
    void applyWidth();
    void readLatestChange();
    void colourComplete();
    bool readOnline() const;
    QCoro::Task<> recompute();
    QCoro::Task<> discard();
    QCoro::Task<> runAction(std::function<QCoro::Task<>()> action);

    ScreenContext m_context;
    std::function<void()> m_onBack;
    OnComplete m_onComplete;
    std::shared_ptr<RetrievalUtility> m_retrieval;

    std::shared_ptr<StockTake> m_stockTake;
    Lines m_allLines;
    Lines m_shownLines;
    int m_page = 0;
    bool m_loading = false;
    bool m_online = true;
    bool m_busy = false;
    bool m_leaving = false; // discarded or completed: no stocktake is looked for any more
    bool m_rebuildQueued = false;
    bool m_overviewStale = true;
    QHash<QString, qsizetype> m_shownIndex;  // shown line guid -> its place, made at the first page jump
    bool m_shownIndexMade = false;
    std::optional<QDateTime> m_latestChange; // the latest updatedAt of tenders and supplier documents

    QTimer *m_searchTimer = nullptr;
    QWidget *m_menuButton = nullptr;
    QWidget *m_wideActions = nullptr;
    QWidget *m_narrowActions = nullptr;
    VButton *m_complete = nullptr;
    VButton *m_completeIcon = nullptr;
    QWidget *m_banner = nullptr;
    QStackedWidget *m_body = nullptr;
    StockTakeCountOverview *m_overview = nullptr;
    VTextField *m_search = nullptr;
    QStackedWidget *m_results = nullptr;
    VTableStockTakeLines *m_table = nullptr;
    VButton *m_previous = nullptr;
    VButton *m_next = nullptr;
    QLabel *m_pageText = nullptr;
};

} // namespace vantro
