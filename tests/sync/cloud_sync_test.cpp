// The upload pass against the stand-in back end: which records go, in which order and how, and
// that overlapping passes and failed requests never lose or double a record.
#include "blocs/basket_bloc.h"
#include "blocs/brand_bloc.h"
#include "blocs/cash_up_bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_tag_bloc.h"
#include "blocs/tender_bloc.h"
#include "platform/uncaught.h"
#include "shell/connection_check.h"
#include "support/wait.h"
#include "sync/unsent_records.h"
#include "sync_fixture.h"

#include <QWidget>

using namespace vantro;
using namespace vantro::test;

namespace {

// As createdAt it marks a record the back end already has, so the pass updates it with PATCH
// instead of creating it with POST; cash-ups are the exception and are posted either way. Some
// tests also use it as deletedAt.
const QDateTime kEarlier = QDateTime(QDate(2024, 3, 1), QTime(9, 0));

// The helpers put records straight into the boxes, so nothing goes out until a test runs a pass or
// calls a transporter itself.
class UploadPassTest : public SyncTest {
protected:
    // A cash-up and a cash-up line as the cash-up screens make them.
    std::shared_ptr<CashUp> storeCashUp(const QString &guid, qint64 step, std::optional<QDateTime> createdAt = {},
                                        bool synced = false) {
        auto cashUp = stored<CashUp>("cashUpBox", [&](CashUp &r) {
            r.guid = guid;
            r.sguid = QStringLiteral("site-1");
            r.userGuid = QStringLiteral("user-1");
            r.createdAt = createdAt;
        });
        // These fields are set after stored() has returned, so the save() below is what brings
        // them into the box. A cash-up at step 3 goes with the pass, one at step 2 stays. With
        // synced true and isUploaded left alone, the record is in the half-sent state that the
        // order test needs.
        cashUp->step = step;
        cashUp->isSynced = synced;
        cashUp->save();
        return cashUp;
    }
    // Whether a line may go depends on the cash-up that cashUpGuid names: a line of a cash-up at
    // step 2 stays behind together with it.
    void storeCashUpLine(const QString &guid, const QString &cashUpGuid, bool synced = false) {
        stored<CashUpLine>("cashUpLineBox", [&](CashUpLine &r) {
            r.guid = guid;
            r.cashupGuid = cashUpGuid;
            r.tenderTypeGuid = QStringLiteral("tt-cash");
            r.tenderName = QStringLiteral("Cash");
            r.isSynced = synced;
        });
    }

    // Each call builds a new utility, so what a second pass leaves out it must know from the
    // records or from the shared registry. The task can end while an upload is still without its
    // answer, so tests look at requests and flags only after waitForUploads().
    void runPass() {
        CloudSyncUtility pass(*registry);
        runTask(pass.syncAllData());
        waitForUploads();
    }

    // One unsynced record of every kind the pass sends, guids starting with the prefix.
    QStringList storeOneOfEachKind(const QString &p) {
        // No record here gets a createdAt, so each goes as a POST. The kinds with a live field
        // need "1" in it, as the pass leaves out a product or attribute with "0".
        stored<Product>("productBox", [&](Product &r) {
            r.guid = p + "product";
            r.name = QStringLiteral("Tea");
            r.sku = QStringLiteral("T1");
            r.live = QStringLiteral("1");
        });
        stored<Composite>("compositeBox", [&](Composite &r) {
            r.guid = p + "composite";
            r.live = QStringLiteral("1");
        });
        stored<ProductVariantAttributeJoin>("productVariantAttributeJoinBox", [&](ProductVariantAttributeJoin &r) {
            r.guid = p + "variant";
            // The same text as guid, because heldCount() finds a variant link by its product_guid
            // and looks for prefix plus "variant".
            r.variantProductGuid = p + "variant";
            r.attributeGuid = p + "attribute";
            r.attributeLineGuid = p + "attributeline";
            r.live = QStringLiteral("1");
        });
        // This link gets no guid of its own; at the back end it is recognised by its tag_guid, for
        // example "r1-tag".
        stored<ProductTagJoin>("productTagJoinBox", [&](ProductTagJoin &r) {
            r.productGuid = p + "product";
            r.tagGuid = p + "tag";
        });
        stored<Attribute>("attributeBox", [&](Attribute &r) {
            r.guid = p + "attribute";
            r.live = QStringLiteral("1");
        });
        stored<AttributeLine>("attributeLineBox", [&](AttributeLine &r) {
            r.guid = p + "attributeline";
            r.live = QStringLiteral("1");
        });
        stored<VCategory>("categoryBox", [&](VCategory &r) { r.guid = p + "category"; });
        stored<Brand>("brandBox", [&](Brand &r) { r.guid = p + "brand"; });
        stored<ProductTag>("productTagBox", [&](ProductTag &r) { r.guid = p + "tag"; });
        // The line is stored before its basket. That does no harm, as the basket is looked for
        // when the pass runs, and by then both are in their boxes.
        stored<BasketLine>("basketLineBox", [&](BasketLine &r) {
            r.guid = p + "basketline";
            r.basketGuid = p + "basket";
        });
        stored<Basket>("basketBox", [&](Basket &r) {
            r.guid = p + "basket";
            // A basket at status 0 or 1 is held back, and its lines with it; at 3 both go.
            r.status = 3;
        });
        stored<Tender>("tenderBox", [&](Tender &r) {
            r.guid = p + "tender";
            r.basketGuid = p + "basket";
        });
        // Step 3 lets the cash-up go, and through it the line stored next.
        storeCashUp(p + "cashup", 3);
        storeCashUpLine(p + "cashupline", p + "cashup");
        stored<Community>("communityBox", [&](Community &r) {
            r.guid = p + "community";
            r.name = QStringLiteral("Ann");
        });
        // The collection names stand in the order in which the records are stored above. The
        // failure test pairs them by index with its own list of guid endings, so a new kind needs
        // an entry at the same place in both. The size, 15, is also the number of requests a full
        // pass makes for these records.
        return {"products",   "composite_products", "variants",    "product_tags", "attributes",
                "attributelines", "categories",     "brands",      "tags",         "basketlines",
                "baskets",    "tenders",            "cashups",     "cashuplines",  "communities"};
    }

    // Whether every stored record of the kinds above carries both flags.
    template <class T> int unsyncedIn(const QString &boxName) {
        // A record counts once if either flag is missing. Checking isSynced alone would let a
        // record pass that is marked synced but not uploaded, which the pass does not send.
        int count = 0;
        for (const auto &record : box<T>(boxName).values())
            if (!record->isSynced || !record->isUploaded)
                ++count;
        return count;
    }
    // Counts over the whole boxes, not one prefix, so in the failure test a zero also covers the
    // records of all earlier rounds.
    int unsyncedRecords() {
        return unsyncedIn<Product>("productBox") + unsyncedIn<Composite>("compositeBox") +
               unsyncedIn<ProductVariantAttributeJoin>("productVariantAttributeJoinBox") +
               unsyncedIn<ProductTagJoin>("productTagJoinBox") + unsyncedIn<Attribute>("attributeBox") +
               unsyncedIn<AttributeLine>("attributeLineBox") + unsyncedIn<VCategory>("categoryBox") +
               unsyncedIn<Brand>("brandBox") + unsyncedIn<ProductTag>("productTagBox") +
               unsyncedIn<BasketLine>("basketLineBox") + unsyncedIn<Basket>("basketBox") +
               unsyncedIn<Tender>("tenderBox") + unsyncedIn<CashUp>("cashUpBox") +
               unsyncedIn<CashUpLine>("cashUpLineBox") + unsyncedIn<Community>("communityBox");
    }

    // How often the back end holds a record of the collection with this guid (links: the pair).
    int heldCount(const QString &collection, const QString &guid) {
        // One is the right answer for a sent record: 0 means it was lost, 2 that a repeated send
        // was kept twice.
        int count = 0;
        for (const Json &record : backend.data().records(collection)) {
            // links without guid: by the tag or the variant product they link
            const char *keyField = collection == QStringLiteral("product_tags") ? "tag_guid"
                                   : collection == QStringLiteral("variants")   ? "product_guid"
                                                                                 : "guid";
            // A record without the key field yields the text of a null value instead of an
            // exception, and is then compared like the others.
            const QString key = valueText(record.value(keyField, Json()));
            if (key == guid)
                ++count;
        }
        return count;
    }
};

// The records come in groups of one that may go and one that may not, and the table below names
// exactly the guids that must reach the back end.
TEST_F(UploadPassTest, SelectsOnlyTheRecordsThatMayGo) {
    // Status decides for baskets: 1 and 0 stay on the till, 2 goes. The table therefore expects
    // b-parked alone.
    stored<Basket>("basketBox", [](Basket &r) { r.guid = QStringLiteral("b-open"); r.status = 1; });
    stored<Basket>("basketBox", [](Basket &r) { r.guid = QStringLiteral("b-new"); r.status = 0; });
    stored<Basket>("basketBox", [](Basket &r) { r.guid = QStringLiteral("b-parked"); r.status = 2; });
    stored<BasketLine>("basketLineBox", [](BasketLine &r) { r.guid = QStringLiteral("l-open"); r.basketGuid = QStringLiteral("b-open"); });
    stored<BasketLine>("basketLineBox", [](BasketLine &r) { r.guid = QStringLiteral("l-parked"); r.basketGuid = QStringLiteral("b-parked"); });
    // Its basket is in no box, so there is no status to go by, and the line stays.
    stored<BasketLine>("basketLineBox", [](BasketLine &r) { r.guid = QStringLiteral("l-orphan"); r.basketGuid = QStringLiteral("b-gone"); });
    storeCashUp("c-started", 2);
    storeCashUp("c-done", 3, kEarlier);
    // The lines carry no step of their own: cl-started stays because c-started is at step 2,
    // cl-done goes because c-done is at step 3.
    storeCashUpLine("cl-started", "c-started");
    storeCashUpLine("cl-done", "c-done");
    stored<Product>("productBox", [](Product &r) { r.guid = QStringLiteral("p-live"); r.live = QStringLiteral("1"); r.name = QStringLiteral("A"); });
    // Differs from p-live by its createdAt, which turns the request from POST into PATCH.
    stored<Product>("productBox", [](Product &r) { r.guid = QStringLiteral("p-known"); r.live = QStringLiteral("1"); r.name = QStringLiteral("B"); r.createdAt = kEarlier; });
    stored<Product>("productBox", [](Product &r) { r.guid = QStringLiteral("p-inactive"); r.live = QStringLiteral("0"); });
    // Still live, so it is deletedAt alone that keeps it out of both product rows of the table.
    stored<Product>("productBox", [](Product &r) { r.guid = QStringLiteral("p-deleted"); r.live = QStringLiteral("1"); r.deletedAt = kEarlier; });
    stored<Composite>("compositeBox", [](Composite &r) { r.guid = QStringLiteral("co-deleted"); r.live = QStringLiteral("1"); r.deletedAt = kEarlier; });
    stored<Attribute>("attributeBox", [](Attribute &r) { r.guid = QStringLiteral("a-inactive"); r.live = QStringLiteral("0"); });
    // Marked synced but not uploaded: the pass neither creates nor updates it and only writes a
    // log line.
    stored<Brand>("brandBox", [](Brand &r) { r.guid = QStringLiteral("br-half"); r.isSynced = true; });
    stored<Community>("communityBox", [](Community &r) { r.guid = QStringLiteral("cu-new"); r.name = QStringLiteral("N"); });
    stored<Community>("communityBox", [](Community &r) { r.guid = QStringLiteral("cu-known"); r.name = QStringLiteral("K"); r.createdAt = kEarlier; });
    stored<VCategory>("categoryBox", [](VCategory &r) { r.guid = QStringLiteral("cat-new"); r.name = QStringLiteral("Drinks"); });

    runPass();

    // An empty list is a check too: it says that no request of that method and path was made.
    const struct {
        const char *method;
        const char *path;
        QStringList guids;
    } expected[] = {
        {"POST", "/baskets", {"b-parked"}},
        {"PATCH", "/baskets", {}},
        {"POST", "/basketlines", {"l-parked"}},
        {"POST", "/cashups", {"c-done"}}, // cash-ups are created only, whatever their createdAt
        {"PATCH", "/cashups", {}},
        {"POST", "/cashuplines", {"cl-done"}},
        {"POST", "/products", {"p-live"}},
        {"PATCH", "/products", {"p-known"}},
        {"POST", "/composite_products", {}},
        {"POST", "/attributes", {}},
        {"POST", "/brands", {}},
        {"PATCH", "/brands", {}},
        {"POST", "/communities", {"cu-new"}},
        {"PATCH", "/communities", {"cu-known"}},
        {"POST", "/categories", {"cat-new"}},
    };
    // Compares whole lists, so a record too many, one missing or a different order fails the row.
    for (const auto &row : expected)
        EXPECT_EQ(sentGuids(row.method, row.path), row.guids) << row.method << " " << row.path;

    EXPECT_TRUE(log.contains("Something when attempting to sync cashupValues"));
    // br-half is the one brand in the box, so this line comes from it.
    EXPECT_TRUE(log.contains("Something when attempting to sync brandValues"));
    const auto categories = backend.requests("POST", "/categories");
    // Stops the test here if there is no request, as categories[0] below would read past the end.
    ASSERT_EQ(categories.size(), 1u);
    // The fields are compared in the order they are sent. The test sets no colour, and the field
    // goes all the same, with the text "null".
    EXPECT_EQ(categories[0].formKeys(), QStringList({"guid", "cguid", "cat", "name", "color", "live"}));
    EXPECT_EQ(categories[0].formValue("cat"), QStringLiteral("Drinks"));
    EXPECT_EQ(categories[0].formValue("color"), QStringLiteral("null"));
    // The pass has to mark the stored record as well; otherwise the next pass would send the
    // category again.
    EXPECT_TRUE(box<VCategory>("categoryBox").values().front()->isSynced);
}

// A product open in an editor is sent by the editor's save: the pass leaves out what of it the
// back end never had (the product, its variants, links and rows), but not its accepted changes.
// Every record of a product open in an editor waits for its save, whether or not the back end had
// it, and is not counted as waiting to be sent meanwhile.
TEST_F(UploadPassTest, LeavesEveryRecordOfAProductOpenInAnEditorToItsSave) {
    // The marks for open products live in the bloc the registry holds. The pass and the counter
    // are built from the same registry, which is how they come to know of them.
    ProductBloc &products = registry->get<ProductBloc>();
    // A product with a parent is a variant here and gets type 4, one without gets type 3.
    // createdAt decides later between POST and PATCH.
    const auto product = [&](const char *guid, std::optional<QString> parent,
                             std::optional<QDateTime> createdAt) {
        stored<Product>("productBox", [&](Product &r) {
            r.guid = QString::fromLatin1(guid);
            r.parent = parent;
            r.type = parent ? 4 : 3;
            r.live = QStringLiteral("1");
            r.createdAt = createdAt;
        });
    };
    // Covers the mixes of new and known: a new product with a new and a known variant, and a known
    // product with a new variant.
    product("p-open", std::nullopt, std::nullopt);
    product("v-new", QStringLiteral("p-open"), std::nullopt);
    product("v-known", QStringLiteral("p-open"), kEarlier);
    product("p-known", std::nullopt, kEarlier);
    product("v-of-known", QStringLiteral("p-known"), std::nullopt);
    // The dependent records name their product in different fields: the variant link in
    // parentProductGuid, the composite row in parentGuid, the tag link in productGuid. Each has to
    // be traced back to the open product.
    stored<ProductVariantAttributeJoin>("productVariantAttributeJoinBox", [](ProductVariantAttributeJoin &r) {
        r.parentProductGuid = QStringLiteral("p-open");
        r.variantProductGuid = QStringLiteral("v-new");
        r.live = QStringLiteral("1");
    });
    stored<Composite>("compositeBox", [](Composite &r) {
        r.guid = QStringLiteral("row-open");
        r.parentGuid = QStringLiteral("p-open");
        r.live = QStringLiteral("1");
    });
    stored<ProductTagJoin>("productTagJoinBox", [](ProductTagJoin &r) {
        r.productGuid = QStringLiteral("p-known");
        r.tagGuid = QStringLiteral("tag-1");
    });
    // Only the parents are marked. The three variants must be held back through their parent
    // field.
    products.markOpenInEditor(QStringLiteral("p-open"));
    products.markOpenInEditor(QStringLiteral("p-known"));
    // One counter serves the whole test, so count() has to work out its answer anew each time: 0
    // while the products are open, 8 once they are closed, 0 after the pass.
    UnsentCount unsent(*registry);
    EXPECT_EQ(unsent.count(), 0);

    runPass();
    EXPECT_TRUE(backend.requests("POST", "/products").empty());
    EXPECT_TRUE(backend.requests("PATCH", "/products").empty());
    EXPECT_TRUE(backend.requests("POST", "/variants").empty());
    EXPECT_TRUE(backend.requests("POST", "/composite_products").empty());
    EXPECT_TRUE(backend.requests("POST", "/product_tags").empty());
    EXPECT_EQ(unsent.count(), 0);

    // Closed, they go with the next pass.
    products.markClosedInEditor(QStringLiteral("p-open"));
    products.markClosedInEditor(QStringLiteral("p-known"));
    backend.clearRequests();
    // Five products, one variant link, one composite row and one tag link make 8.
    EXPECT_EQ(unsent.count(), 8);
    runPass();
    // The three products without createdAt are created and the two with it updated, each list in
    // the order of storing.
    EXPECT_EQ(sentGuids("POST", "/products"), QStringList({"p-open", "v-new", "v-of-known"}));
    EXPECT_EQ(sentGuids("PATCH", "/products"), QStringList({"v-known", "p-known"}));
    EXPECT_EQ(backend.requests("POST", "/variants").size(), 1u);
    EXPECT_EQ(sentGuids("POST", "/composite_products"), QStringList({"row-open"}));
    EXPECT_EQ(backend.requests("POST", "/product_tags").size(), 1u);
    EXPECT_EQ(unsent.count(), 0);
}

// The "synced but not uploaded" lines are written as each kind is selected, so they show the order.
TEST_F(UploadPassTest, GoesThroughTheKindsInOrder) {
    // Each record has isSynced set and isUploaded not, so the pass selects its kind and writes the
    // line but sends nothing.
    stored<Product>("productBox", [](Product &r) { r.live = QStringLiteral("1"); r.isSynced = true; });
    stored<ProductVariantAttributeJoin>("productVariantAttributeJoinBox", [](ProductVariantAttributeJoin &r) { r.live = QStringLiteral("1"); r.isSynced = true; });
    stored<ProductTagJoin>("productTagJoinBox", [](ProductTagJoin &r) { r.isSynced = true; });
    stored<Attribute>("attributeBox", [](Attribute &r) { r.live = QStringLiteral("1"); r.isSynced = true; });
    stored<AttributeLine>("attributeLineBox", [](AttributeLine &r) { r.live = QStringLiteral("1"); r.isSynced = true; });
    stored<VCategory>("categoryBox", [](VCategory &r) { r.isSynced = true; });
    stored<Brand>("brandBox", [](Brand &r) { r.isSynced = true; });
    stored<ProductTag>("productTagBox", [](ProductTag &r) { r.isSynced = true; });
    // Status 3 is needed although the basket is not sent: without it the line below would not be
    // selected and its word would be missing. The cash-up at step 3 does the same for its line.
    stored<Basket>("basketBox", [](Basket &r) { r.guid = QStringLiteral("b"); r.status = 3; r.isSynced = true; });
    stored<BasketLine>("basketLineBox", [](BasketLine &r) { r.basketGuid = QStringLiteral("b"); r.isSynced = true; });
    stored<Tender>("tenderBox", [](Tender &r) { r.isSynced = true; });
    storeCashUp("c", 3, {}, true);
    storeCashUpLine("cl", "c", true);
    stored<Community>("communityBox", [](Community &r) { r.isSynced = true; });

    runPass();

    const QString prefix = QStringLiteral("Something when attempting to sync ");
    QStringList words;
    // Cutting off the prefix leaves the word for the kind, such as "brandValues".
    for (const QString &line : linesStartingWith(prefix))
        words.append(line.mid(prefix.size()));
    // "productTagValues" stands twice because the links between products and tags and the tags
    // themselves both write it. Basket lines come before baskets, but cash-ups before their lines.
    EXPECT_EQ(words, QStringList({"productValues", "variantJoinValues", "productTagValues", "attributeValues",
                                  "attributeLinesValues", "categoryValues", "brandValues", "productTagValues",
                                  "basketLineValues", "basketValues", "tenderValues", "cashupValues",
                                  "cashupLineValues", "communityValues"}));
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(UploadPassTest, StopsAfterTheStepInWhichTheScreenWent) {
    storeOneOfEachKind(QStringLiteral("x-"));
    // A plain QObject is enough for the screen. The route deletes it while the product request is
    // being answered, so it is there when the pass starts and gone when the first step ends.
    auto *screen = new QObject;
    backend.route("POST", "/products", [&screen](const RecordedRequest &) {
        delete screen;
        // Set to null so that a second product request would delete nothing instead of the same
        // object again.
        screen = nullptr;
        return Answer::json(201, "{}");
    });
    CloudSyncUtility pass(*registry, screen);
    runTask(pass.syncAllData());
    waitForUploads();
    // The step under way is finished; of the 15 records waiting, the other 14 are not sent.
    EXPECT_EQ(backend.requests("POST", "/products").size(), 1u);
    EXPECT_EQ(backend.requests().size(), 1u);
}

TEST_F(UploadPassTest, OverlappingPassesSendEachRecordOnce) {
    storeOneOfEachKind(QStringLiteral("a-"));
    // A second product, so that the passes also overlap within one kind.
    stored<Product>("productBox", [](Product &r) {
        r.guid = QStringLiteral("a-product2");
        r.name = QStringLiteral("Milk");
        r.live = QStringLiteral("1");
    });
    // Late answers keep records unsynced while the other passes choose theirs, which is when a
    // record could go twice.
    for (const char *path : {"/products", "/brands", "/tenders", "/communities"})
        backend.slowDown("POST", path, 150);
    CloudSyncUtility first(*registry);
    CloudSyncUtility second(*registry);
    CloudSyncUtility third(*registry);
    // A QCoro task starts running when it is called, so the first two passes are already under way
    // when the third begins. Their tasks are kept and run to the end below, while the utilities
    // they belong to still exist.
    auto one = first.syncAllData();
    auto two = second.syncAllData();
    runTask(third.syncAllData());
    runTask(std::move(one));
    runTask(std::move(two));
    waitForUploads();
    runPass(); // nothing is left to send
    // Counts requests per record. The links have no guid of their own, so their tag_guid or
    // product_guid completes the key. The method is left out on purpose of the count: a POST and a
    // later PATCH of one record would give 2 and fail.
    QMap<QString, int> perRecord;
    for (const RecordedRequest &request : backend.requests())
        ++perRecord[request.path + " " + request.formValue("guid") + request.formValue("tag_guid") +
                    request.formValue("product_guid")];
    for (auto it = perRecord.cbegin(); it != perRecord.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << qPrintable(it.key());
    // One of each of the 15 kinds and the second product make 16; fewer would mean that a record
    // was not sent at all.
    EXPECT_EQ(perRecord.size(), 16);
    EXPECT_EQ(unsyncedRecords(), 0);
}

TEST_F(UploadPassTest, AScreensOwnSendAndAPassBesideItSendEachRecordOnce) {
    // Each kind sent by its store as the editors and till screens send it, the answers late; a
    // health check's pass starts meanwhile.
    storeOneOfEachKind(QStringLiteral("s-"));
    // All 15 paths are slow, so the answers to the screens' own sends are still out when the pass
    // looks at the same records.
    for (const char *path : {"/products", "/composite_products", "/variants", "/product_tags", "/attributes",
                             "/attributelines", "/categories", "/brands", "/tags", "/basketlines", "/baskets",
                             "/tenders", "/cashups", "/cashuplines", "/communities"})
        backend.slowDown("POST", path, 150);
    ProductBloc &products = registry->get<ProductBloc>();
    // Each send starts when its transporter is called; the vector keeps the tasks so that they can
    // be run to their end after the pass.
    std::vector<QCoro::Task<>> sends;
    // Each box holds the single record stored above, so front() is that record, here and in the
    // calls below.
    sends.push_back(products.insertProductTransporter(box<Product>("productBox").values().front()));
    sends.push_back(products.createCompositeSyncTransporter(box<Composite>("compositeBox").values().front()));
    sends.push_back(products.insertVariantTransporter(
        box<ProductVariantAttributeJoin>("productVariantAttributeJoinBox").values().front()));
    sends.push_back(products.insertProductTagJoinTransporter(box<ProductTagJoin>("productTagJoinBox").values().front()));
    sends.push_back(products.insertAttributeTransporter(box<Attribute>("attributeBox").values().front()));
    sends.push_back(products.insertAttributeLinesTransporter(box<AttributeLine>("attributeLineBox").values().front()));
    sends.push_back(registry->get<CategoryBloc>().insertCategoryTransporter(box<VCategory>("categoryBox").values().front()));
    sends.push_back(registry->get<BrandBloc>().insertBrandTransporter(box<Brand>("brandBox").values().front()));
    sends.push_back(registry->get<ProductTagBloc>().insertProductTagTransporter(box<ProductTag>("productTagBox").values().front()));
    BasketBloc &baskets = registry->get<BasketBloc>();
    sends.push_back(baskets.insertBasketLineTransporter(box<BasketLine>("basketLineBox").values().front()));
    sends.push_back(baskets.insertBasketTransporter(box<Basket>("basketBox").values().front()));
    sends.push_back(registry->get<TenderBloc>().insertTenderTransporter(box<Tender>("tenderBox").values().front()));
    CashUpBloc &cashUps = registry->get<CashUpBloc>();
    sends.push_back(cashUps.insertCashUpTransporter(box<CashUp>("cashUpBox").values().front()));
    sends.push_back(cashUps.insertCashUpLineTransporter(box<CashUpLine>("cashUpLineBox").values().front()));
    sends.push_back(registry->get<CommunityBloc>().createCustomerTransporter(box<Community>("communityBox").values().front()));
    // The records are not yet marked synced, so their flags alone would not stop the pass from
    // sending them a second time.
    runPass();
    for (QCoro::Task<> &send : sends)
        runTask(std::move(send));
    waitForUploads();
    QMap<QString, int> perRecord;
    for (const RecordedRequest &request : backend.requests())
        ++perRecord[request.path + " " + request.formValue("guid") + request.formValue("tag_guid") +
                    request.formValue("product_guid")];
    for (auto it = perRecord.cbegin(); it != perRecord.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << qPrintable(it.key());
    // One key per kind; there is no second product here, unlike in the test with three passes.
    EXPECT_EQ(perRecord.size(), 15);
    EXPECT_EQ(unsyncedRecords(), 0);
}

TEST_F(UploadPassTest, AScreensSendOfARecordWaitsForThePassesSendOfIt) {
    // A category the back end has, changed on the till; the pass's update gets no answer for now.
    auto category = stored<VCategory>("categoryBox", [](VCategory &r) {
        r.guid = QStringLiteral("w-category");
        r.name = QStringLiteral("Old");
        r.createdAt = kEarlier;
    });
    // Holds back the answer to one request only, so the editor's update later gets its answer as
    // usual.
    backend.failWith("PATCH", "/categories", Answer::hold(), 1);
    CloudSyncUtility pass(*registry);
    // The pass's task ends although the category's request is still unanswered, so the held
    // request is looked for by polling.
    runTask(pass.syncAllData());
    TRY_VERIFY(backend.heldCount() == 1);

    // The editor saves a new name meanwhile: its update goes once the pass's has ended.
    category->name = QStringLiteral("New");
    // The flags are cleared as for a fresh change, so that the record counts as not sent while the
    // old update is still out.
    category->isSynced = false;
    category->isUploaded = false;
    category->save();
    bool saved = false;
    // The coroutine takes what it needs as parameters, not captures: the lambda is gone after this
    // statement, and its captures with it, while parameters stay in the coroutine's frame. The
    // flag is passed by reference and must outlive the send, which the wait for it below ensures.
    fireAndForget([](CategoryBloc &categories, std::shared_ptr<VCategory> edited, bool &done) -> QCoro::Task<> {
        co_await categories.updateCategoryTransporter(std::move(edited));
        done = true;
    }(registry->get<CategoryBloc>(), category, saved));
    // That no request comes cannot be polled for, so the test waits a fixed time and then still
    // expects the pass's update alone.
    QTest::qWait(200);
    EXPECT_EQ(backend.requests("PATCH", "/categories").size(), 1u);
    // Ends the pass's request without an answer. A failed send must let the waiting one go just as
    // a successful one would.
    backend.dropHeld();
    TRY_VERIFY(saved);
    waitForUploads();
    const std::vector<RecordedRequest> sent = backend.requests("PATCH", "/categories");
    ASSERT_EQ(sent.size(), 2u);
    // The first request carries the name as it was when the pass sent it, the second the edited
    // one; the other way round the back end would be left with the old name.
    EXPECT_EQ(sent[0].formValue("name"), "Old");
    EXPECT_EQ(sent[1].formValue("name"), "New");
    EXPECT_TRUE(category->isSynced);
}

TEST_F(UploadPassTest, ADroppedProductRequestEndsThePassAndTheTillGoesOffline) {
    storeOneOfEachKind(QStringLiteral("d-"));
    backend.failWith("POST", "/products", Answer::drop());
    // Here the pass is started by the connection check, which asks /health first and also deals
    // with the error the pass ends with.
    runTask(checkConnection(*registry, nullptr, {}, true));
    waitForUploads();
    EXPECT_FALSE(isOnline());
    EXPECT_EQ(linesStartingWith("Error occurred: ").size(), 1);
    // value(0) gives an empty string when there is no such line, so the check fails instead of
    // reading past the end.
    EXPECT_TRUE(linesStartingWith("Error occurred: ").value(0).endsWith(". Device offline."));
    EXPECT_EQ(backend.requests().size(), 2u); // /health and the product
    EXPECT_TRUE(sentGuids("POST", "/brands").isEmpty());
}

// Every request of a full pass fails in turn, answered 500 or dropped before or after the back
// end kept the record; a clean pass afterwards leaves each record held once and marked synced.
TEST_F(UploadPassTest, SurvivesAFailureOfAnyRequest) {
    // A round without trouble first: it shows how many requests a full pass makes, one per kind,
    // so that n from 0 to 14 below strikes each of them.
    const QStringList collections = storeOneOfEachKind(QStringLiteral("r0-"));
    runPass();
    const int requestsPerPass = int(backend.requests().size());
    ASSERT_EQ(requestsPerPass, collections.size());
    ASSERT_EQ(unsyncedRecords(), 0);

    const struct {
        const char *name;
        Answer answer;
        // When true, the back end keeps the record before the connection drops. The till cannot
        // tell this from a lost request and sends again, so this is the case where a record could
        // be doubled.
        bool afterRoute;
    } faults[] = {
        {"500", Answer::json(500, "{\"message\":\"boom\"}"), false},
        {"drop", Answer::drop(), false},
        {"drop after keeping", Answer::drop(), true},
    };
    // Three faults with 15 requests each make 45 rounds, with prefixes from r1- to r45-. Earlier
    // records stay in the boxes, and the prefix keeps the rounds apart.
    int round = 0;
    for (const auto &fault : faults) {
        for (int n = 0; n < requestsPerPass; ++n) {
            SCOPED_TRACE(std::string(fault.name) + " of request " + std::to_string(n));
            const QString prefix = QStringLiteral("r%1-").arg(++round);
            storeOneOfEachKind(prefix);
            backend.clearRequests();
            backend.failRequest(n, fault.answer, fault.afterRoute);
            CloudSyncUtility faulty(*registry);
            try {
                runTask(faulty.syncAllData());
            } catch (const NetworkError &) {
                // a lost product request ends the pass
            }
            // Uploads still running must end before the trouble is cleared; otherwise a late
            // request could miss the fault meant for it.
            waitForUploads();
            backend.clearTrouble();
            // Has to send both what failed and what the faulty pass did not reach, as after a lost
            // product request.
            runPass();
            EXPECT_EQ(unsyncedRecords(), 0);
            // Matches the collections by index. "tag" stands twice: the link is found by its
            // tag_guid and the tag by its own guid, and both have the same value.
            const QStringList guids = {"product", "composite", "variant", "tag", "attribute", "attributeline",
                                       "category", "brand", "tag", "basketline", "basket", "tender",
                                       "cashup", "cashupline", "community"};
            for (qsizetype i = 0; i < collections.size(); ++i)
                EXPECT_EQ(heldCount(collections[i], prefix + guids[i]), 1) << qPrintable(collections[i]);
        }
    }
}

} // namespace
