// A stock take whose box files hold hostile figures (written by the box's own writer): the figures
// outside what their fields hold are refused as the files are read, and the stock take still opens
// with its lines, none of them showing a broken figure.
#include "blocs/stock_take_bloc.h"
#include "manage/manage_fixture.h"
#include "models/product.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "stocktake/stocktake_detail_screen.h"
#include "stocktake/v_table_stocktake_lines_detail.h"
#include "support/broken_figure.h"
#include "support/wait.h"

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <limits>

using namespace vantro;

namespace {

// Fixture that can throw away the running stores and rebuild them over the same box files, so a
// test sees what reading from disk yields rather than objects still in memory.
class StockTakeNumbersTest : public test::ManageFixture {
protected:
    // Waits up to 20 seconds for a screen still fetching, since the base teardown must not run
    // under a fetch in progress. A test that never opened the screen skips the wait.
    void TearDown() override {
        if (m_detail)
            EXPECT_TRUE(test::waitFor([this] { return !m_detail || !m_detail->isFetching(); }, 20000));
        ManageFixture::TearDown();
    }
    // The stores go and the database is opened afresh from its files, as at the till's start.
    void reopenFromFiles() {
        // Teardown runs from user to used: the router lets go of the context, the context of the
        // registry it was built on, and the database goes last. The rebuild below runs in the
        // opposite order.
        router->setContext(nullptr);
        context.reset();
        registry.reset();
        database.reset();
        openDatabase();
        initializeBoxes(*database);
        registry = std::make_unique<StoreRegistry>(services());
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, presenter, platform});
        router->setContext(context.get());
    }

    // Turns null by itself when the screen is deleted, which is why TearDown tests it again inside
    // the wait.
    QPointer<StockTakeDetailScreen> m_detail;
};

} // namespace

TEST_F(StockTakeNumbersTest, HostileStoredFiguresAreRefusedAndTheStockTakeStillOpens) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    box<StockTake>(QStringLiteral("stockTakeBox")).add(test::makeRecord<StockTake>([&](StockTake &s) {
        s.guid = QStringLiteral("st-1");
        s.sguid = QStringLiteral("s1");
        s.type = 0;
        s.status = 1;
        // Each header figure is broken in its own way: not a number, finite but huge, hugely
        // negative, and infinite.
        s.expected = nan;
        s.actual = 1e300;
        s.difference = -1e20;
        s.total = std::numeric_limits<double>::infinity();
        s.updatedAt = QDateTime(QDate(2025, 3, 5), QTime(10, 0));
        s.isSynced = s.isUploaded = true;
    }));
    // Each line beside a sound one; the names order the rows.
    const struct {
        const char *guid;
        const char *name;
        // Only row d is consistent: 3 counted against 5 expected gives -2. Row c mixes an ordinary
        // -5 with two figures of magnitude 1e20.
        double expected, actual, difference;
    } lines[] = {
        {"a", "A not a number", nan, nan, nan},
        {"b", "B huge", 1e300, 1e300, -1e300},
        {"c", "C negative count", -1e20, -5, 1e20},
        {"d", "D sound", 5, 3, -2},
    };
    for (const auto &l : lines) {
        const QString product = QStringLiteral("p-") + QLatin1String(l.guid);
        box<Product>(QStringLiteral("productBox")).add(test::makeRecord<Product>([&](Product &p) {
            p.guid = product;
            p.cguid = QStringLiteral("c1");
            p.name = QString::fromLatin1(l.name);
            p.type = 1;
            p.live = QStringLiteral("1");
        }));
        box<StockTakeLine>(QStringLiteral("stockTakeLineBox"))
            .add(test::makeRecord<StockTakeLine>([&](StockTakeLine &line) {
                line.guid = QStringLiteral("stl-") + QLatin1String(l.guid);
                line.stocktakeGuid = QStringLiteral("st-1");
                line.productGuid = product;
                line.expected = l.expected;
                line.actual = l.actual;
                line.difference = l.difference;
                line.counted = true;
                line.isSynced = line.isUploaded = true;
            }));
    }
    // Emptied before the reopening so that a refusal found later comes from reading the files, not
    // from the writes above.
    log.clear();
    reopenFromFiles();
    const auto stockTake = registry->get<StockTakeBloc>().stockTakeByGuid(QStringLiteral("st-1"));
    ASSERT_NE(stockTake, nullptr);
    EXPECT_EQ(stockTake->expected, std::nullopt);
    EXPECT_EQ(stockTake->total, std::nullopt);
    // This loop would pass with no lines at all; the row count of 4 checked further down rules
    // that out.
    for (const auto &line : registry->get<StockTakeBloc>().linesOf(*stockTake)) {
        SCOPED_TRACE(line->guid.value_or(QString()).toStdString());
        const bool sound = line->guid == QStringLiteral("stl-d");
        // The actual figure is left out here, as row c's -5 is not out of range by size alone.
        EXPECT_EQ(line->expected.has_value(), sound);
        EXPECT_EQ(line->difference.has_value(), sound);
    }
    // A box decodes its records as they are read.
    EXPECT_FALSE(log.lines().filter(QStringLiteral("Refused number read from a box")).isEmpty());

    m_detail = show(new StockTakeDetailScreen(
        *context, stockTake, [] {}, [] {}));
    ASSERT_TRUE(test::waitFor([this] { return !m_detail->isFetching(); }, 20000));
    // Lets events still queued when the fetch ends be handled before the table is read.
    QCoreApplication::processEvents();
    const auto &model = m_detail->table().model();
    // All four lines must appear: a refused figure empties its field but does not drop the line.
    ASSERT_EQ(model.rowCount(), 4);
    for (int row = 0; row < model.rowCount(); ++row)
        for (int column = 0; column < model.columnCount(); ++column) {
            const QString cell = model.data(model.index(row, column)).toString();
            EXPECT_FALSE(test::brokenFigure(cell)) << row << ", " << column << ": " << cell.toStdString();
        }
    // Names sort the rows, so index 3 is "D sound"; its 5 and 3 must come through intact, shown
    // with one decimal.
    EXPECT_EQ(model.data(model.index(3, 1)).toString(), "5.0");
    EXPECT_EQ(model.data(model.index(3, 2)).toString(), "3.0");
    // The labels cover figures shown outside the table cells.
    for (const QLabel *label : m_detail->findChildren<QLabel *>())
        EXPECT_FALSE(test::brokenFigure(label->text())) << label->text().toStdString();
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(QLatin1Char('\n')).toStdString();
}
