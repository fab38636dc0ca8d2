// The till over a product box file that holds hostile numbers (written by the box's own writer):
// the numbers outside their fields are refused as the file is read, the products are listed and
// sold all the same, and only the sound price counts in the sale.
#include "models/basket.h"
#include "support/wait.h"
#include "till/product_card.h"
#include "till/products_and_search.h"
#include "till_fixture.h"

#include <QListView>
#include <cmath>
#include <limits>

using namespace vantro;

namespace {

class BoxNumbersTillTest : public test::TillFixture {
protected:
    // The stores go and the database is opened afresh from its files, as at the till's start.
    void reopenFromFiles() {
        cashier.reset();
        router->setContext(nullptr);
        context.reset();
        registry.reset();
        database.reset();
        openDatabase();
        initializeBoxes(*database);
        registry = std::make_unique<StoreRegistry>(services());
        context = std::make_unique<ScreenContext>(ScreenContext{*registry, *router, toasts, platform});
        router->setContext(context.get());
    }
    std::shared_ptr<Basket> openBasket() {
        for (const auto &basket : box<Basket>(QStringLiteral("basketBox")).values())
            if (basket->status == 1)
                return basket;
        return nullptr;
    }
};

TEST_F(BoxNumbersTillTest, HostileStoredNumbersAreRefusedOnReadingAndTheProductsStillSell) {
    storeCategory(QStringLiteral("cat-1"), QStringLiteral("Drinks"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each hostile product beside a sound one; names order the tiles.
    const struct {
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
        auto product = storeProduct(QString::fromLatin1(s.guid), QString::fromLatin1(s.name), s.sell);
        product->cost = s.cost;
        product->qty = s.qty;
        product->weight = s.weight;
        product->save();
    }
    log.clear();
    reopenFromFiles();
    for (const auto &product : box<Product>(QStringLiteral("productBox")).values()) {
        SCOPED_TRACE(product->name.value_or(QString()).toStdString());
        const bool sound = product->guid == QStringLiteral("p-d");
        EXPECT_EQ(product->sell.has_value(), sound);
        EXPECT_EQ(product->cost.has_value(), sound);
        EXPECT_EQ(product->qty.has_value(), sound);
        EXPECT_EQ(product->weight.has_value(), sound);
    }

    // A box decodes its records as they are read.
    EXPECT_FALSE(log.lines().filter(QStringLiteral("Refused number read from a box")).isEmpty())
        << log.lines().join(QLatin1Char('\n')).toStdString();
    ProductsAndSearch &products = *openTill().productPanel();
    products.selectCategoryGuid(QStringLiteral("cat-1"));
    QListView *view = products.gridView();
    TRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 4, 20000);
    for (int row = 0; row < 4; ++row) {
        const QPoint tile = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, tile);
        TRY_COMPARE_WITH_TIMEOUT(openLines().size(), size_t(row + 1), 20000);
    }
    // Only the sound product's price counts in the sale.
    double sum = 0;
    for (const auto &line : openLines()) {
        EXPECT_TRUE(std::isfinite(line->sell.value_or(0.0)))
            << line->productGuid.value_or(QString()).toStdString();
        sum += line->sell.value_or(0.0) * line->qty.value_or(0.0);
    }
    EXPECT_EQ(sum, 24.0);
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(QLatin1Char('\n')).toStdString();
}

} // namespace
