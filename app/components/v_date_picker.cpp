/*
 * Provides two read-only text fields that open a calendar when tapped and show the pick as text. A
 * tap starts the pick coroutine without waiting for it; pick drops the keyboard focus, awaits the
 * picker, and gives up if the field has gone or nothing was chosen. VDatePickerField then sets its
 * text and reports the dates through a callback, for one day or a range, and can be cleared again.
 * VDateTimePickerField adds the current time of day to the chosen date and can be locked.
 */
#include "components/v_date_picker.h"

#include "components/date_picker_dialog.h"
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "platform/uncaught.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPointer>

namespace vantro {

namespace v_date_picker_detail {

constexpr QRgb kGrey = 0xFF9E9E9E;

// The grey cross of a filled date field.
class DateClearControl : public QAbstractButton {
public:
    explicit DateClearControl(QWidget *parent = nullptr)
        : QAbstractButton(parent) {
        setObjectName(QStringLiteral("datePickerClear"));
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        // An 18 pixel icon in a 24 pixel control leaves 3 on each side.
        painter.drawPixmap(3, 3, iconPixmap(icons::close, QColor::fromRgba(kGrey), 18, devicePixelRatioF()));
    }
};

// The grey calendar at the end of a date-and-time field; taps go to the field.
class DateCalendarMark : public QWidget {
public:
    explicit DateCalendarMark(QWidget *parent = nullptr)
        : QWidget(parent) {
        setFixedSize(24, 24);
        // Lets a tap on the calendar reach the field, which opens the picker.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.drawPixmap(2, 2, iconPixmap(icons::calendar, QColor::fromRgba(kGrey), 20, devicePixelRatioF()));
    }
};

// No other field keeps the keyboard focus (and its caret) while the calendar is open.
void dropFocus() {
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
}

// The text can come only from a pick, so typing, keyboard focus and the context menu with its
// paste entry are all turned off.
void prepareReadOnly(VTextFieldBase *field, const QString &hint) {
    field->setReadOnly(true);
    field->setPlaceholderText(hint);
    field->setCursor(Qt::PointingHandCursor);
    field->setFocusPolicy(Qt::NoFocus);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setTextMargins(6, 0, 0, 0);
}

} // namespace v_date_picker_detail

DatePickers DatePickers::dialogs() {
    return {showDatePickerDialog, showDateRangePickerDialog};
}

namespace date_texts {

QDate firstDate() {
    return {1900, 1, 1};
}

QDate lastDate() {
    return {2100, 1, 1};
}

// Month and day are padded to two digits, the year is not: 5 March 2024 gives 2024-03-05.
// dateTimeText puts the day first instead, so the two formats cannot be swapped.
QString dateText(const QDate &date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString rangeText(const QDate &start, const QDate &end) {
    return dateText(start) + QStringLiteral(" to ") + dateText(end);
}

QString dateTimeText(const QDate &date, const QTime &time) {
    return QStringLiteral("%1/%2/%3 %4:%5:%6")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year())
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

// The last whole second of the day, so that a range includes its final date when times are
// compared.
QDateTime endOfDay(const QDate &date) {
    return QDateTime(date, QTime(23, 59, 59));
}

} // namespace date_texts

// --- VDatePickerField ---------------------------------------------------------------------------

VDatePickerField::VDatePickerField(const QString &hint, bool rangeMode, std::function<void()> onClear,
                                   QWidget *parent)
    : VTextFieldBase(OnSubmit::CallUnchanged, OnLeave::Nothing, false, parent)
    , m_rangeMode(rangeMode)
    , m_onClear(std::move(onClear))
    , m_pickers(DatePickers::dialogs())
    , m_clear(new v_date_picker_detail::DateClearControl) {
    setObjectName(rangeMode ? QStringLiteral("dateRangeField") : QStringLiteral("dateField"));
    v_date_picker_detail::prepareReadOnly(this, hint);
    addTrailingWidget(m_clear);
    m_clear->hide();
    connect(static_cast<QAbstractButton *>(m_clear), &QAbstractButton::clicked, this, &VDatePickerField::clearTapped);
    // Follows every change of text, including setText and clear from code, so the cross is shown
    // exactly while there is something to clear.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) { m_clear->setVisible(!text.isEmpty()); });
}

void VDatePickerField::tapped() {
    fireAndForget(pick());
}

QCoro::Task<> VDatePickerField::pick() {
    using namespace date_texts;
    v_date_picker_detail::dropFocus();
    // The field can be deleted while the calendar is open, yet the coroutine goes on afterwards;
    // this pointer then turns null and must be tested before any member is touched.
    QPointer<VDatePickerField> self(this);
    if (m_rangeMode) {
        if (!m_pickers.range)
            co_return;
        // Every opening starts again from the last seven days up to now.
        const QDateTime now = QDateTime::currentDateTime();
        // On 10 March the span offered runs from 3 to 10 March, which is eight calendar dates with
        // both ends counted.
        const DateSpan initial{now.addSecs(-7 * 24 * 3600).date(), now.date()};
        // The picker is copied, and its arguments are kept as locals of the coroutine, so they
        // last through the wait even if the field does not.
        auto pickRange = m_pickers.range;
        const QDate earliest = firstDate();
        const QDate latest = lastDate();
        std::optional<DateSpan> span = co_await pickRange(this, initial, earliest, latest);
        // No result means no change: the earlier text stays and no callback runs.
        if (!self || !span)
            co_return;
        const QDateTime start(span->start, QTime(0, 0));
        const QDateTime end = endOfDay(span->end);
        // The text is set before the callback, which can therefore already read the new range from
        // the field. The callback gets 00:00:00 on the first day and 23:59:59 on the last.
        setText(rangeText(span->start, span->end));
        if (m_onRange)
            m_onRange(start, end);
        co_return;
    }
    if (!m_pickers.single)
        co_return;
    auto pickDate = m_pickers.single;
    const QDate today = QDate::currentDate();
    const QDate earliest = firstDate();
    const QDate latest = lastDate();
    std::optional<QDate> date = co_await pickDate(this, today, earliest, latest);
    if (!self || !date)
        co_return;
    // For 2024-03-05 this is 23:59:59 or 00:00:00 on that day, depending on m_endOfDay; the text
    // shows the bare date either way.
    const QDateTime picked = m_endOfDay ? endOfDay(*date) : QDateTime(*date, QTime(0, 0));
    setText(dateText(*date));
    if (m_onDate)
        m_onDate(picked);
}

// An empty field returns early, so the callback runs only when something was removed. Clearing the
// text also hides the cross, through the textChanged connection.
void VDatePickerField::clearTapped() {
    if (text().isEmpty())
        return;
    clear();
    if (m_onClear)
        m_onClear();
}

// --- VDateTimePickerField -----------------------------------------------------------------------

VDateTimePickerField::VDateTimePickerField(const QString &hint, QWidget *parent)
    : VTextFieldBase(OnSubmit::CallUnchanged, OnLeave::Nothing, false, parent)
    , m_pickers(DatePickers::dialogs())
    , m_clock([] { return QTime::currentTime(); }) {
    setObjectName(QStringLiteral("dateTimeField"));
    v_date_picker_detail::prepareReadOnly(this, hint);
    m_calendarMark = new v_date_picker_detail::DateCalendarMark;
    addTrailingWidget(m_calendarMark);
}

// The lock is kept in m_enabled and Qt's own enabled state is not touched, so tapped and pick must
// test the flag themselves. The locked colours are written into the style sheet as they are at
// this call.
void VDateTimePickerField::setEnabledFlag(bool enabled) {
    m_enabled = enabled;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Locked: read-only as the other read-only fields are, no fill, a thin outline in the theme's
    // tertiary colour, the text in its muted text; and no calendar that offers a pick.
    const Theme &theme = ThemeService::current();
    // A theme may leave its tertiary colour unset; the outline then uses the secondary one.
    const QColor outline = theme.tertiary.isValid() ? theme.tertiary : theme.secondary;
    setStyleSheet(enabled ? QString()
                          : QStringLiteral("QLineEdit { background: transparent; border: 1px solid %1;"
                                           " border-radius: 11px; color: %2; }")
                                .arg(outline.name(QColor::HexArgb), theme.mutedText.name(QColor::HexArgb)));
    if (m_calendarMark)
        m_calendarMark->setVisible(enabled);
}

void VDateTimePickerField::tapped() {
    if (m_enabled)
        fireAndForget(pick());
}

QCoro::Task<> VDateTimePickerField::pick() {
    // Tested here as well as in tapped, so that a direct call respects the lock too.
    if (!m_enabled || !m_pickers.single)
        co_return;
    v_date_picker_detail::dropFocus();
    QPointer<VDateTimePickerField> self(this);
    auto pickDate = m_pickers.single;
    const QDate today = QDate::currentDate();
    const QDate earliest = date_texts::firstDate();
    const QDate latest = date_texts::lastDate();
    std::optional<QDate> date = co_await pickDate(this, today, earliest, latest);
    if (!self || !date)
        co_return;
    // Hours and minutes from one reading of the clock, the seconds from a second one.
    const QTime first = m_clock();
    const QTime second = m_clock();
    // No callback runs here; the pick is passed on as the field's text, such as 05/03/2024
    // 14:07:09.
    setText(date_texts::dateTimeText(*date, QTime(first.hour(), first.minute(), second.second())));
}

} // namespace vantro
