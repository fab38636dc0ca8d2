// The record sources of the record dropdowns over real box files and the stores.
#include "blocs/catalogue_store_fixture.h"
#include "components/searchable_dropdown/dropdown_record_sources.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "models/community.h"
#include "models/role.h"
#include "models/tax_type.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

// Makes a record whose name and guid are set and whose other fields stay as makeRecord leaves
// them. It suits record types that have both fields; the User below gets a guid alone and is built
// by hand.
template <class R> std::shared_ptr<R> sourceRecord(const QString &name, const QString &guid) {
    return test::makeRecord<R>([&](R &r) {
        r.name = name;
        r.guid = guid;
    });
}

class RecordSourceTest : public test::CatalogueStoreTest {
protected:
    void SetUp() override {
        // The base set-up runs first, because the lines after it open their boxes on the database
        // it works with. A source reading roles, communities or tax types needs these three boxes.
        CatalogueStoreTest::SetUp();
        database->openBox<Role>("roleBox");
        database->openBox<Community>("communityBox");
        database->openBox<TaxType>("taxTypeBox");
    }
    // Calls the loader to get a new task and runs that task to its end. Nothing is kept between
    // calls, so two loads with the same source read the box twice.
    template <class T> std::vector<T> load(const RecordItemsLoader<T> &loader) {
        return test::runTask(loader());
    }
};

TEST_F(RecordSourceTest, LoadersReadEveryRecordOfTheBoxInBoxOrder) {
    // Drinks goes in before Bakery on purpose: sorted by name, c2 would come first, so finding c1
    // at index 0 below proves box order.
    box<VCategory>("categoryBox").add(sourceRecord<VCategory>(QStringLiteral("Drinks"), "c1"));
    box<VCategory>("categoryBox").add(sourceRecord<VCategory>(QStringLiteral("Bakery"), "c2"));
    box<Brand>("brandBox").add(sourceRecord<Brand>(QStringLiteral("Acme"), "b1"));
    box<ProductTag>("productTagBox").add(sourceRecord<ProductTag>(QStringLiteral("Vegan"), "t1"));
    box<Attribute>("attributeBox").add(sourceRecord<Attribute>(QStringLiteral("Size"), "a1"));
    box<Role>("roleBox").add(sourceRecord<Role>(QStringLiteral("Manager"), "r1"));
    box<Site>("siteBox").add(sourceRecord<Site>(QStringLiteral("Airport"), "s1"));
    box<User>("userBox").add(test::makeRecord<User>([](User &u) { u.guid = QStringLiteral("u1"); }));
    box<Community>("communityBox").add(sourceRecord<Community>(QStringLiteral("Zed"), "p1"));
    // One source serves all the loaders, so the second brand load at the end goes through the same
    // object as the first.
    auto source = std::make_shared<StoreDropdownRecordSource>(*registry);

    const auto tags = load(productTagsLoader(source));
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags.front()->name, QStringLiteral("Vegan"));
    const auto categories = load(categoriesLoader(source));
    // An ASSERT, since the next line indexes the vector and must not run on an empty one.
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories[0]->guid, QStringLiteral("c1"));
    EXPECT_EQ(load(brandsLoader(source)).size(), 1u);
    EXPECT_EQ(load(attributesLoader(source)).size(), 1u);
    EXPECT_EQ(load(rolesLoader(source)).size(), 1u);
    EXPECT_EQ(load(sitesLoader(source)).size(), 1u);
    EXPECT_EQ(load(usersLoader(source)).size(), 1u);
    EXPECT_EQ(load(communitiesLoader(source)).size(), 1u);
    // The tax-type store fills its empty box with the built-in table.
    ASSERT_TRUE(
        test::waitFor([&] { return !load(taxTypesLoader(source)).empty(); }, test::kAsyncTimeoutMs));
    // The check covers the label built from the loaded records, rate first and then name, and
    // accepts the entry at any position in the table.
    const DropdownItems taxes = record_entries::taxTypes(load(taxTypesLoader(source)));
    EXPECT_TRUE(std::any_of(taxes.begin(), taxes.end(),
                            [](const auto &e) { return e.label == QStringLiteral("15.0 - Standard VAT"); }));

    // What the loader reads is the box at the moment of loading.
    box<Brand>("brandBox").add(sourceRecord<Brand>(QStringLiteral("Beta"), "b2"));
    // The count goes from 1 to 2 without a new source or loader set-up, so a source that cached
    // its first read would fail here.
    EXPECT_EQ(load(brandsLoader(source)).size(), 2u);
}

} // namespace
} // namespace vantro
