// The start-up clean-up over real boxes.
#include "blocs/basket_bloc.h"
#include "blocs/doc_numbers.h"
#include "blocs/product_bloc.h"
#include "blocs/sale_ledger.h"
#include "models/product_variant_attribute_join.h"
#include "platform/durations.h"
#include "retrieval_fixture.h"
#include "sync/clean_up_utility.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTimer>
#include <cstring>

namespace vantro {
namespace {

using test::runTask;

class CleanUpTest : public test::RetrievalFixture {
protected:
    template <class T> QStringList guidsIn(const QString &boxName) {
        QStringList guids;
        for (const auto &record : box<T>(boxName).values())
            guids.append(record->guid.value_or(QStringLiteral("-")));
        return guids;
    }

    std::shared_ptr<Basket> basket(const char *guid, qint64 status) {
        return store<Basket>("basketBox", [&](Basket &b) {
            b.guid = QString::fromLatin1(guid);
            b.status = status;
        });
    }

    void tender(const char *guid, const char *basketGuid) {
        store<Tender>("tenderBox", [&](Tender &t) {
            t.guid = QString::fromLatin1(guid);
            t.basketGuid = QString::fromLatin1(basketGuid);
        });
    }

    // One record of each kind that every rule of cleanAll removes, and one it keeps.
    void storeOneOfEach() {
        basket("open", 1);
        basket("sold", 3);
        const auto product = [&](const char *guid, std::function<void(Product &)> set) {
            store<Product>("productBox", [&](Product &p) {
                p.guid = QString::fromLatin1(guid);
                p.name = QStringLiteral("Tea");
                p.sku = QStringLiteral("T1");
                p.cost = 1;
                p.sell = 2;
                set(p);
            });
        };
        product("no-sku", [](Product &p) { p.sku.reset(); });
        product("synced-nameless", [](Product &p) {
            p.name = QString();
            p.isUploaded = true;
        });
        store<Composite>("compositeBox", [](Composite &c) {
            c.guid = QStringLiteral("no-sell");
            c.cost = 1;
        });
        // Rows the back end holds stay whatever their prices: their composite sells through them.
        store<Composite>("compositeBox", [](Composite &c) {
            c.guid = QStringLiteral("held-no-sell");
            c.cost = 1;
            c.createdAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
        });
        store<Composite>("compositeBox", [](Composite &c) {
            c.guid = QStringLiteral("synced-no-cost");
            c.sell = 2;
            c.isSynced = true;
        });
        store<Composite>("compositeBox", [](Composite &c) {
            c.guid = QStringLiteral("uploaded-no-sell");
            c.cost = 1;
            c.isUploaded = true;
        });
        store<Composite>("compositeBox", [](Composite &c) {
            c.guid = QStringLiteral("priced");
            c.cost = 1;
            c.sell = 2;
        });
        const auto named = [&](auto *kind, const char *boxName, const char *guid,
                               std::optional<QString> name) {
            using T = std::remove_pointer_t<decltype(kind)>;
            store<T>(QString::fromLatin1(boxName), [&](T &r) {
                r.guid = QString::fromLatin1(guid);
                r.name = name;
            });
        };
        named((AttributeLine *)nullptr, "attributeLineBox", "empty", QString());
        named((AttributeLine *)nullptr, "attributeLineBox", "named", QStringLiteral("Red"));
        named((Attribute *)nullptr, "attributeBox", "missing", std::nullopt);
        named((Attribute *)nullptr, "attributeBox", "named", QStringLiteral("Colour"));
        named((Brand *)nullptr, "brandBox", "empty", QString());
        named((Brand *)nullptr, "brandBox", "named", QStringLiteral("Acme"));
        named((VCategory *)nullptr, "categoryBox", "empty", QString());
        named((VCategory *)nullptr, "categoryBox", "named", QStringLiteral("Drinks"));
        named((Community *)nullptr, "communityBox", "empty", QString());
        named((Community *)nullptr, "communityBox", "named", QStringLiteral("Bob"));
        named((Site *)nullptr, "siteBox", "missing", std::nullopt);
        named((Site *)nullptr, "siteBox", "empty", QString());
        named((ProductTag *)nullptr, "productTagBox", "empty", QString());
        named((ProductTag *)nullptr, "productTagBox", "named", QStringLiteral("Hot"));
        store<Barcode>("barcodeBox", [](Barcode &b) { b.guid = QStringLiteral("empty"); });
        store<Barcode>("barcodeBox", [](Barcode &b) {
            b.guid = QStringLiteral("coded");
            b.barcode = QStringLiteral("600");
        });
        store<ReceiptLine>("receiptLineBox", [](ReceiptLine &l) { l.guid = QStringLiteral("empty"); });
        store<ReceiptLine>("receiptLineBox", [](ReceiptLine &l) {
            l.guid = QStringLiteral("text");
            l.content = QStringLiteral("Thank you");
        });
        store<User>("userBox", [](User &u) {
            u.guid = QStringLiteral("no-email");
            u.fname = QStringLiteral("Ann");
            u.email = QString();
        });
        store<User>("userBox", [](User &u) {
            u.guid = QStringLiteral("whole");
            u.fname = QStringLiteral("Ann");
            u.email = QStringLiteral("ann@example.com");
        });
        // A cashier who signs in by PIN only, signed in now: kept although the e-mail is empty.
        store<User>("userBox", [](User &u) {
            u.guid = QStringLiteral("signed-in");
            u.fname = QStringLiteral("Bo");
            u.email = QString();
            u.isSignedIn = true;
        });
    }

    void expectEachRuleApplied() {
        EXPECT_EQ(guidsIn<Basket>(QStringLiteral("basketBox")), QStringList{QStringLiteral("sold")});
        EXPECT_EQ(guidsIn<Product>(QStringLiteral("productBox")),
                  QStringList{QStringLiteral("synced-nameless")});
        EXPECT_EQ(guidsIn<Composite>(QStringLiteral("compositeBox")),
                  QStringList({QStringLiteral("held-no-sell"), QStringLiteral("synced-no-cost"),
                               QStringLiteral("uploaded-no-sell"), QStringLiteral("priced")}));
        EXPECT_EQ(guidsIn<AttributeLine>(QStringLiteral("attributeLineBox")),
                  QStringList{QStringLiteral("named")});
        EXPECT_EQ(guidsIn<Attribute>(QStringLiteral("attributeBox")), QStringList{QStringLiteral("named")});
        EXPECT_EQ(guidsIn<Brand>(QStringLiteral("brandBox")), QStringList{QStringLiteral("named")});
        EXPECT_EQ(guidsIn<VCategory>(QStringLiteral("categoryBox")), QStringList{QStringLiteral("named")});
        EXPECT_EQ(guidsIn<Community>(QStringLiteral("communityBox")), QStringList{QStringLiteral("named")});
        EXPECT_EQ(guidsIn<ProductTag>(QStringLiteral("productTagBox")), QStringList{QStringLiteral("named")});
        EXPECT_EQ(guidsIn<Barcode>(QStringLiteral("barcodeBox")), QStringList{QStringLiteral("coded")});
        EXPECT_EQ(guidsIn<ReceiptLine>(QStringLiteral("receiptLineBox")),
                  QStringList{QStringLiteral("text")});
        EXPECT_EQ(guidsIn<Site>(QStringLiteral("siteBox")), QStringList{QStringLiteral("empty")});
        EXPECT_EQ(guidsIn<User>(QStringLiteral("userBox")), kKeptUsers);
    }

    CleanUpUtility cleanUp;
    const QStringList kKeptUsers{QStringLiteral("whole"), QStringLiteral("signed-in")};
};

TEST_F(CleanUpTest, CleanAllAppliesEveryRuleAndTheFilesKeepIt) {
    storeOneOfEach();
    runTask(cleanUp.cleanAll(context()));
    expectEachRuleApplied();
    openDatabase();
    expectEachRuleApplied();
}

TEST_F(CleanUpTest, EachRoutineAppliesItsOwnRuleOnly) {
    storeOneOfEach();
    runTask(cleanUp.cleanUsers(context()));
    EXPECT_EQ(guidsIn<User>(QStringLiteral("userBox")), kKeptUsers);
    EXPECT_EQ(box<Product>("productBox").length(), 2);
    EXPECT_EQ(box<Basket>("basketBox").length(), 2);
    runTask(cleanUp.cleanSites(context()));
    EXPECT_EQ(guidsIn<Site>(QStringLiteral("siteBox")), QStringList{QStringLiteral("empty")});
    EXPECT_EQ(box<Brand>("brandBox").length(), 2);
}

// A variant parent keeps no prices, a blank product open in an editor is still being typed, and a
// removed product takes along what only it would have sent.
TEST_F(CleanUpTest, ProductsKeepWhatIsBeingEditedAndTakeTheirUnsentRecords) {
    const auto product = [&](const char *guid, std::optional<qint64> type,
                             std::function<void(Product &)> set) {
        store<Product>("productBox", [&](Product &p) {
            p.guid = QString::fromLatin1(guid);
            p.type = type;
            p.name = QStringLiteral("Shirt");
            p.sku = QStringLiteral("S1");
            set(p);
        });
    };
    const auto child = [](const char *parent) {
        return [parent](Product &p) { p.parent = QString::fromLatin1(parent); };
    };
    product("parent-offline", 3, [](Product &) {});
    product("blank-open", 1, [](Product &p) { p.name.reset(); });
    product("blank-open-variant", 4, [](Product &p) {
        p.name.reset();
        p.parent = QStringLiteral("blank-open");
    });
    product("no-sell", 1, [](Product &p) { p.cost = 1; });
    product("no-sell-new-variant", 4, child("no-sell"));
    product("no-sell-sent-variant", 4, [](Product &p) {
        p.parent = QStringLiteral("no-sell");
        p.createdAt = QDateTime::currentDateTimeUtc();
    });
    const auto link = [&](const char *guid, bool sent) {
        store<ProductVariantAttributeJoin>("productVariantAttributeJoinBox",
                                           [&](ProductVariantAttributeJoin &j) {
                                               j.guid = QString::fromLatin1(guid);
                                               j.parentProductGuid = QStringLiteral("no-sell");
                                               if (sent)
                                                   j.createdAt = QDateTime::currentDateTimeUtc();
                                           });
    };
    link("new-link", false);
    link("sent-link", true);
    const auto component = [&](const char *guid, bool uploaded) {
        store<Composite>("compositeBox", [&](Composite &c) {
            c.guid = QString::fromLatin1(guid);
            c.parentGuid = QStringLiteral("no-sell");
            c.isUploaded = uploaded;
        });
    };
    component("new-component", false);
    component("sent-component", true);
    auto &products = registry->get<ProductBloc>();
    products.markOpenInEditor(QStringLiteral("blank-open"));
    products.markOpenInEditor(QStringLiteral("blank-open"));
    products.markClosedInEditor(QStringLiteral("blank-open"));

    runTask(cleanUp.cleanProducts(context()));
    EXPECT_EQ(guidsIn<Product>(QStringLiteral("productBox")),
              (QStringList{QStringLiteral("parent-offline"), QStringLiteral("blank-open"),
                           QStringLiteral("blank-open-variant"), QStringLiteral("no-sell-sent-variant")}));
    EXPECT_EQ(guidsIn<ProductVariantAttributeJoin>(QStringLiteral("productVariantAttributeJoinBox")),
              QStringList{QStringLiteral("sent-link")});
    EXPECT_EQ(guidsIn<Composite>(QStringLiteral("compositeBox")),
              QStringList{QStringLiteral("sent-component")});

    // Once its last editor closes, the blank product is as unfinished as any other.
    products.markClosedInEditor(QStringLiteral("blank-open"));
    runTask(cleanUp.cleanProducts(context()));
    EXPECT_EQ(guidsIn<Product>(QStringLiteral("productBox")),
              (QStringList{QStringLiteral("parent-offline"), QStringLiteral("no-sell-sent-variant")}));
}

// A large catalogue is read a slice a turn; what is written between the slices is judged as it
// stands when the clean-up deletes: a product finished or opened in an editor meanwhile stays, and
// records deleted ahead of where the reading stands make it skip none of the ones after them.
TEST_F(CleanUpTest, ProductsWrittenBetweenTheSlicesAreJudgedAsTheyStandThen) {
    constexpr int kProducts = 10000;
    constexpr int kDeletedMeanwhile = 1000;
    const auto product = [](const QString &guid, bool finished) {
        auto p = std::make_shared<Product>();
        p->guid = guid;
        p->type = 1;
        p->name = QStringLiteral("Tea");
        p->cost = 1;
        p->sell = 2;
        if (finished)
            p->sku = QStringLiteral("T1");
        return p;
    };
    std::vector<std::shared_ptr<Product>> stored{product(QStringLiteral("finished-meanwhile"), false),
                                                 product(QStringLiteral("opened-meanwhile"), false),
                                                 product(QStringLiteral("parent-blank"), false)};
    for (int i = 0; i < kProducts; ++i)
        stored.push_back(product(QStringLiteral("p-%1").arg(i), i % 50 != 7));
    // The variant comes last: the parent removed at the start takes it along.
    auto variant = product(QStringLiteral("variant-of-blank"), true);
    variant->type = 4;
    variant->parent = QStringLiteral("parent-blank");
    stored.push_back(variant);
    db::Box<Product> products = box<Product>("productBox");
    products.addAll(stored);

    // A slice ends at every record, so that the writes below come between two of them.
    const ScopedDurationScale everyStep(0.0);
    bool wroteMeanwhile = false;
    QTimer::singleShot(0, [&] {
        wroteMeanwhile = true;
        stored[0]->sku = QStringLiteral("F1");
        stored[0]->save();
        registry->get<ProductBloc>().markOpenInEditor(QStringLiteral("opened-meanwhile"));
        std::vector<db::Key> early;
        for (int i = 0; i < kDeletedMeanwhile; ++i)
            early.push_back(*stored[3 + i]->key());
        products.deleteAll(early);
    });
    runTask(cleanUp.cleanProducts(context()));
    ASSERT_TRUE(wroteMeanwhile) << "the clean-up read the whole box in one turn";

    QStringList kept = guidsIn<Product>(QStringLiteral("productBox"));
    QStringList expected{QStringLiteral("finished-meanwhile"), QStringLiteral("opened-meanwhile")};
    for (int i = kDeletedMeanwhile; i < kProducts; ++i)
        if (i % 50 != 7)
            expected.append(QStringLiteral("p-%1").arg(i));
    EXPECT_EQ(kept.size(), expected.size());
    EXPECT_EQ(kept, expected);
    EXPECT_TRUE(uncaught.isEmpty());
}

// After a first reading of the whole box, a clean-up judges what changed since: the products
// written since, and those an editor changed in place (unwritten) and has closed since, with
// their variants. A product an editor still shows stays; one a write finished stays.
TEST_F(CleanUpTest, ProductsAfterTheFirstReadingAreJudgedByWhatChangedSince) {
    const auto product = [&](const char *guid, qint64 type, std::function<void(Product &)> set) {
        return store<Product>("productBox", [&](Product &p) {
            p.guid = QString::fromLatin1(guid);
            p.type = type;
            p.name = QStringLiteral("Tea");
            p.sku = QStringLiteral("T1");
            p.cost = 1;
            p.sell = 2;
            set(p);
        });
    };
    const auto asIs = [](Product &) {};
    auto writtenBlank = product("written-blank", 1, asIs);
    auto finishedMeanwhile = product("finished-meanwhile", 1, [](Product &p) { p.sku.reset(); });
    auto stillOpen = product("still-open", 1, asIs);
    auto editedParent = product("edited-parent", 3, asIs);
    auto editedVariant = product("edited-variant", 4, [](Product &p) { p.parent = QStringLiteral("edited-parent"); });
    auto editedInPlace = product("edited-in-place", 1, asIs);
    auto &products = registry->get<ProductBloc>();
    for (const char *guid : {"finished-meanwhile", "still-open", "edited-parent", "edited-in-place"})
        products.markOpenInEditor(QString::fromLatin1(guid));
    runTask(cleanUp.cleanProducts(context()));
    ASSERT_EQ(box<Product>("productBox").length(), 6);

    writtenBlank->cost.reset();
    writtenBlank->save();
    finishedMeanwhile->sku = QStringLiteral("F1");
    finishedMeanwhile->save();
    store<Product>("productBox", [](Product &p) { p.guid = QStringLiteral("added-blank"); });
    // The editors change their records in place, without a write, and close.
    stillOpen->name.reset();
    editedVariant->sku.reset();
    editedInPlace->sell.reset();
    for (const char *guid : {"finished-meanwhile", "edited-parent", "edited-in-place"})
        products.markClosedInEditor(QString::fromLatin1(guid));

    runTask(cleanUp.cleanProducts(context()));
    EXPECT_EQ(guidsIn<Product>(QStringLiteral("productBox")),
              (QStringList{QStringLiteral("finished-meanwhile"), QStringLiteral("still-open"),
                           QStringLiteral("edited-parent")}));

    // Its editor closed, the product left blank in place goes too.
    products.markClosedInEditor(QStringLiteral("still-open"));
    runTask(cleanUp.cleanProducts(context()));
    EXPECT_EQ(guidsIn<Product>(QStringLiteral("productBox")),
              (QStringList{QStringLiteral("finished-meanwhile"), QStringLiteral("edited-parent")}));
    EXPECT_TRUE(uncaught.isEmpty());
}

// The reading of a large box goes on to its end when the screen that started it goes, deleting
// nothing for it; the next clean-up deletes from what it found and what was written since.
TEST_F(CleanUpTest, AProductReadingOutlivesTheScreenThatStartedIt) {
    constexpr int kProducts = 10000;
    std::vector<std::shared_ptr<Product>> stored;
    for (int i = 0; i < kProducts; ++i) {
        auto p = std::make_shared<Product>();
        p->guid = QStringLiteral("p-%1").arg(i);
        p->type = 1;
        p->name = QStringLiteral("Tea");
        p->cost = 1;
        p->sell = 2;
        if (i % 50 != 7)
            p->sku = QStringLiteral("T%1").arg(i);
        stored.push_back(p);
    }
    db::Box<Product> products = box<Product>("productBox");
    products.addAll(stored);

    // A slice ends at every record, so that the screen goes between two of them.
    const ScopedDurationScale everyStep(0.0);
    auto screen = std::make_unique<QObject>();
    bool wentMeanwhile = false;
    QTimer::singleShot(0, [&] {
        wentMeanwhile = true;
        screen.reset();
    });
    runTask(cleanUp.cleanProducts(SyncContext(*registry, screen.get())));
    ASSERT_TRUE(wentMeanwhile) << "the clean-up read the whole box in one turn";
    EXPECT_EQ(products.length(), kProducts);

    stored[8]->sku.reset();
    stored[8]->save();
    runTask(cleanUp.cleanProducts(context()));
    QStringList expected;
    for (int i = 0; i < kProducts; ++i)
        if (i % 50 != 7 && i != 8)
            expected.append(QStringLiteral("p-%1").arg(i));
    EXPECT_EQ(guidsIn<Product>(QStringLiteral("productBox")), expected);
    EXPECT_TRUE(uncaught.isEmpty());
}

TEST_F(CleanUpTest, CleanAllStopsAfterTheStepDuringWhichTheScreenWent) {
    storeOneOfEach();
    auto screen = std::make_unique<QObject>();
    const SyncContext leaving(*registry, screen.get());
    screen.reset();
    EXPECT_FALSE(leaving.mounted());

    runTask(cleanUp.cleanAll(leaving));

    EXPECT_EQ(guidsIn<Basket>(QStringLiteral("basketBox")), QStringList{QStringLiteral("sold")});
    EXPECT_EQ(box<Product>("productBox").length(), 2);
    EXPECT_EQ(box<User>("userBox").length(), 3);
}

TEST_F(CleanUpTest, LoadingRemovesTheTendersOfOpenAndParkedSalesOnly) {
    basket("open", 1);
    basket("new", 0);
    basket("parked", 2);
    basket("sold", 3);
    tender("t-open", "open");
    tender("t-new", "new");
    tender("t-parked", "parked");
    tender("t-sold", "sold");
    tender("t-orphan", "not-stored");

    // As the loading screen runs them.
    runTask(cleanUp.cleanAll(context()));
    runTask(cleanUp.cleanInvalidTenders(context()));

    EXPECT_EQ(guidsIn<Basket>(QStringLiteral("basketBox")),
              (QStringList{QStringLiteral("parked"), QStringLiteral("sold")}));
    EXPECT_EQ(guidsIn<Tender>(QStringLiteral("tenderBox")),
              (QStringList{QStringLiteral("t-sold"), QStringLiteral("t-orphan")}));
    EXPECT_TRUE(uncaught.isEmpty());
}

// A sale killed before payment leaves its lines behind with the open basket that the clean-up
// removes, or without any basket at all; the lines of parked and finished sales stay.
TEST_F(CleanUpTest, LoadingRemovesTheLinesLeftWithoutBasket) {
    basket("open", 1);
    basket("parked", 2);
    basket("sold", 3);
    const auto line = [&](const char *guid, std::optional<QString> basketGuid) {
        store<BasketLine>("basketLineBox", [&](BasketLine &l) {
            l.guid = QString::fromLatin1(guid);
            l.basketGuid = basketGuid;
        });
    };
    line("l-open", QStringLiteral("open"));
    line("l-parked", QStringLiteral("parked"));
    line("l-sold", QStringLiteral("sold"));
    line("l-gone", QStringLiteral("never-stored"));
    line("l-none", std::nullopt);
    BasketBloc &baskets = registry->get<BasketBloc>();
    ASSERT_EQ(baskets.basketLines(QStringLiteral("open")).size(), 1u);

    runTask(cleanUp.cleanAll(context()));

    const QStringList kept{QStringLiteral("l-parked"), QStringLiteral("l-sold")};
    EXPECT_EQ(guidsIn<BasketLine>(QStringLiteral("basketLineBox")), kept);
    EXPECT_TRUE(baskets.basketLines(QStringLiteral("open")).empty());
    EXPECT_EQ(baskets.basketLines(QStringLiteral("sold")).size(), 1u);
    openDatabase();
    EXPECT_EQ(guidsIn<BasketLine>(QStringLiteral("basketLineBox")), kept);
    EXPECT_TRUE(uncaught.isEmpty());
}

// One flipped byte in a sale's last frame cuts the basket box there at the next start: the sale
// then reads as the open basket it was before it was paid. It holds money, so it stays with its
// tender and line as an unfinished payment, also at later starts; its number is given to no other
// sale, and stays kept for it.
TEST_F(CleanUpTest, ASaleCutFromTheBasketBoxKeepsItsLinesTendersAndNumber) {
    basket("earlier", 3);
    const auto sale = basket("sale", 1);
    store<Tender>("tenderBox", [](Tender &t) {
        t.guid = QStringLiteral("t-sale");
        t.basketGuid = QStringLiteral("sale");
        t.amount = 26.0;
    });
    store<BasketLine>("basketLineBox", [](BasketLine &l) {
        l.guid = QStringLiteral("l-sale");
        l.basketGuid = QStringLiteral("sale");
    });
    const QString number = generateDocNumber(*registry, QStringLiteral("Sale"));
    ASSERT_TRUE(number.endsWith(QStringLiteral("-2")));
    const QString file = path() + QStringLiteral("/basketbox.box");
    const qint64 before = QFileInfo(file).size();
    // As the completion does: the number is kept for the sale before the sale is written.
    registry->get<BasketBloc>().reserveSaleNumber(QStringLiteral("sale"), number);
    sale->status = 3;
    sale->documentNumber = number;
    sale->save();
    const qint64 after = QFileInfo(file).size();
    registry.reset();
    database.reset();

    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    QByteArray bytes = damaged.readAll();
    bytes[(before + after) / 2] = char(bytes[(before + after) / 2] ^ 0x10);
    damaged.seek(0);
    damaged.write(bytes);
    damaged.close();

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        openDatabase();
        EXPECT_EQ(database->takeCuts().size(), start == 0 ? 1u : 0u);
        runTask(cleanUp.cleanAll(context()));
        runTask(cleanUp.cleanInvalidTenders(context()));
        EXPECT_EQ(guidsIn<Basket>(QStringLiteral("basketBox")),
                  (QStringList{QStringLiteral("earlier"), QStringLiteral("sale")}));
        EXPECT_EQ(guidsIn<Tender>(QStringLiteral("tenderBox")), QStringList{QStringLiteral("t-sale")});
        EXPECT_EQ(guidsIn<BasketLine>(QStringLiteral("basketLineBox")), QStringList{QStringLiteral("l-sale")});
        EXPECT_NE(generateDocNumber(*registry, QStringLiteral("Sale")), number);
        ASSERT_EQ(SaleLedger(*registry).unfinishedPayments().size(), 1u);
        // Completed again, it takes the number on its receipt.
        EXPECT_EQ(registry->get<BasketBloc>().reservedSaleNumber(QStringLiteral("sale")), number);
    }
    EXPECT_FALSE(database->hasKeptCopy(QStringLiteral("basketBox"))) << "read back at the first start";
    EXPECT_TRUE(uncaught.isEmpty());
}

// Damage in one sale's frame with more sales after it: the sales after it come back from the kept
// copy as they were (finished, unsent, under their numbers), and the sale whose only frame was
// damaged, whose tender and line were kept in their own boxes, comes back as an unfinished payment
// under its own guid, never as a new sale.
TEST_F(CleanUpTest, TheSalesAfterADamagedFrameComeBackAndTheDamagedOneIsReopened) {
    signIn();
    store<User>("userBox", [](User &u) {
        u.guid = QStringLiteral("u-1");
        u.isSignedIn = true;
    });
    const QString file = path() + QStringLiteral("/basketbox.box");
    qint64 lostFrom = 0;
    qint64 lostTo = 0;
    for (const char *guid : {"earlier", "lost", "after-1", "after-2"}) {
        const qint64 before = QFileInfo(file).size();
        store<Basket>("basketBox", [&](Basket &b) {
            b.guid = QString::fromLatin1(guid);
            b.status = 3;
            b.documentNumber = QStringLiteral("S-KTL-") + QString::fromLatin1(guid);
        });
        if (std::strcmp(guid, "lost") == 0) {
            lostFrom = before;
            lostTo = QFileInfo(file).size();
        }
        store<Tender>("tenderBox", [&](Tender &t) {
            t.guid = QStringLiteral("t-") + QString::fromLatin1(guid);
            t.basketGuid = QString::fromLatin1(guid);
            t.amount = 12.5;
        });
        store<BasketLine>("basketLineBox", [&](BasketLine &l) {
            l.guid = QStringLiteral("l-") + QString::fromLatin1(guid);
            l.basketGuid = QString::fromLatin1(guid);
        });
    }
    registry.reset();
    database.reset();
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    QByteArray bytes = damaged.readAll();
    bytes[(lostFrom + lostTo) / 2] = char(bytes[(lostFrom + lostTo) / 2] ^ 0x10);
    damaged.seek(0);
    damaged.write(bytes);
    damaged.close();

    openDatabase();
    const std::vector<db::BoxCut> cuts = database->takeCuts();
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].readBack, 2);
    runTask(cleanUp.cleanAll(context()));
    runTask(cleanUp.cleanInvalidTenders(context()));

    BasketBloc &baskets = registry->get<BasketBloc>();
    for (const char *guid : {"earlier", "after-1", "after-2"}) {
        const auto sale = baskets.basketOf(QString::fromLatin1(guid));
        ASSERT_NE(sale, nullptr) << guid;
        EXPECT_EQ(sale->status, 3);
        EXPECT_EQ(sale->documentNumber, QStringLiteral("S-KTL-") + QString::fromLatin1(guid));
        EXPECT_FALSE(sale->isSynced);
    }
    const auto reopened = baskets.basketOf(QStringLiteral("lost"));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->status, 1);
    EXPECT_EQ(reopened->lineQty, 1);
    const auto unfinished = SaleLedger(*registry).unfinishedPayments();
    ASSERT_EQ(unfinished.size(), 1u);
    EXPECT_EQ(unfinished.front()->guid, QStringLiteral("lost"));
    EXPECT_EQ(SaleLedger(*registry).paidCents(QStringLiteral("lost")), 1250);
    EXPECT_EQ(guidsIn<BasketLine>(QStringLiteral("basketLineBox")).size(), 4);
    EXPECT_EQ(guidsIn<Tender>(QStringLiteral("tenderBox")).size(), 4);
    EXPECT_FALSE(database->hasKeptCopy(QStringLiteral("basketBox")));

    // A later start finds it as it was left: nothing is restored twice.
    registry.reset();
    database.reset();
    openDatabase();
    runTask(cleanUp.cleanAll(context()));
    EXPECT_EQ(guidsIn<Basket>(QStringLiteral("basketBox")).size(), 4);
    EXPECT_TRUE(uncaught.isEmpty());
}

TEST_F(CleanUpTest, ABoxThatIsNotOpenFailsTheRoutine) {
    database->box<Barcode>(QStringLiteral("barcodeBox")).base().close();
    EXPECT_THROW(runTask(cleanUp.cleanBarcodes(context())), DbError);
}

} // namespace
} // namespace vantro
