// The product, sale and customer pickers: their row texts, the till pick into the sale, the
// composite pick, and the row pictures loaded from the stand-in back end on 127.0.0.1.
#include "blocs/basket_bloc.h"
#include "blocs/product_bloc.h"
#include "components/picker_images.h"
#include "components/searchable_dropdown/picker_rows.h"
#include "models/attribute_line.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/community.h"
#include "models/product_variant_attribute_join.h"
#include "models/v_category.h"
#include "picker_fixture.h"
#include "shell/product_pickers.h"

#include <QBuffer>
#include <QImage>
#include <QListView>
#include <QTimeZone>

using namespace vantro;

namespace {

PickerRow rowOf(const SearchableDropdownMenuItem &entry) {
    return entry.data.value<PickerRow>();
}

class PickerRowsTest : public test::PickerTest {
protected:
    // A variant parent "T-Shirt" with its child "Red" of size "Large".
    void storeVariant() {
        box<Product>("productBox").add(product(QStringLiteral("parent"), QStringLiteral("T-Shirt"), 3));
        // The child's own name differs from anything built out of its parent and attributes, so a
        // label shows at once which of the two was used.
        auto child = product(QStringLiteral("child"), QStringLiteral("Child own name"), 4, 12.5);
        child->parent = QStringLiteral("parent");
        child->cost = 3.4;
        box<Product>("productBox").add(child);
        // Each pass stores one attribute line and the join that ties it to the child and its
        // parent. With the parent's name in front, the two lines give "T-Shirt / Red / Large".
        for (const auto &[guid, name] : {std::pair{"l-red", "Red"}, std::pair{"l-large", "Large"}}) {
            box<AttributeLine>("attributeLineBox").add(test::makeRecord<AttributeLine>([&](AttributeLine &l) {
                l.guid = QString::fromLatin1(guid);
                l.name = QString::fromLatin1(name);
            }));
            box<ProductVariantAttributeJoin>("productVariantAttributeJoinBox")
                .add(test::makeRecord<ProductVariantAttributeJoin>([&](ProductVariantAttributeJoin &j) {
                    // The prefix keeps one join per attribute line, here "j-l-red" and
                    // "j-l-large".
                    j.guid = QStringLiteral("j-") + QString::fromLatin1(guid);
                    j.variantProductGuid = QStringLiteral("child");
                    j.parentProductGuid = QStringLiteral("parent");
                    j.attributeLineGuid = QString::fromLatin1(guid);
                }));
        }
    }
};

TEST_F(PickerRowsTest, ProductRowsOfEachPicker) {
    // The order matters: the loop below compares products[i] with cases[i], and the checks after
    // it pick rows by index.
    std::vector<std::shared_ptr<Product>> products{
        product(QStringLiteral("flat"), QStringLiteral("Flat White"), 1, 12.5),
        product(QStringLiteral("x"), QStringLiteral("x"), 1, std::nullopt),
        product(QStringLiteral("nameless"), std::nullopt, 1),
        product(QStringLiteral("combo0"), QStringLiteral("Combo"), 2, 0.0),
        product(QStringLiteral("combo"), QStringLiteral("Combo priced"), 2, 12.5),
        product(QStringLiteral("shirt"), QStringLiteral("Shirt"), 3, 20.0),
    };
    products[0]->sku = QStringLiteral("FW-1");
    products[0]->cost = 4.0;
    const PickerCatalog catalog = PickerCatalog::fromStores(*registry);
    const DropdownItems till = picker_entries::tillProducts(products, catalog);
    const DropdownItems composite = picker_entries::compositeProducts(products, catalog);
    const DropdownItems cost = picker_entries::costProducts(products, catalog);
    const DropdownItems promo = picker_entries::promoProducts(products, catalog);
    // Stops the test here on a size mismatch, since the loop below indexes the entries without a
    // bounds check.
    ASSERT_EQ(till.size(), products.size());

    struct Case {
        const char *initials, *title, *till, *composite, *cost;
        PickerRow::Badge badge;
    };
    // Price and type decide the trailing text. "x" has no selling price and shows "0.0", while its
    // missing cost shows "0.00"; the nameless product gets the fixture's default price, "10.00". A
    // composite (type 2) asks for an option at price 0.0 but shows 12.50 once priced, whereas a
    // variant parent (type 3) asks for an option even with its price of 20.0.
    const Case cases[] = {
        {"FW", "Flat White", "12.50", "12.50", "4.00", PickerRow::Badge::none},
        {"X", "x", "0.0", "0.0", "0.00", PickerRow::Badge::none},
        {"", "", "10.00", "10.00", "0.00", PickerRow::Badge::none},
        {"C", "Combo", "Select Option", "Configurable", "0.00", PickerRow::Badge::composite},
        {"CP", "Combo priced", "12.50", "12.50", "0.00", PickerRow::Badge::composite},
        {"S", "Shirt", "Select Option", "Configurable", "0.00", PickerRow::Badge::variants},
    };
    for (size_t i = 0; i < products.size(); ++i) {
        SCOPED_TRACE(cases[i].title);
        const PickerRow row = rowOf(till[i]);
        EXPECT_EQ(till[i].value, products[i]->guid);
        EXPECT_EQ(row.initials, QString::fromUtf8(cases[i].initials));
        EXPECT_EQ(till[i].label, QString::fromUtf8(cases[i].title));
        EXPECT_EQ(row.trailing, QString::fromUtf8(cases[i].till));
        EXPECT_EQ(row.badge, cases[i].badge);
        EXPECT_EQ(rowOf(composite[i]).trailing, QString::fromUtf8(cases[i].composite));
        // Only the till rows carry a badge: the same combo and shirt have none in the composite
        // picker.
        EXPECT_EQ(rowOf(composite[i]).badge, PickerRow::Badge::none);
        EXPECT_EQ(rowOf(cost[i]).trailing, QString::fromUtf8(cases[i].cost));
        // Promo rows leave the trailing text unset, which differs from an empty text or a zero
        // price.
        EXPECT_FALSE(rowOf(promo[i]).trailing.has_value());
    }
    EXPECT_EQ(rowOf(till[0]).subtitle, QStringLiteral("FW-1"));
    // A product without a SKU gets an empty subtitle, not a placeholder.
    EXPECT_EQ(rowOf(till[1]).subtitle, QString());
    // The other pickers name a product without a name.
    EXPECT_EQ(cost[2].label, QStringLiteral("Unknown Product"));
    EXPECT_EQ(picker_entries::productTexts(products, catalog)[2].label, QStringLiteral("Unknown Product"));
}

// The colour is found by comparing guids, and an unset guid counts as a value that can match. Grey
// is the answer only when no category matches.
TEST(PickerCatalog, TileColourIsTheFirstCategoryOfTheProductsGuid) {
    const auto category = [](std::optional<QString> guid, const char *color) {
        return test::makeRecord<VCategory>([&](VCategory &c) {
            c.guid = std::move(guid);
            c.color = QString::fromLatin1(color);
        });
    };
    // Two categories share "k-1" to show that the earlier one, red, wins. The third has no guid
    // and is the match for a product that has no category guid.
    const PickerCatalog catalog({category(QStringLiteral("k-1"), "FF0000"), category(QStringLiteral("k-1"), "00FF00"),
                                 category(std::nullopt, "0000FF")},
                                {}, {}, {});
    Product product;
    product.categoryGuid = QStringLiteral("k-1");
    EXPECT_EQ(catalog.categoryColor(product), QColor(0xFF, 0, 0));
    product.categoryGuid = QStringLiteral("elsewhere");
    EXPECT_EQ(catalog.categoryColor(product), QColor(0xFF9E9E9E));
    product.categoryGuid.reset();
    // An unset category guid matches the category with an unset guid, so the result is blue and
    // not the grey fallback.
    EXPECT_EQ(catalog.categoryColor(product), QColor(0, 0, 0xFF));
    // A default-built catalog has no category to match even an unset guid, so the same product now
    // falls back to grey.
    EXPECT_EQ(PickerCatalog().categoryColor(product), QColor(0xFF9E9E9E));
}

// The same child goes through every kind of list, so the one picker that keeps the product's own
// name stands out against the others.
TEST_F(PickerRowsTest, VariantChildIsListedUnderItsVariantNameExceptInTheTillSearch) {
    storeVariant();
    const auto child = registry->get<ProductBloc>().productByGuid(QStringLiteral("child"));
    ASSERT_TRUE(child);
    const std::vector<std::shared_ptr<Product>> products{child};
    // Built after storeVariant, so that the parent, the attribute lines and the joins are already
    // in the stores it reads from.
    const PickerCatalog catalog = PickerCatalog::fromStores(*registry);
    const QString variantName = QStringLiteral("T-Shirt / Red / Large");
    EXPECT_EQ(picker_entries::costProducts(products, catalog)[0].label, variantName);
    EXPECT_EQ(picker_entries::promoProducts(products, catalog)[0].label, variantName);
    EXPECT_EQ(picker_entries::compositeProducts(products, catalog)[0].label, variantName);
    EXPECT_EQ(picker_entries::productTexts(products, catalog)[0].shownText(), variantName);
    EXPECT_EQ(picker_entries::tillProducts(products, catalog)[0].label, QStringLiteral("Child own name"));
    // The cost comes from the child itself, 3.4, and is written with two decimals.
    EXPECT_EQ(rowOf(picker_entries::costProducts(products, catalog)[0]).trailing, QStringLiteral("3.40"));
}

TEST(PickerEntries, SaleRows) {
    const auto basket = [](std::optional<QString> number, std::optional<QString> note,
                           std::optional<QDateTime> updatedAt) {
        return test::makeRecord<Basket>([&](Basket &b) {
            b.guid = QStringLiteral("b");
            b.documentNumber = std::move(number);
            b.note = std::move(note);
            b.updatedAt = std::move(updatedAt);
        });
    };
    auto full = basket(QStringLiteral("S-001"), QStringLiteral("Table 4"),
                       QDateTime(QDate(2024, 3, 5), QTime(9, 7), Qt::UTC));
    full->lineQty = 3;
    full->incl = 45.5;
    // The first basket's note is the literal text "null" and the second's is an empty string. Both
    // count as no note, so both rows are labelled "Sale".
    const DropdownItems entries = picker_entries::sales({
        basket(std::nullopt, QStringLiteral("null"), std::nullopt),
        basket(std::nullopt, QString(), std::nullopt),
        full,
    });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].label, QStringLiteral("Sale"));
    EXPECT_EQ(entries[1].label, QStringLiteral("Sale"));
    EXPECT_EQ(rowOf(entries[0]).subtitle, QStringLiteral("Date: No Date"));
    // Quantity and total were not set on this basket, and they are shown as zeros instead of being
    // left out.
    EXPECT_EQ(rowOf(entries[0]).detail, QStringLiteral("Items: 0, Total: R0.00"));
    EXPECT_EQ(entries[2].label, QStringLiteral("S-001 - Table 4"));
    EXPECT_EQ(entries[2].value, QStringLiteral("b"));
    // The stored time as it is, whatever the till's own time zone.
    EXPECT_EQ(rowOf(entries[2]).subtitle, QStringLiteral("Date: 5/3/2024 9:7"));
    EXPECT_EQ(rowOf(entries[2]).detail, QStringLiteral("Items: 3, Total: R45.50"));
}

TEST(PickerEntries, CustomerRowsAreSortedAndOnlyCustomersShowABalance) {
    const auto record = [](const char *guid, std::optional<QString> name, const char *type,
                           std::optional<QString> email, std::optional<QString> number) {
        return test::makeRecord<Community>([&](Community &c) {
            c.guid = QString::fromLatin1(guid);
            c.name = std::move(name);
            c.type = QString::fromLatin1(type);
            c.email = std::move(email);
            c.number = std::move(number);
        });
    };
    // Deliberately out of order: zed, Bob, Acme and a record without a name, which must come out
    // as the empty label, Acme, Bob, zed.
    std::vector<std::shared_ptr<Community>> records{
        record("zed", QStringLiteral("zed"), "0", QString(), QStringLiteral("082")),
        record("bob", QStringLiteral("Bob"), "0", QStringLiteral("b@x.co"), QStringLiteral("083")),
        record("sup", QStringLiteral("Acme"), "1", QStringLiteral("a@x.co"), std::nullopt),
        record("none", std::nullopt, "2", std::nullopt, std::nullopt),
    };
    // Index 1 is Bob only until customers() runs, because that call reorders this vector; the
    // balance has to be set before it.
    records[1]->currentBalance = 12.5;
    const DropdownItems entries = picker_entries::customers(records);
    EXPECT_EQ(test::labelsOf(entries), (QStringList{QString(), QStringLiteral("Acme"), QStringLiteral("Bob"),
                                                     QStringLiteral("zed")}));
    // The sort happens in the caller's own vector: "none" went in last and is now in front. Code
    // that keeps indexes into the list must not use them after the call.
    EXPECT_EQ(records.front()->guid, QStringLiteral("none"));
    EXPECT_EQ(rowOf(entries[1]).subtitle, QStringLiteral("a@x.co"));
    // Acme has type "1", so it shows no balance at all; only type "0" records have one here, as
    // Bob and zed do.
    EXPECT_FALSE(rowOf(entries[1]).trailing.has_value());
    // Email and number are joined by a dash when both have text. An empty email, as on zed's row
    // below, leaves the number alone without a dash.
    EXPECT_EQ(rowOf(entries[2]).subtitle, QStringLiteral("b@x.co - 083"));
    EXPECT_EQ(rowOf(entries[2]).trailing, QStringLiteral("12.50"));
    EXPECT_EQ(rowOf(entries[2]).trailingCaption, QStringLiteral("Current Balance"));
    EXPECT_EQ(rowOf(entries[3]).subtitle, QStringLiteral("082"));
    // A customer whose balance was not set still shows one, as zero.
    EXPECT_EQ(rowOf(entries[3]).trailing, QStringLiteral("0.00"));
    EXPECT_EQ(rowOf(entries[3]).initials, QStringLiteral("Z"));
    EXPECT_FALSE(rowOf(entries[0]).trailing.has_value());
}

// --- the pickers on screen ----------------------------------------------------------------------

class PickerWidgetTest : public test::PickerTest {
protected:
    // Places the picker in the window, opens its dropdown and returns once the list is on show, so
    // that entries can be tapped. The reference returned belongs to the picker and ends with it.
    // The wait is checked with EXPECT because gtest's ASSERT macros need a function returning
    // void; after a timeout the test therefore goes on.
    template <class W> SearchableDropdown &open(W *picker) {
        window.place(picker, 40);
        picker->dropdown().showDropdownDialog();
        EXPECT_TRUE(test::waitFor(
            [picker] {
                // The popup can be missing or still show other content while the loader's task
                // runs, so both are tested on each poll.
                auto *popup = picker->dropdown().popup();
                return popup && popup->content() == DropdownPopup::Content::list;
            },
            test::kAsyncTimeoutMs));
        return picker->dropdown();
    }
    // Counts the lines straight from the store, so a test sees a pick's effect without going
    // through the picker.
    qsizetype basketLines() { return qsizetype(registry->get<BasketBloc>().basketLineBox().values().size()); }

    // As a member, the window lives until the fixture object is destroyed, which is after
    // TearDown. The tests that open a picker delete it at their end, so it is gone before TearDown
    // resets the router.
    test::DropdownWindow window;
};

// The same picker is used before and after the permission is granted, so the second pick shows
// that the right is looked up at the pick and not fixed when the picker is built.
TEST_F(PickerWidgetTest, TillPickAddsALineOnlyWithTheSalePermission) {
    signIn(false);
    auto flat = product(QStringLiteral("flat"), QStringLiteral("Flat White"), 1, 12.5);
    box<Product>("productBox").add(flat);
    QStringList added;
    // The callback takes a text, and a pick does not go through it: added must still be empty
    // after the line has reached the basket.
    auto *picker = new VDropdownProducts(*context, test::fixedLoader<Product>({flat}),
                                         [&added](const QString &text) { added.append(text); });
    SearchableDropdown &dropdown = open(picker);
    EXPECT_EQ(dropdown.selectionText(), QStringLiteral("Search Products by Name, SKU, Category, Brand, Tags..."));
    test::tapEntry(dropdown.popup(), 0);
    // The search closes before the pick is handled and forgets it.
    EXPECT_EQ(dropdown.popup(), nullptr);
    EXPECT_FALSE(dropdown.controller().chosenItem().has_value());
    // Something that must not happen gives no condition to wait for, so the event loop runs for a
    // fixed time in which a wrongly added line could appear.
    QTest::qWait(50);
    EXPECT_EQ(basketLines(), 0);
    // Without the permission the pick ends silently: no line and no message either.
    EXPECT_TRUE(sink.toasts.empty());

    // This is the link that signIn(false) left out; user and permission are already stored.
    box<UserPermission>("userPermissionBox").add(test::makeRecord<UserPermission>([](UserPermission &l) {
        l.guid = QStringLiteral("u-1_p-sale");
        l.userGuid = QStringLiteral("u-1");
        l.permissionGuid = QStringLiteral("p-sale");
    }));
    dropdown.showDropdownDialog();
    ASSERT_TRUE(test::waitFor(
        [&dropdown] {
            return dropdown.popup() && dropdown.popup()->content() == DropdownPopup::Content::list;
        },
        test::kAsyncTimeoutMs));
    test::tapEntry(dropdown.popup(), 0);
    // The line is added asynchronously after the tap, so the count is polled and not read at once.
    ASSERT_TRUE(test::waitFor([this] { return basketLines() == 1; }, test::kAsyncTimeoutMs));
    EXPECT_EQ(registry->get<BasketBloc>().basketLineBox().values().front()->productGuid, QStringLiteral("flat"));
    EXPECT_TRUE(added.isEmpty());
    delete picker;
}

TEST_F(PickerWidgetTest, CompositePickHandsThePlainNameAndDropsAVanishedProduct) {
    auto child = product(QStringLiteral("child"), QStringLiteral("Own"), 4);
    // This parent guid leads to no stored product, so no variant name can be built and the pick
    // must hand over the plain name "Own".
    child->parent = QStringLiteral("missing-parent");
    // Shared between test and loader, so that the test can change what a later load returns.
    auto list = std::make_shared<std::vector<std::shared_ptr<Product>>>(std::vector{child});
    std::vector<CompositePick> picks;
    // Each call copies the list as it stands at that moment into the coroutine's parameter.
    // Clearing the shared list afterwards affects later loads but not one already started.
    RecordLoader<Product> loader = [list]() {
        return [](std::vector<std::shared_ptr<Product>> products) -> QCoro::Task<std::vector<std::shared_ptr<Product>>> {
            co_return products;
        }(*list);
    };
    auto *picker = new VDropdownProductComposite(*registry, loader,
                                                 [&picks](const CompositePick &pick) { picks.push_back(pick); });
    SearchableDropdown &dropdown = open(picker);
    EXPECT_EQ(dropdown.selectionText(), QStringLiteral("Select..."));
    test::tapEntry(dropdown.popup(), 0);
    ASSERT_TRUE(test::waitFor([&picks] { return picks.size() == 1; }, test::kAsyncTimeoutMs));
    // Compares the shared pointers, so the pick must hand over the very record the loader returned
    // and not an equal copy.
    EXPECT_EQ(picks[0].product, child);
    EXPECT_EQ(picks[0].productNameWithAttributes, QStringLiteral("Own"));

    // Between the pick and the fresh load the product left the list.
    dropdown.showDropdownDialog();
    ASSERT_TRUE(test::waitFor(
        [&dropdown] {
            return dropdown.popup() && dropdown.popup()->content() == DropdownPopup::Content::list;
        },
        test::kAsyncTimeoutMs));
    // The order is essential: the popup has already loaded its list, so the row can still be
    // tapped, while the load that follows the pick finds nothing. Cleared before opening, there
    // would be no entry to tap.
    list->clear();
    test::tapEntry(dropdown.popup(), 0);
    QTest::qWait(50);
    // The count stays at the one pick from before, so a product missing from the fresh load is
    // dropped without calling the callback.
    EXPECT_EQ(picks.size(), 1u);
    delete picker;
}

// Unlike the till search, this picker keeps the chosen entry on show, and a cleared choice is
// reported to the callback as an unset value.
TEST_F(PickerWidgetTest, ReportFilterKeepsItsChoiceAndTellsTheClear) {
    std::vector<std::optional<QString>> values;
    auto *picker = new VDropdownProductSelect(
        *registry, test::fixedLoader<Product>({product(QStringLiteral("flat"), QStringLiteral("Flat White"), 1)}),
        [&values](const std::optional<QString> &value) { values.push_back(value); });
    SearchableDropdown &dropdown = open(picker);
    EXPECT_EQ(dropdown.selectionText(), QStringLiteral("All Products"));
    test::tapEntry(dropdown.popup(), 0);
    EXPECT_EQ(dropdown.selectionText(), QStringLiteral("Flat White"));
    test::tap(dropdown.findChild<QWidget *>(QStringLiteral("dropdownClearIcon")));
    // One call for the pick and one for the clear, in that order. The pick hands over the
    // product's guid, not the name shown.
    EXPECT_EQ(values, (std::vector<std::optional<QString>>{QStringLiteral("flat"), std::nullopt}));
    EXPECT_EQ(dropdown.selectionText(), QStringLiteral("All Products"));
    delete picker;
}

// One popup is used for both searches: the first finds nobody and offers to add, the second still
// finds Bob in the list loaded at the start.
TEST_F(PickerWidgetTest, CustomerSearchAddsWithTheSearchTextAndKeepsItsList) {
    auto customer = test::makeRecord<Community>([](Community &c) {
        c.guid = QStringLiteral("c-1");
        c.name = QStringLiteral("Bob");
        c.type = QStringLiteral("0");
    });
    box<Community>("communityBox").add(customer);
    QStringList added;
    std::vector<std::optional<QString>> values;
    auto *picker = new VDropdownCustomerDetailed(
        *registry, test::fixedLoader<Community>({customer}),
        [&values](const std::optional<QString> &value) { values.push_back(value); },
        [&added](const QString &text) { added.append(text); });
    SearchableDropdown &dropdown = open(picker);
    EXPECT_EQ(dropdown.selectionText(), QStringLiteral("Search Customers by Name, Email, Phone Number..."));
    // Lives to the end of the test, so the shortened durations hold for both searches.
    ScopedDurationScale fast(0.01);
    // "Zoe" matches no customer, so the popup swaps its list for the tile that offers to add one.
    ASSERT_TRUE(test::search(dropdown.popup(), QStringLiteral("Zoe")));
    ASSERT_TRUE(
        test::waitFor([&dropdown] { return dropdown.popup()->content() == DropdownPopup::Content::addTile; },
                      test::kAsyncTimeoutMs));
    test::tap(dropdown.popup()->addTile());
    EXPECT_EQ(added, QStringList{QStringLiteral("Zoe")});
    // Tapping the add tile must leave the loaded items in place, because the next search runs on
    // them.
    EXPECT_TRUE(dropdown.controller().items());
    // Lower-case "bo" has to find "Bob", so the match ignores case.
    ASSERT_TRUE(test::search(dropdown.popup(), QStringLiteral("bo")));
    ASSERT_TRUE(
        test::waitFor([&dropdown] { return dropdown.popup()->content() == DropdownPopup::Content::list; },
                      test::kAsyncTimeoutMs));
    test::tapEntry(dropdown.popup(), 0);
    EXPECT_EQ(values, (std::vector<std::optional<QString>>{QStringLiteral("c-1")}));
    delete picker;
}

// --- pictures -----------------------------------------------------------------------------------

QByteArray pngOf(QSize size) {
    // A real encoded picture is needed because the cache decodes what it receives; one plain
    // colour keeps the file small even at large dimensions.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A load that settles, whether as a picture or as a failure, emits imageReady once, and later
// requests get the stored state. The signal alone therefore does not mean success; the state has
// to be asked for.
TEST_F(PickerWidgetTest, PicturesLoadOnceAndFailuresKeepTheInitials) {
    backend.route(QStringLiteral("GET"), QStringLiteral("/ok.png"),
                  test::Answer{test::Answer::Kind::reply, 200, pngOf({400, 300}), "image/png", {}});
    backend.route(QStringLiteral("GET"), QStringLiteral("/missing.png"), test::Answer::text(404, "gone"));
    // 4096 bytes against a limit of 2048. The bytes are no PNG either, so this answer could not
    // become a picture in any case.
    backend.route(QStringLiteral("GET"), QStringLiteral("/huge.png"),
                  test::Answer{test::Answer::Kind::reply, 200, QByteArray(4096, 'x'), "image/png", {}});
    // Refused for its long side, 7000 against the limit of 6000. The total cannot be the measure:
    // this picture has 70,000 pixels, while ok.png has 120,000 and must load.
    backend.route(QStringLiteral("GET"), QStringLiteral("/giant.png"),
                  test::Answer{test::Answer::Kind::reply, 200, pngOf({7000, 10}), "image/png", {}});
    // Status 200 and a small body pass the earlier hurdles, so this case fails only when the text
    // is decoded.
    backend.route(QStringLiteral("GET"), QStringLiteral("/junk.png"), test::Answer::text(200, "not a picture"));
    PickerImageLimits limits;
    // Both limits are set before the cache is constructed, since it receives them through its
    // constructor.
    limits.maxBytes = 2048;
    limits.maxPixels = 6000;
    PickerImageCache cache(limits);
    QStringList ready;
    QObject::connect(&cache, &PickerImageCache::imageReady, [&ready](const QString &a) { ready.append(a); });

    const QString ok = backend.baseUrl() + QStringLiteral("/ok.png");
    EXPECT_EQ(cache.request(ok), PickerImageCache::State::loading);
    // Asked again while the first load is under way, the cache reports loading and starts no
    // second one; the request count below confirms it.
    EXPECT_EQ(cache.request(ok), PickerImageCache::State::loading);
    ASSERT_TRUE(test::waitFor([&ready] { return ready.size() == 1; }, test::kAsyncTimeoutMs));
    QImage image;
    // Only a ready state fills the image passed in, which is why this call comes after the signal.
    EXPECT_EQ(cache.request(ok, &image), PickerImageCache::State::ready);
    // Scaled down to the thumbnail size, once.
    EXPECT_LE(std::max(image.width(), image.height()), limits.maxSide * 2);
    // Three requests for the same address have led to a single GET.
    EXPECT_EQ(backend.requests(QStringLiteral("GET"), QStringLiteral("/ok.png")).size(), 1u);

    for (const char *path : {"/missing.png", "/huge.png", "/giant.png", "/junk.png"}) {
        SCOPED_TRACE(path);
        const QString address = backend.baseUrl() + QString::fromLatin1(path);
        // Counted before the request, so the wait below is for this address's signal and not for
        // an earlier one.
        const qsizetype before = ready.size();
        cache.request(address);
        ASSERT_TRUE(test::waitFor([&] { return ready.size() == before + 1; }, test::kAsyncTimeoutMs));
        // The second request gets the stored failure at once instead of going back to loading.
        EXPECT_EQ(cache.request(address), PickerImageCache::State::failed);
    }
    // An address that is not served over HTTP also starts as loading and is refused later through
    // the signal, so callers need no separate path for it.
    EXPECT_EQ(cache.request(QStringLiteral("file:///etc/passwd")), PickerImageCache::State::loading);
    // Six signals in all: one for ok.png, four for the failing paths in the loop and one for this
    // address.
    ASSERT_TRUE(test::waitFor([&] { return ready.size() == 6; }, test::kAsyncTimeoutMs));
    EXPECT_EQ(cache.request(QStringLiteral("file:///etc/passwd")), PickerImageCache::State::failed);
}

} // namespace
