// The search filters over real boxes: what each one finds, leaves out, and in which order.
#include "blocs/catalogue_store_fixture.h"
#include "models/community.h"
#include "models/stocktake_line.h"
#include "models/supplier_order.h"
#include "shell/search_filters.h"

using namespace vantro;

namespace {

class SearchFilterTest : public test::CatalogueStoreTest {
protected:
    void SetUp() override {
        CatalogueStoreTest::SetUp();
        database->openBox<Community>("communityBox");
        stored<VCategory>("categoryBox", [](VCategory &c) {
            c.guid = QStringLiteral("cat-1");
            c.name = QStringLiteral("Drinks");
        });
        stored<Brand>("brandBox", [](Brand &b) {
            b.guid = QStringLiteral("br-1");
            b.name = QStringLiteral("cola");
        });
        stored<ProductTag>("productTagBox", [](ProductTag &t) {
            t.guid = QStringLiteral("t-1");
            t.name = QStringLiteral("Cola");
        });
        product("p-coke", "Coca-Cola", "111");
        product("p-brand", "Zebra", "222", 1, [](Product &p) { p.brandGuid = QStringLiteral("br-1"); });
        product("p-tag", "apple", "333");
        stored<ProductTagJoin>("productTagJoinBox", [](ProductTagJoin &j) {
            j.productGuid = QStringLiteral("p-tag");
            j.tagGuid = QStringLiteral("t-1");
        });
        product("p-code", "Bread", "6001234567890", 1, [](Product &p) { p.categoryGuid = QStringLiteral("cat-1"); });
        product("p-scan", "Milk", "M1");
        stored<Barcode>("barcodeBox", [](Barcode &b) {
            b.guid = QStringLiteral("bc-1");
            b.productGuid = QStringLiteral("p-scan");
            b.barcode = QStringLiteral("6009876543210");
        });
        product("p-parent", "Shirt", "SH", 3);
        product("p-child", "Shirt Red", "SH-R", 4);
        stored<Product>("productBox", [](Product &p) {
            p.guid = QStringLiteral("p-creme");
            p.name = QStringLiteral("Crème");
            p.type = 1;
            p.live = QStringLiteral("1");
        });
        product("p-off", "Old Cola", "OC", 1, [](Product &p) { p.live = QStringLiteral("0"); });
        product("p-gone", "Gone Cola", "GC", 1, [](Product &p) { p.deletedAt = QDateTime::currentDateTime(); });
    }

    template <class Extra = void (*)(Product &)>
    void product(const char *guid, const char *name, const char *sku, qint64 type = 1, Extra extra = [](Product &) {}) {
        stored<Product>("productBox", [&](Product &p) {
            p.guid = QString::fromLatin1(guid);
            p.name = QString::fromLatin1(name);
            p.sku = QString::fromLatin1(sku);
            p.type = type;
            p.live = QStringLiteral("1");
            extra(p);
        });
    }

    template <class R> static QStringList guids(const std::vector<std::shared_ptr<R>> &records) {
        QStringList out;
        for (const auto &r : records)
            out.append(r->guid.value_or(QStringLiteral("?")));
        return out;
    }
    QStringList products(const QString &text, bool withVariants = false) {
        QStringList out;
        int calls = 0;
        const Receiver<Product> receiver = [&](std::vector<std::shared_ptr<Product>> found) {
            ++calls;
            out = guids(found);
        };
        withVariants ? filterProductsWithVariants(*registry, receiver, text) : filterProducts(*registry, receiver, text);
        EXPECT_EQ(calls, 1);
        return out;
    }

    // What tables made afresh over the same boxes find for each text, beside what the kept ones find.
    void expectSameAsFresh(const QStringList &texts, const char *step) {
        StoreRegistry fresh(services());
        for (const QString &text : texts) {
            QStringList rebuilt;
            filterProducts(fresh, [&](auto found) { rebuilt = guids(found); }, text);
            EXPECT_EQ(products(text), rebuilt) << step << " / " << text.toStdString();
        }
    }
    std::shared_ptr<Product> storedProduct(const char *guid) {
        for (const auto &p : box<Product>("productBox").values())
            if (p->guid == QLatin1String(guid))
                return p;
        return std::shared_ptr<Product>();
    }
};

TEST_F(SearchFilterTest, ProductTable) {
    struct Case {
        const char *text;
        bool withVariants;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"COLA", false, {"p-coke", "p-off", "p-brand", "p-tag"}}, // name, brand, tag; inactive kept; Zebra before apple
        {"6009876543210", false, {"p-scan"}},                      // a whole extra barcode
        {"600987", false, {}},                                     // part of a barcode does not match
        {"600123", false, {"p-code"}},                             // part of a code does
        {"drinks", false, {"p-code"}},                             // category name
        {"shirt", false, {"p-parent"}},
        {"shirt", true, {"p-child"}},
        {"", false, {"p-code", "p-coke", "p-creme", "p-scan", "p-off", "p-parent", "p-brand", "p-tag"}},
        {" cola", false, {"p-off"}}, // not trimmed
        {"cola111", false, {}},      // a match never runs from the name into the code
        {"ème", false, {"p-creme"}}, // any letters, not only ASCII
    };
    for (const auto &c : cases)
        EXPECT_EQ(products(QString::fromUtf8(c.text), c.withVariants), c.expected) << c.text;
}

TEST_F(SearchFilterTest, TablesFollowTheStores) {
    EXPECT_EQ(products("sparkling"), QStringList{});
    stored<ProductTag>("productTagBox", [](ProductTag &t) {
        t.guid = QStringLiteral("t-2");
        t.name = QStringLiteral("Sparkling");
    });
    stored<ProductTagJoin>("productTagJoinBox", [](ProductTagJoin &j) {
        j.productGuid = QStringLiteral("p-scan");
        j.tagGuid = QStringLiteral("t-2");
    });
    EXPECT_EQ(products("sparkling"), QStringList{"p-scan"});
    for (const auto &p : box<Product>("productBox").values())
        if (p->guid == "p-scan") {
            p->deletedAt = QDateTime::currentDateTime();
            p->save();
        }
    EXPECT_EQ(products("sparkling"), QStringList{});
}

// Typing narrows the last result and a backspace goes back to an earlier one; neither may keep a
// product that no longer matches or miss one stored since.
TEST_F(SearchFilterTest, TypingAndBackspaceFollowTheStores) {
    const QStringList cola{"p-coke", "p-off", "p-brand", "p-tag"};
    EXPECT_EQ(products("co"), (QStringList{"p-coke", "p-off", "p-brand", "p-tag"}));
    EXPECT_EQ(products("col"), cola);
    EXPECT_EQ(products("cola"), cola);
    EXPECT_EQ(products("colab"), QStringList{});
    EXPECT_EQ(products("cola"), cola);
    EXPECT_EQ(products("ola"), cola); // holds none of the earlier texts but "" at most
    product("p-new", "Cola Zero", "CZ");
    EXPECT_EQ(products("cola"), (QStringList{"p-coke", "p-new", "p-off", "p-brand", "p-tag"}));
    EXPECT_EQ(products("cola z"), QStringList{"p-new"});
}

// Writes of products, barcodes and tag links patch the tables instead of building them again;
// after each one the search finds what tables built afresh find.
TEST_F(SearchFilterTest, PatchedTablesFindWhatRebuiltOnesFind) {
    const QStringList texts{"", "cola", "shirt", "6009876543210", "6000000000001", "m", "bread", "fizz", "bakery", "drinks"};
    const auto same = [&](const char *step) { expectSameAsFresh(texts, step); };
    const auto record = [&](const char *guid) { return storedProduct(guid); };
    same("at first");
    const int builds = productSearchBuilds(*registry);

    auto coke = record("p-coke");
    coke->name = QStringLiteral("Zinger");
    coke->save();
    same("renamed");
    auto brand = record("p-brand");
    brand->deletedAt = QDateTime::currentDateTime();
    brand->save();
    same("deleted");
    brand->deletedAt.reset();
    brand->save();
    same("undeleted");
    record("p-tag")->remove();
    same("removed");
    product("p-light", "Cola Light", "CL");
    same("added");
    auto code = stored<Barcode>("barcodeBox", [](Barcode &b) {
        b.guid = QStringLiteral("bc-2");
        b.productGuid = QStringLiteral("p-light");
        b.barcode = QStringLiteral("6000000000001");
    });
    same("barcode added");
    code->productGuid = QStringLiteral("p-scan");
    code->save();
    same("barcode moved");
    for (const auto &b : box<Barcode>("barcodeBox").values())
        if (b->guid == QLatin1String("bc-1"))
            b->remove();
    same("barcode removed");
    auto link = stored<ProductTagJoin>("productTagJoinBox", [](ProductTagJoin &j) {
        j.productGuid = QStringLiteral("p-code");
        j.tagGuid = QStringLiteral("t-1");
    });
    same("tag linked");
    link->remove();
    same("tag unlinked");
    EXPECT_EQ(productSearchBuilds(*registry), builds);

    // Names many products share: their texts are written again, the tables are not made anew.
    auto brandRecord = box<Brand>("brandBox").values().front();
    brandRecord->name = QStringLiteral("Fizz");
    brandRecord->save();
    same("brand renamed");
    auto category = box<VCategory>("categoryBox").values().front();
    category->name = QStringLiteral("Bakery");
    category->save();
    same("category renamed");
    auto tag = box<ProductTag>("productTagBox").values().front();
    tag->remove();
    same("tag removed");
    stored<ProductTag>("productTagBox", [](ProductTag &t) {
        t.guid = QStringLiteral("t-1");
        t.name = QStringLiteral("Fizzy");
    });
    same("tag back under another name");
    category->remove();
    same("category removed");
    EXPECT_EQ(productSearchBuilds(*registry), builds);

    // A second listed product under one guid: built again.
    product("p-coke", "Coke Again", "CA");
    same("guid twice");
    EXPECT_EQ(productSearchBuilds(*registry), builds + 1);
}

// A catalogue big enough for its tables to be made in several shares side by side: every search
// finds what a plain look at each record finds, in name order (ties in the order stored), and an
// empty search lists the same before and after the tables exist.
TEST_F(SearchFilterTest, ALargeCatalogueFindsWhatAPlainLookFinds) {
    constexpr int kCount = 20000;
    const QStringList words{QStringLiteral("Rooibos"), QStringLiteral("rooibos"), QStringLiteral("Crème"),
                            QStringLiteral("Rusk"), QStringLiteral("Rooibos Tea Bags 80")};
    std::vector<std::shared_ptr<Product>> made;
    std::vector<std::shared_ptr<Barcode>> codes;
    for (int i = 0; i < kCount; ++i) {
        auto p = std::make_shared<Product>();
        p->guid = QStringLiteral("big-%1").arg(i);
        // Long shared beginnings, names stored twice, one name missing.
        p->name = i == 7 ? std::optional<QString>() : words[i % 5] + QStringLiteral(" %1").arg((i * 7919) % 6000);
        p->sku = QStringLiteral("S%1").arg(i);
        p->type = i % 13 == 0 ? 4 : 1;
        p->live = QStringLiteral("1");
        if (i % 11 == 0)
            p->deletedAt = QDateTime::currentDateTime();
        made.push_back(p);
        auto code = std::make_shared<Barcode>();
        code->guid = QStringLiteral("bigcode-%1").arg(i);
        code->productGuid = p->guid;
        code->barcode = QStringLiteral("77%1").arg(i, 8, 10, QLatin1Char('0'));
        codes.push_back(code);
    }
    box<Product>("productBox").addAll(made);
    box<Barcode>("barcodeBox").addAll(codes);

    QHash<QString, QString> productOfCode;
    for (const auto &c : codes)
        productOfCode.insert(c->barcode->toLower(), *c->productGuid);
    // The texts looked for are in no brand, category or tag of the small set.
    const auto plainLook = [&](const QString &text) {
        const QString needle = text.toLower();
        std::vector<std::pair<QString, int>> found;
        int order = 0;
        for (const auto &p : box<Product>("productBox").values()) {
            ++order;
            if (p->deletedAt || p->type == 4)
                continue;
            bool hit = needle.isEmpty() || p->name.value_or(QString()).toLower().contains(needle) ||
                       p->sku.value_or(QString()).toLower().contains(needle);
            hit = hit || productOfCode.value(needle) == p->guid;
            if (hit)
                found.emplace_back(p->name.value_or(QString()), order);
        }
        std::sort(found.begin(), found.end());
        QStringList guids;
        const auto all = box<Product>("productBox").values();
        for (const auto &[name, at] : found)
            guids.append(*all[size_t(at - 1)]->guid);
        return guids;
    };
    const QStringList before = products(QString());
    EXPECT_EQ(before, plainLook(QString()));
    for (const QString &text : {QStringLiteral("rooibos 1"), QStringLiteral("ème 5"), QStringLiteral("s1999"),
                                QStringLiteral("7700012345"), QStringLiteral("rooibos tea bags 80 59")})
        EXPECT_EQ(products(text), plainLook(text)) << text.toStdString();
    EXPECT_EQ(products(QString()), before);
}

// The order the tables keep, after each write of a table of them: the empty search's listing, its
// count and any slice of it are those of the whole box sorted afresh (by name in code units, equal
// names in box order, deleted products and variant children left out), with no rebuild.
TEST_F(SearchFilterTest, TheKeptOrderIsTheFullSortAfterEveryWrite) {
    for (int i = 0; i < 40; ++i)
        product(QStringLiteral("f-%1").arg(i).toLatin1().constData(),
                QStringLiteral("Filler %1").arg((i * 17) % 40).toLatin1().constData(), "F");
    const auto fullSort = [&] {
        std::vector<std::shared_ptr<Product>> listed;
        for (const auto &p : box<Product>("productBox").values())
            if (!p->deletedAt && p->type != 4)
                listed.push_back(p);
        std::stable_sort(listed.begin(), listed.end(), [](const auto &a, const auto &b) {
            return a->name.value_or(QString()) < b->name.value_or(QString());
        });
        return guids(listed);
    };
    EXPECT_FALSE(products("cola").isEmpty()); // the tables made
    const int builds = productSearchBuilds(*registry);
    const auto fetched = [&](const char *guid, const std::function<void(Product &)> &change) {
        // A fetch writes a record of its own under the stored one's key.
        const auto old = storedProduct(guid);
        auto fresh = std::make_shared<Product>(*old);
        change(*fresh);
        box<Product>("productBox").put(*old->key(), fresh);
    };
    const auto saved = [&](const char *guid, const std::function<void(Product &)> &change) {
        const auto p = storedProduct(guid);
        change(*p);
        p->save();
    };
    struct Write {
        const char *what;
        std::function<void()> write;
    };
    const std::vector<Write> writes{
        {"added first", [&] { product("p-aa", "Aardvark", "AA"); }},
        {"added last", [&] { product("p-zz", "zzz", "ZZ"); }},
        {"a name stored twice", [&] { product("p-bread2", "Bread", "B2"); }},
        {"a name stored three times", [&] { product("p-bread3", "Bread", "B3"); }},
        {"renamed to move forward",
         [&] { saved("p-brand", [](Product &p) { p.name = QStringLiteral("Apricot"); }); }},
        {"renamed to move back", [&] { saved("f-3", [](Product &p) { p.name = QStringLiteral("Yam"); }); }},
        {"renamed onto an equal name",
         [&] { saved("p-scan", [](Product &p) { p.name = QStringLiteral("Bread"); }); }},
        {"saved, its name kept", [&] { saved("p-coke", [](Product &p) { p.sell = 9.5; }); }},
        {"name taken away", [&] { saved("f-7", [](Product &p) { p.name.reset(); }); }},
        {"deleted", [&] { saved("f-9", [](Product &p) { p.deletedAt = QDateTime::currentDateTime(); }); }},
        {"undeleted", [&] { saved("f-9", [](Product &p) { p.deletedAt.reset(); }); }},
        {"removed", [&] { storedProduct("p-bread2")->remove(); }},
        {"fetched under a new name",
         [&] { fetched("p-tag", [](Product &p) { p.name = QStringLiteral("Mango"); }); }},
        {"fetched, the same name",
         [&] { fetched("p-creme", [](Product &p) { p.sku = QStringLiteral("CR"); }); }},
        {"fetched as a variant child", [&] { fetched("f-11", [](Product &p) { p.type = 4; }); }},
        {"fetched back as a standard one", [&] { fetched("f-11", [](Product &p) { p.type = 1; }); }},
        {"fetched as deleted",
         [&] { fetched("f-12", [](Product &p) { p.deletedAt = QDateTime::currentDateTime(); }); }},
    };
    for (const Write &write : writes) {
        write.write();
        const QStringList expected = fullSort();
        const ProductListing listing = listProducts(*registry, QString());
        ASSERT_EQ(listing.size(), size_t(expected.size())) << write.what;
        EXPECT_EQ(guids(listing.all()), expected) << write.what;
        EXPECT_EQ(guids(listing.slice(5, 12)), expected.mid(5, 7)) << write.what;
        EXPECT_EQ(guids(listing.slice(size_t(expected.size()) - 3, 1000)), expected.mid(expected.size() - 3))
            << write.what;
        EXPECT_EQ(products(QString()), expected) << write.what;
    }
    EXPECT_EQ(productSearchBuilds(*registry), builds);
}

// A listing shows the products it was made with, whatever is written after it: a rename saved in
// place shows on the same record; a fetched record, a removal, an addition, tables made again and
// stores gone leave it as it was.
TEST_F(SearchFilterTest, AListingKeepsTheProductsItWasMadeWith) {
    auto stores = std::make_unique<StoreRegistry>(services());
    EXPECT_FALSE(listProducts(*stores, QStringLiteral("cola")).empty()); // the tables made
    const ProductListing all = listProducts(*stores, QString());
    const ProductListing cola = listProducts(*stores, QStringLiteral("cola"));
    const auto listedAll = all.all();
    const auto listedCola = cola.all();
    ASSERT_EQ(guids(listedCola), (QStringList{"p-coke", "p-off", "p-brand", "p-tag"}));

    const auto coke = storedProduct("p-coke");
    coke->name = QStringLiteral("Zinger");
    coke->save();
    const auto brand = storedProduct("p-brand");
    auto fresh = std::make_shared<Product>(*brand);
    fresh->name = QStringLiteral("Aardvark");
    box<Product>("productBox").put(*brand->key(), fresh);
    storedProduct("p-tag")->remove();
    product("p-new", "Cola New", "CN");
    EXPECT_EQ(all.all(), listedAll);
    EXPECT_EQ(cola.all(), listedCola);
    EXPECT_EQ(cola.slice(1, 3),
              std::vector<std::shared_ptr<Product>>(listedCola.begin() + 1, listedCola.begin() + 3));
    EXPECT_EQ(guids(listProducts(*stores, QStringLiteral("cola")).all()),
              (QStringList{"p-brand", "p-new", "p-off"}));

    const int builds = productSearchBuilds(*stores);
    product("p-code", "Bread Again", "BA"); // a second product under a listed guid: the tables are made again
    EXPECT_EQ(guids(listProducts(*stores, QStringLiteral("bread again")).all()), QStringList{"p-code"});
    EXPECT_EQ(productSearchBuilds(*stores), builds + 1);
    EXPECT_EQ(all.all(), listedAll);
    EXPECT_EQ(cola.all(), listedCola);

    const ProductListing before = listProducts(*stores, QStringLiteral("o"));
    const auto listedBefore = before.all();
    stores.reset();
    EXPECT_EQ(before.all(), listedBefore);
    EXPECT_EQ(cola.all(), listedCola);
}

// Thousands of product writes, one at a time as a delta fetch or an import makes them: the tables
// catch up by them without being made anew, and find what tables made afresh find.
TEST_F(SearchFilterTest, ManyWritesAreCaughtUpWithoutARebuild) {
    constexpr int kCount = 12000;
    std::vector<std::shared_ptr<Product>> made;
    for (int i = 0; i < kCount; ++i) {
        auto p = std::make_shared<Product>();
        p->guid = QStringLiteral("many-%1").arg(i);
        p->name = QStringLiteral("Item %1").arg((i * 7919) % kCount);
        p->sku = QStringLiteral("S%1").arg(i);
        p->type = 1;
        p->live = QStringLiteral("1");
        made.push_back(p);
    }
    box<Product>("productBox").addAll(made);
    EXPECT_FALSE(products("item 1").isEmpty());
    const int builds = productSearchBuilds(*registry);

    // Renamed (before and after others), saved unchanged in name, deleted, undeleted, removed, and
    // added.
    for (int i = 0; i < 5000; ++i) {
        auto &p = made[size_t(i)];
        if (i % 11 == 0) {
            p->remove();
            continue;
        }
        if (i % 7 == 0)
            p->deletedAt = QDateTime::currentDateTime();
        else if (i % 5 == 0)
            p->sell = 2.5; // its name and place stay
        else if (i % 3 == 0)
            p->name = QStringLiteral("Renamed %1").arg(i);
        else
            p->name = QStringLiteral("A %1").arg(i);
        p->save();
    }
    for (int i = 0; i < 100; i += 7)
        if (i % 11 != 0) {
            made[size_t(i)]->deletedAt.reset();
            made[size_t(i)]->save();
        }
    for (int i = 0; i < 100; ++i)
        product(QStringLiteral("added-%1").arg(i).toLatin1().constData(),
                QStringLiteral("Added %1").arg(i).toLatin1().constData(), "AD");

    StoreRegistry fresh(services());
    for (const QString &text : {QStringLiteral("item 1"), QStringLiteral("renamed 3"), QStringLiteral("a 1"),
                                QStringLiteral("ad"), QStringLiteral("s49"), QStringLiteral("")}) {
        QStringList rebuilt;
        filterProducts(fresh, [&](auto found) { rebuilt = guids(found); }, text);
        EXPECT_EQ(products(text), rebuilt) << text.toStdString();
    }
    EXPECT_EQ(productSearchBuilds(*registry), builds);
}

// Writes that leave every text as it was (a price, a barcode, an unchanged save) keep the texts
// searched last, and writes beside them that change texts (a rename, a brand renamed, a tag linked,
// a deletion) must not leave them stale: after each step, with those texts searched just before
// it, the search finds what tables made afresh find. Rounds of thousands of renames pack the joined
// texts in place on the way.
TEST_F(SearchFilterTest, KeptTextsKeepTheLastSearchesAndChangedOnesDoNot) {
    const QStringList texts{"c", "co", "cola", "zebra", "bread", "m", "6009876543210", "item 1", "renamed", ""};
    const auto same = [&](const char *step) { expectSameAsFresh(texts, step); };
    const auto record = [&](const char *guid) { return storedProduct(guid); };
    constexpr int kCount = 3000;
    std::vector<std::shared_ptr<Product>> made;
    for (int i = 0; i < kCount; ++i) {
        auto p = std::make_shared<Product>();
        p->guid = QStringLiteral("kept-%1").arg(i);
        p->name = QStringLiteral("Item %1").arg((i * 7919) % kCount);
        p->sku = QStringLiteral("K%1").arg(i);
        p->type = 1;
        p->live = QStringLiteral("1");
        made.push_back(p);
    }
    box<Product>("productBox").addAll(made);
    same("at first");
    const int builds = productSearchBuilds(*registry);

    // Each step writes fewer than half the products: more are taken as a new catalogue and made anew.
    constexpr int kWrites = 1000;
    for (int i = 0; i < kWrites; ++i) {
        made[size_t(i)]->sell = 3.5;
        made[size_t(i)]->save();
    }
    record("p-coke")->save();
    same("prices");
    for (const auto &b : box<Barcode>("barcodeBox").values()) {
        b->productGuid = QStringLiteral("p-code");
        b->save();
    }
    same("barcode moved");
    record("p-coke")->save();
    auto zebra = record("p-brand");
    zebra->sku = QStringLiteral("Cola-Z");
    zebra->save();
    same("a code changed beside an unchanged save");
    record("p-brand")->save();
    auto brand = box<Brand>("brandBox").values().front();
    brand->name = QStringLiteral("Fizz");
    brand->save();
    same("brand renamed beside an unchanged save of its product");
    record("p-code")->save();
    stored<ProductTagJoin>("productTagJoinBox", [](ProductTagJoin &j) {
        j.productGuid = QStringLiteral("p-code");
        j.tagGuid = QStringLiteral("t-1");
    });
    same("tag linked beside an unchanged save of its product");
    auto milk = record("p-scan");
    milk->deletedAt = QDateTime::currentDateTime();
    milk->save();
    record("p-coke")->save();
    same("deleted beside an unchanged save");
    auto tag = box<ProductTag>("productTagBox").values().front();
    tag->name = QStringLiteral("Sparkling");
    tag->save();
    record("p-tag")->save();
    same("tag renamed beside an unchanged save of its product");

    // Renames by turns: each round a catch-up, the replaced texts piling up until they are packed.
    for (int round = 0; round < 8; ++round) {
        for (int n = 0; n < kWrites; ++n) {
            const int i = (round * kWrites + n) % kCount;
            auto &p = made[size_t(i)];
            p->name = (round + i) % 2 == 0 ? QStringLiteral("Renamed %1 %2").arg(i).arg(round)
                                           : QStringLiteral("Item %1").arg(i);
            p->save();
        }
        EXPECT_FALSE(products("e").isEmpty());
    }
    same("renamed by rounds");
    EXPECT_EQ(productSearchBuilds(*registry), builds);
}

// Writes between two keystrokes, the text before searched just before them (and the next letter
// itself earlier, as a backspace finds it again): the very next letter finds each written product
// by what it holds now and not by what it held, in its place in the order, as tables made afresh
// do. The cases follow one another over the same boxes; fillers make the short lists narrow the
// search.
TEST_F(SearchFilterTest, TheNextLetterAfterWritesFindsWhatTheyWrote) {
    std::vector<std::shared_ptr<Product>> fillers;
    for (int i = 0; i < 100; ++i) {
        auto p = std::make_shared<Product>();
        p->guid = QStringLiteral("filler-%1").arg(i);
        p->name = QStringLiteral("Filler %1").arg(i);
        p->sku = QStringLiteral("F%1").arg(i);
        p->type = 1;
        p->live = QStringLiteral("1");
        fillers.push_back(p);
    }
    box<Product>("productBox").addAll(fillers);
    const auto rename = [this](const char *guid, const char *name) {
        auto p = storedProduct(guid);
        p->name = QString::fromUtf8(name);
        p->save();
    };
    struct Case {
        const char *step;
        const char *before; // searched just before the writes
        const char *text;   // the next letter, after them
        std::function<void()> write;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"renamed, moving in the order", "col", "cola", [&] { rename("p-coke", "Zinger Cola"); },
         {"p-off", "p-brand", "p-coke", "p-tag"}},
        {"not found by its old name", "coc", "coca", [] {}, {}},
        {"code changed: not by the old one", "m", "m1",
         [&] {
             auto p = storedProduct("p-scan");
             p->sku = QStringLiteral("QX-7");
             p->sell = 4.5;
             p->save();
         },
         {}},
        {"code changed: by the new one", "qx", "qx-", [] {}, {"p-scan"}},
        {"price changed only", "qx-", "qx-7",
         [&] {
             auto p = storedProduct("p-scan");
             p->sell = 5.0;
             p->save();
         },
         {"p-scan"}},
        {"deleted", "zeb", "zebr",
         [&] {
             auto p = storedProduct("p-brand");
             p->deletedAt = QDateTime::currentDateTime();
             p->save();
         },
         {}},
        {"removed", "app", "appl", [&] { storedProduct("p-tag")->remove(); }, {}},
        {"added", "col", "cola", [&] { product("p-new", "Apple Cola", "AC"); }, {"p-new", "p-off", "p-coke"}},
        {"renamed twice between two letters", "col", "cola",
         [&] {
             rename("p-coke", "Aardvark");
             rename("p-coke", "Cola Classic");
         },
         {"p-new", "p-coke", "p-off"}},
        {"renamed away and back", "col", "cola",
         [&] {
             rename("p-off", "Mug");
             rename("p-off", "Old Cola");
         },
         {"p-new", "p-coke", "p-off"}},
        {"undeleted", "col", "cola",
         [&] {
             auto p = storedProduct("p-brand");
             p->deletedAt.reset();
             p->save();
         },
         {"p-new", "p-coke", "p-off", "p-brand"}},
        {"renamed beside its category", "bak", "bake",
         [&] {
             rename("p-code", "Toast");
             auto category = box<VCategory>("categoryBox").values().front();
             category->name = QStringLiteral("Bakery");
             category->save();
             rename("p-creme", "Crème Brûlée");
         },
         {"p-code"}},
        {"added with a barcode", "600555000111", "6005550001112",
         [&] {
             product("p-fresh", "Fresh Juice", "FJ");
             stored<Barcode>("barcodeBox", [](Barcode &b) {
                 b.guid = QStringLiteral("bc-fresh");
                 b.productGuid = QStringLiteral("p-fresh");
                 b.barcode = QStringLiteral("6005550001112");
             });
         },
         {"p-fresh"}},
    };
    const int builds = productSearchBuilds(*registry);
    for (const auto &c : cases) {
        forgetRecentProductSearches(*registry);
        for (const char *text : {"", "c", "a", c.text})
            products(QString::fromUtf8(text));
        products(QString::fromUtf8(c.before));
        c.write();
        EXPECT_EQ(products(QString::fromUtf8(c.text)), c.expected) << c.step;
        expectSameAsFresh({QString::fromUtf8(c.text), "", "c", "a", "ème"}, c.step);
    }
    EXPECT_EQ(productSearchBuilds(*registry), builds);
}

TEST_F(SearchFilterTest, StockTakeLinesKeepLiveStoredProducts) {
    std::vector<std::shared_ptr<StockTakeLine>> lines;
    for (const char *guid : {"p-off", "p-tag", "p-gone", "p-unknown", "p-coke", "p-brand"})
        lines.push_back(test::makeRecord<StockTakeLine>([&](StockTakeLine &l) {
            l.guid = QStringLiteral("l-") + QString::fromLatin1(guid);
            l.productGuid = QString::fromLatin1(guid);
        }));
    QStringList found;
    filterStockTakeLines(*registry, [&](auto kept) { found = guids(kept); }, "cola", lines);
    EXPECT_EQ(found, (QStringList{"l-p-tag", "l-p-coke", "l-p-brand"})); // lower-case name order
}

// The order by lower-case name across whole texts, two lines of one product in their given order,
// a barcode, and a renamed product placed by its new name.
TEST_F(SearchFilterTest, StockTakeLinesByLowerCaseNameThenGivenOrder) {
    std::vector<std::shared_ptr<StockTakeLine>> lines;
    for (const char *guid : {"p-brand", "p-scan", "p-coke", "p-tag", "p-scan", "p-creme", "p-code"})
        lines.push_back(test::makeRecord<StockTakeLine>([&](StockTakeLine &l) {
            l.guid = QStringLiteral("l%1-").arg(lines.size()) + QString::fromLatin1(guid);
            l.productGuid = QString::fromLatin1(guid);
        }));
    const auto found = [&](const char *text) {
        QStringList out;
        filterStockTakeLines(*registry, [&](auto kept) { out = guids(kept); }, QString::fromUtf8(text), lines);
        return out;
    };
    EXPECT_EQ(found(""), (QStringList{"l3-p-tag", "l6-p-code", "l2-p-coke", "l5-p-creme", "l1-p-scan",
                                      "l4-p-scan", "l0-p-brand"}));
    EXPECT_EQ(found("6009876543210"), (QStringList{"l1-p-scan", "l4-p-scan"}));
    EXPECT_EQ(found("6001234567890"), QStringList{"l6-p-code"}); // its sku
    EXPECT_EQ(found("nothing"), QStringList{});

    for (const auto &p : box<Product>("productBox").values())
        if (p->guid == QLatin1String("p-brand")) {
            p->name = QStringLiteral("Apricot");
            p->save();
        }
    EXPECT_EQ(found(""), (QStringList{"l3-p-tag", "l0-p-brand", "l6-p-code", "l2-p-coke", "l5-p-creme",
                                      "l1-p-scan", "l4-p-scan"}));

    // A till whose first search of lines is an empty one lists the same, and so do its searches
    // after it.
    StoreRegistry fresh(services());
    for (const char *text : {"", "6009876543210", "cola", ""}) {
        QStringList listed;
        filterStockTakeLines(fresh, [&](auto kept) { listed = guids(kept); }, QString::fromUtf8(text), lines);
        EXPECT_EQ(listed, found(text)) << text;
    }
}

TEST_F(SearchFilterTest, CustomersSuppliersAndDocuments) {
    const auto person = [&](const char *guid, const char *type, const char *name, bool deleted = false) {
        stored<Community>("communityBox", [&](Community &c) {
            c.guid = QString::fromLatin1(guid);
            c.type = QString::fromLatin1(type);
            c.name = QString::fromLatin1(name);
            c.email = QString::fromLatin1(guid) + QStringLiteral("@Example.com");
            c.number = QStringLiteral("082 555 ") + QString::fromLatin1(guid);
            if (deleted)
                c.deletedAt = QDateTime::currentDateTime();
        });
    };
    person("c1", "0", "bongani");
    person("c2", "2", "Anele");
    person("c3", "1", "Acme Supplies");
    person("c4", "0", "Gone", true);
    QStringList found;
    filterCustomers(*registry, [&](auto list) { found = guids(list); }, "");
    EXPECT_EQ(found, (QStringList{"c2", "c1"}));
    filterCustomers(*registry, [&](auto list) { found = guids(list); }, "EXAMPLE");
    EXPECT_EQ(found, (QStringList{"c2", "c1"}));
    filterCustomers(*registry, [&](auto list) { found = guids(list); }, "555 c2");
    EXPECT_EQ(found, QStringList{"c2"});
    filterCustomers(*registry, [&](auto list) { found = guids(list); }, "acme");
    EXPECT_EQ(found, QStringList{});
    filterSuppliers(*registry, [&](auto list) { found = guids(list); }, "acme");
    EXPECT_EQ(found, QStringList{"c3"});

    const auto document = [](const char *guid, const char *supplier, QDateTime updated) {
        return test::makeRecord<SupplierOrder>([&](SupplierOrder &d) {
            d.guid = QString::fromLatin1(guid);
            d.supplierGuid = QString::fromLatin1(supplier);
            d.name = QStringLiteral("SO-MJDL-") + QString::fromLatin1(guid);
            d.updatedAt = std::move(updated);
        });
    };
    const std::vector<std::shared_ptr<SupplierOrder>> documents{
        document("1", "c3", QDateTime(QDate(2024, 4, 30), QTime(9, 0, 0))),
        document("2", "none", QDateTime(QDate(2024, 5, 1), QTime(13, 45, 10))),
        document("3", "c3", QDateTime(QDate(2024, 5, 20), QTime(8, 0, 0))),
    };
    const std::vector<std::pair<const char *, QStringList>> table{
        {"acme", {"3", "1"}},
        {"2024-05", {"3", "2"}},
        {"2024-05-01 at 13:45", {"2"}},
        {"so-mjdl-2", {"2"}},
        {"", {"3", "2", "1"}},
    };
    for (const auto &[text, expected] : table) {
        filterSupplierOrders(*registry, [&](auto list) { found = guids(list); }, documents, QString::fromLatin1(text));
        EXPECT_EQ(found, expected) << text;
    }
}

} // namespace
