// The frame every report screen stands on: the period it was given, its flags, the fetch routine and
// the layout around the report's own body.
//
// Layout, top to bottom: "FILTERS" and the screen's filters (a row, each filter under its caption,
// that narrows its filters to their least width before it scrolls sideways; stacked and full width
// below 960), "VIEW AND DOWNLOAD" with the Export
// menu ("Export PDF", "Export Excel"; "Downloading..." with a small spinner while an export runs)
// and the refresh button (a small spinner while a fetch runs), then the content: the loading card,
// the report's body, the "No Data Found" card when the report has no rows, or the "Report failed"
// card (the reason and a Refresh) when the last fetch for viewing failed and no answer's figures
// are shown (also in a report whose body shows before it has rows). The filters and the buttons
// stand still and the report takes the height under them, scrolling in it, while that height is
// at least kLeastBodyPercent of the screen's; otherwise (stacked filters on a low window) they
// scroll as one page with the report, which is then as high as the page's view. A page that
// fits has no bar.
//
// Fetching (fetchData): for viewing, the loading flag is set, the first fetch of a screen waits
// Durations::reportFirstLoadMs and ends there when the screen was closed meanwhile, then the
// request goes out and the answer replaces the report data as a whole. An export sets the
// downloading flag and sends at once; the report data stay. Every outcome clears its flag; a
// failure (the request's, or an answer the screen cannot read) is logged and shown in a warning
// toast with its message; the data shown stay, and when they are an earlier answer's the toast and
// a note under the view row say that they could not be refreshed. A screen closed while its request runs
// drops the answer, and its failure is only logged; an export still saves and opens its file. At the end the
// report data go to the debug log through redactedForLog.
#pragma once

#include "platform/json_fwd.h"
#include "reports/report_utility.h"
#include "shell/screen_context.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QTableView;

namespace vantro {

class VButtonIcon;
class VDropdownStores;
class VPopupMenuButton;

class ReportScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStackedWidth = 960;     // filters stack below this width
    static constexpr int kFilterLeastWidth = 170; // a wide filter's least width before the row scrolls
    static constexpr int kCompactWidth = 580;     // compact rows below this width
    static constexpr int kNarrowWidth = 1200;     // data rows have their own heights below this width
    static constexpr int kHeadingRowHeight = 50;
    // Under filters that stand still the report takes at least this part of the screen's height;
    // below it the filters and the report scroll as one page.
    static constexpr int kLeastBodyPercent = 40;
    static constexpr int kPageBottomMargin = 12;
    static constexpr int kLeastTravel = 8; // no scroll bar moves by less

    ~ReportScreen() override;

    const QString &periodStart() const { return m_periodStart; }
    const QString &periodEnd() const { return m_periodEnd; }
    // A new period of the tab: used by the next refresh or export.
    void setPeriod(const QString &start, const QString &end);

    bool isLoading() const { return m_loading; }
    bool isDownloading() const { return m_downloading; }
    bool firstLoadDone() const { return m_firstLoadDone; }
    bool isClosed() const { return *m_closed; }
    const QString &chosenStore() const { return m_chosenStore; }

    // The store filter's choice: absent, empty or "null" clears it. Logged, never fetched.
    void chooseStore(const std::optional<QString> &guid);
    // The refresh button, the two Export entries and the opening fetch: started, never awaited.
    void refresh();
    void exportPdf();
    void exportExcel();
    // Sets the closed flag: a first fetch still in its wait sends nothing.
    void closeReport();

    // Replaces the report data by an answer, as a fetch does (throws Error for an answer the
    // screen cannot read, leaving the data as they were).
    void showAnswer(Json answer);
    // The flags as a fetch sets them (the gallery's loading and downloading shots).
    void setLoading(bool loading);
    void setDownloading(bool downloading);

    // The heights of the report tables at a window width: the data rows' least and greatest
    // height, or none for the toolkit's default (1200 wide and more).
    struct RowHeights {
        int least;
        int most;
    };
    static std::optional<RowHeights> rowHeightsAt(int width);
    // The heading row and data row heights of a table at that width.
    static void applyRowHeights(QTableView &table, int width);

    QCoro::Task<> fetchData(bool pdf = false, bool excel = false);

    // How much wider the split tables on screen must be to show every figure whole (less than 0:
    // the width they could spare); none while no such table shows.
    std::optional<int> figuresShortfall() const;

Q_SIGNALS:
    // The loading card, the body, the empty or the failed card took the content's place, or the
    // body took new data.
    void contentShown();

protected:
    ReportScreen(const ScreenContext &context, ReportKind kind, QString periodStart, QString periodEnd,
                 QWidget *parent = nullptr);

    // A captioned filter, `wideWidth` wide in the wide layout (full width when stacked).
    void addFilter(const QString &caption, QWidget *filter, int wideWidth);
    // The store filter: the live stores in box order, "All Stores" first when `allStoresEntry`.
    VDropdownStores *addStoreFilter(const QString &hint, bool allStoresEntry, int wideWidth = 300);
    // "Choose a Category" ("All Categories", then the live categories by name) and "Choose a
    // Product" ("All Products", then the live products in box order, variants by their variant
    // name), 250 wide; `onChosen` gets the chosen guid, or none.
    void addCategoryFilter(std::function<void(const std::optional<QString> &)> onChosen);
    void addProductFilter(std::function<void(const std::optional<QString> &)> onChosen);
    // "Choose a Customer", 250 wide: "All Customers" first when `allEntry`, then the live records
    // of the given types, by name.
    void addCustomerFilter(const QString &hint, bool allEntry, const QStringList &types,
                           std::function<void(const std::optional<QString> &)> onChosen);
    // The report's body, shown while the report has rows; the frame takes it.
    void setBody(QWidget *body);
    // Shows loading, body or empty card by the flags and the data.
    void refreshContent();

    // The signed-in company's and store's guids and the signed-in store's name (empty when none).
    QString signedInCompany() const;
    QString signedInStore() const;
    QString signedInStoreName() const;
    void setChosenStore(const QString &guid) { m_chosenStore = guid; }

    // The request's inputs: by default the chosen store with siteFilter, or else the signed-in
    // store without it.
    virtual ReportInputs requestInputs() const;
    // The inputs of the reports that always name one store and never filter by site: the chosen
    // store, or else the signed-in one.
    ReportInputs singleStoreInputs() const;
    // The window width the screen was last laid out for (-1 before the first layout).
    int laidOutWidth() const { return m_laidOutWidth; }
    // Just before a fetch for viewing sends its request.
    virtual void beforeViewRequest() {}
    // Reads an answer into the report data; throws Error (leaving the data) for one it cannot read.
    virtual void takeAnswer(Json answer) = 0;
    virtual bool hasRows() const = 0;
    // The report data as text for the debug log; nothing is logged for an empty text.
    virtual QString dataForLog() const = 0;
    // The window's width changed (the layout's breakpoints); also once when first laid out.
    virtual void applyWidth(int width);

    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    ScreenContext m_context; // a copy: a tab hands in one it made for the call

private:
    void startFetch(bool pdf, bool excel);
    void applyFlags();
    void layoutFilters(int width);
    // The report's least height: none while it has the room it needs under the filters, the page's
    // view while the page scrolls.
    void fitPage();
    void fitFilterRow();
    static int contentNeed(const QWidget &widget);

    ReportKind m_kind;
    QString m_periodStart;
    QString m_periodEnd;
    QString m_chosenStore;
    std::shared_ptr<bool> m_closed = std::make_shared<bool>(false);
    std::shared_ptr<ReportUtility> m_reports;
    bool m_firstLoadDone = false;
    bool m_answered = false; // an answer's figures are on screen (none until the first answer)
    bool m_loading = false;
    // Counts the report's view requests: only the answer of the latest one is shown, so Refresh
    // can be pressed while a report is still on its way.
    int m_viewRequests = 0;
    bool m_downloading = false;
    int m_laidOutWidth = -1;

    QScrollArea *m_page = nullptr; // the filters, the buttons and the report
    QBoxLayout *m_filterLayout = nullptr;
    QScrollArea *m_filterScroll = nullptr;
    std::vector<std::pair<QWidget *, int>> m_filters; // captioned filter, wide width
    VPopupMenuButton *m_export = nullptr;
    QWidget *m_downloadingBox = nullptr;
    VButtonIcon *m_refresh = nullptr;
    QLabel *m_staleNote = nullptr; // a failed refresh left the earlier figures on screen
    QWidget *m_refreshing = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_loadingCard = nullptr;
    QWidget *m_emptyCard = nullptr;
    QWidget *m_failedCard = nullptr; // "Report failed" with the reason and a Refresh
    QLabel *m_failedReason = nullptr;
    QString m_failure; // the last view fetch's failure, cleared by the next answer
    QWidget *m_body = nullptr;
};

} // namespace vantro
