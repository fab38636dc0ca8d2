// The date fields: VDatePickerField picks one date (optionally reported at the end of that day)
// or a date range; VDateTimePickerField picks a date and stamps it with the time of day. Both are
// read-only fields whose text the screen reads; a tap opens a modal calendar, which the field
// awaits without blocking the event loop, and only a confirmed choice changes anything.
//
// Texts: a date is "2024-03-05", a range "2024-03-01 to 2024-03-07", a date with time
// "05/03/2024 14:07:09". Every calendar offers 1 January 1900 to 1 January 2100.
#pragma once

#include "components/v_text_fields.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

namespace vantro {

struct DateSpan {
    QDate start;
    QDate end;
    bool operator==(const DateSpan &) const = default;
};

// The calendars a field opens. `anchor` is the tapped field; the bounds are inclusive. Tests put
// their own in place of the dialogs.
struct DatePickers {
    using Single = std::function<QCoro::Task<std::optional<QDate>>(QWidget *anchor, QDate initial, QDate first,
                                                                   QDate last)>;
    using Range = std::function<QCoro::Task<std::optional<DateSpan>>(QWidget *anchor, DateSpan initial,
                                                                     QDate first, QDate last)>;
    Single single;
    Range range;

    // The calendar dialogs of the kit.
    static DatePickers dialogs();
};

namespace date_texts {
QDate firstDate(); // 1 January 1900
QDate lastDate();  // 1 January 2100
QString dateText(const QDate &date);
QString rangeText(const QDate &start, const QDate &end);
QString dateTimeText(const QDate &date, const QTime &time);
// The day at 23:59:59 local time.
QDateTime endOfDay(const QDate &date);
} // namespace date_texts

class VDatePickerField : public VTextFieldBase {
    Q_OBJECT
public:
    using DateCallback = std::function<void(const QDateTime &date)>;
    using RangeCallback = std::function<void(const QDateTime &start, const QDateTime &end)>;

    // `onClear` runs after the user cleared the field.
    VDatePickerField(const QString &hint, bool rangeMode, std::function<void()> onClear, QWidget *parent = nullptr);

    void setEndOfDay(bool endOfDay) { m_endOfDay = endOfDay; }
    void setOnDate(DateCallback callback) { m_onDate = std::move(callback); }
    void setOnRange(RangeCallback callback) { m_onRange = std::move(callback); }
    void setPickers(DatePickers pickers) { m_pickers = std::move(pickers); }
    bool isRangeMode() const { return m_rangeMode; }
    // The grey cross, shown while there is text.
    QWidget *clearControl() const { return m_clear; }

    // What a tap does.
    QCoro::Task<> pick();

protected:
    void tapped() override;

private:
    void clearTapped();

    bool m_rangeMode;
    bool m_endOfDay = false;
    std::function<void()> m_onClear;
    DateCallback m_onDate;
    RangeCallback m_onRange;
    DatePickers m_pickers;
    QWidget *m_clear;
};

class VDateTimePickerField : public VTextFieldBase {
    Q_OBJECT
public:
    explicit VDateTimePickerField(const QString &hint, QWidget *parent = nullptr);

    // A locked field reads as read-only (no fill, a faint outline, the text muted, no calendar)
    // and ignores taps.
    void setEnabledFlag(bool enabled);
    bool isEnabledFlag() const { return m_enabled; }
    void setPickers(DatePickers pickers) { m_pickers = std::move(pickers); }
    // The clock the time of day is read from (tests fix it).
    void setClock(std::function<QTime()> clock) { m_clock = std::move(clock); }
    // The calendar drawn at the field's end while it may be picked.
    QWidget *calendarMark() const { return m_calendarMark; }

    QCoro::Task<> pick();

protected:
    void tapped() override;

private:
    bool m_enabled = true;
    QWidget *m_calendarMark = nullptr;
    DatePickers m_pickers;
    std::function<QTime()> m_clock;
};

} // namespace vantro
