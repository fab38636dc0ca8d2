// A completed cash-up whose lines the stand-in back end serves with hostile amounts: each amount
// outside what money holds is refused as the line is read, the lines are merged all the same, and
// the detail shows no broken figure, its totals counting only the sound amounts.
#include "cashup/cashup_detail_screen.h"
#include "cashup/cashup_tables.h"
#include "cashup_fixture.h"
#include "support/backend_data.h"
#include "support/broken_figure.h"
#include "support/wait.h"

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>

using namespace vantro;

namespace {

class CashUpHostileNumbersTest : public test::CashUpFixture {
protected:
    void TearDown() override {
        if (m_detail)
            EXPECT_TRUE(test::waitFor([this] { return !m_detail || !m_detail->isFetching(); }, 20000));
        CashUpFixture::TearDown();
    }
    QPointer<CashUpDetailScreen> m_detail;
};

} // namespace

TEST_F(CashUpHostileNumbersTest, LinesWithAmountsOutsideMoneyAreMergedWithoutThem) {
    auto cashUp = storeCashUp(QStringLiteral("cu-1"), 0, 3, QDateTime::currentDateTime().addSecs(-3600));
    cashUp->difference = -3.5;
    cashUp->save();
    const struct {
        const char *guid;
        const char *name;
        const char *declared;
        const char *calculated;
    } served[] = {
        {"l-cash", "Cash", "1e300", "100.00"},
        {"l-card", "Card", "-1e20", "1e20"},
        {"l-voucher", "Voucher", "98765432109876543210", "20.00"},
        {"l-account", "Account", "12.50", "12.50"},
    };
    int index = 0;
    for (const auto &line : served)
        backend.data().put("cashuplines", Json{{"guid", line.guid},
                                               {"cashup_guid", "cu-1"},
                                               {"tender_name", line.name},
                                               {"declared", line.declared},
                                               {"calculated", line.calculated},
                                               {"index", index++}});
    log.clear();
    m_detail = new CashUpDetailScreen(*context, cashUp, {[this] { ++menus; }, [] {}});
    router->push(m_detail);
    stack.resize(1300, 800);
    stack.show();
    ASSERT_TRUE(test::waitFor([this] { return !m_detail->isFetching(); }, 20000));
    QCoreApplication::processEvents();

    EXPECT_FALSE(log.lines().filter(QStringLiteral("Refused number read from the back end")).isEmpty())
        << log.lines().join(QLatin1Char('\n')).toStdString();
    const CashUpTableModel &lines = m_detail->linesTable()->model();
    // The four lines and the total.
    ASSERT_EQ(lines.rowCount(), 5) << log.lines().join(QLatin1Char('\n')).toStdString();
    for (int row = 0; row < lines.rowCount(); ++row)
        for (int column = 0; column < lines.columnCount(); ++column) {
            const QString cell = lines.cell(row, column).text();
            EXPECT_FALSE(test::brokenFigure(cell)) << row << ", " << column << ": " << cell.toStdString();
        }
    // Only the sound amounts count in the totals.
    EXPECT_EQ(lines.cell(4, 0).text(), QStringLiteral("Total"));
    EXPECT_EQ(lines.cell(4, 1).text(), QStringLiteral("12.50"));
    EXPECT_EQ(lines.cell(4, 2).text(), QStringLiteral("132.50"));
    for (const QLabel *label : m_detail->findChildren<QLabel *>())
        EXPECT_FALSE(test::brokenFigure(label->text())) << label->text().toStdString();
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(QLatin1Char('\n')).toStdString();
}
