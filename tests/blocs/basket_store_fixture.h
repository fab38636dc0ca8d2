// The stores fixture with the basket and product stores' boxes open as well, a signed-in site and user, and
// small makers of catalogue records.
#pragma once

#include "blocs/basket_bloc.h"
#include "models/basket_line.h"
#include "models/brand.h"
#include "models/composite.h"
#include "models/product_tag.h"
#include "models/product_tag_join.h"
#include "models/v_category.h"
#include "store_fixture.h"

namespace vantro::test {

class BasketStoreTest : public StoreTest {
protected:
    // The base set-up comes first because openBasketBoxes() works on the database it provides.
    void SetUp() override {
        StoreTest::SetUp();
        openBasketBoxes();
    }

    // Called from SetUp() and again from reopened(), so a box added here is open in both places.
    void openBasketBoxes() {
        database->openBox<BasketLine>("basketLineBox");
        database->openBox<Composite>("compositeBox");
        // The basket store finds products through the product store, which keeps these open too.
        database->openBox<ProductTag>("productTagBox");
        database->openBox<ProductTagJoin>("productTagJoinBox");
        database->openBox<VCategory>("categoryBox");
        database->openBox<Brand>("brandBox");
    }

    BasketBloc &store() { return registry->get<BasketBloc>(); }

    // What the box files hold: the stores go, the database is closed and opened afresh.
    template <class T> std::vector<std::shared_ptr<T>> reopened(const QString &boxName) {
        // The stores go before the database they work on. Afterwards a reference from an earlier
        // store() call is dead and records taken earlier are not the ones in the new boxes, so a
        // test that goes on must fetch both again.
        registry.reset();
        database.reset();
        openDatabase();
        openBasketBoxes();
        registry = std::make_unique<StoreRegistry>(services());
        return database->box<T>(boxName).values();
    }

    // Not part of SetUp(), so that a test can run without a signed-in user. Creating a basket
    // needs one.
    void signIn(const QString &siteName = QStringLiteral("Main"),
                const QString &userGuid = QStringLiteral("u-1")) {
        box<Site>("siteBox").add(makeRecord<Site>([&](Site &s) {
            s.guid = QStringLiteral("s-1");
            s.name = siteName;
            s.isSignedIn = true;
        }));
        box<User>("userBox").add(makeRecord<User>([&](User &u) {
            u.guid = userGuid;
            u.fname = QStringLiteral("Thandi");
            u.sname = QStringLiteral("Mokoena");
            u.isSignedIn = true;
        }));
    }

    // The sku and tax values are derived from the guid, "bread" giving "SKU-bread" and
    // "tax-bread", and tests compare lines with them. Passing std::nullopt leaves a price or rate
    // unset, which is not the same as 0.
    std::shared_ptr<Product> addProduct(const QString &guid, std::optional<double> sell, qint64 type = 1,
                                        std::optional<double> vat = 15.0, std::optional<double> cost = 5.0) {
        auto product = makeRecord<Product>([&](Product &p) {
            p.guid = guid;
            p.sku = QStringLiteral("SKU-") + guid;
            p.sell = sell;
            p.cost = cost;
            p.vat = vat;
            p.tax = QStringLiteral("tax-") + guid;
            p.type = type;
        });
        box<Product>("productBox").add(product);
        return product;
    }

    // The guid joins parent and component, so one component can have rows in several composites.
    // An empty qty stays unset.
    std::shared_ptr<Composite> addRow(const QString &parent, const QString &component,
                                      std::optional<double> qty) {
        auto row = makeRecord<Composite>([&](Composite &c) {
            c.guid = parent + QStringLiteral("/") + component;
            c.parentGuid = parent;
            c.productGuid = component;
            c.qty = qty;
        });
        box<Composite>("compositeBox").add(row);
        return row;
    }

    // This look-up may write: when no basket is open, the store creates and stores one.
    std::shared_ptr<Basket> openBasket() { return runTask(store().getMostRecentBasket()); }
};

} // namespace vantro::test
