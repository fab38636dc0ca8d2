// Counting the cash: the counts and the typed total, Continue into the cash-up's lines, and the
// discard dialog against the stand-in back end.
#include "blocs/cash_up_bloc.h"
#include "cashup/cashup_widgets.h"
#include "cashup_fixture.h"
#include "components/v_text_fields.h"
#include "support/wait.h"

#include <QLabel>

using namespace vantro;

namespace {

// What a test needs is stored before the screen opens; the screen is then driven by keys and
// clicks. The outcome is read in the screen's fields, the stored records and the requests the back
// end received.
class CashUpCashTest : public test::CashUpFixture {
protected:
    // A cash-up started by the store, after the sales so far.
    std::shared_ptr<CashUp> startCashUp(qint64 type = 0) {
        // The short wait keeps the cash-up's time later than that of a sale made just before;
        // without it both could carry the same millisecond.
        QTest::qWait(5);
        fireAndForget(registry->get<CashUpBloc>().createCashUpBoilerplate(QStringLiteral("u-1"), type));
        EXPECT_EQ(cashUps().size(), 1u);
        // ASSERT_EQ cannot be used in a function that returns a value, so a missing cash-up is
        // reported above and handed on as null.
        return cashUps().empty() ? nullptr : cashUps().back();
    }
    QString subtotalText(CashUpCashScreen &screen, const char *image) const {
        return screen.findChild<QLabel *>(QStringLiteral("subtotal_") + QLatin1String(image))->text();
    }
    // Selecting all first makes the new text replace what the field holds, so a second count for
    // the same field is not appended to the first. Return is what submits it.
    static void submit(VTextFieldBase *field, const QString &text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Looked up afresh at each call, since the dialog comes and goes during a test; null when no
    // dialog is up or it has no such part.
    QWidget *dialogPart(const char *name) const {
        DialogLayer *layer = topDialog(stack.window());
        return layer ? layer->findChild<QWidget *>(QLatin1String(name)) : nullptr;
    }
};

// ---- Counting ----

struct CountStep {
    // count types and presses Return; typeCount and typeTotal leave the text unsubmitted; tapTotal
    // is a click. The index matters only to the two count kinds, and tapTotal ignores the text as
    // well.
    enum Kind { count, typeCount, typeTotal, tapTotal } kind;
    int index; // the denomination, for counts
    const char *text;
};
struct CountCase {
    const char *name;
    std::vector<CountStep> steps;
    const char *total;
    std::vector<std::pair<const char *, const char *>> subtotals; // image, text
    // False means that the count fields are not looked at, not that they must hold something.
    bool countsEmpty;
};

class CashUpCountTest : public CashUpCashTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CashUpCountTest, AddsUpWhatIsSubmitted) {
    startCashUp();
    CashUpCashScreen &screen = openCash();
    ASSERT_EQ(screen.totalField()->text(), QStringLiteral("0.00"));
    for (const CountStep &step : GetParam().steps) {
        switch (step.kind) {
        case CountStep::count:
            submit(screen.countField(step.index), QString::fromLatin1(step.text));
            break;
        // Without Return the count stays out of the sums: with one R100 note submitted and a 5
        // merely typed for R200, the total is 100.00, not 1100.00.
        case CountStep::typeCount:
            screen.countField(step.index)->setFocus();
            QTest::keyClicks(screen.countField(step.index), QString::fromLatin1(step.text));
            break;
        // A typed total stands until a count is submitted, which replaces it by the sum of the
        // counts: 123.45 followed by one R100 note gives 100.00, not 223.45.
        case CountStep::typeTotal:
            screen.totalField()->setFocus();
            screen.totalField()->selectAll();
            QTest::keyClicks(screen.totalField(), QString::fromLatin1(step.text));
            break;
        // A tap on the total empties the counts and sets the subtotals to 0.00 but keeps the sum:
        // 3 x 200.00 + 4 x 0.10 leaves 600.40 standing.
        case CountStep::tapTotal:
            QTest::mouseClick(screen.totalField(), Qt::LeftButton);
            break;
        }
    }
    EXPECT_EQ(screen.totalField()->text(), QString::fromLatin1(GetParam().total));
    for (const auto &[image, text] : GetParam().subtotals)
        EXPECT_EQ(subtotalText(screen, image), QString::fromLatin1(text)) << image;
    if (GetParam().countsEmpty) {
        for (int i = 0; i < 11; ++i) {
            EXPECT_TRUE(screen.countField(i)->text().isEmpty()) << i;
        }
    }
}

// A fraction counts as it stands: 2.5 x 200.00 is 500.00. In the case of the bound, 4000000 x
// 200.00 is 800000000.00 and fits; 999999999 x 100.00 would add 99999999900.00, so the second
// count is refused and its subtotal stays 0.00. Refused text leaves the earlier count in force:
// 12abc is not read as 12, nor 0x10 as 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, CashUpCountTest,
    ::testing::Values(
        CountCase{"NotesAndCoins",
                  {{CountStep::count, 0, "3"}, {CountStep::count, 8, "2"}},
                  "601.00",
                  {{"R200Note", "600.00"}, {"50cents", "1.00"}},
                  false},
        CountCase{"AFraction", {{CountStep::count, 0, "2.5"}}, "500.00", {{"R200Note", "500.00"}}, false},
        CountCase{"Letters", {{CountStep::count, 0, "abc"}}, "0.00", {{"R200Note", "0.00"}}, false},
        // Text that is no number is refused, never counted 0: the count before it stands.
        CountCase{"LettersAfterACount",
                  {{CountStep::count, 0, "3"}, {CountStep::count, 0, "12abc"}},
                  "600.00",
                  {{"R200Note", "600.00"}},
                  false},
        CountCase{"HexAfterACount",
                  {{CountStep::count, 0, "3"}, {CountStep::count, 0, "0x10"}},
                  "600.00",
                  {{"R200Note", "600.00"}},
                  false},
        // Each count fits, but the cash total would pass what money holds: the count that would
        // take it there is refused, and the total stands.
        CountCase{"ACountThatWouldPassTheBoundOfTheTotal",
                  {{CountStep::count, 0, "4000000"}, {CountStep::count, 1, "999999999"}},
                  "800000000.00",
                  {{"R200Note", "800000000.00"}, {"R100Note", "0.00"}},
                  false},
        CountCase{"TypedButNotSubmitted",
                  {{CountStep::count, 1, "1"}, {CountStep::typeCount, 0, "5"}},
                  "100.00",
                  {{"R200Note", "0.00"}},
                  false},
        CountCase{"TappingTheTotal",
                  {{CountStep::count, 0, "3"}, {CountStep::count, 10, "4"}, {CountStep::tapTotal, 0, ""}},
                  "600.40",
                  {{"R200Note", "0.00"}, {"10cents", "0.00"}},
                  true},
        CountCase{"ATypedTotalThenACount",
                  {{CountStep::typeTotal, 0, "123.45"}, {CountStep::count, 1, "1"}},
                  "100.00",
                  {{"R100Note", "100.00"}},
                  false}),
    [](const ::testing::TestParamInfo<CountCase> &info) { return std::string(info.param.name); });

TEST_F(CashUpCashTest, ShowsTheNoticeWithoutACashUpBeingCounted) {
    storeCashUp(QStringLiteral("cu-1"), 0, 2, QDateTime::currentDateTime());
    CashUpCashScreen &screen = openCash();
    EXPECT_EQ(screen.cashUp(), nullptr);
    auto *notice = screen.findChild<CashUpNotice *>(QStringLiteral("cashUpNotice"));
    // The null check comes first, as the lines below use the pointer. isVisibleTo asks whether the
    // notice would show if the stack did, whatever the state of the window.
    ASSERT_TRUE(notice && notice->isVisibleTo(&stack));
    EXPECT_EQ(notice->title(), QStringLiteral("No Cash Up In Progress"));
    EXPECT_EQ(notice->text(), QStringLiteral("Please go back and try again."));
    EXPECT_FALSE(screen.findChild<QWidget *>(QStringLiteral("cashContinue"))->isVisibleTo(&stack));
}

TEST_F(CashUpCashTest, ShowsWhenTheCashUpStartedAndLaysOutByWidth) {
    auto cashUp = startCashUp();
    cashUp->createdAt = QDateTime(QDate(2024, 3, 5), QTime(17, 4, 9));
    cashUp->save();
    CashUpCashScreen &screen = openCash(1300);
    EXPECT_EQ(screen.findChild<QLabel *>(QStringLiteral("cashStarted"))->text(),
              QStringLiteral("Started cash up on 2024-03-05 at 17:04:09"));
    EXPECT_FALSE(screen.findChild<QWidget *>(QStringLiteral("cashMenu"))->isVisibleTo(&stack));
    auto *first = screen.countField(0);
    auto *second = screen.countField(1);
    // Positions are valid only after the pending layout events have run. At 1300 the first two
    // count fields share a row; at 900 they stand one below the other.
    QCoreApplication::processEvents();
    EXPECT_EQ(first->mapTo(&screen, QPoint()).y(), second->mapTo(&screen, QPoint()).y());

    stack.resize(900, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.findChild<QWidget *>(QStringLiteral("cashMenu"))->isVisibleTo(&stack));
    EXPECT_LT(first->mapTo(&screen, QPoint()).y(), second->mapTo(&screen, QPoint()).y());
    QTest::mouseClick(screen.findChild<QWidget *>(QStringLiteral("cashMenu")), Qt::LeftButton);
    EXPECT_EQ(menus, 1);
}

// ---- Continue ----

struct DeclareCase {
    const char *name;
    const char *total; // typed into the total field; null: emptied
    double declared;
};

class CashUpDeclareTest : public CashUpCashTest, public ::testing::WithParamInterface<DeclareCase> {};

// The typed total becomes the declared amount of the Cash line, set against the 50.00 of the cash
// sale. The Card line declares just what was calculated, 20.00, as the user types no figure for
// it. An emptied field declares 0.0, and a negative total is kept as it is.
TEST_P(CashUpDeclareTest, ContinueTurnsTheTotalIntoTheLines) {
    makeSale(QStringLiteral("s-1"), 50.0, QStringLiteral("Cash"));
    makeSale(QStringLiteral("s-2"), 20.0, QStringLiteral("Card"));
    // A payment method of a kind this till does not know, among the others.
    box<TenderType>(QStringLiteral("tenderTypeBox")).add(test::makeRecord<TenderType>([](TenderType &t) {
        t.guid = QStringLiteral("tt-mystery");
        t.name = QStringLiteral("Mystery");
        t.category = 99;
    }));
    auto cashUp = startCashUp();
    CashUpCashScreen &screen = openCash();
    if (GetParam().total) {
        screen.totalField()->setFocus();
        screen.totalField()->selectAll();
        QTest::keyClicks(screen.totalField(), QString::fromLatin1(GetParam().total));
    } else {
        screen.totalField()->clear();
    }
    QTest::mouseClick(screen.findChild<QWidget *>(QStringLiteral("cashContinue")), Qt::LeftButton);
    EXPECT_EQ(continues, 1);
    // The step has changed by the time the click returns, and on the very record startCashUp
    // handed out; the lines may be stored later and have to be waited for.
    EXPECT_EQ(cashUp->step, 2);
    ASSERT_TRUE(test::waitFor([&] { return linesOf(cashUps().front()).size() == 5; }, 5000));

    std::map<QString, std::pair<double, double>> lines; // tender: declared, calculated
    // -1 marks an amount that was never set, so that it is not mistaken for the 0.0 that some of
    // the lines expect.
    for (const auto &line : linesOf(cashUps().front()))
        lines[line->tenderName.value_or(QString())] = {line->declared.value_or(-1),
                                                       line->calculated.value_or(-1)};
    EXPECT_EQ(lines[QStringLiteral("Cash")], std::make_pair(GetParam().declared, 50.0));
    EXPECT_EQ(lines[QStringLiteral("Card")], std::make_pair(20.0, 20.0));
    EXPECT_EQ(lines[QStringLiteral("Mystery")], std::make_pair(0.0, 0.0));
    EXPECT_EQ(lines.count(QStringLiteral("PAX")), 1u);
    bool logged = false;
    for (const QString &line : log.lines())
        logged = logged || line.startsWith(QStringLiteral("Error populating cash-up values: "));
    // The failure is logged and does not stop the rest: all five lines are stored by now.
    EXPECT_TRUE(logged);
    EXPECT_TRUE(backend.requests("POST", "/cashuplines").empty());
}

INSTANTIATE_TEST_SUITE_P(Totals, CashUpDeclareTest,
                         ::testing::Values(DeclareCase{"Typed", "612.30", 612.30},
                                           DeclareCase{"Empty", nullptr, 0.0},
                                           DeclareCase{"Negative", "-50", -50.0}),
                         [](const ::testing::TestParamInfo<DeclareCase> &info) {
                             return std::string(info.param.name);
                         });

// ---- Discarding ----

TEST_F(CashUpCashTest, CancelKeepsTheCashUp) {
    startCashUp();
    openCash();
    QTest::mouseClick(stack.findChild<QWidget *>(QStringLiteral("cashBack")), Qt::LeftButton);
    ASSERT_NE(dialogPart("discardCancel"), nullptr);
    EXPECT_EQ(qobject_cast<QLabel *>(dialogPart("discardDialogTitle"))->text(),
              QStringLiteral("Discard Cash Up?"));
    QTest::mouseClick(dialogPart("discardCancel"), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_EQ(cashUps().size(), 1u);
    EXPECT_EQ(discards, 0);
    EXPECT_TRUE(backend.requests("DELETE", "/cashups").empty());
}

// An error answer deletes the cash-up just as a success does, so 500 ends like 200; of these
// cases, only the one without an answer keeps it.
struct DiscardCase {
    const char *name;
    std::optional<int> status; // none: the connection drops
    bool deleted;
};

class CashUpDiscardTest : public CashUpCashTest, public ::testing::WithParamInterface<DiscardCase> {};

TEST_P(CashUpDiscardTest, DeletesOnceTheBackEndHasAnswered) {
    auto cashUp = startCashUp();
    const QString guid = cashUp->guid.value_or(QString());
    // A line a count left behind that could not store all of its lines.
    box<CashUpLine>(QStringLiteral("cashUpLineBox")).add(test::makeRecord<CashUpLine>([&](CashUpLine &l) {
        // The line refers to the cash-up by its guid and has to go with it: the box of lines is
        // expected to be empty in just the cases where the cash-up is deleted.
        l.guid = QStringLiteral("cl-left");
        l.cashupGuid = guid;
    }));
    CashUpCashScreen &screen = openCash();
    if (GetParam().status)
        backend.route("DELETE", "/cashups", test::Answer::json(*GetParam().status, "{}"));
    else
        backend.route("DELETE", "/cashups", test::Answer::drop());
    QTest::mouseClick(stack.findChild<QWidget *>(QStringLiteral("cashBack")), Qt::LeftButton);
    QTest::mouseClick(dialogPart("discardDelete"), Qt::LeftButton);
    // Deleting goes on after the click has returned. The number of requests is left open, so the
    // checks below take the last one.
    ASSERT_TRUE(test::waitFor([&] { return !screen.isDiscarding(); }, 20000));
    QTest::qWait(20);

    const auto requests = backend.requests("DELETE", "/cashups");
    ASSERT_FALSE(requests.empty());
    // The guid travels in the form body, not in the query. The extra parentheses keep the commas
    // of the braces from splitting the macro's arguments.
    EXPECT_EQ(requests.back().form, (test::TextPairs{{QStringLiteral("guid"), guid}}));
    EXPECT_TRUE(requests.back().header("Content-Type").startsWith("application/x-www-form-urlencoded"));
    EXPECT_EQ(cashUps().empty(), GetParam().deleted);
    EXPECT_EQ(box<CashUpLine>(QStringLiteral("cashUpLineBox")).isEmpty(), GetParam().deleted);
    EXPECT_EQ(discards, GetParam().deleted ? 1 : 0);
    if (GetParam().deleted) {
        EXPECT_EQ(topDialog(stack.window()), nullptr);
        return;
    }
    // No answer: the buttons are back, the user is told, and counting goes on.
    ASSERT_NE(dialogPart("discardDelete"), nullptr);
    EXPECT_TRUE(dialogPart("discardDelete")->isVisible());
    EXPECT_TRUE(toastTitlesNow().contains(QStringLiteral("Failed to discard Cash Up")));
    QTest::mouseClick(dialogPart("discardCancel"), Qt::LeftButton);
    QTest::qWait(20);
    submit(screen.countField(2), QStringLiteral("2"));
    EXPECT_EQ(screen.totalField()->text(), QStringLiteral("100.00"));
}

INSTANTIATE_TEST_SUITE_P(Answers, CashUpDiscardTest,
                         ::testing::Values(DiscardCase{"Deleted", 200, true},
                                           DiscardCase{"ServerError", 500, true},
                                           DiscardCase{"NoAnswer", std::nullopt, false}),
                         [](const ::testing::TestParamInfo<DiscardCase> &info) {
                             return std::string(info.param.name);
                         });

// The screen is gone before the answer comes, and deleting must go on without it. The stored
// cash-up goes, but discards stays 0, as there is no screen left to report to.
TEST_F(CashUpCashTest, AScreenClosedDuringTheDeleteStillDeletesTheCashUp) {
    startCashUp();
    openCash();
    // The delay of 300 ms keeps the answer back long enough for the screen to be closed first.
    backend.slowDown("DELETE", "/cashups", 300);
    backend.route("DELETE", "/cashups", test::Answer::json(200, "{}"));
    QTest::mouseClick(stack.findChild<QWidget *>(QStringLiteral("cashBack")), Qt::LeftButton);
    QTest::mouseClick(dialogPart("discardDelete"), Qt::LeftButton);
    router->pop();
    // Qt carries out deleteLater only when its event is delivered; sending it here destroys the
    // popped screen at once, which the null m_cash confirms before the wait starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(m_cash.isNull());
    ASSERT_TRUE(test::waitFor([this] { return cashUps().empty(); }, 10000));
    EXPECT_EQ(discards, 0);
    EXPECT_TRUE(uncaught.isEmpty());
}

} // namespace
