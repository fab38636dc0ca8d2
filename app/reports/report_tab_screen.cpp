/*
 * Builds a tab page with a header, a row for choosing a report and a period, and below it the
 * chosen report or a card saying that none is chosen. The choice and the period are kept by the
 * screen: a new choice closes the report shown and makes another with the current period texts,
 * while a new period is handed to the report already there. Window width decides between a list
 * and a row of buttons, and the tab's own width whether the period stands beside or under them.
 * Showing, resizing and new report content also queue a check that folds the surrounding sidebar
 * when the figures lack room.
 */
#include "reports/report_tab_screen.h"

#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "components/v_date_picker.h"
#include "components/v_sidebar_frame.h"
#include "platform/log.h"
#include "reports/report_parts.h"
#include "reports/report_screen.h"
#include "shell/permissions.h"
#include "shell/screen_context.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QResizeEvent>
#include <climits>

namespace vantro {

namespace {

// Seven days (7 * 86400 s), the span set by the date field's clear button; the span at opening
// comes from the spec instead and may differ.
constexpr qint64 kClearedSpanSeconds = 604800;

// Puts a caption over an empty column and returns the box, owned by `parent`. The caller adds its
// control through `layout`, which the box owns; pass null when nothing is to be added.
QWidget *tabCaptioned(const QString &caption, QWidget *parent, QVBoxLayout **layout) {
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(reportLabel(caption, 12, QFont::DemiBold, box));
    if (layout)
        *layout = column;
    return box;
}

} // namespace

// The menu button and the rule beside it are kept as members because applyWidth shows and hides
// them as a pair; the title takes all the width left over.
ReportTabHeader::ReportTabHeader(const QString &name, const QString &title,
                                 std::function<void()> onToggleSidebar, QWidget *parent)
    : QWidget(parent) {
    setObjectName(name + QStringLiteral("Header"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *menu = new VBackIcon(std::move(onToggleSidebar), this);
    menu->setObjectName(name + QStringLiteral("Menu"));
    menu->setIconName(icons::menu);
    menu->setIconPixelSize(25);
    m_menu = menu;
    row->addWidget(menu);
    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::VLine);
    rule->setFixedSize(1, 24);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::WindowText, withOpacity(ThemeService::current().onSurface, 0.25));
    rule->setPalette(palette);
    m_rule = rule;
    row->addWidget(rule);
    QLabel *label = reportLabel(title, 20, QFont::DemiBold, this);
    label->setObjectName(name + QStringLiteral("Title"));
    row->addWidget(label, 1);
}

// Finds the nearest sidebar frame above the header, or null when there is none. It is looked up at
// each call and not stored, since the tab may be put into a frame after the header is made.
VSidebarFrame *ReportTabHeader::sidebarFrame() const {
    for (QWidget *above = parentWidget(); above; above = above->parentWidget())
        if (auto *frame = qobject_cast<VSidebarFrame *>(above))
            return frame;
    return nullptr;
}

// The button shows up to and including kMenuButtonMaxWidth, and at any width while the sidebar is
// folded. Folding changes no window width, so whoever folds the frame must call this again, as
// fitSidebar does.
void ReportTabHeader::applyWidth(int windowWidth) {
    const VSidebarFrame *frame = sidebarFrame();
    const bool narrow = windowWidth <= kMenuButtonMaxWidth || (frame && frame->isFolded());
    m_menu->setVisible(narrow);
    m_rule->setVisible(narrow);
}

// The window's width is passed, not the header's own: beside an inline sidebar the header is
// narrower than the window, and its own width would bring the button out too early.
void ReportTabHeader::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth(window()->width());
}

void ReportTabHeader::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    applyWidth(window()->width());
}

// The order matters: the permitted names come before the selection, the period before showReport,
// which hands its texts to the new report, and the date field before applyWidth, which measures
// it. An empty `clock` falls back to the system's time.
ReportTabScreen::ReportTabScreen(const ScreenContext &context, ReportTabSpec spec,
                                 std::function<void()> onToggleSidebar, Clock clock, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_spec(std::move(spec))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {
    setObjectName(m_spec.name + QStringLiteral("Tab"));
    for (const ReportTabEntry &report : m_spec.reports)
        if (checkPermission(m_context.registry, report.permission))
            m_allowed << report.name;
    // An initial report the user may not see gives way to the first permitted one. With none
    // permitted the name is empty, selectedIndex finds nothing and the placeholder card shows.
    m_selected = m_allowed.contains(m_spec.initialReport) ? m_spec.initialReport : m_allowed.value(0);
    const QDateTime now = m_clock();
    // Runs before the date field and the report exist, which is why setRange tests both pointers.
    setRange(now.addSecs(-m_spec.defaultSpanSeconds), now);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 0);
    layout->setSpacing(12);
    m_header = new ReportTabHeader(m_spec.name, m_spec.title, std::move(onToggleSidebar), this);
    layout->addWidget(m_header);

    m_choiceRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_choiceRow->setSpacing(10);
    m_reportChoice = tabCaptioned(QStringLiteral("Choose a Report Type"), this, &m_reportChoiceLayout);
    m_choiceRow->addWidget(m_reportChoice);
    m_choiceRow->addStretch(1);
    if (m_spec.dateField) {
        QVBoxLayout *dateLayout = nullptr;
        m_dateChoice = tabCaptioned(QStringLiteral("Choose a Date"), this, &dateLayout);
        m_dateField = new VDatePickerField(
            rangeText(), true, [this] { clearPeriod(); }, m_dateChoice);
        m_dateField->setObjectName(m_spec.name + QStringLiteral("DateField"));
        m_dateField->setFixedHeight(40);
        m_dateField->setText(rangeText());
        m_dateField->setOnRange(
            [this](const QDateTime &start, const QDateTime &end) { setPeriod(start, end); });
        dateLayout->addWidget(m_dateField);
        m_choiceRow->addWidget(m_dateChoice);
    }
    layout->addLayout(m_choiceRow);

    m_contentLayout = new QVBoxLayout;
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_contentLayout, 1);
    showReport();
    // Forced, so that the choice controls are made in any case; the measuring at the end of
    // applyWidth needs them.
    applyWidth(true);
}

// Closes the report first, so that an answer arriving late is dropped; the widget itself goes with
// the screen as its child.
ReportTabScreen::~ReportTabScreen() {
    if (m_report)
        m_report->closeReport();
}

// The index counts within m_spec.reports, not within the permitted names. An empty or unknown name
// gives nullopt.
std::optional<int> ReportTabScreen::selectedIndex() const {
    for (size_t i = 0; i < m_spec.reports.size(); ++i)
        if (m_spec.reports[i].name == m_selected)
            return int(i);
    return std::nullopt;
}

// The texts widen the period to whole days: from 1 March 14:30 to 8 March 14:30 becomes
// "2025-03-01 00:00:00" to "2025-03-08 23:59:59", so a span of seven days touches eight dates. The
// times of day stay in m_rangeStart and m_rangeEnd but do not reach the report.
void ReportTabScreen::setRange(const QDateTime &start, const QDateTime &end) {
    m_rangeStart = start;
    m_rangeEnd = end;
    m_startText = start.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    m_endText = end.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
    if (m_dateField)
        m_dateField->setPlaceholderText(rangeText());
    // The report shown keeps its data and takes the new period at its next load.
    if (m_report)
        m_report->setPeriod(m_startText, m_endText);
}

QString ReportTabScreen::rangeText() const {
    return date_texts::rangeText(m_rangeStart.date(), m_rangeEnd.date());
}

void ReportTabScreen::setPeriod(const QDateTime &start, const QDateTime &end) {
    setRange(start, end);
}

void ReportTabScreen::clearPeriod() {
    debugLog(QStringLiteral("Pressed clear"));
    const QDateTime now = m_clock();
    setRange(now.addSecs(-kClearedSpanSeconds), now);
}

// Choosing the report already shown keeps its page and data; just the controls are made again. An
// empty name, as from a list with no value, leads to the placeholder card.
void ReportTabScreen::selectReport(const QString &name) {
    const bool same = name == m_selected;
    m_selected = name;
    rebuildChoices();
    if (!same)
        showReport();
}

void ReportTabScreen::showReport() {
    // The report shown leaves the screen now, closed (a late answer finds it closed and is
    // dropped), and is deleted once what takes its place has been drawn: a report of many tables
    // takes a while to take down.
    QWidget *old = m_report;
    // m_report is cleared before the next report is made, so nothing called meanwhile reaches the
    // closed one; `old` keeps the pointer for retireAfterPaint and is null on the first call.
    if (m_report) {
        m_report->closeReport();
        m_contentLayout->removeWidget(m_report);
        m_report = nullptr;
    }
    delete m_placeholder;
    m_placeholder = nullptr;
    const std::optional<int> index = selectedIndex();
    // An entry without a `make` function is treated like no choice and falls through to the card
    // below.
    if (index && m_spec.reports[size_t(*index)].make) {
        m_report = m_spec.reports[size_t(*index)].make(m_context, m_startText, m_endText);
        m_contentLayout->addWidget(m_report);
        // The shortfall of the figures can change once content arrives, so the sidebar is judged
        // again each time the report shows some.
        connect(m_report, &ReportScreen::contentShown, this, [this] { fitSidebarLater(); });
        retireAfterPaint(old, m_report);
        fitSidebarLater();
        return;
    }
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 20);
    auto *card = new ReportCard(page);
    card->setObjectName(QStringLiteral("reportNoneSelected"));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(30, 40, 30, 40);
    cardLayout->setSpacing(10);
    auto *icon = new QLabel(card);
    icon->setPixmap(
        iconPixmap(QStringLiteral("chart"), ThemeService::current().onSurface, 44, devicePixelRatioF()));
    cardLayout->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel *title = reportLabel(QStringLiteral("No Report Selected"), 16, QFont::Bold, card);
    title->setAlignment(Qt::AlignCenter);
    cardLayout->addWidget(title);
    QLabel *hint = reportLabel(QStringLiteral("After you select a report type, it'll appear here."), 12,
                               QFont::Normal, card);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    cardLayout->addWidget(hint);
    column->addWidget(card);
    column->addStretch();
    m_placeholder = page;
    m_contentLayout->addWidget(page);
    retireAfterPaint(old, page);
    fitSidebarLater();
}

// Requests made before the queued call runs are merged into one. Queuing also lets the resize or
// report change in progress finish before the tables are measured.
void ReportTabScreen::fitSidebarLater() {
    if (m_sidebarFitPending)
        return;
    m_sidebarFitPending = true;
    QMetaObject::invokeMethod(
        this, [this] { fitSidebar(); }, Qt::QueuedConnection);
}

void ReportTabScreen::fitSidebar() {
    // Cleared before anything else: folding resizes the tab, and the request that follows must be
    // able to queue a new check. The early returns below would otherwise block all later ones.
    m_sidebarFitPending = false;
    // Not for a tab out of sight (its tables show nothing), nor one a new content replaced.
    VSidebarFrame *frame = m_header->sidebarFrame();
    if (!frame || !isVisible() || !frame->content() ||
        (frame->content() != this && !frame->content()->isAncestorOf(this)))
        return;
    // A report loading keeps the sidebar as it is: a refresh does not fold and unfold it again.
    const std::optional<int> shortfall = m_report ? m_report->figuresShortfall() : std::nullopt;
    if (!shortfall && m_report && m_report->isLoading())
        return;
    // What the tables would lack with the sidebar inline; once folded, the sidebar comes back only
    // with a margin to spare, so that a bar coming or going at the edge does not swing it to and fro.
    constexpr int kUnfoldMargin = 16;
    // A positive shortfall is width the figures lack, a negative one width to spare. Unless the
    // sidebar is inline now, the width it would take is added, so both states are judged by the
    // same measure.
    const bool folded = frame->isFolded();
    const int inlineShortfall =
        shortfall ? *shortfall + (frame->mode() == VSidebarFrame::Mode::inlined ? 0 : VSidebarFrame::kInlineWidth)
                  : INT_MIN;
    // An unfolded sidebar folds from a shortfall of 1. Once folded it stays so at -10, since -10 >
    // -16, and unfolds at -16 or less. With no shortfall reported and nothing loading, it unfolds.
    const bool fold = shortfall && (folded ? inlineShortfall > -kUnfoldMargin : inlineShortfall > 0);
    if (fold != folded) {
        frame->setFolded(fold);
        m_header->applyWidth(window()->width());
    }
}

void ReportTabScreen::rebuildChoices() {
    // The old controls go once control is back in the event loop: a button of theirs may be the one
    // whose press runs now.
    if (m_reportControls) {
        // Taken out of the layout and hidden at once, so that the old controls neither show beside
        // the new ones nor count in the row's size while they wait to be deleted.
        m_reportChoiceLayout->removeWidget(m_reportControls);
        m_reportControls->hide();
        m_reportControls->deleteLater();
    }
    m_reportControls = new QWidget(m_reportChoice);
    const bool stacked = m_stacked.value_or(false);
    if (stacked) {
        auto *column = new QVBoxLayout(m_reportControls);
        column->setContentsMargins(0, 0, 0, 0);
        // The list's loader holds its own copy of the names and does not reach back into the
        // screen when it runs.
        const QStringList allowed = m_allowed;
        auto *list = new VDropdownReportType(
            m_selected.isEmpty() ? QStringLiteral("Select...") : m_selected,
            [allowed]() -> QCoro::Task<std::vector<QString>> {
                co_return std::vector<QString>(allowed.begin(), allowed.end());
            },
            [this](const std::optional<QString> &value) {
                debugLog(QStringLiteral("Selected ") + value.value_or(QString()));
                // The list is made again for the new choice once control is back in the event loop.
                const QString name = value.value_or(QString());
                QMetaObject::invokeMethod(
                    this, [this, name] { selectReport(name); }, Qt::QueuedConnection);
            },
            m_reportControls);
        list->setObjectName(m_spec.name + QStringLiteral("ReportList"));
        list->dropdown().setFieldLook(DropdownFieldLook::filled);
        list->setFixedHeight(40);
        column->addWidget(list);
    } else {
        auto *row = new QHBoxLayout(m_reportControls);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        const Theme &theme = ThemeService::current();
        for (size_t i = 0; i < m_spec.reports.size(); ++i) {
            const ReportTabEntry &report = m_spec.reports[i];
            if (!checkPermission(m_context.registry, report.permission))
                continue;
            const QString name = report.name;
            auto *button = new VPrimaryButton(
                report.label, [this, name] { selectReport(name); }, m_reportControls);
            // Numbered by place in the spec, not by place on the row: when the second of three
            // reports is not permitted, the buttons end in 0 and 2.
            button->setObjectName(m_spec.name + QStringLiteral("ReportButton") + QString::number(i));
            const bool selected = name == m_selected;
            button->setBackgroundColor(selected ? theme.greyFill : theme.tertiaryContainer);
            button->setForegroundColor(selected ? QColor(Qt::white) : withOpacity(theme.onSurface, 0.5));
            button->setProperty("selected", selected);
            row->addWidget(button);
        }
        row->addStretch();
    }
    m_reportChoiceLayout->addWidget(m_reportControls);
}

// Controls are made again just when the window crosses kStackedWidth or when forced, while the
// row's direction is worked out on every call, since the tab's width can change with the window's
// unchanged.
void ReportTabScreen::applyWidth(bool force) {
    const int windowWidth = window()->width();
    m_header->applyWidth(windowWidth);
    const bool stacked = windowWidth < kStackedWidth;
    // m_stacked is empty until the first call, and an empty optional differs from both true and
    // false.
    if (force || m_stacked != stacked) {
        m_stacked = stacked;
        if (m_dateChoice) {
            if (stacked) {
                // Lifts the limits set for the side-by-side row, so that the field can take the
                // full width under the report choice.
                m_dateChoice->setMinimumWidth(0);
                m_dateChoice->setMaximumWidth(QWIDGETSIZE_MAX);
            } else {
                // 300 wide while the row has the room, down to what its period needs before it
                // goes under the report choice.
                m_dateChoice->setMinimumWidth(dateLeastWidth());
                m_dateChoice->setMaximumWidth(kDateWidth);
            }
        }
        rebuildChoices();
    }
    // Beside the sidebar the tab may be too narrow for the buttons and the period side by side: the
    // period then goes under the buttons, so that no label is cut short.
    const QMargins margins = layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    // Must follow the rebuilding above, as it measures the present controls. For example, buttons
    // of 500, spacing 10 and a least date width of 260 need 770; a tab 800 wide has 760 within its
    // margins of 20, so the period goes under.
    const int needed = m_reportControls->sizeHint().width() +
                       (m_dateChoice ? m_choiceRow->spacing() + m_dateChoice->minimumWidth() : 0);
    const bool under = stacked || (m_dateChoice && needed > room);
    m_choiceRow->setDirection(under ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

// Needs the date field, so call it just when the spec has one. The padding adds up to 37: a text
// of 180 with text margins of 24 gives 241. The cap at kDateWidth keeps the minimum width from
// exceeding the maximum set beside it.
int ReportTabScreen::dateLeastWidth() const {
    // The period's text whole ("2025-03-01 to 2025-03-31": every period is as long), the field's
    // padding, edge and inner margins (and a pixel of rounding), and its clear button.
    constexpr int kFieldPadding = 2 * 15 + 2 * 1 + 2 * 2 + 1;
    const QString text = date_texts::rangeText(QDate(2000, 12, 28), QDate(2000, 12, 28));
    const int least = m_dateField->fontMetrics().horizontalAdvance(text) + kFieldPadding +
                      m_dateField->textMargins().left() + m_dateField->textMargins().right();
    return std::min(least, kDateWidth);
}

void ReportTabScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth(false);
    fitSidebarLater();
}

// At construction the tab may not stand in its window yet, so window() may have given another
// width. A sidebar check that ran while the tab was hidden did nothing, so it is asked for again
// here.
void ReportTabScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    applyWidth(false);
    fitSidebarLater();
}

} // namespace vantro
