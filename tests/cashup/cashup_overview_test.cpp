// The cash-up overview against the stand-in back end: its tables, the new-sales banner, Refresh,
// Complete with its uploads and difference e-mails, Back, the reset after a payment method went,
// and Discard.
#include "blocs/cash_up_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/tender_type_bloc.h"
#include "cashup/cashup_mail.h"
#include "cashup/cashup_overview_screen.h"
#include "cashup/cashup_tables.h"
#include "cashup/cashup_text.h"
#include "cashup_fixture.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "models/general_setting.h"
#include "models/user_permission.h"
#include "platform/durations.h"
#include "support/wait.h"

#include <QLabel>
#include <QTableView>

using namespace vantro;

namespace {

// Shared base of all suites in the file. A test makes its sales, takes a cash-up to step 2 with
// countedCashUp, and only then shows it with openOverview. The screen's ways out merely add to
// counters, so a test can prove that an exit was taken exactly once.
class CashUpOverviewTest : public test::CashUpFixture {
protected:
    void SetUp() override {
        CashUpFixture::SetUp();
        backend.addMailEndpoints();
    }
    // The screen may still be sending when a test body ends, so it gets up to 20 seconds to come
    // to rest while the stores still exist. The pointer is checked again inside the lambda,
    // because the screen may be destroyed during the wait.
    void TearDown() override {
        if (m_overview) {
            EXPECT_TRUE(test::waitFor([this] { return !m_overview || !m_overview->isBusy(); }, 20000));
        }
        // Mails and line uploads that nobody waits for end before the stores go.
        QTest::qWait(50);
        CashUpFixture::TearDown();
    }

    // A cash-up taken to its overview as the counting step does: started, its lines made from the
    // counted cash, step 2.
    std::shared_ptr<CashUp> countedCashUp(double countedCash, qint64 type = 0,
                                          const QString &user = QStringLiteral("u-1")) {
        // Sets the cash-up's creation time apart from the sales a test has just made, so that they
        // do not fall on the same millisecond.
        QTest::qWait(5);
        // Nothing waits for this call, yet the next line expects the cash-up in its box. The bloc
        // therefore has to store it before its first suspension.
        fireAndForget(registry->get<CashUpBloc>().createCashUpBoilerplate(user, type));
        EXPECT_EQ(cashUps().size(), 1u);
        // The check above records a failure but goes on, and back() on an empty vector would be
        // undefined behaviour. Callers receive null in that case.
        if (cashUps().empty())
            return nullptr;
        auto cashUp = cashUps().back();
        // The lines are made first and the step is saved after them, so the overview opens on a
        // cash-up that already has its lines.
        fireAndForget(registry->get<CashUpBloc>().populateCashUpValues(cashUp, countedCash));
        cashUp->step = 2;
        cashUp->save();
        return cashUp;
    }
    CashUpOverviewScreen &openOverview(int width = 1300) {
        // The four callbacks are positional: menu, complete, back, discard. Swapping two of them
        // would still compile and would make tests count the wrong exit.
        auto *screen = new CashUpOverviewScreen(*context, {[this] { ++menus; }, [this] { ++completes; },
                                                           [this] { ++backs; }, [this] { ++discards; }});
        // Kept beside the router's own pointer so that TearDown can reach the screen after the
        // test's local reference has gone.
        m_overview = screen;
        router->push(screen);
        stack.resize(width, 800);
        stack.show();
        // Runs the pending layout and show events once, so that visibility and column choice match
        // the requested width before a test looks at them.
        QCoreApplication::processEvents();
        return *screen;
    }
    // A holder of the cash-up mail right.
    void storeRecipient(const QString &guid, const QString &fname, bool revoked = false,
                        bool deleted = false) {
        // The two flags put a person out of reach in different ways: revoked stamps deletedAt on
        // the permission record, deleted stamps it on the user. Either one alone must be enough to
        // keep the mail away.
        auto user = storeCashier(guid, fname);
        user->email = fname.toLower() + QStringLiteral("@shop.example");
        if (deleted)
            user->deletedAt = QDateTime::currentDateTime();
        user->save();
        box<UserPermission>(QStringLiteral("userPermissionBox"))
            .add(test::makeRecord<UserPermission>([&](UserPermission &p) {
                p.guid = QStringLiteral("up-") + guid;
                p.userGuid = guid;
                p.permissionGuid = kCashUpMailPermission;
                if (revoked)
                    p.deletedAt = QDateTime::currentDateTime();
            }));
    }
    // Replaces the whole content of a field and submits it with Return. Selecting first matters,
    // as the typed text would otherwise be added to the amount already there. Typing without the
    // Return leaves the amount unsubmitted, which some tests do on purpose.
    static void submit(VTextFieldBase *field, const QString &text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    QString text(const char *name) const {
        auto *label = stack.findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
    QWidget *part(const char *name) const { return stack.findChild<QWidget *>(QLatin1String(name)); }
    // Looks only inside the topmost dialog layer, so a part of the screen below is not taken for a
    // part of the dialog. Gives null when no dialog is open.
    QWidget *dialogPart(const char *name) const {
        DialogLayer *layer = topDialog(stack.window());
        return layer ? layer->findChild<QWidget *>(QLatin1String(name)) : nullptr;
    }
    // The headings of a table, in order.
    static QStringList headings(const CashUpTable &table) {
        QStringList out;
        for (const auto &column : table.model().columns())
            out << column.heading;
        return out;
    }
    // The mails are asked for by GET, with their details in the query, so the recorded requests
    // stand in for an inbox.
    std::vector<test::RecordedRequest> mails(const char *path) { return backend.requests("GET", path); }
    // Line uploads run after Complete has ended.
    void waitForLineUploads(size_t count) {
        EXPECT_TRUE(
            test::waitFor([&] { return backend.requests("POST", "/cashuplines").size() >= count; }, 15000));
    }

    int completes = 0;
    int backs = 0;
    // Becomes null by itself when the screen is destroyed, which the wait in TearDown relies on.
    QPointer<CashUpOverviewScreen> m_overview;
};

// ---- The lines table and the difference ----

struct LinesCase {
    const char *name;
    std::vector<std::pair<double, double>> lines; // declared, calculated
    const char *label;
    // Used twice: as the text on the screen, and read back as a number for the difference in the
    // record and in the upload. "-20.00" thus also demands -20.0 in both.
    const char *value;
    QRgb color;
};

class CashUpOverviewLinesTest : public CashUpOverviewTest, public ::testing::WithParamInterface<LinesCase> {};

// Follows one set of amounts through each place that shows or stores the difference: the label,
// the total row, the record and the posted form. All must agree to the cent.
TEST_P(CashUpOverviewLinesTest, ShowsTheDifferenceInCents) {
    auto cashUp = countedCashUp(0.0);
    // The lines' amounts as the case has them, on the types in box order.
    auto lines = linesOf(cashUp);
    ASSERT_GE(lines.size(), GetParam().lines.size());
    // There may be more tender types than the case has pairs. The remaining lines are set to zero
    // on both sides, so that they add nothing to the difference.
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto [declared, calculated] =
            i < GetParam().lines.size() ? GetParam().lines[i] : std::pair{0.0, 0.0};
        lines[i]->declared = declared;
        lines[i]->calculated = calculated;
        lines[i]->save();
    }
    // The amounts are saved before the screen opens, so it is the first drawing that is checked
    // and no redraw is needed.
    CashUpOverviewScreen &screen = openOverview();
    EXPECT_EQ(text("differenceLabel"), QString::fromLatin1(GetParam().label));
    EXPECT_EQ(text("differenceValue"), QString::fromLatin1(GetParam().value));
    // In the text tone of the difference's colour, which reads on the card.
    EXPECT_EQ(
        stack.findChild<QLabel *>(QStringLiteral("differenceValue"))->palette().color(QPalette::WindowText),
        textTone(QColor(GetParam().color), ThemeService::current()));
    // The total row: counted, expected and the difference in its colour.
    const CashUpTableModel &model = screen.linesTable()->model();
    // The total is the last row of the model. Column 3 is the difference only in the wide layout,
    // which the default width of 1300 gives.
    const int total = model.rowCount() - 1;
    EXPECT_EQ(model.cell(total, 0).text(), QStringLiteral("Total"));
    EXPECT_EQ(model.cell(total, 3).text(), QString::fromLatin1(GetParam().value));
    // The cell carries the plain colour of the case, whereas the label above is compared with the
    // toned one.
    EXPECT_EQ(model.cell(total, 3).lines.front().color, QColor(GetParam().color));

    QTest::mouseClick(part("overviewComplete"), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return completes == 1; }, 15000));
    const double expected = QString::fromLatin1(GetParam().value).toDouble();
    // An exact comparison of doubles. For 10.10 and 20.20 against 30.30 it holds when the sum is
    // made in cents, 1010 + 2020 - 3030 = 0; a remainder from adding reals would fail here even
    // though the screen shows "0.00".
    EXPECT_EQ(cashUp->difference, expected);
    const auto posts = backend.requests("POST", "/cashups");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts.front().formValue(QStringLiteral("difference")).toDouble(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CashUpOverviewLinesTest,
    ::testing::Values(
        LinesCase{"Balanced", {{50.0, 50.0}}, "Cash Up Balanced", "0.00", 0xFF4CAF50},
        // 10.10 + 20.20 as reals comes to a hair above 30.30.
        LinesCase{"BalancedInCents", {{10.10, 0.0}, {20.20, 30.30}}, "Cash Up Balanced", "0.00", 0xFF4CAF50},
        LinesCase{"Under", {{100.0, 120.0}}, "Under By", "-20.00", 0xFFFF5722},
        LinesCase{"Over", {{130.0, 120.0}}, "Over By", "10.00", 0xFFFF9800}),
    [](const ::testing::TestParamInfo<LinesCase> &info) { return std::string(info.param.name); });

TEST_F(CashUpOverviewTest, TakesASubmittedNumberAndIgnoresOtherText) {
    auto cashUp = countedCashUp(40.0);
    CashUpOverviewScreen &screen = openOverview();
    VTableCashUp &table = *screen.linesTable();
    // Row 0 is the cash line. The field is checked for null first because the following lines
    // dereference it without asking.
    ASSERT_NE(table.countedField(0), nullptr);
    EXPECT_EQ(table.countedField(0)->text(), QStringLiteral("40.00"));

    // Text that is no number must leave three things alone: the stored amount, the changed flag,
    // and the field itself, which goes back to "40.00".
    submit(table.countedField(0), QStringLiteral("abc"));
    EXPECT_EQ(linesOf(cashUp).front()->declared, 40.0);
    EXPECT_FALSE(screen.amountsChanged());
    EXPECT_EQ(table.countedField(0)->text(), QStringLiteral("40.00"));

    // A negative amount is accepted. No sale was made, so the expected cash is 0.00 and -5.00
    // counted comes out as under.
    submit(table.countedField(0), QStringLiteral("-5"));
    EXPECT_EQ(linesOf(cashUp).front()->declared, -5.0);
    EXPECT_TRUE(screen.amountsChanged());
    EXPECT_EQ(table.countedField(0)->text(), QStringLiteral("-5.00"));
    EXPECT_EQ(text("cashInTill"), QStringLiteral("-5.00"));
    EXPECT_EQ(text("differenceLabel"), QStringLiteral("Under By"));

    // Typed but not submitted: the next redraw shows the stored amount.
    table.countedField(0)->setFocus();
    QTest::keyClicks(table.countedField(0), QStringLiteral("9"));
    table.redraw();
    EXPECT_EQ(table.countedField(0)->text(), QStringLiteral("-5.00"));
}

struct BlindCase {
    const char *name;
    int width;
    // Says whether the cashier must not see what the till expects. In that case the expected
    // amounts and the differences have to stay hidden at every width.
    bool blind;
    QStringList headings;
    size_t tenderLines; // lines of a tender cell
};

class CashUpOverviewBlindTest : public CashUpOverviewTest, public ::testing::WithParamInterface<BlindCase> {};

TEST_P(CashUpOverviewBlindTest, ChoosesTheColumns) {
    // Set before the cash-up and the screen are made, so both see the setting from the start.
    if (GetParam().blind)
        setSetting(QStringLiteral("blind_cashup"), QStringLiteral("1"));
    makeSale(QStringLiteral("s-1"), 25.0);
    countedCashUp(25.0);
    CashUpOverviewScreen &screen = openOverview(GetParam().width);
    const CashUpTableModel &model = screen.linesTable()->model();
    EXPECT_EQ(headings(*screen.linesTable()), GetParam().headings);
    // The first row and the total row must fold alike. A narrow table that is not blind drops two
    // columns and has three lines in its tender cell; a blind one stays at a single line, so the
    // folding does not give the hidden figures away.
    EXPECT_EQ(model.cell(0, 0).lines.size(), GetParam().tenderLines);
    EXPECT_EQ(model.cell(model.rowCount() - 1, 0).lines.size(), GetParam().tenderLines);
    // isVisibleTo asks whether the widget would show if the stack did, so the answer depends on
    // the screen's own choice and not on the state of the window.
    EXPECT_EQ(part("differenceLabel")->isVisibleTo(&stack), !GetParam().blind);
    EXPECT_EQ(part("overviewFigures")->isVisibleTo(&stack), !GetParam().blind);
    // The counted cash is the cashier's own figure and gives nothing away, so it stays visible in
    // a blind cash-up too.
    EXPECT_TRUE(part("cashInTill")->isVisibleTo(&stack));
    EXPECT_EQ(text("cashInTill"), QStringLiteral("25.00"));
    // The widths of the cases, 560 and 1300, lie on either side of this limit. Exactly one of the
    // two Complete buttons is to be visible at a time.
    const bool narrow = GetParam().width < 580;
    EXPECT_EQ(part("overviewComplete")->isVisibleTo(&stack), !narrow);
    EXPECT_EQ(part("overviewCompleteIcon")->isVisibleTo(&stack), narrow);
}

const QStringList kAllColumns{QStringLiteral("Tender"), QStringLiteral("Amount Counted"),
                              QStringLiteral("Amount Expected"), QStringLiteral("Difference")};
const QStringList kCountedOnly{QStringLiteral("Tender"), QStringLiteral("Amount Counted")};

INSTANTIATE_TEST_SUITE_P(Widths, CashUpOverviewBlindTest,
                         ::testing::Values(BlindCase{"Wide", 1300, false, kAllColumns, 1},
                                           BlindCase{"Narrow", 560, false, kCountedOnly, 3},
                                           BlindCase{"BlindWide", 1300, true, kCountedOnly, 1},
                                           BlindCase{"BlindNarrow", 560, true, kCountedOnly, 1}),
                         [](const ::testing::TestParamInfo<BlindCase> &info) {
                             return std::string(info.param.name);
                         });

// ---- Breakdown and transactions ----

TEST_F(CashUpOverviewTest, SplitsTheCashAndListsTheTransactions) {
    auto sale = makeSale(QStringLiteral("s-1"), 150.0);
    // The tip is part of the 150.00 tendered and not on top of it: the breakdown shows 140.00
    // sales and 10.00 tips. It is saved before the cash-up is made.
    sale->tip = 10.0;
    sale->save();
    makeSale(QStringLiteral("s-2"), 30.0, QStringLiteral("Card"));
    // A pay-out: a petty-cash basket with a negative cash tender, as a fetch brings it.
    box<Basket>(QStringLiteral("basketBox")).add(test::makeRecord<Basket>([](Basket &b) {
        b.guid = QStringLiteral("p-1");
        b.status = 6;
        b.documentNumber = QStringLiteral("PC-1");
    }));
    // Negative, because the money leaves the drawer. It lowers the cash total to 140.00 + 10.00 -
    // 20.00 = 130.00, which is also the amount counted below.
    box<Tender>(QStringLiteral("tenderBox")).add(test::makeRecord<Tender>([this](Tender &t) {
        t.guid = QStringLiteral("t-p1");
        t.basketGuid = QStringLiteral("p-1");
        t.tenderTypeGuid = cash->guid;
        t.title = QStringLiteral("Cash");
        t.amount = -20.0;
        t.createdAt = t.updatedAt = QDateTime::currentDateTime();
    }));
    countedCashUp(130.0);
    CashUpOverviewScreen &screen = openOverview();
    // This reference is used again after the window has been narrowed, so the test also relies on
    // the table keeping its model and changing the columns in place.
    const CashUpTableModel &split = screen.breakdownTable()->model();
    EXPECT_EQ(headings(*screen.breakdownTable()),
              (QStringList{QString(), QStringLiteral("Sales Total"), QStringLiteral("Tips Total"),
                           QStringLiteral("Petty Cash Total"), QStringLiteral("Total")}));
    QStringList cells;
    for (int column = 0; column < split.columnCount(); ++column)
        cells << split.cell(0, column).text();
    EXPECT_EQ(cells, (QStringList{QStringLiteral("Cash"), QStringLiteral("140.00"), QStringLiteral("10.00"),
                                  QStringLiteral("-20.00"), QStringLiteral("130.00")}));

    const CashUpTableModel &tenders = screen.tendersTable()->model();
    // Three tenders are covered: 150.00 cash, 30.00 card and the -20.00 pay-out. Their sum is the
    // 160.00 expected in the total further down.
    ASSERT_EQ(tenders.rowCount(), 3);
    // The rows are collected and searched by content, as the three tenders are stored almost at
    // the same moment and their order is not what is tested.
    QStringList transactions;
    for (int row = 0; row < tenders.rowCount(); ++row)
        transactions << tenders.cell(row, 0).text();
    EXPECT_TRUE(
        transactions.contains(QStringLiteral("Sale (%1)").arg(sale->documentNumber.value_or(QString()))))
        << transactions.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(transactions.contains(QStringLiteral("Petty Cash (PC-1)")));
    EXPECT_EQ(text("tendersTotal"), QStringLiteral("160.00"));

    // Narrow: one column, the figures as lines.
    stack.resize(560, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(split.columnCount(), 1);
    EXPECT_EQ(split.cell(0, 0).text(), QStringLiteral("Cash\nAmount: 140.00\nTips Total: 10.00\n"
                                                      "Petty Cash Total: -20.00\nTotal: 130.00"));
    // The transactions fold in the same way: a single column whose cell holds four lines.
    EXPECT_EQ(tenders.columnCount(), 1);
    EXPECT_EQ(tenders.cell(0, 0).lines.size(), 4u);
}

// Change is given back out of the drawer: the split of the cash is the expected cash.
TEST_F(CashUpOverviewTest, TheCashSplitCountsTheChangeGivenBack) {
    // 200.00 is handed over for a sale of 138.00, so 62.00 goes back and the drawer gains 138.00.
    // Counting only what was handed over would give 20000 cents instead of 13800.
    makeSale(QStringLiteral("s-1"), 138.0, QStringLiteral("Cash"), QStringLiteral("u-1"), QStringLiteral("200.00"));
    makeSale(QStringLiteral("s-2"), 12.0, QStringLiteral("Card"));
    auto cashUp = countedCashUp(138.0);
    CashUpOverviewScreen &screen = openOverview();
    // The breakdown is read further down, so the screen has to finish filling itself first.
    ASSERT_TRUE(test::waitFor([&] { return !screen.isPopulating(); }, 10000));
    QStringList titles;
    for (const auto &tender : box<Tender>(QStringLiteral("tenderBox")).values())
        titles << tender->title.value_or(QString());
    // Guards the test itself: without a stored "Change" tender the cash would be 138.00 anyway and
    // the comparison would prove nothing.
    ASSERT_TRUE(titles.contains(QStringLiteral("Change"))) << titles.join(QLatin1Char('|')).toStdString();
    // Starts at a value that no check below accepts, so a missing cash line fails the test instead
    // of passing as zero.
    qint64 expectedCash = -1;
    for (const auto &line : linesOf(cashUp))
        if (line->tenderTypeGuid == cash->guid)
            expectedCash = cashUpCents(line->calculated.value_or(0.0));
    EXPECT_EQ(expectedCash, 13800);
    // The line's expected amount and the breakdown are worked out separately, so they are compared
    // with each other as well as with the fixed figure. The card sale of 12.00 must appear in
    // neither.
    EXPECT_EQ(screen.breakdown().cashSales, expectedCash);
    EXPECT_EQ(screen.breakdown().total(), expectedCash);
}

// Twenty tenders fill one page exactly and must not open an empty second one. With twenty-one, the
// second page holds a single row.
struct PagerCase {
    int tenders;
    const char *text;
    bool forward;
    int lastPageRows;
};

class CashUpOverviewPagerTest : public CashUpOverviewTest, public ::testing::WithParamInterface<PagerCase> {};

TEST_P(CashUpOverviewPagerTest, PagesTheTendersByTwenty) {
    // Tenders of other tills, as a fetch stores them.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
    // Stamped a minute back, so that all of them lie before the start of the cash-up and are
    // covered by it. Their baskets are deliberately not stored.
    for (int i = 0; i < GetParam().tenders; ++i)
        box<Tender>(QStringLiteral("tenderBox")).add(test::makeRecord<Tender>([&](Tender &t) {
            t.guid = QStringLiteral("t-%1").arg(i);
            t.basketGuid = QStringLiteral("b-%1").arg(i);
            t.tenderTypeGuid = card->guid;
            t.title = QStringLiteral("Card");
            t.amount = 1.0;
            t.createdAt = t.updatedAt = before;
        }));
    countedCashUp(0.0);
    CashUpOverviewScreen &screen = openOverview();
    // Counts the tenders of all pages; the model below only holds the rows of the page being
    // shown.
    ASSERT_EQ(screen.coveredTenders().size(), size_t(GetParam().tenders));
    EXPECT_EQ(text("tendersPage"), QString::fromLatin1(GetParam().text));
    EXPECT_EQ(screen.tendersTable()->model().rowCount(), 20);
    auto *forward = qobject_cast<VButton *>(part("tendersPageForward"));
    auto *back = qobject_cast<VButton *>(part("tendersPageBack"));
    EXPECT_FALSE(back->isEnabled());
    EXPECT_EQ(forward->isEnabled(), GetParam().forward);
    // Called directly, since a click on a disabled button would do nothing and prove nothing. On a
    // single page the call must have no effect, so the 20 rows stay; with two pages it moves on to
    // the one remaining row.
    screen.nextPage();
    EXPECT_EQ(screen.tendersTable()->model().rowCount(), GetParam().lastPageRows);
    // A tender whose basket is not stored reads as a sale without a number.
    EXPECT_EQ(screen.tendersTable()->model().cell(0, 0).text(), QStringLiteral("Sale"));
    // The sum runs over all the tenders and not over the page: on page 2, with one row of 1.00
    // showing, it still reads "21.00".
    EXPECT_EQ(text("tendersTotal"), QStringLiteral("%1.00").arg(GetParam().tenders));
}

INSTANTIATE_TEST_SUITE_P(Counts, CashUpOverviewPagerTest,
                         ::testing::Values(PagerCase{20, "Page 1 of 1", false, 20},
                                           PagerCase{21, "Page 1 of 2", true, 1}));

// ---- Banner and Refresh ----

TEST_F(CashUpOverviewTest, ANewSaleShowsTheBannerUntilRefresh) {
    makeSale(QStringLiteral("s-1"), 10.0);
    auto cashUp = countedCashUp(10.0);
    CashUpOverviewScreen &screen = openOverview();
    EXPECT_FALSE(screen.showsBanner());
    // Gives the next sale a later time than the cash-up, as a sale on the same millisecond might
    // not count as new.
    QTest::qWait(5);
    // Another cashier's sale counts too.
    makeSale(QStringLiteral("s-2"), 15.0, QStringLiteral("Cash"), QStringLiteral("u-2"));
    EXPECT_TRUE(screen.showsBanner());
    EXPECT_EQ(text("bannerTitle"), QStringLiteral("New sales were done since this cash up started"));

    // A corrected card amount is replaced; the counted cash stays.
    submit(screen.linesTable()->countedField(1), QStringLiteral("3"));
    EXPECT_TRUE(screen.amountsChanged());
    QTest::mouseClick(part("overviewRefresh"), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !screen.isPopulating(); }, 10000));
    EXPECT_FALSE(screen.showsBanner());
    // The flag outlives the Refresh, although the corrected amount is gone: the cashier did edit
    // this cash-up.
    EXPECT_TRUE(screen.amountsChanged());
    const auto lines = linesOf(cashUp);
    // Still four lines, one for each tender type, so Refresh replaces the lines and does not add a
    // second set.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]->tenderName, QStringLiteral("Cash"));
    EXPECT_EQ(lines[0]->declared, 10.0);
    // Both sales now count towards the expected cash, 10.00 + 15.00 = 25.00, while the declared
    // 10.00 remains what the cashier counted.
    EXPECT_EQ(lines[0]->calculated, 25.0);
    EXPECT_EQ(lines[1]->declared, 0.0);
    EXPECT_EQ(screen.breakdown().cashSales, 2500);
    EXPECT_EQ(screen.coveredTenders().size(), 2u);
}

TEST_F(CashUpOverviewTest, RefreshTwiceOrCompleteRightAfterLeavesOneLinePerType) {
    makeSale(QStringLiteral("s-1"), 10.0);
    auto cashUp = countedCashUp(10.0);
    CashUpOverviewScreen &screen = openOverview();
    screen.pressRefresh();
    // Pressed again without waiting for the first run to end. Two runs that each added their lines
    // would leave eight.
    screen.pressRefresh();
    ASSERT_TRUE(test::waitFor([&] { return !screen.isPopulating(); }, 10000));
    EXPECT_EQ(linesOf(cashUp).size(), 4u);
    // A copy, not a reference, so that the figures can be compared with those after the next
    // Refresh and Complete.
    const CashUpBreakdown once = screen.breakdown();
    EXPECT_EQ(once.cashSales, 1000);

    screen.pressRefresh();
    // Complete comes while the Refresh may still be rebuilding the lines. The lines in the box and
    // those uploaded must be one full set, neither doubled nor partly missing.
    screen.pressComplete();
    ASSERT_TRUE(test::waitFor([&] { return completes == 1; }, 15000));
    EXPECT_EQ(linesOf(cashUp).size(), 4u);
    waitForLineUploads(4);
    // The wait above is over at the fourth upload. This pause lets a surplus one arrive before the
    // exact count.
    QTest::qWait(50);
    EXPECT_EQ(backend.requests("POST", "/cashuplines").size(), 4u);
    EXPECT_EQ(screen.breakdown().cashSales, once.cashSales);
}

// ---- Complete ----

TEST_F(CashUpOverviewTest, CompleteSendsTheCashUpAndItsLinesWithoutMailWhenNothingWasEdited) {
    // Someone who could receive the mail has to exist, or the empty lists at the end would prove
    // nothing about the unedited amounts.
    storeRecipient(QStringLiteral("m-1"), QStringLiteral("Mandla"));
    makeSale(QStringLiteral("s-1"), 42.5);
    auto cashUp = countedCashUp(40.0);
    openOverview();
    // Typed, never submitted: Complete keeps it.
    auto *note = qobject_cast<VTextField *>(part("overviewNote"));
    // Only typed, with no Return. The spaces around the text are there to show that the note is
    // trimmed before it is stored and sent.
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("  short by a coin  "));
    QTest::mouseClick(part("overviewComplete"), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return completes == 1; }, 15000));

    EXPECT_EQ(cashUp->step, 3);
    EXPECT_EQ(cashUp->note, QStringLiteral("short by a coin"));
    EXPECT_EQ(cashUp->total, 40.0);
    // 40.00 counted against a sale of 42.50 leaves -2.50. A difference alone does not cause a
    // mail; an edit on the overview does.
    EXPECT_EQ(cashUp->difference, -2.5);
    const auto posts = backend.requests("POST", "/cashups");
    ASSERT_EQ(posts.size(), 1u);
    // Lists compare in order, so this fixes the sequence of the form's fields as well as their
    // names.
    const QStringList keys{"guid",    "sguid",      "user_id",    "cashup_type", "difference", "total",
                           "checked", "devicename", "deviceguid", "note",        "step",  "created_at"};
    EXPECT_EQ(posts.front().formKeys(), keys);
    EXPECT_EQ(posts.front().formValue(QStringLiteral("guid")), cashUp->guid);
    EXPECT_EQ(posts.front().formValue(QStringLiteral("note")), QStringLiteral("short by a coin"));
    EXPECT_EQ(posts.front().formValue(QStringLiteral("step")), QStringLiteral("3"));
    // An unset value is sent as the word "null" and is not left out of the form. The condition
    // keeps the check to that case.
    if (!cashUp->checked) {
        EXPECT_EQ(posts.front().formValue(QStringLiteral("checked")), QStringLiteral("null"));
    }

    const auto lines = linesOf(cashUp);
    waitForLineUploads(lines.size());
    const auto uploads = backend.requests("POST", "/cashuplines");
    ASSERT_EQ(uploads.size(), lines.size());
    // Upload i has to belong to line i, so the lines go out in the order in which they are stored.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(uploads[i].formValue(QStringLiteral("guid")), lines[i]->guid) << i;
    QTest::qWait(50);
    EXPECT_TRUE(mails("/cashup_diff_email").empty());
    EXPECT_TRUE(mails("/cashup_cancel_email").empty());
}

TEST_F(CashUpOverviewTest, ACashUpTheBackEndRefusesIsCompleteOnTheTillAndSaysSo) {
    makeSale(QStringLiteral("s-1"), 42.5);
    auto cashUp = countedCashUp(42.5);
    // Replaces the default answer before Complete is pressed. The back end does answer here, in
    // contrast to the next test, where it stays silent.
    backend.route("POST", "/cashups", test::Answer::json(500, "down"));
    CashUpOverviewScreen &screen = openOverview();
    ASSERT_TRUE(test::waitFor([&] { return !screen.isPopulating(); }, 10000));
    screen.pressComplete();
    ASSERT_TRUE(test::waitFor([&] { return completes == 1; }, 15000));
    // Completion and upload are separate states: the refusal leaves isUploaded false but does not
    // take the cash-up back to an earlier step, and the cashier moves on.
    EXPECT_EQ(cashUp->step, 3);
    EXPECT_FALSE(cashUp->isUploaded);
    EXPECT_TRUE(toastTitlesNow().contains(QStringLiteral("Cash Up not sent")))
        << toastTitlesNow().join(QLatin1Char('|')).toStdString();
}

// A back end that takes the cash-up and never answers: the cashier reads at once that the cash-up
// is complete and kept on the till, the next screen opens well before the request's own time limit
// with "Cash Up not sent", and the send goes on by itself, the lines after it.
TEST_F(CashUpOverviewTest, ACashUpTheBackEndHoldsIsToldAtOnceAndSentOnWithoutTheCashier) {
    makeSale(QStringLiteral("s-1"), 42.5);
    auto cashUp = countedCashUp(40.0);
    // The request stays open until dropHeld below, so whatever is checked in between happened
    // without an answer.
    backend.failWith("POST", "/cashups", test::Answer::hold(), 1);
    CashUpOverviewScreen &screen = openOverview();
    ASSERT_TRUE(test::waitFor([&] { return !screen.isPopulating(); }, 10000));
    // A till already known to be offline would make the later check of the same flag meaningless.
    ASSERT_FALSE(registry->get<LocalConfigBloc>().knownOffline());
    screen.pressComplete();
    // Handles only the events that are pending and waits for nothing. Step, total and difference
    // must therefore be settled before the back end has any say.
    QCoreApplication::processEvents();
    EXPECT_EQ(cashUp->step, 3);
    EXPECT_EQ(cashUp->total, 40.0);
    EXPECT_EQ(cashUp->difference, -2.5);
    ASSERT_TRUE(part("overviewSending")->isVisible());
    EXPECT_TRUE(part("overviewProgress")->isVisible());
    EXPECT_EQ(text("overviewSendingTitle"), QStringLiteral("Cash Up Complete"));
    EXPECT_EQ(text("overviewSendingText"),
              QStringLiteral("It is kept on this till and is being sent now. If it cannot be sent, it shows "
                             "as Not Sent and is sent when the till is online again."));
    EXPECT_TRUE(screen.isBusy());

    ASSERT_TRUE(test::waitFor([&] { return completes == 1; }, 10000));
    // The request is still open although the cashier has moved on, which proves that the screen
    // did not wait for it to end.
    EXPECT_EQ(backend.openHeldCount(), 1);
    EXPECT_FALSE(screen.isBusy());
    EXPECT_FALSE(part("overviewSending")->isVisible());
    EXPECT_FALSE(cashUp->isUploaded);
    EXPECT_EQ(toastTitlesNow().count(QStringLiteral("Cash Up not sent")), 1)
        << toastTitlesNow().join(QLatin1Char('|')).toStdString();
    // The till counts as offline from now on, as after a sale the back end did not take in time.
    EXPECT_TRUE(registry->get<LocalConfigBloc>().knownOffline());
    // The lines follow the cash-up, so none may go out before it has been taken.
    EXPECT_TRUE(backend.requests("POST", "/cashuplines").empty());

    // Ends the held request without an answer. Nobody presses anything after this, so the lines
    // can only arrive if the till sends the cash-up on by itself.
    backend.dropHeld();
    waitForLineUploads(linesOf(cashUp).size());
    EXPECT_EQ(cashUp->step, 3);
    EXPECT_EQ(cashUp->total, 40.0);
    EXPECT_EQ(cashUp->difference, -2.5);
}

// The four people cover the combinations that matter: m-1 and m-4 hold the right, m-2 has lost it,
// and m-3 holds it but is deleted. Two mails are expected.
TEST_F(CashUpOverviewTest, CompleteAfterAnEditMailsEachHolderOfTheRight) {
    storeRecipient(QStringLiteral("m-1"), QStringLiteral("Mandla"));
    storeRecipient(QStringLiteral("m-2"), QStringLiteral("Revoked"), true);
    storeRecipient(QStringLiteral("m-3"), QStringLiteral("Gone"), false, true);
    storeRecipient(QStringLiteral("m-4"), QStringLiteral("Zola"));
    auto cashUp = countedCashUp(40.0);
    CashUpOverviewScreen &screen = openOverview();
    submit(screen.linesTable()->countedField(0), QStringLiteral("45"));
    QTest::mouseClick(part("overviewComplete"), Qt::LeftButton);
    // A second press does nothing.
    screen.pressComplete();
    ASSERT_TRUE(test::waitFor([&] { return completes == 1; }, 15000));
    // Complete does not wait for the mails, so their arrival is awaited separately from the exit.
    ASSERT_TRUE(test::waitFor([&] { return mails("/cashup_diff_email").size() == 2; }, 15000));
    QTest::qWait(50);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(backend.requests("POST", "/cashups").size(), 1u);
    const auto sent = mails("/cashup_diff_email");
    ASSERT_EQ(sent.size(), 2u);
    QStringList names;
    for (const auto &mail : sent) {
        QStringList keys;
        for (const auto &[key, value] : mail.query)
            keys << key;
        EXPECT_EQ(keys, (QStringList{"guid", "email", "name", "cashier_name", "site_name"}));
        EXPECT_EQ(mail.queryValue(QStringLiteral("guid")), cashUp->guid);
        EXPECT_EQ(mail.queryValue(QStringLiteral("cashier_name")), QStringLiteral("Ann Till"));
        EXPECT_EQ(mail.queryValue(QStringLiteral("site_name")), QStringLiteral("Main"));
        names << mail.queryValue(QStringLiteral("name"));
    }
    // Sorted because the order in which the holders are mailed is not part of the rule.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Mandla"), QStringLiteral("Zola")}));
    EXPECT_TRUE(mails("/cashup_cancel_email").empty());
}

// ---- Back and the reset to counting ----

TEST_F(CashUpOverviewTest, BackMailsTheHoldersAndReturnsToCounting) {
    storeRecipient(QStringLiteral("m-1"), QStringLiteral("Mandla"));
    auto cashUp = countedCashUp(40.0);
    openOverview();
    QTest::mouseClick(part("overviewBack"), Qt::LeftButton);
    // Checked right after the click, with no waiting: the return to counting must not depend on
    // the mail, which is only awaited further down.
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(cashUp->step, 1);
    // The lines go along with the step, since the counting step makes them anew from the counted
    // cash.
    EXPECT_TRUE(linesOf(cashUp).empty());
    ASSERT_TRUE(test::waitFor([&] { return mails("/cashup_cancel_email").size() == 1; }, 15000));
    EXPECT_EQ(mails("/cashup_cancel_email").front().queryValue(QStringLiteral("email")),
              QStringLiteral("mandla@shop.example"));
    EXPECT_TRUE(backend.requests("POST", "/cashups").empty());
}

TEST_F(CashUpOverviewTest, APaymentMethodGoneResetsToCountingWithoutMail) {
    // The return to counting does not follow at once in this case, so the platform's durations are
    // cut to a hundredth to keep the test short.
    ScopedDurationScale fast(0.01);
    storeRecipient(QStringLiteral("m-1"), QStringLiteral("Mandla"));
    auto cashUp = countedCashUp(40.0);
    CashUpOverviewScreen &screen = openOverview();
    ASSERT_TRUE(screen.linesTable()->isVisible());
    card->remove();
    // The signal is sent by hand so that the screen learns of the removal at this point and in the
    // same call.
    Q_EMIT registry->get<TenderTypeBloc>().changed();
    // The table has to disappear at once, before the reset has run, so that no amount can be
    // edited on lines that are about to go.
    EXPECT_FALSE(screen.linesTable()->isVisible());
    ASSERT_TRUE(test::waitFor([&] { return backs == 1; }, 10000));
    // Leaves time for a second reset or a stray mail to show up; both would be errors that the
    // wait above cannot see.
    QTest::qWait(50);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(cashUp->step, 1);
    EXPECT_TRUE(linesOf(cashUp).empty());
    EXPECT_EQ(toastTitlesNow().count(QStringLiteral("An unexpected error occurred.")), 1);
    EXPECT_TRUE(mails("/cashup_cancel_email").empty());
}

// ---- Discard ----

TEST_F(CashUpOverviewTest, CancelOrATapOutsideChangesNothing) {
    storeRecipient(QStringLiteral("m-1"), QStringLiteral("Mandla"));
    auto cashUp = countedCashUp(40.0);
    CashUpOverviewScreen &screen = openOverview();
    QTest::mouseClick(part("overviewCancel"), Qt::LeftButton);
    ASSERT_NE(dialogPart("discardCancel"), nullptr);
    EXPECT_EQ(qobject_cast<QLabel *>(dialogPart("discardDialogTitle"))->text(),
              QStringLiteral("Discard Cash Up?"));
    QTest::mouseClick(dialogPart("discardCancel"), Qt::LeftButton);
    // Lets the first dialog finish closing, so that topDialog below finds the second one.
    QTest::qWait(20);
    screen.openDiscardDialog();
    DialogLayer *layer = topDialog(stack.window());
    ASSERT_NE(layer, nullptr);
    // The point lies in the corner of the layer, away from the dialog in the middle, so the layer
    // itself takes the click.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::qWait(50);
    EXPECT_EQ(topDialog(stack.window()), nullptr);
    EXPECT_EQ(cashUp->step, 2);
    EXPECT_EQ(linesOf(cashUp).size(), 4u);
    EXPECT_EQ(discards, 0);
    EXPECT_TRUE(backend.requests("DELETE", "/cashups").empty());
    EXPECT_TRUE(mails("/cashup_cancel_email").empty());
}

struct OverviewDiscardCase {
    const char *name;
    // Any answer counts, whatever its status: a 500 lets the till delete just as a 200 does. Only
    // a dropped connection keeps the cash-up.
    std::optional<int> status; // none: the connection drops
    bool deleted;
};

class CashUpOverviewDiscardTest : public CashUpOverviewTest,
                                  public ::testing::WithParamInterface<OverviewDiscardCase> {};

TEST_P(CashUpOverviewDiscardTest, DeletesAndMailsOnceTheBackEndHasAnswered) {
    storeRecipient(QStringLiteral("m-1"), QStringLiteral("Mandla"));
    auto cashUp = countedCashUp(40.0);
    // Opened narrow, which is why the icon button is pressed below and not the wide one used in
    // the previous test.
    CashUpOverviewScreen &screen = openOverview(560);
    if (GetParam().status)
        backend.route("DELETE", "/cashups", test::Answer::json(*GetParam().status, "{}"));
    else
        backend.route("DELETE", "/cashups", test::Answer::drop());
    QTest::mouseClick(part("overviewCancelIcon"), Qt::LeftButton);
    QTest::mouseClick(dialogPart("discardDelete"), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !screen.isBusy(); }, 20000));
    QTest::qWait(50);

    const auto requests = backend.requests("DELETE", "/cashups");
    ASSERT_EQ(requests.size(), 1u);
    // The guid is the whole form. The test's own shared pointer keeps the record readable after it
    // has left its box.
    EXPECT_EQ(requests.front().form,
              (test::TextPairs{{QStringLiteral("guid"), cashUp->guid.value_or(QString())}}));
    // The cash-up, its lines and the exit go together: either all of it happens or none of it.
    EXPECT_EQ(cashUps().empty(), GetParam().deleted);
    EXPECT_EQ(linesOf(cashUp).empty(), GetParam().deleted);
    EXPECT_EQ(discards, GetParam().deleted ? 1 : 0);
    if (GetParam().deleted) {
        ASSERT_TRUE(test::waitFor([&] { return mails("/cashup_cancel_email").size() == 1; }, 15000));
        EXPECT_EQ(topDialog(stack.window()), nullptr);
        return;
    }
    // No answer: all kept, nobody mailed, the dialog's buttons back with a warning.
    EXPECT_TRUE(mails("/cashup_cancel_email").empty());
    // The dialog stays open, so the cashier can try again or cancel; the cash-up is still at step
    // 2 and can be completed as before.
    ASSERT_NE(dialogPart("discardDelete"), nullptr);
    EXPECT_TRUE(dialogPart("discardDelete")->isVisible());
    EXPECT_TRUE(toastTitlesNow().contains(QStringLiteral("Failed to discard Cash Up")));
    EXPECT_EQ(cashUp->step, 2);
}

INSTANTIATE_TEST_SUITE_P(Answers, CashUpOverviewDiscardTest,
                         ::testing::Values(OverviewDiscardCase{"Deleted", 200, true},
                                           OverviewDiscardCase{"ServerError", 500, true},
                                           OverviewDiscardCase{"NoAnswer", std::nullopt, false}),
                         [](const ::testing::TestParamInfo<OverviewDiscardCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
