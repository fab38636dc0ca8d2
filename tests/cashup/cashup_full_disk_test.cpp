// A cash-up on a disk that fills while it is counted, refreshed or completed: at once, or right
// after some of its writes, so that every write after them fails in the kernel. The cash-up is not
// "Complete", the cashier is told it was not stored, the back end gets nothing of it, and once
// there is room again the same action and Complete finish it whole, once.
#include "cashup/cashup_overview_screen.h"
#include "cashup/cashup_screen.h"
#include "cashup/cashup_tables.h"
#include "cashup_fixture.h"
#include "components/v_text_fields.h"
#include "support/file_size_limit.h"
#include "support/wait.h"

#include <QSet>

using namespace vantro;

namespace {

enum class CashUpAction { count, refresh, complete };

struct FullDiskCashUp {
    const char *name;
    CashUpAction action;
    const char *box; // the box whose writes go through before the disk fills; none: full at once
    int writes;
    bool partLines; // the failure leaves part of the lines: Complete is refused until they are whole
};

void PrintTo(const FullDiskCashUp &c, std::ostream *out) {
    *out << c.name;
}

class CashUpFullDiskTest : public test::CashUpFixture {
protected:
    void SetUp() override {
        CashUpFixture::SetUp();
        backend.addMailEndpoints();
    }
    void TearDown() override {
        freeSpace();
        settle();
        CashUpFixture::TearDown();
    }

    // The disk fills after the box's nth write from now, or at once.
    void fill(const char *boxName, int writes) {
        if (!boxName) {
            full.emplace(rlim_t(1));
            return;
        }
        m_watched = QString::fromLatin1(boxName);
        m_watch = watched().watchWrites([this, writes] {
            if (++m_writes == writes && !full)
                full.emplace(rlim_t(1));
        });
    }
    void freeSpace() {
        if (m_watch)
            watched().unwatchWrites(*m_watch);
        m_watch.reset();
        m_writes = 0;
        full.reset();
    }

    CashUpScreen &openTab() {
        auto *screen = new CashUpScreen(*context);
        m_tab = screen;
        router->push(screen);
        stack.show();
        QCoreApplication::processEvents();
        return *screen;
    }
    template <class S> S *shownAs() const {
        return m_tab ? qobject_cast<S *>(m_tab->contentScreen()) : nullptr;
    }
    void settle() {
        EXPECT_TRUE(test::waitFor(
            [this] {
                auto *overview = shownAs<CashUpOverviewScreen>();
                return !overview || (!overview->isBusy() && !overview->isPopulating());
            },
            20000));
        QTest::qWait(20);
    }
    void pressContinue() {
        auto *count = shownAs<CashUpCashScreen>();
        ASSERT_NE(count, nullptr);
        count->totalField()->setText(QStringLiteral("40"));
        count->pressContinue();
        settle();
    }
    void act(CashUpAction action) {
        switch (action) {
        case CashUpAction::count:
            pressContinue();
            return;
        case CashUpAction::refresh:
            ASSERT_NE(shownAs<CashUpOverviewScreen>(), nullptr);
            shownAs<CashUpOverviewScreen>()->pressRefresh();
            break;
        case CashUpAction::complete:
            ASSERT_NE(shownAs<CashUpOverviewScreen>(), nullptr);
            shownAs<CashUpOverviewScreen>()->pressComplete();
            break;
        }
        settle();
    }
    // Nothing of the cash-up has gone to the back end.
    void nothingSent() {
        EXPECT_TRUE(backend.requests("POST", "/cashups").empty());
        EXPECT_TRUE(backend.requests("POST", "/cashuplines").empty());
    }
    // The last toast says what was not stored and, from the failed write, why.
    void toldNotStored(std::size_t toastsBefore, const char *notDone, bool why = true) {
        ASSERT_GT(sink.toasts.size(), toastsBefore);
        const Toast &told = sink.toasts.back();
        EXPECT_EQ(told.title, QStringLiteral("Cash Up Not Stored")) << told.message.toStdString();
        EXPECT_TRUE(told.message.startsWith(QString::fromLatin1(notDone))) << told.message.toStdString();
        EXPECT_EQ(told.message.contains(QStringLiteral("File too large")), why) << told.message.toStdString();
    }
    // The cash-up's lines: one per tender type.
    void wholeLines(const std::shared_ptr<CashUp> &cashUp) {
        QStringList types;
        for (const auto &line : linesOf(cashUp))
            types << line->tenderName.value_or(QString());
        types.sort();
        EXPECT_EQ(types, (QStringList{"Account", "Card", "Cash", "PAX"}));
    }

    std::optional<test::FileSizeLimit> full;
    QPointer<CashUpScreen> m_tab;

private:
    db::BoxBase &watched() {
        return m_watched == QStringLiteral("cashUpBox") ? database->box<CashUp>(m_watched).base()
                                                        : database->box<CashUpLine>(m_watched).base();
    }
    QString m_watched;
    std::optional<quint64> m_watch;
    int m_writes = 0;
};

class CashUpFullDiskActionTest : public CashUpFullDiskTest,
                                 public ::testing::WithParamInterface<FullDiskCashUp> {};

TEST_P(CashUpFullDiskActionTest, IsNotCompleteUntilItIsStoredWholeThenCompletesOnce) {
    const FullDiskCashUp &c = GetParam();
    makeSale(QStringLiteral("s-1"), 40.0);
    QTest::qWait(5);
    auto cashUp = storeCashUp(QStringLiteral("cu-1"), 0, 1, QDateTime::currentDateTime());
    openTab();
    ASSERT_NE(shownAs<CashUpCashScreen>(), nullptr);
    if (c.action != CashUpAction::count) {
        pressContinue();
        ASSERT_NE(shownAs<CashUpOverviewScreen>(), nullptr);
    }
    const std::size_t toastsBefore = sink.toasts.size();
    fill(c.box, c.writes);
    act(c.action);
    freeSpace();
    toldNotStored(toastsBefore, c.action == CashUpAction::count     ? "The count was not stored"
                                : c.action == CashUpAction::refresh ? "The cash up was not refreshed"
                                                                    : "The cash up was not completed");
    EXPECT_EQ(cashUp->step, c.action == CashUpAction::count ? 1 : 2);
    if (c.action == CashUpAction::count)
        EXPECT_NE(shownAs<CashUpCashScreen>(), nullptr);
    else
        EXPECT_NE(shownAs<CashUpOverviewScreen>(), nullptr);
    nothingSent();
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(u'\n').toStdString();
    if (c.partLines) {
        // Lines only in part: Complete is refused, and says why.
        const std::size_t before = sink.toasts.size();
        act(CashUpAction::complete);
        toldNotStored(before, "The cash up was not completed: its lines are not all stored", false);
        EXPECT_EQ(cashUp->step, 2);
        nothingSent();
    }

    // Room again: the same action, then Complete.
    act(c.action);
    if (c.action != CashUpAction::complete) {
        ASSERT_NE(shownAs<CashUpOverviewScreen>(), nullptr);
        wholeLines(cashUp);
        act(CashUpAction::complete);
    }
    TRY_VERIFY_WITH_TIMEOUT(shownAs<CashUpOverviewScreen>() == nullptr, 15000);
    EXPECT_EQ(cashUp->step, 3);
    wholeLines(cashUp);
    const auto posts = backend.requests("POST", "/cashups");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts.front().formValue(QStringLiteral("step")), QStringLiteral("3"));
    EXPECT_EQ(posts.front().formValue(QStringLiteral("total")), QStringLiteral("40.0"));
    TRY_COMPARE_WITH_TIMEOUT(backend.requests("POST", "/cashuplines").size(), 4u, 15000);
    QSet<QString> sent, stored;
    for (const auto &line : backend.requests("POST", "/cashuplines"))
        sent.insert(line.formValue(QStringLiteral("guid")));
    for (const auto &line : linesOf(cashUp))
        stored.insert(line->guid.value_or(QString()));
    EXPECT_EQ(sent, stored);
    EXPECT_EQ(toastTitlesNow().count(QStringLiteral("Cash Up not sent")), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, CashUpFullDiskActionTest,
    ::testing::Values(
        // Continue: none of the lines, the first line only, every line but not the step.
        FullDiskCashUp{"the_count", CashUpAction::count, nullptr, 0, false},
        FullDiskCashUp{"the_count_after_its_first_line", CashUpAction::count, "cashUpLineBox", 1, false},
        FullDiskCashUp{"the_step_after_its_lines", CashUpAction::count, "cashUpLineBox", 4, false},
        // Refresh: nothing of it, or its old lines gone and one new line stored.
        FullDiskCashUp{"a_refresh", CashUpAction::refresh, nullptr, 0, false},
        FullDiskCashUp{"a_refresh_after_its_first_line", CashUpAction::refresh, "cashUpLineBox", 5, true},
        // Complete: the cash-up's step.
        FullDiskCashUp{"the_completion", CashUpAction::complete, nullptr, 0, false}),
    [](const ::testing::TestParamInfo<FullDiskCashUp> &info) { return std::string(info.param.name); });

// A cash-up that an earlier run left at its overview without any line (its count went to a full
// disk) is not completed until a Refresh has made its lines.
TEST_F(CashUpFullDiskTest, ACashUpLeftWithoutItsLinesCompletesOnlyOnceARefreshMadeThem) {
    makeSale(QStringLiteral("s-1"), 40.0);
    QTest::qWait(5);
    auto cashUp = storeCashUp(QStringLiteral("cu-1"), 0, 2, QDateTime::currentDateTime());
    openTab();
    ASSERT_NE(shownAs<CashUpOverviewScreen>(), nullptr);
    const std::size_t before = sink.toasts.size();
    act(CashUpAction::complete);
    toldNotStored(before, "The cash up was not completed: its lines are not all stored", false);
    EXPECT_EQ(cashUp->step, 2);
    nothingSent();
    act(CashUpAction::refresh);
    wholeLines(cashUp);
    act(CashUpAction::complete);
    TRY_VERIFY_WITH_TIMEOUT(shownAs<CashUpOverviewScreen>() == nullptr, 15000);
    EXPECT_EQ(cashUp->step, 3);
    EXPECT_EQ(backend.requests("POST", "/cashups").size(), 1u);
    TRY_COMPARE_WITH_TIMEOUT(backend.requests("POST", "/cashuplines").size(), 4u, 15000);
}

// A counted amount the disk cannot take: the cashier is told, the line keeps what it stored, and
// the cash-up completes with that.
TEST_F(CashUpFullDiskTest, ACountedAmountTheDiskCannotTakeIsToldAndLeftAsStored) {
    makeSale(QStringLiteral("s-1"), 40.0);
    QTest::qWait(5);
    auto cashUp = storeCashUp(QStringLiteral("cu-1"), 0, 1, QDateTime::currentDateTime());
    openTab();
    pressContinue();
    auto *overview = shownAs<CashUpOverviewScreen>();
    ASSERT_NE(overview, nullptr);
    std::shared_ptr<CashUpLine> cash;
    for (const auto &line : linesOf(cashUp))
        if (line->tenderName == QStringLiteral("Cash"))
            cash = line;
    ASSERT_NE(cash, nullptr);
    int row = -1;
    for (int i = 0; i < 4; ++i)
        if (overview->linesTable()->countedField(i)->text() == QStringLiteral("40.00"))
            row = i;
    ASSERT_GE(row, 0);
    const std::size_t before = sink.toasts.size();
    fill(nullptr, 0);
    VTextFieldCurrencyCashup *field = overview->linesTable()->countedField(row);
    field->setText(QStringLiteral("35"));
    QTest::keyClick(field, Qt::Key_Return);
    freeSpace();
    toldNotStored(before, "The counted amount was not stored");
    EXPECT_EQ(cash->declared, 40.0);
    EXPECT_EQ(overview->linesTable()->countedField(row)->text(), QStringLiteral("40.00"));
    act(CashUpAction::complete);
    TRY_VERIFY_WITH_TIMEOUT(shownAs<CashUpOverviewScreen>() == nullptr, 15000);
    ASSERT_EQ(backend.requests("POST", "/cashups").size(), 1u);
    EXPECT_EQ(backend.requests("POST", "/cashups").front().formValue(QStringLiteral("total")),
              QStringLiteral("40.0"));
}

} // namespace
