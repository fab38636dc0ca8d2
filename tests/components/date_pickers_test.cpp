// The date fields with the calendars replaced by recorded answers, and the calendar dialog itself
// awaited over a window, offscreen.
#include "components/date_picker_dialog.h"
#include "components/dialog_presenter.h"
#include "components/v_date_picker.h"
#include "dropdown_fixture.h"

#include <QCalendarWidget>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QTableView>
#include <QTest>

using namespace vantro;

namespace {

// Calendars that answer with a fixed choice (none: cancelled) and record how they were opened.
struct ScriptedPickers {
    // Left empty, this makes the single calendar answer as if it had been cancelled; the span does
    // the same for the range calendar.
    std::optional<QDate> date;
    std::optional<DateSpan> span;
    struct Opening {
        QDate initialStart, initialEnd, first, last;
    };
    // Shared, because the picker functions keep their own copy of the pointer: what they record
    // through it stays visible to the test that holds this struct.
    std::shared_ptr<std::vector<Opening>> openings = std::make_shared<std::vector<Opening>>();

    // Copies the answers when called, so date and span have to be set before this; a later change
    // does not reach pickers already handed out. Because the lambdas hold copies and not this
    // object, they may also outlive it.
    DatePickers pickers() const {
        auto openings = this->openings;
        auto date = this->date;
        auto span = this->span;
        return {[openings, date](QWidget *, QDate initial, QDate first, QDate last) {
                    // A single calendar has one initial day, recorded as both start and end so
                    // that both kinds fit the same Opening.
                    openings->push_back({initial, initial, first, last});
                    return answer(date);
                },
                [openings, span](QWidget *, DateSpan initial, QDate first, QDate last) {
                    openings->push_back({initial.start, initial.end, first, last});
                    return answer(span);
                }};
    }

private:
    // The coroutine takes its value by copy into its own frame, so it depends neither on the
    // lambda that called it nor on this struct.
    template <class T> static QCoro::Task<std::optional<T>> answer(std::optional<T> value) {
        co_return value;
    }
};

// Collects the three callbacks of a field side by side, so a test can also check that the ones not
// meant to fire stayed silent.
struct Reported {
    std::vector<QDateTime> dates;
    std::vector<std::pair<QDateTime, QDateTime>> ranges;
    int clears = 0;
};

// The callbacks hold a reference to reported, so the field must not fire after it is gone. The
// field comes back without a parent; DropdownWindow::place gives it one, and the tests delete it
// while reported is still alive.
VDatePickerField *dateField(bool range, Reported &reported, const ScriptedPickers &script) {
    auto *field = new VDatePickerField(QStringLiteral("Select..."), range, [&reported] { ++reported.clears; });
    field->setOnDate([&reported](const QDateTime &date) { reported.dates.push_back(date); });
    field->setOnRange([&reported](const QDateTime &start, const QDateTime &end) {
        reported.ranges.emplace_back(start, end);
    });
    field->setPickers(script.pickers());
    return field;
}

TEST(DatePickerField, SingleDatesWithAndWithoutEndOfDay) {
    test::DropdownWindow window;
    // The shown text is the same in both passes; only the time in the reported value differs,
    // 00:00:00 or 23:59:59.
    for (const bool endOfDay : {false, true}) {
        SCOPED_TRACE(endOfDay);
        Reported reported;
        ScriptedPickers script;
        // Set before dateField, which copies the answer into the pickers.
        script.date = QDate(2024, 3, 5);
        auto *field = window.place(dateField(false, reported, script), 40);
        field->setEndOfDay(endOfDay);
        test::tap(field);
        // The answer arrives through a coroutine, so the test waits for the report instead of
        // expecting it right after the tap.
        ASSERT_TRUE(test::waitFor([&] { return !reported.dates.empty(); }, test::kAsyncTimeoutMs));
        EXPECT_EQ(field->text(), QStringLiteral("2024-03-05"));
        ASSERT_EQ(reported.dates.size(), 1u);
        EXPECT_EQ(reported.dates[0], QDateTime(QDate(2024, 3, 5), endOfDay ? QTime(23, 59, 59) : QTime(0, 0)));
        EXPECT_EQ(reported.dates[0].timeSpec(), Qt::LocalTime);
        ASSERT_EQ(script.openings->size(), 1u);
        // The field has no date yet, so the calendar has to open on today.
        EXPECT_EQ(script.openings->at(0).initialStart, QDate::currentDate());
        EXPECT_EQ(script.openings->at(0).first, QDate(1900, 1, 1));
        EXPECT_EQ(script.openings->at(0).last, QDate(2100, 1, 1));
        EXPECT_TRUE(reported.ranges.empty());
        // Ends the field before reported, which its callbacks refer to, goes out of scope with
        // this pass. The window is shared by both passes.
        delete field;
    }
}

TEST(DatePickerField, RangesReportStartOfFirstAndEndOfLastDay) {
    test::DropdownWindow window;
    struct Case {
        QDate start, end;
        const char *text;
    };
    // An ordinary week, a single day as both ends, and a span reaching the last allowed day whose
    // start shows that a three-digit year is not padded.
    for (const Case &c : {Case{{2024, 3, 1}, {2024, 3, 7}, "2024-03-01 to 2024-03-07"},
                          Case{{2024, 3, 5}, {2024, 3, 5}, "2024-03-05 to 2024-03-05"},
                          Case{{999, 1, 2}, {2100, 1, 1}, "999-01-02 to 2100-01-01"}}) {
        SCOPED_TRACE(c.text);
        Reported reported;
        ScriptedPickers script;
        script.span = DateSpan{c.start, c.end};
        auto *field = window.place(dateField(true, reported, script), 40);
        test::tap(field);
        ASSERT_TRUE(test::waitFor([&] { return !reported.ranges.empty(); }, test::kAsyncTimeoutMs));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(reported.ranges[0].first, QDateTime(c.start, QTime(0, 0)));
        // For the one-day case this gives 5 March 00:00:00 to 5 March 23:59:59, so the day is
        // covered in full and the range isn't empty.
        EXPECT_EQ(reported.ranges[0].second, QDateTime(c.end, QTime(23, 59, 59)));
        // Each opening starts from the seven days up to now, not from the shown range.
        test::tap(field);
        ASSERT_TRUE(test::waitFor([&] { return reported.ranges.size() == 2; }, test::kAsyncTimeoutMs));
        // Covers both openings. The second is the telling one, since by then the field shows a
        // range that it could wrongly have started from.
        for (const auto &opening : *script.openings) {
            EXPECT_EQ(opening.initialEnd, QDate::currentDate());
            EXPECT_EQ(opening.initialStart.daysTo(opening.initialEnd), 7);
        }
        EXPECT_TRUE(reported.dates.empty());
        delete field;
    }
}

TEST(DatePickerField, CancelChangesNothingAndClearCallsBackOnce) {
    test::DropdownWindow window;
    Reported reported;
    // Neither date nor span is set, so this calendar answers with no choice.
    ScriptedPickers cancelling;
    auto *field = window.place(dateField(false, reported, cancelling), 40);
    field->setText(QStringLiteral("2024-01-01"));
    test::tap(field);
    // The opening is recorded before the answer is given, so this proves only that the calendar
    // was asked. The short wait after it leaves time for a wrong change to show up.
    ASSERT_TRUE(test::waitFor([&] { return cancelling.openings->size() == 1; }, test::kAsyncTimeoutMs));
    QTest::qWait(20);
    EXPECT_EQ(field->text(), QStringLiteral("2024-01-01"));
    EXPECT_TRUE(reported.dates.empty());
    EXPECT_EQ(reported.clears, 0);

    // The clear control is visible only because the field holds a text; a tap on it while hidden
    // would test nothing.
    ASSERT_TRUE(field->clearControl()->isVisible());
    test::tap(field->clearControl());
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(reported.clears, 1);
    // An empty field has no clear control.
    EXPECT_FALSE(field->clearControl()->isVisible());
    delete field;
}

TEST(DateTimePickerField, StampsTheTimeAndIgnoresTapsWhileLocked) {
    test::DropdownWindow window;
    ScriptedPickers script;
    script.date = QDate(2025, 1, 9);
    auto *field = window.place(new VDateTimePickerField(QStringLiteral("Choose a Date...")), 40);
    field->setPickers(script.pickers());
    // Hours and minutes from the first reading, seconds from the second.
    auto readings = std::make_shared<std::vector<QTime>>(std::vector{QTime(8, 5, 59), QTime(8, 6, 3)});
    // Each call takes the next prepared reading, and there are just two. A third call would read
    // from an empty list, so the field may ask the clock no more than twice per choice.
    field->setClock([readings] {
        const QTime time = readings->front();
        readings->erase(readings->begin());
        return time;
    });
    test::tap(field);
    ASSERT_TRUE(test::waitFor([field] { return !field->text().isEmpty(); }, test::kAsyncTimeoutMs));
    // From 08:05:59 and 08:06:03 come the hour and minute 08:05 and the second 03. The date is
    // written day first, so 9 January reads 09/01.
    EXPECT_EQ(field->text(), QStringLiteral("09/01/2025 08:05:03"));
    EXPECT_EQ(script.openings->at(0).first, QDate(1900, 1, 1));
    EXPECT_EQ(script.openings->at(0).last, QDate(2100, 1, 1));

    field->setEnabledFlag(false);
    test::tap(field);
    // Nothing can signal that a tap was ignored, so the test waits briefly before checking that
    // the count of openings is still 1.
    QTest::qWait(20);
    EXPECT_EQ(script.openings->size(), 1u);
    EXPECT_EQ(field->text(), QStringLiteral("09/01/2025 08:05:03"));
    delete field;
}

TEST(DateTexts, PadAllButTheYear) {
    // The plain date runs year, month, day, while the date with a time runs day, month, year; 5
    // March therefore reads 03-05 in one and 05/03 in the other.
    EXPECT_EQ(date_texts::dateText(QDate(2024, 3, 5)), QStringLiteral("2024-03-05"));
    EXPECT_EQ(date_texts::dateTimeText(QDate(2024, 3, 5), QTime(14, 7, 9)), QStringLiteral("05/03/2024 14:07:09"));
    EXPECT_EQ(date_texts::dateTimeText(QDate(1900, 12, 31), QTime(0, 0, 0)), QStringLiteral("31/12/1900 00:00:00"));
}

// The dialog itself: a range taken by two taps, awaited while the loop keeps running.
TEST(DatePickerDialog, RangeDialogIsAwaitedAndBounded) {
    test::DropdownWindow window;
    auto *anchor = window.place(new QWidget, 40);
    // The outer optional tells whether the dialog has answered at all, the inner one whether a
    // range was chosen. Cancelling gives a filled outer and an empty inner value, which a single
    // optional could not tell from still waiting.
    std::optional<std::optional<DateSpan>> result;
    // Everything is passed as a parameter, not captured: parameters live in the coroutine's frame,
    // captures only in the lambda object. result stays a reference, so it has to outlive the task.
    auto run = [](QWidget *anchor, std::optional<std::optional<DateSpan>> &result) -> QCoro::Task<> {
        std::optional<DateSpan> span = co_await showDateRangePickerDialog(
            anchor, DateSpan{QDate(2024, 2, 23), QDate(2024, 3, 1)}, QDate(1900, 1, 1), QDate(2100, 1, 1));
        result = span;
    };
    // Returns as soon as the coroutine waits for the dialog, which lets the test go on and operate
    // it.
    QCoro::Task<> task = run(anchor, result);
    DialogLayer *layer = nullptr;
    ASSERT_TRUE(
        test::waitFor([&] { return (layer = topDialog(&window.window)) != nullptr; }, test::kAsyncTimeoutMs));
    auto *dialog = layer->findChild<DatePickerDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->calendar()->minimumDate(), QDate(1900, 1, 1));
    EXPECT_EQ(dialog->calendar()->maximumDate(), QDate(2100, 1, 1));
    // The first tap starts a range at 7 March. The tap on 1 March lies before it and becomes the
    // new start, and the last tap closes the range at 7 March.
    dialog->dayTapped(QDate(2024, 3, 7));
    dialog->dayTapped(QDate(2024, 3, 1)); // earlier: starts again from it
    dialog->dayTapped(QDate(2024, 3, 7));
    test::tap(dialog->findChild<QWidget *>(QStringLiteral("dateDialogConfirm")));
    ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }, test::kAsyncTimeoutMs));
    // Stops the test if the dialog was answered without a range, as the next line unwraps both
    // optionals.
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, (DateSpan{QDate(2024, 3, 1), QDate(2024, 3, 7)}));

    // Cancelling gives none.
    result.reset();
    QCoro::Task<> second = run(anchor, result);
    ASSERT_TRUE(test::waitFor(
        [&] {
            // The first dialog's layer can still be found for a while after it was confirmed, so
            // only a layer that isn't finished counts as the new one.
            layer = topDialog(&window.window);
            return layer && !layer->isFinished();
        },
        test::kAsyncTimeoutMs));
    test::tap(layer->findChild<QWidget *>(QStringLiteral("dateDialogCancel")));
    ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }, test::kAsyncTimeoutMs));
    EXPECT_FALSE(result->has_value());
}

// The single dialog marks the day it opens on, under the App's own locale (weeks from Sunday):
// one cell, the one whose number its heading names.
// Also over a window whose locale starts the week on another day than the App's default: the
// calendar takes the window's locale once shown, and its mark must follow the day, not the cell.
TEST(DatePickerDialog, TheSingleDialogMarksTheDayItsHeadingNames) {
    // Keeps the process-wide default locale so that the end of the test can put it back for the
    // tests that follow.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    test::DropdownWindow window;
    auto *anchor = window.place(new QWidget, 40);
    // 1 November 2026 is a Sunday, the first column in US weeks. In the last two cases the week
    // starts on Monday, so Thursday 31 December moves from the fifth column to the fourth, and a
    // mark tied to the cell would end up on another day.
    for (const auto &[windowLocale, day] :
         std::vector<std::pair<QLocale, QDate>>{{QLocale(), QDate::currentDate()},
                                                {QLocale(), QDate(2026, 12, 18)},
                                                {QLocale(), QDate(2026, 11, 1)},
                                                {QLocale(), QDate(2026, 12, 31)},
                                                {QLocale(QLocale::English, QLocale::UnitedKingdom), QDate(2026, 12, 24)},
                                                {QLocale(QLocale::German, QLocale::Germany), QDate(2026, 12, 31)}}) {
        SCOPED_TRACE(QString(day.toString(Qt::ISODate) + QLatin1Char(' ') + windowLocale.name()).toStdString());
        // Set before the dialog opens, because the calendar takes over the window's locale when it
        // is shown.
        window.window.setLocale(windowLocale);
        std::optional<std::optional<QDate>> result;
        auto run = [](QWidget *anchor, QDate day, std::optional<std::optional<QDate>> &result) -> QCoro::Task<> {
            std::optional<QDate> picked = co_await showDatePickerDialog(anchor, day, QDate(1900, 1, 1), QDate(2100, 1, 1));
            result = picked;
        };
        QCoro::Task<> task = run(anchor, day, result);
        DialogLayer *layer = nullptr;
        ASSERT_TRUE(test::waitFor(
            [&] {
                // The window is reused, so the layer of the pass before may still be on top;
                // waiting for one that isn't finished avoids testing the old dialog.
                layer = topDialog(&window.window);
                return layer && !layer->isFinished();
            },
            test::kAsyncTimeoutMs));
        auto *dialog = layer->findChild<DatePickerDialog *>();
        ASSERT_NE(dialog, nullptr);
        // Lets events queued by showing the dialog run, so the mark is read after the calendar has
        // settled on its locale.
        QCoreApplication::processEvents();
        // The heading follows the default locale, not the window's, so it stays in English over
        // the German window too.
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("dateDialogHeading"))->text(),
                  QLocale().toString(day, QStringLiteral("d MMM yyyy")));
        // QCalendarWidget gives no access to its cells, so the test looks up the table view inside
        // it and reads the selection there.
        auto *view = dialog->calendar()->findChild<QTableView *>();
        ASSERT_NE(view, nullptr);
        const QModelIndexList marked = view->selectionModel()->selectedIndexes();
        ASSERT_EQ(marked.size(), 1);
        // Compares the number in the marked cell with the day itself. A mark left one column off
        // would read 30 instead of 31.
        EXPECT_EQ(marked.front().data().toString(), QString::number(day.day()));
        EXPECT_EQ(view->currentIndex(), marked.front());
        // Confirmed without tapping a day, so the answer has to be the day the dialog opened on.
        test::tap(dialog->findChild<QWidget *>(QStringLiteral("dateDialogConfirm")));
        ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }, test::kAsyncTimeoutMs));
        EXPECT_EQ(*result, std::optional<QDate>(day));
    }
    QLocale::setDefault(before);
}

} // namespace
