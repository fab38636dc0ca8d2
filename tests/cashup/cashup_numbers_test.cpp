// Numbers beyond what the cash-up's fields take: typed counts and totals are refused at the field
// and stored nowhere, and out-of-range amounts already in the boxes are shown as they are.
#include "blocs/cash_up_bloc.h"
#include "cashup/cashup_overview_screen.h"
#include "cashup/cashup_tables.h"
#include "cashup_fixture.h"
#include "components/v_text_fields.h"
#include "models/cashup_line.h"
#include "support/wait.h"

#include <QLabel>

using namespace vantro;

namespace {

const QString kHuge = QStringLiteral("99999999999999999999");

class CashUpNumbersTest : public test::CashUpFixture {
protected:
    void TearDown() override {
        if (m_overview) {
            EXPECT_TRUE(test::waitFor([this] { return !m_overview || !m_overview->isBusy(); }, 20000));
        }
        QTest::qWait(50);
        CashUpFixture::TearDown();
    }
    std::shared_ptr<CashUp> startCashUp() {
        QTest::qWait(5);
        fireAndForget(registry->get<CashUpBloc>().createCashUpBoilerplate(QStringLiteral("u-1"), 0));
        EXPECT_EQ(cashUps().size(), 1u);
        return cashUps().empty() ? nullptr : cashUps().back();
    }
    std::shared_ptr<CashUp> countedCashUp(double countedCash) {
        auto cashUp = startCashUp();
        if (!cashUp)
            return nullptr;
        fireAndForget(registry->get<CashUpBloc>().populateCashUpValues(cashUp, countedCash));
        EXPECT_TRUE(test::waitFor([&] { return !linesOf(cashUp).empty(); }, 5000));
        cashUp->step = 2;
        cashUp->save();
        return cashUp;
    }
    CashUpOverviewScreen &openOverview() {
        auto *screen = new CashUpOverviewScreen(*context, {[] {}, [] {}, [] {}, [] {}});
        m_overview = screen;
        router->push(screen);
        stack.resize(1300, 800);
        stack.show();
        QCoreApplication::processEvents();
        return *screen;
    }
    static void submit(VTextFieldBase *field, const QString &text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    QString label(const QString &name) const {
        auto *found = stack.findChild<QLabel *>(name);
        return found ? found->text() : QStringLiteral("<none>");
    }
    bool snackBarSaid(const QString &message) const {
        for (const Toast &toast : sink.toasts)
            if (toast.kind == Toast::Kind::SnackBar && toast.message == message)
                return true;
        return false;
    }
    QPointer<CashUpOverviewScreen> m_overview;
};

struct RefusedCount {
    const char *name;
    const char *text;
};

class CashUpRefusedCountTest : public CashUpNumbersTest, public ::testing::WithParamInterface<RefusedCount> {};

TEST_P(CashUpRefusedCountTest, LeavesTheSubtotalAndTotalAlone) {
    startCashUp();
    // The window's opening width, where the notes stand side by side, less the room a sidebar
    // takes beside the screen.
    CashUpCashScreen &screen = openCash(1280);
    stack.setContentsMargins(280, 0, 0, 0);
    QCoreApplication::processEvents();
    submit(screen.countField(1), QStringLiteral("2"));
    const auto fieldPlaces = [&] {
        std::vector<QRect> places;
        for (size_t i = 0; i < kCashDenominations.size(); ++i) {
            VTextField *count = screen.countField(int(i));
            places.emplace_back(count->mapTo(&screen, QPoint(0, 0)), count->size());
        }
        return places;
    };
    const std::vector<QRect> before = fieldPlaces();
    submit(screen.countField(0), QString::fromLatin1(GetParam().text));
    EXPECT_EQ(label(QStringLiteral("subtotal_R200Note")), QStringLiteral("0.00"));
    EXPECT_EQ(label(QStringLiteral("subtotal_R100Note")), QStringLiteral("200.00"));
    EXPECT_EQ(screen.totalField()->text(), QStringLiteral("200.00"));
    EXPECT_TRUE(screen.countField(0)->isMarkedRefused());
    EXPECT_EQ(screen.countField(0)->toolTip(), QStringLiteral("Enter a number from 0 to 999,999,999"));
    // The message stands under the field in the field's own column, which makes room for it, and
    // there alone: it is said once, not in a bar over the screen too.
    EXPECT_FALSE(snackBarSaid(QStringLiteral("Enter a number from 0 to 999,999,999")));
    auto *message = screen.findChild<QLabel *>(QStringLiteral("refusal_R200Note"));
    ASSERT_NE(message, nullptr);
    TRY_VERIFY(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("Enter a number from 0 to 999,999,999"));
    EXPECT_GE(message->geometry().top(), screen.countField(0)->geometry().bottom());
    // Its message widens no column: every count keeps its width and place along the row, and the
    // notes' row keeps its top.
    const auto expectPlacesKept = [&] {
        QCoreApplication::processEvents();
        const std::vector<QRect> after = fieldPlaces();
        for (size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE(kCashDenominations[i].image);
            EXPECT_EQ(after[i].left(), before[i].left());
            EXPECT_EQ(after[i].width(), before[i].width());
            if (!kCashDenominations[i].coin)
                EXPECT_EQ(after[i].top(), before[i].top());
        }
    };
    expectPlacesKept();
    // Typing again takes the mark away; a fitting count counts.
    submit(screen.countField(0), QStringLiteral("4000000"));
    EXPECT_FALSE(screen.countField(0)->isMarkedRefused());
    EXPECT_FALSE(message->isVisible());
    EXPECT_EQ(label(QStringLiteral("subtotal_R200Note")), QStringLiteral("800000000.00"));
    // A count whose notes would take the cash total past what money holds is refused with the
    // amount it would be.
    submit(screen.countField(0), QStringLiteral("999999999"));
    EXPECT_TRUE(screen.countField(0)->isMarkedRefused());
    EXPECT_EQ(message->text(), QStringLiteral("The cash total would be 200000000000.00: Enter an amount from "
                                              "0.00 to 999,999,999.99"));
    EXPECT_EQ(label(QStringLiteral("subtotal_R200Note")), QStringLiteral("800000000.00"));
    expectPlacesKept();
}

INSTANTIATE_TEST_SUITE_P(Counts, CashUpRefusedCountTest,
                         ::testing::Values(RefusedCount{"TwentyDigits", "99999999999999999999"},
                                           RefusedCount{"Negative", "-5"},
                                           RefusedCount{"BeyondAQuantity", "1000000000"}),
                         [](const ::testing::TestParamInfo<RefusedCount> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(CashUpNumbersTest, ContinueRefusesATotalNoFieldHolds) {
    auto cashUp = startCashUp();
    CashUpCashScreen &screen = openCash();
    screen.totalField()->setFocus();
    screen.totalField()->selectAll();
    QTest::keyClicks(screen.totalField(), kHuge);
    QTest::mouseClick(screen.findChild<QWidget *>(QStringLiteral("cashContinue")), Qt::LeftButton);
    EXPECT_EQ(continues, 0);
    EXPECT_EQ(cashUp->step, 1);
    EXPECT_TRUE(linesOf(cashUp).empty());
    EXPECT_TRUE(screen.totalField()->isMarkedRefused());
    EXPECT_TRUE(snackBarSaid(QStringLiteral("Enter an amount from -999,999,999.99 to 999,999,999.99")));

    screen.totalField()->selectAll();
    QTest::keyClicks(screen.totalField(), QStringLiteral("999999999.99"));
    QTest::mouseClick(screen.findChild<QWidget *>(QStringLiteral("cashContinue")), Qt::LeftButton);
    EXPECT_EQ(continues, 1);
    EXPECT_EQ(cashUp->step, 2);
}

TEST_F(CashUpNumbersTest, ACountedAmountBeyondTheFieldIsNotStored) {
    auto cashUp = countedCashUp(40.0);
    VTableCashUp &table = *openOverview().linesTable();
    ASSERT_NE(table.countedField(0), nullptr);
    submit(table.countedField(0), kHuge);
    EXPECT_EQ(linesOf(cashUp).front()->declared, 40.0);
    EXPECT_TRUE(table.countedField(0)->isMarkedRefused());
    EXPECT_TRUE(snackBarSaid(QStringLiteral("Enter an amount from -999,999,999.99 to 999,999,999.99")));
}

TEST_F(CashUpNumbersTest, StoredAmountsBeyondAnyFieldAreShownAsTheyAre) {
    auto cashUp = countedCashUp(0.0);
    ASSERT_GE(linesOf(cashUp).size(), 2u);
    // As an older till stored them: one counted amount far beyond cents, one expected below them.
    const auto lines = linesOf(cashUp);
    lines[0]->declared = 1e20;
    lines[0]->save();
    lines[1]->calculated = -9.3e18;
    lines[1]->save();
    CashUpOverviewScreen &screen = openOverview();
    VTableCashUp &table = *screen.linesTable();
    VTextFieldCurrencyCashup *huge = nullptr;
    for (int row = 0; row < int(lines.size()); ++row)
        if (table.countedField(row) && table.countedField(row)->text() == QStringLiteral("100000000000000000000.00"))
            huge = table.countedField(row);
    ASSERT_NE(huge, nullptr);
    EXPECT_NE(label(QStringLiteral("cashInTill")), QStringLiteral("<none>"));
    // The screen stays usable: a fitting amount replaces the stored one.
    submit(huge, QStringLiteral("12.50"));
    bool stored = false;
    for (const auto &line : linesOf(cashUp))
        stored = stored || (line->guid == lines[0]->guid && line->declared == 12.5);
    EXPECT_TRUE(stored);
    EXPECT_EQ(huge->text(), QStringLiteral("12.50"));
}

} // namespace
