// The till over box files that hold hostile numbers (written by the box's own writer): the numbers
// outside their fields are refused as the files are read, the products are listed all the same, a
// product left without a selling price is refused at its tap (never sold at 0.00) and the sound one
// sells, and a stored sale with such totals is listed and shown without a broken figure.
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/tender.h"
#include "support/broken_figure.h"
#include "support/wait.h"
#include "till/product_card.h"
#include "till/products_and_search.h"
#include "till/sale_detail_screen.h"
#include "till/sales_history_screen.h"
#include "till/sales_table.h"
#include "till_fixture.h"

#include <QLabel>
#include <QListView>
#include <QRegularExpression>
#include <cmath>
#include <limits>

using namespace vantro;

namespace {

// Adds a restart to the fixture. A test stores its records, calls reopenFromFiles(), and only then
// checks them, so what it sees has been decoded from the files and is not the objects it filled in
// memory.
class BoxNumbersTillTest : public test::TillFixture {
protected:
    // The stores go and the database is opened afresh from its files, as at the till's start.
    void reopenFromFiles() {
        // Teardown runs from the users down to what they use: the router drops its raw pointer
        // before the context dies, the context goes before the registry it was built from, and the
        // database goes last. Another order would leave a pointer to a destroyed object for a
        // while.
        cashier.reset();
        router->setContext(nullptr);
        context.reset();
        registry.reset();
        database.reset();
        openDatabase();
        // The boxes are set up on the new database before a registry is built over it.
        initializeBoxes(*database);
        registry = std::make_unique<StoreRegistry>(services());
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, toasts, platform});
        // The router gets a plain pointer while the fixture's unique_ptr keeps ownership, so this
        // must be repeated whenever the context is rebuilt.
        router->setContext(context.get());
    }
    std::shared_ptr<Basket> openBasket() {
        for (const auto &basket : box<Basket>(QStringLiteral("basketBox")).values())
            if (basket->status == 1)
                return basket;
        return nullptr;
    }
};

// Goes from files to sale: stores four products, restarts, checks which fields survived, then taps
// each tile in turn and checks the toasts and the open lines.
TEST_F(BoxNumbersTillTest, HostileStoredNumbersAreRefusedOnReadingAndOnlyAPricedProductSells) {
    storeCategory(QStringLiteral("cat-1"), QStringLiteral("Drinks"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each hostile product beside a sound one; names order the tiles.
    const struct {
        // The name does two jobs: its first letter fixes the tile's row, so stored[row] is the
        // product at that row, and it is the start of the toast text expected below.
        const char *guid;
        const char *name;
        double sell, cost, qty, weight;
    } stored[] = {
        {"p-a", "A huge", 1e300, 1e300, 1e300, 1e300},
        {"p-b", "B not a number", nan, nan, nan, nan},
        {"p-c", "C negative", -1e20, -1e20, -1e20, -3},
        {"p-d", "D sound", 24, 10, 5, 0.5},
    };
    for (const auto &s : stored) {
        // The helper takes only the selling price, so the other numbers are set on the returned
        // record and saved a second time.
        auto product = storeProduct(QString::fromLatin1(s.guid), QString::fromLatin1(s.name), s.sell);
        product->cost = s.cost;
        product->qty = s.qty;
        product->weight = s.weight;
        product->save();
    }
    // Emptied after the writes, so that a refusal found in the log later can only come from the
    // reopening and the reads after it.
    log.clear();
    reopenFromFiles();
    for (const auto &product : box<Product>(QStringLiteral("productBox")).values()) {
        SCOPED_TRACE(product->name.value_or(QString()).toStdString());
        const bool sound = product->guid == QStringLiteral("p-d");
        // The field must be empty, not zero or clamped, for the three hostile products, and
        // present for p-d.
        EXPECT_EQ(product->sell.has_value(), sound);
        EXPECT_EQ(product->cost.has_value(), sound);
        EXPECT_EQ(product->qty.has_value(), sound);
        // Product C's weight is only -3, so this also covers a negative number of ordinary size,
        // not just huge ones.
        EXPECT_EQ(product->weight.has_value(), sound);
    }

    // A box decodes its records as they are read.
    EXPECT_FALSE(log.lines().filter(QStringLiteral("Refused number read from a box")).isEmpty())
        << log.lines().join(QLatin1Char('\n')).toStdString();
    ProductsAndSearch &products = *openTill().productPanel();
    products.selectCategoryGuid(QStringLiteral("cat-1"));
    QListView *view = products.gridView();
    // The tiles arrive after the category is chosen, so the test waits for them. A count of 4 also
    // proves that a refused number does not drop its product from the grid.
    TRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 4, 20000);
    // Cleared so that the toast count in the loop starts from zero.
    sink.toasts.clear();
    for (int row = 0; row < 4; ++row) {
        const QPoint tile = view->visualRect(view->model()->index(row, 0)).center();
        // visualRect() gives viewport coordinates, so the click goes to the viewport and not to
        // the view itself.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, tile);
        // Row 3 is "D sound", the one tap that should add a line. It comes last, so the open lines
        // must stay empty through the three refusals before it.
        if (row == 3) {
            TRY_COMPARE_WITH_TIMEOUT(openLines().size(), size_t(1), 20000);
            continue;
        }
        // Each tile without a price says why it is not sold, and adds nothing.
        TRY_COMPARE_WITH_TIMEOUT(sink.toasts.size(), size_t(row + 1), 20000);
        EXPECT_EQ(sink.toasts.back().title, QStringLiteral("Cannot add to the sale"));
        EXPECT_EQ(sink.toasts.back().message, QString::fromLatin1(stored[row].name) +
                                                  QStringLiteral(" has no selling price and cannot be sold. Set "
                                                                 "its price in Inventory and try again."));
        EXPECT_TRUE(openLines().empty());
    }
    // Still three after the fourth tap, so the sound product sold without a toast.
    EXPECT_EQ(sink.toasts.size(), 3u);
    // Only the sound product is on the sale, at its price.
    ASSERT_EQ(openLines().size(), 1u);
    EXPECT_EQ(openLines()[0]->productGuid, QStringLiteral("p-d"));
    double sum = 0;
    for (const auto &line : openLines()) {
        EXPECT_TRUE(std::isfinite(line->sell.value_or(0.0)))
            << line->productGuid.value_or(QString()).toStdString();
        // A missing price or quantity counts as 0 here and passes the finite check above, but then
        // the sum falls short of 24. One unit at 24 gives 24 × 1 = 24.
        sum += line->sell.value_or(0.0) * line->qty.value_or(0.0);
    }
    EXPECT_EQ(sum, 24.0);
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(QLatin1Char('\n')).toStdString();
}

// Collects the text of every label under the screen at any depth, hidden ones included, since
// findChildren() searches recursively and ignores visibility.
QStringList labelTexts(const QWidget &screen) {
    QStringList texts;
    for (const QLabel *label : screen.findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

} // namespace

TEST_F(BoxNumbersTillTest, AStoredSaleWithHostileTotalsIsListedAndShownWithoutABrokenFigure) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The totals mix the kinds of bad number: not a number, infinite, hugely positive and hugely
    // negative. The guid, document number and date are sound, so the sale can still be found and
    // listed.
    auto sale = test::makeRecord<Basket>([&](Basket &b) {
        b.guid = QStringLiteral("b-1");
        b.sguid = QStringLiteral("Main");
        b.cashierGuid = QStringLiteral("u1");
        b.documentNumber = QStringLiteral("S-1");
        b.status = 3;
        b.updatedAt = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 31));
        b.excl = nan;
        b.vat = -1e20;
        b.incl = 1e300;
        b.tenderTotal = std::numeric_limits<double>::infinity();
        b.tenderChange = 1e300;
        b.discount = 1e300;
        b.discountPercentage = nan;
        b.tip = -1e20;
        b.tipPercentage = 1e300;
        b.isSynced = b.isUploaded = true;
    });
    box<Basket>(QStringLiteral("basketBox")).add(sale);
    storeProduct(QStringLiteral("p-1"), QStringLiteral("Tea"), 24);
    box<BasketLine>(QStringLiteral("basketLineBox")).add(test::makeRecord<BasketLine>([&](BasketLine &l) {
        l.guid = QStringLiteral("bl-1");
        l.basketGuid = QStringLiteral("b-1");
        l.productGuid = QStringLiteral("p-1");
        // Quantity and price are sound while cost and discounts are not, so the line still has a
        // figure to show: 1 × 24.00.
        l.qty = 1.0;
        l.sell = 24.0;
        l.cost = 1e300;
        l.discount = nan;
        l.discountPercentage = -1e20;
        l.vat = 150.0;
        l.isSynced = l.isUploaded = true;
    }));
    box<Tender>(QStringLiteral("tenderBox")).add(test::makeRecord<Tender>([&](Tender &t) {
        t.guid = QStringLiteral("t-1");
        t.basketGuid = QStringLiteral("b-1");
        t.title = QStringLiteral("Cash");
        t.amount = 1e300;
        t.isSynced = t.isUploaded = true;
    }));
    log.clear();
    reopenFromFiles();
    // Read again from the reopened box, because the sale object above still holds the hostile
    // values it was given.
    const auto reread = box<Basket>(QStringLiteral("basketBox")).values();
    // Fatal on failure, since reread[0] is used from here to the end of the test.
    ASSERT_EQ(reread.size(), 1u);
    EXPECT_EQ(reread[0]->documentNumber, QStringLiteral("S-1"));
    // Only the bad field is lost: the record and its document number are still there.
    EXPECT_EQ(reread[0]->incl, std::nullopt);
    EXPECT_EQ(reread[0]->discountPercentage, std::nullopt);
    EXPECT_FALSE(log.lines().filter(QStringLiteral("Refused number read from a box")).isEmpty());

    // The sales history lists it.
    router->addRoute(QStringLiteral("/till/history"), [](const ScreenContext &context) -> QWidget * {
        return new SalesHistoryScreen(context);
    });
    auto *history = qobject_cast<SalesHistoryScreen *>(router->pushNamed(QStringLiteral("/till/history")));
    ASSERT_NE(history, nullptr);
    stack.resize(1300, 800);
    stack.show();
    QCoreApplication::processEvents();
    TRY_COMPARE_WITH_TIMEOUT(history->table()->salesModel().rowCount(), 1, 20000);
    const auto &model = history->table()->salesModel();
    // Checks every column of the one row through the model, so columns out of view are covered
    // too.
    for (int column = 0; column < model.columnCount(); ++column) {
        const QString cell = model.data(model.index(0, column)).toString();
        EXPECT_FALSE(test::brokenFigure(cell)) << column << ": " << cell.toStdString();
    }
    for (const QString &text : labelTexts(*history))
        EXPECT_FALSE(test::brokenFigure(text)) << text.toStdString();
    // Lets the history finish loading before the detail screen is opened.
    EXPECT_TRUE(test::waitFor([history] { return !history->isFetching(); }, 20000));

    // Its detail shows the line and the totals that were sound.
    auto *detail = new SaleDetailScreen(*context, reread[0]);
    detail->resize(1300, 800);
    detail->show();
    EXPECT_TRUE(test::waitFor([detail] { return !detail->isFetching(); }, 20000));
    QCoreApplication::processEvents();
    // Lines are found by their object name; the one stored line must appear once despite its
    // refused cost and discounts.
    EXPECT_EQ(detail->findChildren<QWidget *>(QStringLiteral("saleLine")).size(), 1);
    EXPECT_TRUE(labelTexts(*detail).contains(QStringLiteral("24.00")));
    for (const QString &text : labelTexts(*detail))
        EXPECT_FALSE(test::brokenFigure(text)) << text.toStdString();
    // Deleted while the context it was given is still alive, and before the last check, so an
    // error raised during its destruction is counted as well.
    delete detail;
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(QLatin1Char('\n')).toStdString();
}
