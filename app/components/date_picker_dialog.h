// The kit's calendar dialogs, laid over the anchor's window with the dialog layer and awaited:
// none when cancelled. The range dialog is one calendar on which the first tap sets the start and
// the second the end (an earlier second tap starts again from it); the span between is shaded.
#pragma once

#include <QDate>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QCalendarWidget;
class QLabel;

namespace vantro {

struct DateSpan;
class VPrimaryButton;

class DatePickerDialog : public QWidget {
    Q_OBJECT
public:
    DatePickerDialog(bool rangeMode, QDate initialStart, QDate initialEnd, QDate first, QDate last,
                     QWidget *parent = nullptr);

    QCalendarWidget *calendar() const { return m_calendar; }
    QDate start() const { return m_start; }
    QDate end() const { return m_end; }
    // Taps a day as the user does.
    void dayTapped(QDate date);

Q_SIGNALS:
    void confirmed();
    void cancelled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    bool m_rangeMode;
    QDate m_start;
    QDate m_end; // none while the second tap of a range is due
    QCalendarWidget *m_calendar;
    QLabel *m_heading;
    VPrimaryButton *m_confirm;
};

QCoro::Task<std::optional<QDate>> showDatePickerDialog(QWidget *anchor, QDate initial, QDate first, QDate last);
QCoro::Task<std::optional<DateSpan>> showDateRangePickerDialog(QWidget *anchor, DateSpan initial, QDate first,
                                                               QDate last);

} // namespace vantro
