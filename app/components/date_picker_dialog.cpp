/*
 * Lets the user choose one day or a span of days on a calendar and hands the choice to an awaiting
 * coroutine. Both show functions go through runDialog(), which lays the dialog over the anchor's
 * window, waits for the layer to finish and returns what was confirmed. Within the dialog, a
 * tapped day goes through dayTapped(), which changes the start and end, and then refresh(), which
 * brings the heading, the OK button and the shading in line with them. A single day is held as a
 * span whose start and end are equal, so both modes share the same checks.
 */
#include "components/date_picker_dialog.h"

#include "components/dialog_presenter.h"
#include "components/searchable_dropdown/dropdown_popup.h"
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "components/v_date_picker.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionToolButton>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace vantro {

namespace date_picker_dialog_detail {

// The card the calendar sits on.
class DateDialogCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        paintDropdownCard(painter, rect());
    }
};

// Draws tool buttons without the arrow that marks a menu.
class NoMenuArrowStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override {
        // The cast gives null for an option of another kind, which is then drawn unchanged.
        if (const auto *tool = qstyleoption_cast<const QStyleOptionToolButton *>(option);
            tool && control == CC_ToolButton) {
            // The option is const and belongs to the caller, so the flag is cleared on a copy; the
            // button keeps its menu and only the drawing changes.
            QStyleOptionToolButton plain(*tool);
            plain.features &= ~QStyleOptionToolButton::HasMenu;
            QProxyStyle::drawComplexControl(control, &plain, painter, widget);
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
};

} // namespace date_picker_dialog_detail

DatePickerDialog::DatePickerDialog(bool rangeMode, QDate initialStart, QDate initialEnd, QDate first, QDate last,
                                   QWidget *parent)
    : QWidget(parent)
    , m_rangeMode(rangeMode)
    , m_start(initialStart)
    , m_end(rangeMode ? initialEnd : initialStart)
    , m_calendar(new QCalendarWidget)
    , m_heading(new QLabel) {
    setObjectName(rangeMode ? QStringLiteral("dateRangeDialog") : QStringLiteral("dateDialog"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new date_picker_dialog_detail::DateDialogCard;
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);

    QFont headingFont(ThemeService::fontFamily());
    headingFont.setPixelSize(18);
    headingFont.setWeight(QFont::DemiBold);
    m_heading->setFont(headingFont);
    m_heading->setObjectName(QStringLiteral("dateDialogHeading"));
    column->addWidget(m_heading);

    m_calendar->setObjectName(QStringLiteral("dateDialogCalendar"));
    m_calendar->setDateRange(first, last);
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // A range opens on its end when it has one, otherwise on its start.
    m_calendar->setSelectedDate(initialEnd.isValid() && rangeMode ? initialEnd : initialStart);
    m_calendar->setMinimumSize(320, 260);
    {
        const Theme &theme = ThemeService::current();
        // The weekday names in the theme's weekday colour; weekend days look like the others.
        QTextCharFormat weekdays;
        weekdays.setForeground(theme.datePickerWeekday);
        m_calendar->setHeaderTextFormat(weekdays);
        // (An empty format: a weekend colour would also win over the header's.)
        for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
            m_calendar->setWeekdayTextFormat(day, QTextCharFormat());
        // The month arrows from the App's own outline icons.
        const std::pair<const char *, QString> arrows[] = {{"qt_calendar_prevmonth", icons::chevronLeft},
                                                           {"qt_calendar_nextmonth", icons::chevronRight}};
        for (const auto &[name, icon] : arrows) {
            // These are the object names Qt gives the calendar's own navigation buttons; if one is
            // not found, that button simply keeps its usual look.
            if (auto *button = m_calendar->findChild<QToolButton *>(QLatin1String(name))) {
                button->setIcon(iconOf(icon, theme.onSurface, 20));
                button->setIconSize(QSize(20, 20));
            }
        }
        // The month's name opens its menu; the menu's arrow is not drawn under it.
        if (auto *month = m_calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"))) {
            auto *style = new date_picker_dialog_detail::NoMenuArrowStyle;
            // A widget does not take ownership of a style set on it, so the style is made the
            // button's child and goes with it.
            style->setParent(month);
            month->setStyle(style);
        }
    }
    m_calendar->installEventFilter(this);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DatePickerDialog::dayTapped);
    // Qt sends this for a double click or the Enter key. It confirms a single day at once; a range
    // is confirmed with OK, since its end may still be due.
    connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate) {
        if (!m_rangeMode)
            Q_EMIT confirmed();
    });
    column->addWidget(m_calendar);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new VSecondaryButton(QStringLiteral("Cancel"), [this] { Q_EMIT cancelled(); });
    cancel->setObjectName(QStringLiteral("dateDialogCancel"));
    m_confirm = new VPrimaryButton(QStringLiteral("OK"), [this] {
        // Tests the dates here as well, so that an unfinished range is never confirmed whatever
        // state the button is in.
        if (m_start.isValid() && m_end.isValid())
            Q_EMIT confirmed();
    });
    m_confirm->setObjectName(QStringLiteral("dateDialogConfirm"));
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    // Must come after the OK button is made, because refresh() sets its enabled flag.
    refresh();
}

void DatePickerDialog::dayTapped(QDate date) {
    if (!date.isValid())
        return;
    if (!m_rangeMode) {
        // Keeping both ends equal makes a single day a complete choice, ready to confirm.
        m_start = m_end = date;
    } else if (m_end.isValid() || !m_start.isValid() || date < m_start) {
        // Starts a new range when the last one is complete, when there is no start yet, or when
        // the tap falls before the start. With 3 to 7 May chosen, a tap on the 10th leaves the
        // 10th as start with no end; a tap on the 8th then moves the start to the 8th.
        m_start = date;
        m_end = QDate();
    } else {
        // The start itself is accepted here too, so tapping the same day twice gives a span of one
        // day.
        m_end = date;
    }
    // Moves the calendar's mark for callers that pass a day directly. It does not emit clicked, so
    // this method is not entered again.
    m_calendar->setSelectedDate(date);
    refresh();
}

bool DatePickerDialog::eventFilter(QObject *watched, QEvent *event) {
    // A calendar that takes another locale (the window's, once the dialog is shown over it) starts
    // its weeks on that locale's first day, but keeps its mark on the cell it had: the mark would
    // then stand on another day (Friday for Thursday). Once it has taken the locale, its date is
    // marked again.
    if (watched == m_calendar && event->type() == QEvent::LocaleChange)
        QMetaObject::invokeMethod(
            this, [this] { m_calendar->setSelectedDate(m_calendar->selectedDate()); }, Qt::QueuedConnection);
    // The event is only watched, not consumed: the calendar still handles the locale change
    // itself, and the queued call above runs after that.
    return QWidget::eventFilter(watched, event);
}

void DatePickerDialog::refresh() {
    const QLocale locale;
    const auto shown = [&locale](const QDate &date) {
        return date.isValid() ? locale.toString(date, QStringLiteral("d MMM yyyy")) : QStringLiteral("End date");
    };
    m_heading->setText(m_rangeMode ? shown(m_start) + QStringLiteral(" – ") + shown(m_end) : shown(m_start));
    m_confirm->setEnabledFlag(m_start.isValid() && m_end.isValid());
    // The chosen span shaded on the calendar.
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat());
    // The null date in the call above clears the formats of all days, so no shading of an earlier
    // span is left behind.
    if (m_rangeMode && m_start.isValid()) {
        QTextCharFormat inSpan;
        inSpan.setBackground(withOpacity(ThemeService::current().primary, 0.25));
        // While the end is due, only the start is shaded.
        const QDate last = m_end.isValid() ? m_end : m_start;
        // At most a few years are shaded; a longer span shows its ends only.
        if (m_start.daysTo(last) <= 3700) {
            // Both ends are included: 3 to 7 May sets five formats. The limit of 3700 days, a
            // little over ten years, bounds this loop, which runs on every refresh.
            for (QDate day = m_start; day <= last; day = day.addDays(1))
                m_calendar->setDateTextFormat(day, inSpan);
        } else {
            m_calendar->setDateTextFormat(m_start, inSpan);
            m_calendar->setDateTextFormat(last, inSpan);
        }
    }
}

namespace date_picker_dialog_detail {

// Shows the dialog over the anchor's window and waits for it; the choice or none.
QCoro::Task<std::optional<DateSpan>> runDialog(QWidget *anchor, bool rangeMode, DateSpan initial, QDate first,
                                               QDate last) {
    // Without an anchor there is no window to lay the dialog over, so the answer is the same as
    // for a cancel.
    if (!anchor)
        co_return std::nullopt;
    auto *dialog = new DatePickerDialog(rangeMode, initial.start, initial.end, first, last);
    // Shared between this coroutine and the confirm handler; it stays empty unless the handler
    // fills it.
    auto choice = std::make_shared<std::optional<DateSpan>>();
    DialogLayer *layer = DialogLayer::present(anchor->window(), dialog);
    // Turns null if the layer is destroyed, so the handlers below do not call into a layer that is
    // gone.
    QPointer<DialogLayer> guard(layer);
    // The dates are copied out before the layer is finished, so they are in place however soon the
    // waiting coroutine resumes.
    QObject::connect(dialog, &DatePickerDialog::confirmed, layer, [dialog, choice, guard] {
        *choice = DateSpan{dialog->start(), dialog->end()};
        if (guard)
            guard->finish(1);
    });
    QObject::connect(dialog, &DatePickerDialog::cancelled, layer, [guard] {
        if (guard)
            guard->finish(0);
    });
    co_await DialogLayer::awaitResult(layer);
    // The answer is read from the shared choice, not from the number passed to finish(), and the
    // dialog is not touched after the wait. Any ending without a confirm returns none.
    co_return *choice;
}

} // namespace date_picker_dialog_detail

QCoro::Task<std::optional<QDate>> showDatePickerDialog(QWidget *anchor, QDate initial, QDate first, QDate last) {
    // The single day travels as a span of equal ends; only its start is unpacked again below.
    const DateSpan start{initial, initial};
    std::optional<DateSpan> span = co_await date_picker_dialog_detail::runDialog(anchor, false, start, first, last);
    if (!span)
        co_return std::nullopt;
    co_return span->start;
}

QCoro::Task<std::optional<DateSpan>> showDateRangePickerDialog(QWidget *anchor, DateSpan initial, QDate first,
                                                               QDate last) {
    std::optional<DateSpan> span = co_await date_picker_dialog_detail::runDialog(anchor, true, initial, first, last);
    co_return span;
}

} // namespace vantro
