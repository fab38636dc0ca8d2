// The stores fixture with the catalogue boxes open as well (tags and their links, categories,
// brands, composite rows, attributes, options, variant links and barcodes) and the stand-in back
// end keeping what the stores write.
#pragma once

#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/barcode.h"
#include "models/brand.h"
#include "models/composite.h"
#include "models/product_tag.h"
#include "models/product_tag_join.h"
#include "models/product_variant_attribute_join.h"
#include "models/v_category.h"
#include "sale_store_fixture.h"

namespace vantro::test {

class CatalogueStoreTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        openCatalogueBoxes();
        backend.addWriteEndpoints();
    }

    void openCatalogueBoxes() {
        database->openBox<ProductTag>("productTagBox");
        database->openBox<ProductTagJoin>("productTagJoinBox");
        database->openBox<VCategory>("categoryBox");
        database->openBox<Brand>("brandBox");
        database->openBox<Composite>("compositeBox");
        database->openBox<Attribute>("attributeBox");
        database->openBox<AttributeLine>("attributeLineBox");
        database->openBox<ProductVariantAttributeJoin>("productVariantAttributeJoinBox");
        database->openBox<Barcode>("barcodeBox");
    }

    // What a box file holds: the stores go, the database is closed and opened afresh.
    template <class T> std::vector<std::shared_ptr<T>> reopened(const QString &boxName) {
        registry.reset();
        database.reset();
        openDatabase();
        openCatalogueBoxes();
        registry = std::make_unique<StoreRegistry>(services());
        return database->box<T>(boxName).values();
    }

    // A signed-in company and site with these guids (none: a record without guid).
    void signIn(std::optional<QString> companyGuid, std::optional<QString> siteGuid) {
        box<Company>("companyBox").add(makeRecord<Company>([&](Company &c) {
            c.guid = companyGuid;
            c.isSignedIn = true;
        }));
        box<Site>("siteBox").add(makeRecord<Site>([&](Site &s) {
            s.guid = siteGuid;
            s.isSignedIn = true;
        }));
    }

    template <class T, class Setter> std::shared_ptr<T> stored(const QString &boxName, Setter &&set) {
        auto record = makeRecord<T>(std::forward<Setter>(set));
        box<T>(boxName).add(record);
        return record;
    }
};

} // namespace vantro::test
