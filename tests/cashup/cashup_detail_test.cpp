// The detail of a completed cash-up against the stand-in back end: the lines merged from the back
// end or kept offline, the details and the stored result, the cash split of the covered tenders,
// the tenders twenty to a page, Print live with "Allow Reprint" and its document's figures.
#include "cashup/cashup_detail_screen.h"
#include "cashup/cashup_tables.h"
#include "cashup_fixture.h"
#include "components/v_button.h"
#include "pdfs/cashup_data.h"
#include "support/backend_data.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <QLabel>

using namespace vantro;

namespace {

// Each test stores its cash-up and what belongs to it before it opens the screen. openDetail
// returns while the fetch may still be under way, openFetched once it has ended, so a test that
// looks at the merged lines needs the second.
class CashUpDetailTest : public test::CashUpFixture {
protected:
    // The fetch must have ended before the fixture takes down what it works with, so the base
    // TearDown comes last. m_detail turns null by itself when the screen is destroyed; it is
    // checked again in the wait, during which that may happen.
    void TearDown() override {
        if (m_detail) {
            EXPECT_TRUE(::vantro::test::waitFor([this] { return !m_detail || !m_detail->isFetching(); }, 20000));
        }
        CashUpFixture::TearDown();
    }
    CashUpDetailScreen &openDetail(const std::shared_ptr<CashUp> &cashUp, int width = 1300) {
        auto *screen = new CashUpDetailScreen(*context, cashUp, {[this] { ++menus; }, [this] { ++backs; }});
        m_detail = screen;
        router->push(screen);
        stack.resize(width, 800);
        stack.show();
        QCoreApplication::processEvents();
        return *screen;
    }
    CashUpDetailScreen &openFetched(const std::shared_ptr<CashUp> &cashUp, int width = 1300) {
        CashUpDetailScreen &screen = openDetail(cashUp, width);
        EXPECT_TRUE(::vantro::test::waitFor([&] { return !screen.isFetching(); }, 20000));
        return screen;
    }
    std::shared_ptr<CashUpLine> storeLine(const std::shared_ptr<CashUp> &cashUp, const QString &guid,
                                          const QString &name, double declared, double calculated) {
        auto line = test::makeRecord<CashUpLine>([&](CashUpLine &l) {
            l.guid = guid;
            l.cashupGuid = cashUp->guid;
            l.tenderName = name;
            l.declared = declared;
            l.calculated = calculated;
            l.isSynced = l.isUploaded = true; // as the back end has it
        });
        box<CashUpLine>(QStringLiteral("cashUpLineBox")).add(line);
        return line;
    }
    // A stored basket and its tender, both stamped a minute before `end`.
    std::shared_ptr<Tender> storeSale(const QString &guid, std::optional<qint64> status, double amount,
                                      const QDateTime &end, const QString &title = QStringLiteral("Cash"),
                                      double tip = 0.0) {
        // Without a status no basket is stored, and the tender below refers to a guid that no
        // basket has. The tip goes on the basket, so such a sale loses it.
        if (status) {
            box<Basket>(QStringLiteral("basketBox")).add(test::makeRecord<Basket>([&](Basket &b) {
                b.guid = guid;
                b.status = *status;
                b.tip = tip;
                b.cashierGuid = QStringLiteral("u-1");
                b.documentNumber = QStringLiteral("D-") + guid;
            }));
        }
        auto tender = test::makeRecord<Tender>([&](Tender &t) {
            t.guid = QStringLiteral("t-") + guid;
            t.basketGuid = guid;
            t.title = title;
            // As the till records them: a change tender is of the cash type too.
            if (title == QLatin1String("Cash") || title == QLatin1String("Change"))
                t.tenderTypeGuid = cash->guid;
            else if (title == QLatin1String("Card"))
                t.tenderTypeGuid = card->guid;
            t.amount = amount;
            t.createdAt = t.updatedAt = end.addSecs(-60);
        });
        box<Tender>(QStringLiteral("tenderBox")).add(tender);
        return tender;
    }
    // A missing label gives a text of its own, so that it is not taken for a label that is there
    // but empty, which one of the tests expects.
    QString text(const char *name) const {
        auto *label = stack.findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
    // False both for a hidden widget and for one that does not exist. Visibility is taken relative
    // to the stack, so a widget hidden by a parent inside it counts as hidden.
    bool shows(const char *name) const {
        auto *widget = stack.findChild<QWidget *>(QLatin1String(name));
        return widget && widget->isVisibleTo(&stack);
    }
    const QDateTime end = QDateTime::currentDateTime().addSecs(-3600);

    int backs = 0;
    QPointer<CashUpDetailScreen> m_detail;
};

TEST_F(CashUpDetailTest, MergesTheBackEndsLinesAndShowsTheStoredResult) {
    auto cashUp = storeCashUp(QStringLiteral("cu-1"), 0, 3, end);
    cashUp->difference = -3.5;
    cashUp->note = QStringLiteral("Short a note");
    cashUp->save();
    storeLine(cashUp, QStringLiteral("l-cash"), QStringLiteral("Cash"), 90.0, 100.0);
    // The back end has the cash line corrected and a card line the till never had.
    backend.data().put("cashuplines", Json{{"guid", "l-cash"},
                                           {"cashup_guid", "cu-1"},
                                           {"tender_name", "Cash"},
                                           {"declared", "96.5"},
                                           {"calculated", "100.00"},
                                           {"index", 0}});
    backend.data().put("cashuplines", Json{{"guid", "l-card"},
                                           {"cashup_guid", "cu-1"},
                                           {"tender_name", "Card"},
                                           {"declared", "50.00"},
                                           {"calculated", "50.00"},
                                           {"index", 1}});
    // A line of another cash-up, which must not appear: two lines and the total make the three
    // rows expected below.
    backend.data().put("cashuplines", Json{{"guid", "l-other"},
                                           {"cashup_guid", "cu-2"},
                                           {"tender_name", "Cash"},
                                           {"declared", "1.00"},
                                           {"calculated", "1.00"},
                                           {"index", 0}});
    CashUpDetailScreen &screen = openFetched(cashUp);
    const auto requests = backend.requests("GET", "/cashuplines");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().queryValue(QStringLiteral("cashup_guid")), QStringLiteral("cu-1"));

    // The two cash lines meet in one row by their guid, and the back end's 96.50 replaces the
    // till's 90.00. The totals are 96.50 + 50.00 = 146.50 declared and 100.00 + 50.00 = 150.00
    // calculated, 3.50 short. The reference is read again after the resize below, where the same
    // model has to show the narrow layout.
    const CashUpTableModel &lines = screen.linesTable()->model();
    ASSERT_EQ(lines.rowCount(), 3);
    EXPECT_EQ(lines.cell(0, 0).text(), QStringLiteral("Cash"));
    EXPECT_EQ(lines.cell(0, 1).text(), QStringLiteral("96.50"));
    EXPECT_EQ(lines.cell(0, 3).text(), QStringLiteral("-3.50"));
    EXPECT_EQ(lines.cell(1, 0).text(), QStringLiteral("Card"));
    EXPECT_EQ(lines.cell(2, 0).text(), QStringLiteral("Total"));
    EXPECT_EQ(lines.cell(2, 1).text(), QStringLiteral("146.50"));
    EXPECT_EQ(lines.cell(2, 2).text(), QStringLiteral("150.00"));

    EXPECT_EQ(text("detailType"), QStringLiteral("Store Cash Up"));
    EXPECT_EQ(text("detailCompletedBy"), QStringLiteral("Ann"));
    EXPECT_EQ(text("detailDate"), cashUp->createdAt->toString(QStringLiteral("yyyy-MM-dd 'at' HH:mm:ss")));
    EXPECT_EQ(text("detailNote"), QStringLiteral("Short a note"));
    EXPECT_EQ(text("detailResultLabel"), QStringLiteral("Under By"));
    EXPECT_EQ(text("detailResult"), QStringLiteral("-3.50"));
    EXPECT_EQ(text("detailCashInTill"), QStringLiteral("96.50"));
    // No tenders covered: the box instead of the figures.
    EXPECT_TRUE(shows("detailNoTransactions"));
    EXPECT_FALSE(shows("detailFigures"));

    // Narrow: one column, the total row without the counted sum.
    stack.resize(560, 800);
    QCoreApplication::processEvents();
    ASSERT_EQ(lines.columnCount(), 1);
    EXPECT_EQ(lines.cell(2, 0).text(), QStringLiteral("Total\nExpected: 150.00\nDifference: -3.50"));
}

// The health check answers 503 and the request for the lines loses its connection, yet the fetch
// has to come to an end: openFetched waits for isFetching() to turn false.
TEST_F(CashUpDetailTest, OfflineTheLocalLinesShowAndTheSpinnerGoes) {
    backend.route("GET", "/health", test::Answer::json(503, "{}"));
    backend.failWith("GET", "/cashuplines", test::Answer::drop());
    auto cashUp = storeCashUp(QStringLiteral("cu-1"), 1, 3, end);
    storeLine(cashUp, QStringLiteral("l-cash"), QStringLiteral("Cash"), 20.0, 20.0);
    // The lower-case name gives the line a row in the table, but the cash in the till stays 20.00
    // instead of 27.00.
    storeLine(cashUp, QStringLiteral("l-cash2"), QStringLiteral("cash"), 7.0, 7.0);
    CashUpDetailScreen &screen = openFetched(cashUp);
    EXPECT_FALSE(screen.isLoading());
    EXPECT_FALSE(shows("detailLoading"));
    EXPECT_EQ(screen.linesTable()->model().rowCount(), 3);
    EXPECT_EQ(text("detailType"), QStringLiteral("Cashier Cash Up"));
    EXPECT_EQ(text("detailResultLabel"), QStringLiteral("Cash Up Balanced"));
    // Only a line named exactly "Cash" is cash in the till.
    EXPECT_EQ(text("detailCashInTill"), QStringLiteral("20.00"));
}

// Counted as cash sales are the 100.00, 20.00 and 5.00 of the baskets with status 3, 4 and 0,
// together 12500. The basket of status 1 and the one never stored stay out, and so do the card
// sale and its tip of 3.00. The table takes the tip off the sales, 125.00 - 10.00 = 115.00, and
// then adds up 115.00 + 10.00 - 30.00 = 95.00.
TEST_F(CashUpDetailTest, TheCashSplitCountsFinishedBasketsAndTheirTips) {
    auto cashUp = storeCashUp(QStringLiteral("cu-1"), 0, 3, end);
    storeSale(QStringLiteral("sale"), 3, 100.0, end, QStringLiteral("Cash"), 10.0);
    storeSale(QStringLiteral("void"), 4, 20.0, end);
    storeSale(QStringLiteral("zero"), 0, 5.0, end);
    storeSale(QStringLiteral("petty"), 6, -30.0, end);
    storeSale(QStringLiteral("open"), 1, 40.0, end);
    storeSale(QStringLiteral("unstored"), std::nullopt, 50.0, end);
    storeSale(QStringLiteral("card"), 3, 70.0, end, QStringLiteral("Card"), 3.0);
    CashUpDetailScreen &screen = openFetched(cashUp);
    // The list holds all seven tenders, also those the split leaves out.
    EXPECT_EQ(screen.tenders().size(), 7u);
    EXPECT_EQ(screen.breakdown().cashSales, 12500);
    EXPECT_EQ(screen.breakdown().tips, 1000);
    EXPECT_EQ(screen.breakdown().pettyCash, -3000);
    const CashUpTableModel &split = screen.figures()->breakdownTable()->model();
    EXPECT_EQ(split.cell(0, 1).text(), QStringLiteral("115.00")); // sales less tips
    EXPECT_EQ(split.cell(0, 2).text(), QStringLiteral("10.00"));
    EXPECT_EQ(split.cell(0, 3).text(), QStringLiteral("-30.00"));
    EXPECT_EQ(split.cell(0, 4).text(), QStringLiteral("95.00"));
    EXPECT_TRUE(shows("detailFigures"));
    EXPECT_FALSE(shows("detailNoTransactions"));
}

// The tip is part of the 100.00 paid: it moves from sales to tips, 90.00 and 10.00, and the total
// comes back to the 100.00 that the tenders add up to.
TEST_F(CashUpDetailTest, ATipOfTenOnAHundredInCash) {
    auto cashUp = storeCashUp(QStringLiteral("cu-1"), 0, 3, end);
    storeSale(QStringLiteral("sale"), 3, 100.0, end, QStringLiteral("Cash"), 10.0);
    CashUpDetailScreen &screen = openFetched(cashUp);
    const CashUpTableModel &split = screen.figures()->breakdownTable()->model();
    EXPECT_EQ(split.cell(0, 1).text(), QStringLiteral("90.00"));
    EXPECT_EQ(split.cell(0, 4).text(), QStringLiteral("100.00"));
    EXPECT_EQ(text("tendersTotal"), QStringLiteral("100.00"));
}

struct TenderPagesCase {
    int tenders;
    const char *pageText;
    int lastPageRows;
};

class CashUpDetailPagesTest : public CashUpDetailTest,
                              public ::testing::WithParamInterface<TenderPagesCase> {};

// Twenty tenders fill one page exactly and must not open an empty second one, so nextPage() stays
// where it is and 20 rows remain. With 21 the second page holds the one left over. The total is
// checked after the page change and still covers all the tenders: 21.00 with a single row showing.
TEST_P(CashUpDetailPagesTest, TwentyTendersToAPageAndTheTotalOfAll) {
    auto cashUp = storeCashUp(QStringLiteral("cu-1"), 0, 3, end);
    for (int i = 0; i < GetParam().tenders; ++i)
        storeSale(QStringLiteral("s-%1").arg(i), 3, 1.0, end);
    CashUpDetailScreen &screen = openFetched(cashUp);
    EXPECT_EQ(text("tendersPage"), QString::fromLatin1(GetParam().pageText));
    EXPECT_EQ(screen.figures()->tendersTable()->model().rowCount(), 20);
    screen.nextPage();
    EXPECT_EQ(screen.figures()->tendersTable()->model().rowCount(), GetParam().lastPageRows);
    EXPECT_EQ(text("tendersTotal"), QStringLiteral("%1.00").arg(GetParam().tenders));
}

INSTANTIATE_TEST_SUITE_P(Counts, CashUpDetailPagesTest,
                         ::testing::Values(TenderPagesCase{20, "Page 1 of 1", 20},
                                           TenderPagesCase{21, "Page 1 of 2", 1}),
                         [](const ::testing::TestParamInfo<TenderPagesCase> &info) {
                             return std::to_string(info.param.tenders);
                         });

TEST_F(CashUpDetailTest, PrintShowsLiveWithTheRightAndBeforeTheFetchHandsRealTotals) {
    auto cashUp = storeCashUp(QStringLiteral("cu-1"), 0, 3, end);
    storeLine(cashUp, QStringLiteral("l-cash"), QStringLiteral("Cash"), 90.0, 90.0);
    storeSale(QStringLiteral("sale"), 3, 100.0, end, QStringLiteral("Cash"), 10.0);
    storeSale(QStringLiteral("petty"), 6, 10.0, end);
    // The change given back for the sale: the report's cash is the expected cash, 90.00.
    box<Tender>(QStringLiteral("tenderBox")).add(test::makeRecord<Tender>([this](Tender &t) {
        t.guid = QStringLiteral("t-change");
        t.basketGuid = QStringLiteral("sale");
        t.tenderTypeGuid = cash->guid;
        t.title = QStringLiteral("Change");
        t.amount = -20.0;
        t.createdAt = t.updatedAt = end.addSecs(-60);
    }));
    // The request is left unanswered, so the fetch is still open when the report is asked for and
    // its figures have to come from the stored records.
    backend.failWith("GET", "/cashuplines", test::Answer::hold());
    CashUpDetailScreen &screen = openDetail(cashUp);
    // Checked on both sides of the grant: the button appears in the open screen, with no
    // reopening.
    EXPECT_FALSE(shows("detailPrint"));
    grant(QStringLiteral("Allow Reprint"));
    EXPECT_TRUE(shows("detailPrint"));

    TRY_VERIFY(screen.isLoading());
    // Makes sure the screen has no tenders yet; otherwise documentData() could pass by handing out
    // what the screen had loaded.
    ASSERT_TRUE(screen.tenders().empty()) << "the fetch is still out";
    const CashupDTO data = test::runTask(screen.documentData());
    // Here the sales keep the tip, unlike the split on the screen: 100.00 paid less 20.00 change
    // is 80.00, of which 10.00 is tip. The total is 80.00 + 10.00 petty cash = 90.00; adding the
    // tips again would give 100.00.
    EXPECT_DOUBLE_EQ(data.salesTotal, 80.0);
    EXPECT_DOUBLE_EQ(data.tipsTotal, 10.0);
    EXPECT_DOUBLE_EQ(data.pettyCashTotal, 10.0);
    EXPECT_DOUBLE_EQ(data.total, 90.0);
    EXPECT_EQ(data.transactions.size(), 3u);
    ASSERT_EQ(data.lines.size(), 1u);
    EXPECT_EQ(data.typeName, QStringLiteral("Store Cash Up"));

    QTest::mouseClick(stack.findChild<QWidget *>(QStringLiteral("detailPrint")), Qt::LeftButton);
    // The document may be opened only after the click has returned, so its arrival is waited for
    // before front() is read.
    TRY_COMPARE(fileOpener.opened.size(), qsizetype(1));
    EXPECT_TRUE(fileOpener.opened.front().endsWith(QStringLiteral("/cashup_report_cu-1.pdf")));
    EXPECT_TRUE(fileOpener.contentsWhenOpened.front().startsWith("%PDF"));
    // Ends the request that is still held. Without it the fetch could stay open and keep TearDown
    // waiting for up to 20 seconds.
    backend.dropHeld();
}

TEST_F(CashUpDetailTest, ACashUpNoLongerStoredShowsTheNoticeAlone) {
    auto cashUp = storeCashUp(QStringLiteral("cu-1"), 0, 3, end);
    CashUpDetailScreen &screen = openFetched(cashUp);
    EXPECT_TRUE(shows("detailBack"));
    cashUp->remove();
    // The screen learns of the removal by the bloc's changed signal and has rearranged itself when
    // the emit returns, so nothing is waited for. The check before the removal shows that the back
    // button was there.
    Q_EMIT registry->get<CashUpBloc>().changed();
    EXPECT_TRUE(shows("detailGone"));
    EXPECT_FALSE(shows("detailBack"));
    EXPECT_FALSE(screen.linesTable()->isVisibleTo(&stack));
}

TEST_F(CashUpDetailTest, ACashUpWithoutAGuidAsksForTheEmptyGuid) {
    auto cashUp = storeCashUp(QStringLiteral("cu-1"), 0, 3, end);
    cashUp->guid.reset();
    cashUp->save();
    test::LogCapture log;
    openFetched(cashUp);
    // The stand-in answers the empty guid as the back end does: no lines, no failure.
    EXPECT_TRUE(log.lines().filter(QStringLiteral("Error fetching cashup line data")).isEmpty());
    const auto requests = backend.requests("GET", "/cashuplines");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().queryValue(QStringLiteral("cashup_guid")), QString(""));
    // Empty text means that the label is there, with nobody named in it.
    EXPECT_EQ(text("detailCompletedBy"), QString());
}

TEST_F(CashUpDetailTest, ClosedDuringTheFetchItDropsTheRest) {
    auto cashUp = storeCashUp(QStringLiteral("cu-1"), 0, 3, end);
    backend.failWith("GET", "/cashuplines", test::Answer::hold());
    openDetail(cashUp);
    // The request has to be with the back end before the screen goes, or the fetch would not be
    // interrupted midway.
    TRY_VERIFY(backend.heldCount() == 1);
    // Deletes the screen directly while its fetch waits. m_detail becomes null, so TearDown has
    // nothing to wait for.
    delete m_detail.data();
    backend.dropHeld();
    // The dropped request now ends for a screen that no longer exists; the wait gives whatever
    // follows from it time to run before the test ends. The cash-up itself stays stored.
    QTest::qWait(50);
    EXPECT_TRUE(cashUp->isInBox());
}

} // namespace
