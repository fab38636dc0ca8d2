/*
 * Builds the screen around a report: a row of filters, the Export and Refresh buttons, and a
 * content area that shows either a loading, empty or failed card or the report's body. Refresh and
 * both exports go through startFetch into the coroutine fetchData, which builds the request from
 * the period, the chosen store and the signed-in records, then hands a view's answer to
 * takeAnswer. The loading, answered and failure fields together decide in refreshContent which
 * page shows, so they must be set before it runs. Sizes follow two paths: the window's width sets
 * the filters' layout, and fitPage shares the height between what stands above the report and the
 * report itself. A fetch can outlast the screen, so it watches a QPointer and a shared closed
 * flag.
 */
#include "reports/report_screen.h"

#include "blocs/category_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "components/column_fit.h"
#include "components/page_stack.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_popup_menu.h"
#include "manage/page_pause.h"
#include "models/community.h"
#include "models/company.h"
#include "models/product.h"
#include "models/site.h"
#include "models/v_category.h"
#include "net/log_redaction.h"
#include "platform/durations.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "reports/report_name_fit.h"
#include "reports/report_parts.h"
#include "reports/report_split_table.h"
#include "shell/product_pickers.h"
#include "shell/screen_context.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <climits>

namespace vantro {

namespace {

// The caption must stay the first item of the box's layout: layoutFilters reads item 0 to learn
// how wide the caption is and keeps the box at least that wide.
QWidget *reportCaptioned(const QString &caption, QWidget *filter) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(reportLabel(caption, 12, QFont::DemiBold, box));
    layout->addWidget(filter);
    return box;
}

// The box starts hidden and applyFlags shows it while its work runs. An empty text leaves the
// indicator alone in the box, as beside Refresh.
QWidget *reportSmallBusy(const QString &text, const QString &name) {
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    layout->addWidget(new VBusyIndicator(20, VBusyIndicator::Tone::Primary, box));
    if (!text.isEmpty())
        layout->addWidget(reportLabel(text, 12, QFont::Normal, box));
    box->hide();
    return box;
}

} // namespace

// Nothing is fetched here and no body exists yet. Filters come through addFilter, the body through
// setBody, and the figures through refresh or showAnswer.
ReportScreen::ReportScreen(const ScreenContext &context, ReportKind kind, QString periodStart,
                           QString periodEnd, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_kind(kind)
    , m_periodStart(std::move(periodStart))
    , m_periodEnd(std::move(periodEnd))
    , m_reports(std::make_shared<ReportUtility>(context.platform.fileSaver)) {
    // The filters and the buttons stand still over the report, which takes the rest of the height
    // and scrolls in it. When that rest would be too low for the report (stacked filters on a
    // narrow window), the filters, the buttons and the report scroll as one page instead, the
    // report as high as the page's view (fitPage).
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_page = new QScrollArea(this);
    m_page->setObjectName(QStringLiteral("reportScreenPage"));
    m_page->setFrameShape(QFrame::NoFrame);
    m_page->setWidgetResizable(true);
    m_page->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_page->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_page->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    m_page->setWidget(page);
    outer->addWidget(m_page);

    // The tab around the report keeps the margins at the sides and above.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, kPageBottomMargin);
    layout->setSpacing(8);
    m_page->viewport()->installEventFilter(this);

    layout->addWidget(reportLabel(QStringLiteral("FILTERS"), 11, QFont::Bold, this));
    m_filterScroll = new QScrollArea(this);
    m_filterScroll->setObjectName(QStringLiteral("reportFilters"));
    m_filterScroll->setFrameShape(QFrame::NoFrame);
    m_filterScroll->setWidgetResizable(true);
    m_filterScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_filterScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_filterScroll->viewport()->setAutoFillBackground(false);
    auto *filterRow = new QWidget;
    filterRow->setAutoFillBackground(false);
    m_filterLayout = new QBoxLayout(QBoxLayout::LeftToRight, filterRow);
    m_filterLayout->setContentsMargins(0, 0, 0, 0);
    m_filterLayout->setSpacing(20);
    // This stretch stays the last item, and addFilter inserts in front of it. It takes the width
    // that the filters, held to their greatest widths, leave over, which keeps them together at
    // the left.
    m_filterLayout->addStretch();
    m_filterScroll->setWidget(filterRow);
    layout->addWidget(m_filterScroll);
    // The row is as high as its filters, and higher by its bar only while it scrolls sideways.
    connect(m_filterScroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { fitFilterRow(); });

    auto *viewRow = new QHBoxLayout;
    viewRow->setSpacing(8);
    viewRow->addWidget(reportLabel(QStringLiteral("VIEW AND DOWNLOAD"), 11, QFont::Bold, this));
    viewRow->addStretch();
    m_export = new VPopupMenuButton(icons::upload, QStringLiteral("Export"), this);
    m_export->setObjectName(QStringLiteral("reportExport"));
    auto *pdf = new VPopupMenuItem(
        icons::upload, [this] { exportPdf(); }, QStringLiteral("Export PDF"), 0);
    pdf->setObjectName(QStringLiteral("reportExportPdf"));
    m_export->addItem(pdf);
    auto *excel = new VPopupMenuItem(
        icons::upload, [this] { exportExcel(); }, QStringLiteral("Export Excel"), 1);
    excel->setObjectName(QStringLiteral("reportExportExcel"));
    m_export->addItem(excel);
    viewRow->addWidget(m_export);
    m_downloadingBox = reportSmallBusy(QStringLiteral("Downloading..."), QStringLiteral("reportDownloading"));
    viewRow->addWidget(m_downloadingBox);
    m_refresh = new VButtonIcon(
        icons::refresh, [this] { refresh(); }, this);
    m_refresh->setObjectName(QStringLiteral("reportRefresh"));
    m_refresh->setBackgroundColor(QColor(kBrandGreen));
    m_refresh->setForegroundColor(Qt::white);
    viewRow->addWidget(m_refresh);
    m_refreshing = reportSmallBusy(QString(), QStringLiteral("reportRefreshing"));
    viewRow->addWidget(m_refreshing);
    layout->addLayout(viewRow);
    m_staleNote =
        reportLabel(QStringLiteral("These figures could not be refreshed."), 12, QFont::DemiBold, this);
    m_staleNote->setObjectName(QStringLiteral("reportStale"));
    m_staleNote->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeService::current().warningText.name()));
    m_staleNote->hide();
    // Installed after the hide above, so hiding the note here does not reach eventFilter and run
    // fitPage while m_content has yet to be created.
    m_staleNote->installEventFilter(this);
    layout->addWidget(m_staleNote);

    m_content = new PageStack(this);
    m_content->setObjectName(QStringLiteral("reportContent"));
    m_loadingCard = reportStateCard(QStringLiteral("Loading report..."),
                                    QStringLiteral("This may take a few minutes."), true, m_content);
    m_loadingCard->setObjectName(QStringLiteral("reportLoading"));
    m_emptyCard =
        reportStateCard(QStringLiteral("No Data Found"),
                        QStringLiteral("Try adjusting the date range and try again."), false, m_content);
    m_emptyCard->setObjectName(QStringLiteral("reportEmpty"));
    // A failed fetch without figures to show: the failure and its reason stay on the page, with a
    // Refresh of its own, after the toast has gone (an empty answer and a failure never look alike).
    ReportCard *failedCard = reportStateCard(QStringLiteral("Report failed"), QString(), false, m_content);
    failedCard->setObjectName(QStringLiteral("reportFailed"));
    // The card was made with an empty reason, and its last label is taken to hold that text. The
    // lookup comes before the button is added, so a label belonging to the button cannot be picked
    // instead.
    m_failedReason = failedCard->findChildren<QLabel *>().last();
    m_failedReason->setObjectName(QStringLiteral("reportFailedReason"));
    auto *retry = new VPrimaryButton(
        QStringLiteral("Refresh"), [this] { refresh(); }, failedCard);
    retry->setObjectName(QStringLiteral("reportFailedRefresh"));
    failedCard->layout()->addWidget(retry);
    failedCard->layout()->setAlignment(retry, Qt::AlignHCenter);
    m_failedCard = failedCard;
    // The cards keep their own height at the top of the content area.
    for (QWidget *card : {m_loadingCard, m_emptyCard, m_failedCard}) {
        auto *page = new QWidget(m_content);
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->addWidget(card);
        pageLayout->addStretch();
        // The order of the cards fixes their page numbers: 0 loading, 1 empty, 2 failed.
        // refreshContent selects by these numbers, so a new card belongs after them or the numbers
        // there must change too.
        m_content->addWidget(page);
    }
    // The content area is the one item with a stretch, so it gets the height the other rows leave.
    // fitPage gives it a least height when that is too little.
    layout->addWidget(m_content, 1);
}

// A running fetch owns a share of the flag, so it can still read it once the screen is gone, where
// a plain member could not be read.
ReportScreen::~ReportScreen() {
    *m_closed = true;
}

// Stores the period without fetching. It takes effect with the next request, because the inputs
// are read from these fields when the request is built.
void ReportScreen::setPeriod(const QString &start, const QString &end) {
    m_periodStart = start;
    m_periodEnd = end;
}

// A missing guid, an empty one and the text "null" all mean that no store is chosen, and requests
// then fall back to the signed-in store. The choice is used by the next request; no fetch starts
// here.
void ReportScreen::chooseStore(const std::optional<QString> &guid) {
    debugLog(guid.value_or(QStringLiteral("null")));
    if (!guid || guid->isEmpty() || *guid == QLatin1String("null"))
        m_chosenStore.clear();
    else
        m_chosenStore = *guid;
    update();
}

void ReportScreen::refresh() {
    startFetch(false, false);
}

void ReportScreen::exportPdf() {
    startFetch(true, false);
}

void ReportScreen::exportExcel() {
    startFetch(false, true);
}

void ReportScreen::startFetch(bool pdf, bool excel) {
    // The download spinner stands in for Export, so a second export cannot start; Refresh stays
    // offered while a report loads (a report may take minutes) and its answer replaces the
    // earlier request's.
    if ((pdf || excel) && m_downloading)
        return;
    // The task is started and not waited for, so fetchData has to deal with its own failures and
    // with the screen going away.
    fireAndForget(fetchData(pdf, excel));
}

void ReportScreen::closeReport() {
    *m_closed = true;
}

void ReportScreen::closeEvent(QCloseEvent *event) {
    closeReport();
    QWidget::closeEvent(event);
}

// Puts in an answer that did not come from fetchData, leaving the same state as a successful view.
// The loading flag is not touched: while a fetch is running, the loading card stays in front.
void ReportScreen::showAnswer(Json answer) {
    takeAnswer(std::move(answer));
    m_answered = true;
    m_failure.clear();
    m_staleNote->hide();
    refreshContent();
}

// Changing the flag also picks the page again through applyFlags. Whatever refreshContent reads,
// such as the answer and the failure text, must therefore be up to date before this is called with
// false.
void ReportScreen::setLoading(bool loading) {
    m_loading = loading;
    applyFlags();
}

void ReportScreen::setDownloading(bool downloading) {
    m_downloading = downloading;
    applyFlags();
}

// Loading and downloading are separate flags, so an export can run while a view loads. Only
// loading changes which page is shown; downloading swaps Export for its spinner.
void ReportScreen::applyFlags() {
    m_export->setVisible(!m_downloading);
    m_downloadingBox->setVisible(m_downloading);
    m_refreshing->setVisible(m_loading);
    refreshContent();
}

// The height a report's body asks for to show all of it: a scrolling page its blocks', a painted
// body its rows', a table its rows' (or its greatest height), a holder its blocks' one under another.
int ReportScreen::contentNeed(const QWidget &widget) {
    if (const auto *page = qobject_cast<const QScrollArea *>(&widget))
        return (page->widget() ? page->widget()->sizeHint().height() : 0) + 2 * page->frameWidth();
    if (const auto *view = qobject_cast<const QTableView *>(&widget))
        return ColumnFit::rowsHeight(*view);
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(&widget)) {
        const QScrollBar &down = *area->verticalScrollBar();
        const QScrollBar &across = *area->horizontalScrollBar();
        const int bar = area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && across.maximum() > 0
                            ? across.sizeHint().height()
                            : 0;
        // The bar's maximum is the part of the content that does not fit, so adding the visible
        // height gives the whole. With 900 pixels of content in a 400 pixel viewport the maximum
        // is 500, and 500 + 400 is 900 again. This holds for bodies that scroll by pixels.
        return down.maximum() + area->viewport()->height() + bar + 2 * area->frameWidth();
    }
    // A greatest height set on the widget is taken as its need and ends the search here, before
    // its layout is looked at.
    if (widget.maximumHeight() < QWIDGETSIZE_MAX)
        return widget.maximumHeight();
    const auto *column = qobject_cast<const QBoxLayout *>(widget.layout());
    if (column && (column->direction() == QBoxLayout::TopToBottom ||
                   column->direction() == QBoxLayout::BottomToTop)) {
        const QMargins margins = column->contentsMargins();
        int need = margins.top() + margins.bottom();
        int shown = 0;
        // Hidden children ask for nothing, and neither do nested layouts or spacers, which have no
        // widget. A block that should count must be a widget placed directly in the column.
        for (int i = 0; i < column->count(); ++i)
            if (const QWidget *child = column->itemAt(i)->widget(); child && !child->isHidden()) {
                need += contentNeed(*child);
                ++shown;
            }
        // Spacing stands between shown children only: three of them at a spacing of 8 add 16, one
        // or none adds 0. A negative spacing counts as 0.
        return need + std::max(shown - 1, 0) * std::max(column->spacing(), 0);
    }
    return widget.sizeHint().height();
}

// Works out the room left under the rows above the report and sets two things from it: the
// content's least height, which makes the page scroll, and the page's bottom margin. It must run
// again whenever a row above, the page's view or the shown page changes.
void ReportScreen::fitPage() {
    QWidget *page = m_page->widget();
    auto *layout = page ? static_cast<QVBoxLayout *>(page->layout()) : nullptr;
    if (!layout)
        return;
    // What stands over the report: the headings, the filters, the buttons and the note.
    int above = layout->contentsMargins().top();
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == m_content)
            break;
        // Hidden widgets make their layout item empty, so the stale note and its spacing count
        // only while it shows.
        if (item->isEmpty())
            continue;
        // Each row brings the spacing under it. Rows of 16, 62 and 34 with a spacing of 8 add 112
        // + 24 = 136 to the top margin.
        above += item->sizeHint().height() + layout->spacing();
    }
    const int view = m_page->viewport()->height();
    const int rest = view - above - kPageBottomMargin;
    // These are the values for a report that fits or scrolls within its own area, and for the
    // cards. Starting from them undoes an earlier fit when the body is no longer shown or has room
    // again.
    int least = 0;
    int bottom = kPageBottomMargin;
    if (m_body && m_content->currentWidget() == m_body) {
        const int need = contentNeed(*m_body);
        // Both conditions are needed: a short report that fits leaves the page still, however
        // little room there is, and a tall one with enough room scrolls inside itself. Multiplying
        // by 100 keeps the percentage in whole numbers.
        if (need > rest && rest * 100 < kLeastBodyPercent * view) {
            // Too little room under the filters: the page scrolls, the report as high as the
            // page's view (no higher than it needs, and whole when it needs a few pixels more).
            const int full = view - kPageBottomMargin;
            // With full at 480, a need of 900 gives 480 and the report scrolls inside that height.
            // A need of 482 gives 482, as long as 2 is less than kLeastTravel, so the report is
            // whole and only the page scrolls.
            least = need - full < kLeastTravel ? need : std::min(need, full);
        } else if (need > rest && need - rest < kLeastTravel) {
            // A report a few pixels higher than its room takes them from the margin under it
            // rather than scrolling by so little.
            bottom -= need - rest;
        }
    }
    // Margin and least height are written only when they differ. Either write causes a new layout,
    // which can resize the page's view and bring control back here through eventFilter, so the
    // repeats have to come to rest.
    if (layout->contentsMargins().bottom() != bottom) {
        QMargins margins = layout->contentsMargins();
        margins.setBottom(bottom);
        layout->setContentsMargins(margins);
    }
    // A least height greater than the room makes the page taller than its view, and that is what
    // makes the outer area scroll. Setting 0 lets the page fit the view again.
    if (m_content->minimumHeight() != least)
        m_content->setMinimumHeight(least);
}

void ReportScreen::fitFilterRow() {
    QWidget *row = m_filterScroll->widget();
    if (!row)
        return;
    const QScrollBar &across = *m_filterScroll->horizontalScrollBar();
    const bool scrolls =
        m_filterScroll->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && across.maximum() > 0;
    // A row of 62 with a bar of 14 gets 76 while it scrolls sideways and 62 otherwise. Without the
    // extra height the bar would cover the lower part of the filters.
    const int height = row->sizeHint().height() + (scrolls ? across.sizeHint().height() : 0);
    // The bar's range can change as a result of this very call, so the height is set only when it
    // is new. fitPage comes after it because it reads the filter area's height from the layout.
    if (m_filterScroll->height() != height || m_filterScroll->minimumHeight() != height) {
        m_filterScroll->setFixedHeight(height);
        fitPage();
    }
}

bool ReportScreen::eventFilter(QObject *watched, QEvent *event) {
    // The page's view took a new height, or the note came or went: the report's room changed.
    const bool noteCameOrWent =
        event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent;
    if ((watched == m_page->viewport() && event->type() == QEvent::Resize) ||
        (watched == m_staleNote && noteCameOrWent))
        fitPage();
    // The event is only observed; it goes on to the watched widget as usual.
    return QWidget::eventFilter(watched, event);
}

// Loading wins over everything. After that come the body, if it has rows and either an answer has
// arrived or nothing has failed, then the failure, then the empty card. So a failed refresh keeps
// earlier rows on screen, while a failure after an answer without rows shows the failed card.
void ReportScreen::refreshContent() {
    // A failure before any answer has no figures to keep, even in a report whose body shows
    // without rows (its headings alone would stand over an empty table).
    if (m_loading)
        m_content->setCurrentIndex(0);
    else if (m_body && hasRows() && (m_answered || m_failure.isEmpty()))
        m_content->setCurrentWidget(m_body);
    else if (!m_failure.isEmpty())
        m_content->setCurrentIndex(2);
    else
        m_content->setCurrentIndex(1);
    // The fit depends on which page is current, so it follows the choice, and listeners to
    // contentShown find the new page already fitted.
    fitPage();
    Q_EMIT contentShown();
}

// Tells by how many pixels the visible split tables miss their whole width, taking the worst one:
// shortfalls of 40 and -10 give 40. Zero or less means that they all fit. There is no value while
// the body is not the current page or no table with halves is visible.
std::optional<int> ReportScreen::figuresShortfall() const {
    std::optional<int> shortfall;
    if (!m_body || m_content->currentWidget() != m_body)
        return shortfall;
    for (const ReportSplitTable *table : m_body->findChildren<ReportSplitTable *>())
        if (table->hasHalves() && table->isVisible())
            shortfall = std::max(shortfall.value_or(INT_MIN), table->wholeWidth() - table->width());
    return shortfall;
}

// Runs one view or export from request to result. The locals copied at the top are what the code
// may use after a co_await without asking whether the screen still exists; members need a check of
// self first.
QCoro::Task<> ReportScreen::fetchData(bool pdf, bool excel) {
    const QPointer<ReportScreen> self(this);
    const std::shared_ptr<bool> closed = m_closed;
    // The fetch holds its own share of the utility, so an export can finish saving its file after
    // the screen has been destroyed.
    const std::shared_ptr<ReportUtility> reports = m_reports;
    const ReportKind kind = m_kind;
    const bool exporting = pdf || excel;
    // Read now: the screen may be gone when a failure comes back.
    ToastPresenter &toasts = m_context.toasts;
    std::exception_ptr failure;
    // Views are numbered and the latest number wins. If Refresh is pressed twice, the requests are
    // 1 and 2; when the answer to 1 arrives the counter stands at 2 and the answer is dropped.
    // Exports leave the counter alone, so they neither replace a view nor are replaced by one.
    const int request = exporting ? 0 : ++m_viewRequests;
    // A later Refresh took over this request: its answer or failure is dropped.
    const auto superseded = [&] { return !exporting && self && self->m_viewRequests != request; };
    try {
        if (exporting) {
            setDownloading(true);
        } else {
            setLoading(true);
            // Only the first view waits before asking. The flag is set after the pause, so a
            // screen closed during it has not used up its first load.
            if (!m_firstLoadDone) {
                const int delay = scaledMs(durations().reportFirstLoadMs);
                co_await pauseForPage(this, delay);
                if (!self)
                    co_return;
                if (*closed) {
                    setLoading(false);
                    co_return;
                }
                m_firstLoadDone = true;
                // A newer request made during the pause takes over here, before anything is sent.
                // The loading flag stays on, since the newer request will clear it.
                if (superseded())
                    co_return;
            }
            beforeViewRequest();
        }
        // Read after the pause, so a period or store chosen while it ran is already part of the
        // request.
        ReportInputs inputs = requestInputs();
        inputs.options.pdf = pdf;
        inputs.options.excel = excel;
        std::optional<Json> answer = co_await reports->fetch(kind, std::move(inputs));
        // A closed screen drops the answer; an export's file is saved and opened by now.
        if (!self || superseded())
            co_return;
        if (*closed) {
            exporting ? setDownloading(false) : setLoading(false);
            co_return;
        }
        if (exporting) {
            setDownloading(false);
        } else {
            // A view without an answer is thrown into the catch below and treated like any other
            // failed fetch. An export's answer is not looked at, so an empty one is no failure.
            if (!answer)
                throw TypeError(QStringLiteral("The report answer is empty"));
            // The answer and its flags are in place before loading ends, because setLoading(false)
            // picks the page from them. In the other order the empty or failed card could show for
            // a moment.
            takeAnswer(std::move(*answer));
            m_answered = true;
            m_failure.clear();
            m_staleNote->hide();
            setLoading(false);
        }
        if (const QString data = dataForLog(); !data.isEmpty())
            debugLog(redactedForLog(data));
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the log hears of an outdated request's failure. Loading is left on for the newer
    // request, and the shown failure text is not overwritten.
    if (failure && superseded()) {
        debugLog(QStringLiteral("Report failed: ") + errorText(failure));
        co_return;
    }
    if (failure) {
        if (self) {
            if (exporting)
                setDownloading(false);
            else
                setLoading(false);
        }
        // Logged always; told only while the screen is there to be looked at: a closed screen's
        // failure reaches neither a toast nor the handler of uncaught errors.
        const QString message = errorText(failure);
        if (!self || *closed) {
            debugLog(QStringLiteral("Report failed: ") + message);
            co_return;
        }
        debugLog(QStringLiteral("Report failed: ") + message);
        // A failed view stays said on the page once the toast is gone, unless earlier figures are
        // shown (they carry the stale note instead).
        if (!exporting) {
            m_failure = message;
            m_failedReason->setText(message);
            // Needed although setLoading(false) has already chosen a page: that choice was made
            // before m_failure held this message, so a first failure would have been left on
            // another page.
            refreshContent();
        }
        // A report still on screen holds the figures of an earlier answer: it says so until a
        // later one comes.
        if (!exporting && m_answered && hasRows()) {
            m_staleNote->show();
            VToastError::showToast(toasts, message, QStringLiteral("Figures could not be refreshed"));
        } else {
            VToastError::showToast(toasts, message,
                                   exporting ? QStringLiteral("Export failed")
                                             : QStringLiteral("Report failed"));
        }
    }
}

// Like requestInputs, but without the siteFilter option: a chosen store simply takes the place of
// the signed-in one.
ReportInputs ReportScreen::singleStoreInputs() const {
    ReportInputs inputs;
    inputs.cguid = signedInCompany();
    inputs.sguid = m_chosenStore.isEmpty() ? signedInStore() : m_chosenStore;
    inputs.dateStart = m_periodStart;
    inputs.dateEnd = m_periodEnd;
    return inputs;
}

ReportInputs ReportScreen::requestInputs() const {
    ReportInputs inputs;
    inputs.cguid = signedInCompany();
    inputs.dateStart = m_periodStart;
    inputs.dateEnd = m_periodEnd;
    if (!m_chosenStore.isEmpty()) {
        inputs.sguid = m_chosenStore;
        // Set only for a store picked in the filter. Falling back to the signed-in store sends its
        // guid with the option left as it was.
        inputs.options.siteFilter = true;
    } else {
        inputs.sguid = signedInStore();
    }
    return inputs;
}

// Takes the first record marked as signed in; a missing mark counts as not signed in. Without such
// a record, or when it has no guid, the result is an empty string, which goes into the request as
// it is.
QString ReportScreen::signedInCompany() const {
    for (const auto &company : m_context.registry.get<CompanyBloc>().companyBox().values())
        if (company && company->isSignedIn.value_or(false))
            return company->guid.value_or(QString());
    return {};
}

QString ReportScreen::signedInStore() const {
    for (const auto &site : m_context.registry.get<SiteBloc>().siteBox().values())
        if (site && site->isSignedIn.value_or(false))
            return site->guid.value_or(QString());
    return {};
}

QString ReportScreen::signedInStoreName() const {
    for (const auto &site : m_context.registry.get<SiteBloc>().siteBox().values())
        if (site && site->isSignedIn.value_or(false))
            return site->name.value_or(QString());
    return {};
}

// wideWidth is the greatest width the filter gets in a row, unless its caption needs more. It is
// kept with the box because layoutFilters works the limits out again at each new window width.
void ReportScreen::addFilter(const QString &caption, QWidget *filter, int wideWidth) {
    QWidget *box = reportCaptioned(caption, filter);
    filter->setFixedHeight(40);
    m_filters.push_back({box, wideWidth});
    m_filterLayout->insertWidget(m_filterLayout->count() - 1, box, 1);
    // Laid out at once, because a filter added after the first resize would otherwise keep its
    // default limits until the window's width changes.
    layoutFilters(window()->width());
}

// The loader reads the site box when it is run, not when the filter is made, so it offers the
// stores held at that time. Only live stores are listed.
VDropdownStores *ReportScreen::addStoreFilter(const QString &hint, bool allStoresEntry, int wideWidth) {
    StoreRegistry *registry = &m_context.registry;
    RecordLoader<Site> stores = [registry,
                                 allStoresEntry]() -> QCoro::Task<std::vector<std::shared_ptr<Site>>> {
        std::vector<std::shared_ptr<Site>> offered;
        if (allStoresEntry) {
            auto all = std::make_shared<Site>();
            // Only the name is set on this entry, so it stands for no particular store;
            // chooseStore takes a missing or empty guid as no choice.
            all->name = QStringLiteral("All Stores");
            offered.push_back(all);
        }
        for (const auto &site : registry->get<SiteBloc>().siteBox().values())
            if (site && site->live == 1)
                offered.push_back(site);
        co_return offered;
    };
    auto *dropdown = new VDropdownStores(hint, std::move(stores),
                                         [this](const std::optional<QString> &guid) { chooseStore(guid); });
    dropdown->dropdown().setFieldLook(DropdownFieldLook::filled);
    dropdown->setObjectName(QStringLiteral("reportStoreFilter"));
    addFilter(QStringLiteral("Choose a Store"), dropdown, wideWidth);
    return dropdown;
}

// The choice goes straight to onChosen and is not kept here, unlike the store's. The caller has to
// remember it and put it into its own request. The product and customer filters work the same way.
void ReportScreen::addCategoryFilter(std::function<void(const std::optional<QString> &)> onChosen) {
    StoreRegistry *registry = &m_context.registry;
    RecordLoader<VCategory> categories =
        [registry]() -> QCoro::Task<std::vector<std::shared_ptr<VCategory>>> {
        std::vector<std::shared_ptr<VCategory>> offered;
        auto all = std::make_shared<VCategory>();
        all->name = QStringLiteral("All Categories");
        offered.push_back(all);
        // Here live is text and compared with "1", while a site's live is a number. Null records
        // are skipped.
        for (const auto &category : registry->get<CategoryBloc>().categoryBox().values())
            if (category && category->live == QLatin1String("1"))
                offered.push_back(category);
        co_return offered;
    };
    auto *filter =
        new VDropdownCategories(QStringLiteral("All Categories"), std::move(categories), std::move(onChosen));
    filter->dropdown().setFieldLook(DropdownFieldLook::filled);
    filter->setObjectName(QStringLiteral("reportCategoryFilter"));
    addFilter(QStringLiteral("Choose a Category"), filter, 250);
}

void ReportScreen::addProductFilter(std::function<void(const std::optional<QString> &)> onChosen) {
    StoreRegistry *registry = &m_context.registry;
    RecordLoader<Product> products = [registry]() -> QCoro::Task<std::vector<std::shared_ptr<Product>>> {
        std::vector<std::shared_ptr<Product>> offered;
        auto all = std::make_shared<Product>();
        all->name = QStringLiteral("All Products");
        offered.push_back(all);
        for (const auto &product : registry->get<ProductBloc>().productBox().values())
            if (product && product->live == QLatin1String("1"))
                offered.push_back(product);
        co_return offered;
    };
    auto *filter = new VDropdownProductSelect(m_context.registry, std::move(products), std::move(onChosen));
    filter->setObjectName(QStringLiteral("reportProductFilter"));
    addFilter(QStringLiteral("Choose a Product"), filter, 250);
}

// Only live customers whose type is in types are offered; a record without a type is left out, and
// an empty list leaves nothing but the "All Customers" entry, if asked for.
void ReportScreen::addCustomerFilter(const QString &hint, bool allEntry, const QStringList &types,
                                     std::function<void(const std::optional<QString> &)> onChosen) {
    StoreRegistry *registry = &m_context.registry;
    RecordLoader<Community> customers = [registry, allEntry,
                                         types]() -> QCoro::Task<std::vector<std::shared_ptr<Community>>> {
        std::vector<std::shared_ptr<Community>> offered;
        if (allEntry) {
            auto all = std::make_shared<Community>();
            all->name = QStringLiteral("All Customers");
            offered.push_back(all);
        }
        for (const auto &community : registry->get<CommunityBloc>().communityBox().values())
            if (community && community->type && types.contains(*community->type) &&
                community->live == QLatin1String("1"))
                offered.push_back(community);
        co_return offered;
    };
    auto *filter = new VDropdownCommunities(hint, std::move(customers), std::move(onChosen));
    filter->dropdown().setFieldLook(DropdownFieldLook::filled);
    filter->setObjectName(QStringLiteral("reportCustomerFilter"));
    addFilter(QStringLiteral("Choose a Customer"), filter, 250);
}

// The body joins the stack after the three cards, so their page numbers stay as they are, and
// refreshContent finds it by pointer. Choosing the page again lets a body that already has rows
// show at once, unless a report is loading.
void ReportScreen::setBody(QWidget *body) {
    m_body = body;
    m_content->addWidget(body);
    refreshContent();
}

// Gives the least and greatest row height for narrow windows, where texts wrap, with more height
// the narrower the window. Between the two named limits, 599 gives 50 to 80 and 600 gives 50 to
// 60. No value means that the rows have one fixed height.
std::optional<ReportScreen::RowHeights> ReportScreen::rowHeightsAt(int width) {
    if (width >= kNarrowWidth)
        return std::nullopt;
    if (width < kCompactWidth)
        return RowHeights{50, 115};
    if (width < 600)
        return RowHeights{50, 80};
    return RowHeights{50, 60};
}

void ReportScreen::applyRowHeights(QTableView &table, int width) {
    table.horizontalHeader()->setFixedHeight(kHeadingRowHeight);
    QHeaderView &rows = *table.verticalHeader();
    if (const std::optional<RowHeights> heights = rowHeightsAt(width)) {
        rows.setMinimumSectionSize(heights->least);
        rows.setMaximumSectionSize(heights->most);
        rows.setSectionResizeMode(QHeaderView::ResizeToContents);
    } else {
        // The least height goes down before the default is set: a narrow layout may have left it
        // at 50, and the header would then hold the 36 pixel rows up to that.
        rows.setMinimumSectionSize(0);
        rows.setMaximumSectionSize(1 << 20);
        rows.setSectionResizeMode(QHeaderView::Fixed);
        rows.setDefaultSectionSize(36);
    }
    // A name that stands whole shows on the lines its row has.
    if (auto *names = table.findChild<ReportNameFit *>(QString(), Qt::FindDirectChildrenOnly))
        names->setLines(rowHeightsAt(width) ? 2 : 1);
    // A table kept to its rows' height takes its heading row's new height too.
    if (table.maximumHeight() < QWIDGETSIZE_MAX)
        table.setMaximumHeight(ColumnFit::rowsHeight(table));
}

// Does nothing by itself. resizeEvent calls it with each new window width, after the filters are
// laid out and before fitPage, so row heights changed at this point are counted in the fit.
void ReportScreen::applyWidth(int) {}

// Below kStackedWidth the filters stand one under another without width limits; from that width on
// they share a row, each between a least and a greatest width.
void ReportScreen::layoutFilters(int width) {
    const bool stacked = width < kStackedWidth;
    m_filterLayout->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    for (auto &[box, wide] : m_filters) {
        if (stacked) {
            box->setMinimumWidth(0);
            box->setMaximumWidth(QWIDGETSIZE_MAX);
        } else {
            // As wide as asked while the row has the room, narrower (down to what a filter's texts
            // need, its caption whole) before the row scrolls.
            const QLayoutItem *caption = box->layout()->itemAt(0);
            const int captionWidth = caption ? caption->sizeHint().width() : 0;
            // The caption can push the least width above the width asked for. With 100 asked and a
            // caption of 130 the least is 130, and the greatest below is raised to 130 as well, so
            // the two limits do not cross.
            const int least = std::max(std::min(wide, kFilterLeastWidth), captionWidth);
            box->setMinimumWidth(least);
            box->setMaximumWidth(std::max(wide, least));
            box->setSizePolicy(QSizePolicy::Expanding, box->sizePolicy().verticalPolicy());
        }
    }
    // Stacked filters take the width they are given, so the sideways bar is turned off, and
    // fitFilterRow then adds no height for it.
    m_filterScroll->setHorizontalScrollBarPolicy(stacked ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (QWidget *row = m_filterScroll->widget())
        row->adjustSize();
    // Comes last because the row's height depends on the direction, the limits and the bar's
    // policy set above.
    fitFilterRow();
}

void ReportScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The breakpoints are the window's widths.
    const int windowWidth = window()->width();
    // Filters and tables depend on the window's width alone, so a change of height skips that
    // work. The fit below runs either way, since height matters to it.
    if (windowWidth != m_laidOutWidth) {
        m_laidOutWidth = windowWidth;
        layoutFilters(windowWidth);
        applyWidth(windowWidth);
    }
    fitPage();
}

} // namespace vantro
