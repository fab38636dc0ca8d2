// The catalogue stores fixture with the stock boxes open as well: on-hand rows, stocktakes and
// their lines, supplier documents and their lines.
#pragma once

#include "catalogue_store_fixture.h"
#include "models/onhand.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"

namespace vantro::test {

class StockStoreTest : public CatalogueStoreTest {
protected:
    void SetUp() override {
        CatalogueStoreTest::SetUp();
        openStockBoxes();
    }

    void openStockBoxes() {
        database->openBox<Onhand>("onhandBox");
        database->openBox<StockTake>("stockTakeBox");
        database->openBox<StockTakeLine>("stockTakeLineBox");
        database->openBox<SupplierOrder>("supplierOrderBox");
        database->openBox<SupplierOrderLine>("supplierOrderLineBox");
    }

    // What a box file holds: the stores go, the database is closed and opened afresh.
    template <class T> std::vector<std::shared_ptr<T>> reopenedStock(const QString &boxName) {
        registry.reset();
        database.reset();
        openDatabase();
        openCatalogueBoxes();
        openStockBoxes();
        registry = std::make_unique<StoreRegistry>(services());
        return database->box<T>(boxName).values();
    }

    // A live, physical standard product unless `set` says otherwise.
    std::shared_ptr<Product> product(const QString &guid, std::function<void(Product &)> set = {}) {
        return stored<Product>("productBox", [&](Product &p) {
            p.guid = guid;
            p.name = guid;
            p.type = 1;
            p.isPhysical = 1;
            p.live = QStringLiteral("1");
            if (set)
                set(p);
        });
    }

    std::shared_ptr<Onhand> onhand(const QString &productGuid, std::optional<double> qty) {
        return stored<Onhand>("onhandBox", [&](Onhand &o) {
            o.sguid = QStringLiteral("s-1");
            o.productGuid = productGuid;
            o.onhandQty = qty;
            o.checked = 0;
            o.isSynced = o.isUploaded = true;
        });
    }
};

} // namespace vantro::test
