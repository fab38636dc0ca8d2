// Checksum-driven retrieval against the stand-in back end over HTTP, with real boxes.
#include "blocs/check_sum_bloc.h"
#include "models/pin_hash.h"
#include "support/wait.h"
#include "sync/retrieval_utility.h"
#include "retrieval_fixture.h"

#include <map>

namespace vantro {
namespace {

using test::runTask;

// Each case sets up two sides, the records the back end holds and the boxes the till has stored,
// then runs one fetch and checks the requests it sent, the log lines it wrote and the boxes it
// left. The choice between a whole list and a delta fetch shows in the updated_at parameter:
// absent for a whole list, present for a delta.
class RetrievalTest : public test::RetrievalFixture {
protected:
    // The fixture's own set-up runs before signIn, so signing in finds the back end and the boxes
    // already prepared.
    void SetUp() override {
        RetrievalFixture::SetUp();
        signIn();
    }

    // Puts a live tag of company c-1 at the back end and leaves the till's box alone. Keys in
    // extra win over the defaults, because update overwrites a key that is already there.
    void putTag(const char *guid, const char *name, Json extra = Json::object()) {
        Json tag{{"guid", guid}, {"cguid", "c-1"}, {"name", name}, {"live", 1}};
        tag.update(extra);
        backend.data().put(QStringLiteral("tags"), tag);
    }

    // The till-side counterpart of putTag: it writes to productTagBox and sends nothing to the
    // back end, so a test can give both sides the same guid with different names and see which one
    // survives.
    std::shared_ptr<ProductTag> storeTag(const char *guid, const char *name) {
        return store<ProductTag>("productTagBox", [&](ProductTag &t) {
            asRead(t);
            t.guid = QString::fromLatin1(guid);
            t.cguid = QStringLiteral("c-1");
            t.name = QString::fromLatin1(name);
        });
    }

    // Names come in the order of the box, so comparisons against this list check position as well
    // as content. A tag without a name appears as "-" instead of being skipped, which keeps the
    // count right.
    QStringList tagNames() {
        QStringList names;
        for (const auto &tag : box<ProductTag>("productTagBox").values())
            names.append(tag->name.value_or(QStringLiteral("-")));
        return names;
    }

    // The record of which identifiers are running belongs to the instance, so a test that needs a
    // run with no such memory creates a second RetrievalUtility.
    RetrievalUtility retrieval;
};

// The two sides hold different names on purpose: "Old" surviving proves that equal stamps stop the
// fetch before any tag is read, even though the content differs.
TEST_F(RetrievalTest, EqualStampsAskForNothingFurther) {
    putTag("t-1", "Fresh");
    storeTag("t-1", "Old");
    // The stamp is taken after putTag, so it covers the tag just added. Taken earlier it would
    // differ from the one the back end reports, and the tags would be fetched.
    storeStamps([&](CheckSum &c) { c.tags = backendStamp("tags"); });

    runTask(retrieval.fetchData(QStringLiteral("productTag"), context()));

    EXPECT_TRUE(log.contains(QStringLiteral("No updates required for product tags.")));
    // The one request allowed is the checksum read that the next line names; a tag request would
    // make it two.
    EXPECT_EQ(backend.requests().size(), 1u);
    EXPECT_EQ(reads("/checksums").size(), 1u);
    EXPECT_EQ(tagNames(), QStringList{QStringLiteral("Old")});
}

// Follows a delta fetch through its whole course: compare stamps, ask for changes, merge them,
// store the new stamp, then find nothing to do on the next run.
TEST_F(RetrievalTest, MissingLocalStampAsksForEverythingSince1970AndTakesTheStamp) {
    storeTag("t-1", "Old");
    putTag("t-1", "Renamed");
    putTag("t-2", "New");
    // Without a callback the record carries no tags stamp, which the fetch logs as null and turns
    // into the 1970 date in its query.
    const auto stamps = storeStamps();

    runTask(retrieval.fetchProductTags(context()));

    ASSERT_EQ(reads("/tags").size(), 1u);
    EXPECT_EQ(reads("/tags")[0].queryValue(QStringLiteral("updated_at")),
              QStringLiteral("1970-01-01 00:00:00"));
    // queryValue gives the decoded value, so the raw query is checked too: the company comes first
    // and the space between date and time travels as %20.
    EXPECT_TRUE(
        reads("/tags")[0].rawQuery.startsWith(QStringLiteral("cguid=c-1&updated_at=1970-01-01%2000")));
    EXPECT_TRUE(log.contains(QStringLiteral("Local checksum: null")));
    EXPECT_TRUE(log.contains(QStringLiteral("Product tag in box: 1 of 1 stored")));
    // The known tag t-1 is replaced where it stands and the unknown t-2 goes behind it, so the
    // order of the list tells an update from a delete and re-add.
    EXPECT_EQ(tagNames(), (QStringList{QStringLiteral("Renamed"), QStringLiteral("New")}));
    // The pointer returned by storeStamps still refers to the record in the box, so the stamp the
    // fetch wrote can be read through it without another lookup.
    EXPECT_EQ(stamps->tags, backendStamp("tags"));
    // The stamp reached the file too, and the next run asks for nothing.
    EXPECT_EQ(reopened<CheckSum>(QStringLiteral("checkSumBox")).front()->tags, backendStamp("tags"));
    backend.clearRequests();
    // A fresh instance carries over nothing from the first run, so it is the stored stamp alone
    // that keeps it from asking for tags.
    RetrievalUtility again;
    runTask(again.fetchProductTags(context()));
    EXPECT_TRUE(reads("/tags").empty());
}

// A stamp is sent as the local date and time it holds, with no shift to UTC: 08:30 on 1 May 2001
// goes out as "2001-05-01 08:30:00" in whatever time zone the test runs.
TEST_F(RetrievalTest, ALaterLocalStampIsSentAsItsOwnDigits) {
    storeTag("t-1", "Old");
    putTag("t-2", "New");
    storeStamps([](CheckSum &c) { c.tags = QDateTime(QDate(2001, 5, 1), QTime(8, 30), Qt::LocalTime); });

    runTask(retrieval.fetchProductTags(context()));

    ASSERT_EQ(reads("/tags").size(), 1u);
    EXPECT_EQ(reads("/tags")[0].queryValue(QStringLiteral("updated_at")),
              QStringLiteral("2001-05-01 08:30:00"));
    EXPECT_TRUE(log.contains(QStringLiteral("Local checksum: 2001-05-01 08:30:00")));
}

// No tag is put at the back end, so it has no stamp to report. A null remote stamp counts as no
// change even though the till holds a stamp of its own, and the stored tag causes no request.
TEST_F(RetrievalTest, MissingRemoteStampAsksForNoChanges) {
    storeTag("t-1", "Old");
    storeStamps([](CheckSum &c) { c.tags = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::LocalTime); });

    runTask(retrieval.fetchProductTags(context()));

    EXPECT_TRUE(reads("/tags").empty());
    EXPECT_TRUE(log.contains(QStringLiteral("Remote checksum: null")));
    EXPECT_TRUE(log.contains(QStringLiteral("No updates required for product tags.")));
}

// With nothing stored, fetchData takes the whole list and skips the comparison of stamps
// altogether. The local stamp stays unset, so a later delta fetch would start from 1970 and bring
// the stamp in then.
TEST_F(RetrievalTest, AnEmptyBoxIsFilledByAWholeListWithoutTouchingTheStamp) {
    putTag("t-1", "One");
    putTag("t-2", "Two");
    const auto stamps = storeStamps();

    runTask(retrieval.fetchData(QStringLiteral("productTag"), context()));

    ASSERT_EQ(reads("/tags").size(), 1u);
    // A null value here means that the parameter was not in the query at all, which is what marks
    // a whole list.
    EXPECT_TRUE(reads("/tags")[0].queryValue(QStringLiteral("updated_at")).isNull());
    // Nothing stored means nothing to compare, so not even the checksums are read.
    EXPECT_TRUE(reads("/checksums").empty());
    EXPECT_EQ(tagNames(), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    // One line for the list, none for each record.
    EXPECT_EQ(log.lines().filter(QStringLiteral("Product tag added to box")),
              QStringList{QStringLiteral("Product tag added to box: 2 of 2 stored")});
    EXPECT_FALSE(stamps->tags);
}

// Covers two failures at different points: a refused list request, and a missing local
// precondition that stops the fetch before its list is requested. Both end in a log line and not
// in an exception reaching the caller.
TEST_F(RetrievalTest, FailuresAreLoggedAndLeaveTheStampWhereItWas) {
    storeTag("t-1", "Old");
    putTag("t-2", "New");
    const auto stamps = storeStamps();
    // The failure is set for the tag list alone. The checksum read before it still succeeds, so
    // the fetch has already decided to ask for changes when the 500 arrives.
    backend.failWith(QStringLiteral("GET"), QStringLiteral("/tags"), test::Answer::json(500, "{}"));

    runTask(retrieval.fetchProductTags(context()));

    EXPECT_TRUE(log.contains(
        QStringLiteral("Error fetching product tag data: Failed to load checksum product tags")));
    // The stamp must not move on a failed read. Had it advanced, the next comparison would find
    // equal stamps and t-2 would not be asked for.
    EXPECT_FALSE(stamps->tags);
    EXPECT_EQ(tagNames(), QStringList{QStringLiteral("Old")});

    // Site-level kinds need the site's guid on the local stamp record.
    stamps->sguid.reset();
    // The tender gives the box something to compare, so the missing sguid is what stops the fetch.
    store<Tender>("tenderBox", [](Tender &t) { t.guid = QStringLiteral("x-1"); });
    backend.clearRequests();
    runTask(retrieval.fetchTenders(context()));
    // No stamp record matches the site once its sguid is reset, and the failed lookup surfaces as
    // this message before a tender request is made.
    EXPECT_TRUE(log.contains(QStringLiteral("Error fetching tender data: Bad state: No element")));
    EXPECT_TRUE(reads("/tenders").empty());
}

// One stored tag is enough for a delta fetch through fetchData, but baskets need two. The test
// crosses that threshold in one go, because the first run's whole list brings the box from one
// basket to two.
TEST_F(RetrievalTest, BasketsNeedTwoStoredBasketsForADeltaFetch) {
    const auto putBasket = [&](const char *guid) {
        backend.data().put(QStringLiteral("baskets"), Json{{"guid", guid}, {"sguid", "s-1"}, {"status", 3}});
    };
    // Both baskets are at the back end while the till stores just b-1, so the whole list contains
    // one duplicate and one newcomer.
    putBasket("b-1");
    putBasket("b-2");
    store<Basket>("basketBox", [](Basket &b) {
        b.guid = QStringLiteral("b-1");
        b.status = 3;
    });
    storeStamps();

    // One stored basket: the whole list, and the one the till holds is not stored twice.
    runTask(retrieval.fetchData(QStringLiteral("basket"), context()));
    ASSERT_EQ(reads("/baskets").size(), 1u);
    EXPECT_TRUE(reads("/baskets")[0].queryValue(QStringLiteral("updated_at")).isNull());
    QStringList guids;
    for (const auto &basket : box<Basket>("basketBox").values())
        guids.append(*basket->guid);
    // b-1 appears once although the list contained it, so the whole list is matched by guid
    // against what is stored and b-2 alone is added.
    EXPECT_EQ(guids, (QStringList{QStringLiteral("b-1"), QStringLiteral("b-2")}));

    // Two: a delta fetch.
    backend.clearRequests();
    // The same call as before now takes the other path, purely because the box holds two baskets.
    runTask(retrieval.fetchData(QStringLiteral("basket"), context()));
    ASSERT_EQ(reads("/baskets").size(), 1u);
    EXPECT_FALSE(reads("/baskets")[0].queryValue(QStringLiteral("updated_at")).isNull());
    // With no stamp stored, the delta starts from 1970 and returns baskets the till already has.
    // They are matched by guid, so the count stays at two.
    EXPECT_EQ(box<Basket>("basketBox").length(), 2);
}

// Types 2 and 5 are left out in this test. The single stored order has type 2, so the box is
// treated as if it held no order and the whole list is read; of the four orders listed, types 1
// and 3 are stored.
TEST_F(RetrievalTest, SupplierDocumentsOfReceivedStockDoNotCountAndAreLeftOutOfTheWholeList) {
    for (const auto &[guid, type] : {std::pair{"o-1", 1}, {"o-2", 2}, {"o-3", 5}, {"o-4", 3}})
        backend.data().put(QStringLiteral("supplierorder"),
                           Json{{"guid", guid}, {"sguid", "s-1"}, {"type", type}});
    // This order makes the box non-empty without counting towards the choice of path, which
    // separates "the box is empty" from "the box holds nothing that counts".
    store<SupplierOrder>("supplierOrderBox", [](SupplierOrder &o) {
        o.guid = QStringLiteral("r-1");
        o.type = 2;
    });
    storeStamps();

    runTask(retrieval.fetchData(QStringLiteral("order"), context()));

    ASSERT_EQ(reads("/supplierorder").size(), 1u);
    EXPECT_TRUE(reads("/supplierorder")[0].queryValue(QStringLiteral("updated_at")).isNull());
    QStringList guids;
    for (const auto &order : box<SupplierOrder>("supplierOrderBox").values())
        guids.append(*order->guid);
    // r-1 stays in its place at the front, o-1 and o-4 follow in the order they were put, and o-2
    // and o-3 are missing because of their types.
    EXPECT_EQ(guids, (QStringList{QStringLiteral("r-1"), QStringLiteral("o-1"), QStringLiteral("o-4")}));
}

// Checks the same rule for two kinds at once: a deletion at the back end marks the stored record
// and does not remove it, and a deleted record the till has never seen is ignored.
TEST_F(RetrievalTest, KindsThatDeleteAgainstKindsThatKeepTheDeletionStamp) {
    // A known customer the back end deleted stays, marked deleted and not live; one the till never
    // held is not added.
    store<Community>("communityBox", [](Community &c) {
        asRead(c);
        c.guid = QStringLiteral("m-1");
        c.name = QStringLiteral("Gone");
    });
    store<Community>("communityBox", [](Community &c) {
        asRead(c);
        c.guid = QStringLiteral("m-2");
        c.name = QStringLiteral("Kept");
    });
    backend.data().put(QStringLiteral("communities"),
                       Json{{"guid", "m-1"}, {"cguid", "c-1"}, {"name", "Gone"}, {"type", 0}, {"live", 1}});
    // Putting a record and then removing it leaves it at the back end with a deletion stamp, so a
    // delta fetch still lists it as changed.
    backend.data().remove(QStringLiteral("communities"), QStringLiteral("m-1"));
    backend.data().put(
        QStringLiteral("communities"),
        Json{{"guid", "m-3"}, {"cguid", "c-1"}, {"name", "Born deleted"}, {"type", 0}, {"live", 1}});
    backend.data().remove(QStringLiteral("communities"), QStringLiteral("m-3"));
    // A known product takes the stamp over and stays; an unknown deleted one is not added.
    store<Product>("productBox", [](Product &p) {
        asRead(p);
        p.guid = QStringLiteral("p-1");
        p.name = QStringLiteral("Tea");
    });
    backend.data().put(QStringLiteral("products"), Json{{"guid", "p-1"}, {"cguid", "c-1"}, {"name", "Tea"}});
    backend.data().remove(QStringLiteral("products"), QStringLiteral("p-1"));
    backend.data().put(QStringLiteral("products"), Json{{"guid", "p-2"}, {"cguid", "c-1"}, {"name", "Gone"}});
    backend.data().remove(QStringLiteral("products"), QStringLiteral("p-2"));
    // The stamps are stored without dates, so both fetches ask for changes since 1970 and the
    // deletions are among them.
    storeStamps();

    runTask(retrieval.fetchCommunities(context()));
    runTask(retrieval.fetchProducts(context()));

    QStringList communities;
    // Read back from the file and not from the open box, so the deletion marks are shown to have
    // been saved.
    const auto stored = reopened<Community>(QStringLiteral("communityBox"));
    for (const auto &community : stored)
        communities.append(*community->guid);
    EXPECT_EQ(communities, (QStringList{QStringLiteral("m-1"), QStringLiteral("m-2")}));
    EXPECT_TRUE(stored[0]->deletedAt.has_value());
    // The live flag is a text in this model, so the comparison is with "0" and not with a number.
    EXPECT_EQ(stored[0]->live, QStringLiteral("0"));
    // m-2 is unknown to the back end and appears in no list. Being absent is not a deletion, so it
    // stays untouched.
    EXPECT_FALSE(stored[1]->deletedAt.has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("Deleted community: m-1")));
    const auto products = box<Product>("productBox").values();
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0]->guid, QStringLiteral("p-1"));
    EXPECT_TRUE(products[0]->deletedAt.has_value());
    // Products are asked for with the site's guid, while the tag query above starts with the
    // company's.
    EXPECT_EQ(reads("/products")[0].queryValue(QStringLiteral("sguid")), QStringLiteral("s-1"));
}

// A number the reading refuses (outside what its field takes) leaves the field as the till held it
// when the fetched record replaces the stored one; a field the back end sends as null still
// clears. Both merges: a product through its change list, a composite row through its whole list.
TEST_F(RetrievalTest, ARefusedNumberKeepsTheStoredValueAndANullStillClears) {
    // Each number differs from the others, so a value that landed in the wrong field would show.
    // Weight is the one the back end will send as null.
    store<Product>("productBox", [](Product &p) {
        asRead(p);
        p.guid = QStringLiteral("p-1");
        p.name = QStringLiteral("Tea");
        p.sell = 24.0;
        p.cost = 10.0;
        p.qty = 5.0;
        p.weight = 2.0;
    });
    // The composite has the roles mixed differently: sell and discount will be refused, cost gets
    // a good value and qty is cleared.
    store<Composite>("compositeBox", [](Composite &c) {
        asRead(c);
        c.guid = QStringLiteral("r-1");
        c.parentGuid = QStringLiteral("p-combo");
        c.productGuid = QStringLiteral("p-1");
        c.qty = 2.0;
        c.sell = 7.5;
        c.cost = 3.0;
        c.discount = 1.0;
    });
    // The refused values come both as texts and as a plain number, and with both signs. The new
    // name shows that the rest of the record is still merged when some of its fields are refused.
    backend.data().put(QStringLiteral("products"), Json{{"guid", "p-1"},
                                                        {"cguid", "c-1"},
                                                        {"name", "Tea Leaves"},
                                                        {"sell", "1e300"},
                                                        {"cost", "-1e300"},
                                                        {"qty", 1e300},
                                                        {"weight", nullptr}});
    // The keys differ from the field names: main_product_id fills parentGuid, product_id fills
    // productGuid and disc fills discount.
    backend.data().put(QStringLiteral("composite_products"), Json{{"guid", "r-1"},
                                                                  {"main_product_id", "p-combo"},
                                                                  {"product_id", "p-1"},
                                                                  {"qty", nullptr},
                                                                  {"sell", 1e300},
                                                                  {"cost", 4.0},
                                                                  {"disc", -1e300}});
    storeStamps();

    runTask(retrieval.fetchProducts(context()));
    // Composite rows are fetched for one parent product, so the guid passed here has to equal the
    // parentGuid of the stored row.
    runTask(retrieval.fetchUpsertCompositeProducts(context(), QStringLiteral("p-combo")));

    const auto products = reopened<Product>(QStringLiteral("productBox"));
    ASSERT_EQ(products.size(), 1u);
    const Product &product = *products[0];
    EXPECT_EQ(product.name, QStringLiteral("Tea Leaves"));
    EXPECT_EQ(product.sell, 24.0);
    EXPECT_EQ(product.cost, 10.0);
    EXPECT_EQ(product.qty, 5.0);
    // Null is a value the back end chose to send, so it clears the stored 2.0. A refused number is
    // treated as not sent, which is why sell stays at 24.0.
    EXPECT_EQ(product.weight, std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("Kept the stored cost, sell, qty of p-1: the back end's value was refused")));
    const auto rows = reopened<Composite>(QStringLiteral("compositeBox"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->sell, 7.5);
    EXPECT_EQ(rows[0]->discount, 1.0);
    // An acceptable number beside refused ones goes through: 3.0 becomes 4.0 while sell keeps 7.5
    // and discount keeps 1.0.
    EXPECT_EQ(rows[0]->cost, 4.0);
    EXPECT_EQ(rows[0]->qty, std::nullopt);
}

// Guards against records coming back to life: a delta list still contains deleted records, and one
// whose guid the till no longer holds must not be added as new.
TEST_F(RetrievalTest, RecordsDeletedOnBothSidesStayDeletedAfterTheNextFetch) {
    // The tenders of a cancelled part payment and a parked sale that was taken up: gone from the
    // till and deleted at the back end, which lists them as changed with their deletion stamp.
    const auto both = [&](const char *collection, Json record) {
        backend.data().put(QString::fromLatin1(collection), record);
        backend.data().remove(QString::fromLatin1(collection),
                              QString::fromStdString(record["guid"].get<std::string>()));
    };
    // One stored tender is enough to send fetchData down the delta path.
    store<Tender>("tenderBox", [](Tender &t) {
        t.guid = QStringLiteral("t-kept");
        t.basketGuid = QStringLiteral("b-sale");
        t.amount = 30.5;
    });
    backend.data().put(
        QStringLiteral("tenders"),
        Json{{"guid", "t-kept"}, {"sguid", "s-1"}, {"basket_guid", "b-sale"}, {"amount", 30.5}});
    both("tenders",
         Json{{"guid", "t-cancelled"}, {"sguid", "s-1"}, {"basket_guid", "b-sale"}, {"amount", 10}});
    // Two baskets are stored because one would lead to a whole list, and this test is about the
    // delta path. b-open exists on the till alone.
    for (const char *guid : {"b-sale", "b-open"})
        store<Basket>("basketBox", [&](Basket &b) {
            b.guid = QString::fromLatin1(guid);
            b.status = 3;
        });
    backend.data().put(QStringLiteral("baskets"), Json{{"guid", "b-sale"}, {"sguid", "s-1"}, {"status", 3}});
    both("baskets", Json{{"guid", "b-parked"}, {"sguid", "s-1"}, {"status", 2}, {"note", "Table 4"}});
    storeStamps();

    runTask(retrieval.fetchData(QStringLiteral("tender"), context()));
    runTask(retrieval.fetchData(QStringLiteral("basket"), context()));

    QStringList tenders;
    for (const auto &tender : reopened<Tender>(QStringLiteral("tenderBox")))
        tenders.append(*tender->guid);
    EXPECT_EQ(tenders, QStringList{QStringLiteral("t-kept")});
    QStringList baskets;
    for (const auto &basket : box<Basket>("basketBox").values())
        baskets.append(*basket->guid);
    // b-open survives although the back end does not know it, and b-parked is not added. The delta
    // fetch touches just the records that the list names.
    EXPECT_EQ(baskets, (QStringList{QStringLiteral("b-sale"), QStringLiteral("b-open")}));
    // Both went through the delta read, not the whole list.
    for (const char *path : {"/tenders", "/baskets"}) {
        ASSERT_EQ(reads(path).size(), 1u) << path;
        EXPECT_FALSE(reads(path)[0].queryValue(QStringLiteral("updated_at")).isNull()) << path;
    }
}

// A community is not simply overwritten: its stored name wins over the remote one, while fields
// the back end leaves out fall back to defaults and do not keep their local values.
TEST_F(RetrievalTest, AMatchedCommunityKeepsItsNameAndTakesDefaultsForWhatIsMissing) {
    store<Community>("communityBox", [](Community &c) {
        asRead(c);
        c.guid = QStringLiteral("m-1");
        c.name = QStringLiteral("Local name");
        c.fname = QStringLiteral("Ann");
        c.currentBalance = 12.5;
    });
    // The record has neither a first name nor a balance, so the test can tell "missing" from "sent
    // as something else".
    backend.data().put(QStringLiteral("communities"),
                       Json{{"guid", "m-1"}, {"cguid", "c-1"}, {"name", "Remote"}});
    storeStamps();

    runTask(retrieval.fetchCommunities(context()));

    const auto community = box<Community>("communityBox").values().front();
    EXPECT_EQ(community->name, QStringLiteral("Local name"));
    // The default is an empty text and not an unset field; an unset optional would not compare
    // equal to an empty string.
    EXPECT_EQ(community->fname, QString());
    EXPECT_EQ(community->currentBalance, 0.0);
}

// The guard works per identifier and per instance. The second call returns at once with a log
// line; it neither waits for the first run nor queues behind it.
TEST_F(RetrievalTest, ASecondRunOfOneIdentifierIsSkippedWhileTheFirstRuns) {
    storeTag("t-1", "Old");
    putTag("t-2", "New");
    storeStamps();
    // The delay holds the first run at its checksum read, which leaves time to make the second
    // call while the identifier is still marked as running.
    backend.slowDown(QStringLiteral("GET"), QStringLiteral("/checksums"), 500);

    bool firstDone = false;
    // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
    // named variable that outlives the run. A temporary would be destroyed at the first
    // suspension.
    const auto runFirst = [&]() -> QCoro::Task<> {
        co_await retrieval.fetchData(QStringLiteral("productTag"), context());
        firstDone = true;
    };
    // A QCoro task starts as soon as it is called and runs up to its first suspension, so the
    // identifier is already marked when the next line asks.
    auto first = runFirst();
    EXPECT_TRUE(retrieval.isRunning(QStringLiteral("productTag")));
    runTask(retrieval.fetchData(QStringLiteral("productTag"), context()));
    EXPECT_TRUE(log.contains(QStringLiteral("Fetch for productTag already running. Skipping...")));
    // The first run is still pending after the second has returned, which shows that the second
    // was skipped and did not wait.
    EXPECT_FALSE(firstDone);
    // Another identifier, or another instance, is not held up.
    RetrievalUtility other;
    EXPECT_FALSE(other.isRunning(QStringLiteral("productTag")));

    ASSERT_TRUE(test::waitFor([&] { return firstDone; }, 20000));
    EXPECT_FALSE(retrieval.isRunning(QStringLiteral("productTag")));
    // Two calls, one tag request: it came from the first run.
    EXPECT_EQ(reads("/tags").size(), 1u);

    // An identifier that no fetch belongs to is logged, and its running mark does not stay behind.
    runTask(retrieval.fetchData(QStringLiteral("nothing"), context()));
    EXPECT_TRUE(log.contains(QStringLiteral("Unknown identifier: nothing")));
    EXPECT_FALSE(retrieval.isRunning(QStringLiteral("nothing")));
}

// A company read replaces the company-level stamps and leaves the site's alone. Three records go
// in and two remain: the one of company "gone" is dropped, while the one without any company guid
// stays.
TEST_F(RetrievalTest, CompanyStampsKeepTheSiteStampsAndDropCompaniesTheBackEndNoLongerKnows) {
    putTag("t-1", "One");
    // A fixed date in the past, different from any stamp the back end makes for the tag just put,
    // so a kept stamp cannot be mistaken for a fresh one.
    const QDateTime siteStamp(QDate(2022, 2, 2), QTime(2, 2, 2), Qt::LocalTime);
    const auto own = storeStamps([&](CheckSum &c) {
        c.baskets = siteStamp;
        c.products = siteStamp;
    });
    store<CheckSum>("checkSumBox", [](CheckSum &c) { c.cguid = QStringLiteral("gone"); });
    // An empty record, to separate "belongs to an unknown company" from "belongs to no company".
    store<CheckSum>("checkSumBox", [](CheckSum &) {});

    runTask(retrieval.fetchData(QStringLiteral("companyChecksum"), context()));

    const auto stored = reopened<CheckSum>(QStringLiteral("checkSumBox"));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]->cguid, QStringLiteral("c-1"));
    EXPECT_EQ(stored[0]->sguid, QStringLiteral("s-1"));
    // Baskets are stamped per site, so the company answer must not reset this to empty; doing so
    // would make the next basket fetch start from 1970.
    EXPECT_EQ(stored[0]->baskets, siteStamp);
    EXPECT_EQ(stored[0]->tags, backendStamp("tags"));
    EXPECT_EQ(stored[0]->products, siteStamp); // the back end sent no products stamp
    EXPECT_FALSE(stored[1]->cguid);
}

// No stamp record exists at first. The company read creates one without a site guid, and the site
// read then completes that same record and does not add a second.
TEST_F(RetrievalTest, StampsOfAnEmptyTillAreStoredAsReceivedThenTheSiteFillsIn) {
    putTag("t-1", "One");
    backend.data().put(QStringLiteral("baskets"), Json{{"guid", "b-1"}, {"sguid", "s-1"}});

    runTask(retrieval.fetchCompanyCheckSum(context()));
    ASSERT_EQ(box<CheckSum>("checkSumBox").length(), 1);
    const auto stamps = box<CheckSum>("checkSumBox").values().front();
    EXPECT_EQ(stamps->cguid, QStringLiteral("c-1"));
    // The company answer knows nothing of the site, so sguid remains unset until the site read.
    EXPECT_FALSE(stamps->sguid);
    EXPECT_TRUE(log.contains(QStringLiteral("CheckSum in box: true")));

    runTask(retrieval.fetchSiteCheckSum(context()));
    EXPECT_EQ(box<CheckSum>("checkSumBox").length(), 1);
    EXPECT_EQ(stamps->cguid, QStringLiteral("c-1"));
    // Seen through the pointer taken before the second fetch, so the record was changed in place.
    EXPECT_EQ(stamps->sguid, QStringLiteral("s-1"));
    // Baskets are filtered by site, so the expected stamp is worked out over the records whose
    // sguid is s-1.
    EXPECT_EQ(stamps->baskets, backendStamp("baskets", "sguid", "s-1"));
    EXPECT_EQ(stamps->tags, backendStamp("tags"));
}

// On-hand rows are stored in their own box and their figures are also copied onto the products,
// overwriting quantity, sell and cost. The figures arrive as texts, so "7.5" has to end up as 7.5.
TEST_F(RetrievalTest, OnhandStockIsCopiedOntoTheProductsItNames) {
    const auto product = store<Product>("productBox", [](Product &p) {
        asRead(p);
        p.guid = QStringLiteral("p-1");
        p.name = QStringLiteral("Tea");
        p.qty = 1;
    });
    backend.data().put(
        QStringLiteral("onhand"),
        Json{{"sguid", "s-1"}, {"pguid", "p-1"}, {"onhand", "7.5"}, {"sell", "12.00"}, {"cost", "8.00"}});
    backend.data().put(QStringLiteral("onhand"),
                       Json{{"sguid", "s-1"}, {"pguid", "p-unknown"}, {"onhand", "3"}});
    storeStamps();

    runTask(retrieval.fetchData(QStringLiteral("onhand"), context()));

    // Both rows are stored, including the one for p-unknown. Its missing product costs one log
    // line and does not stop the copying.
    EXPECT_EQ(box<Onhand>("onhandBox").length(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Error updating product p-unknown: Bad state: No element")));
    const auto stored = reopened<Product>(QStringLiteral("productBox")).front();
    EXPECT_EQ(stored->qty, 7.5);
    EXPECT_EQ(stored->sell, 12.0);
    EXPECT_EQ(stored->cost, 8.0);
    // The copy came from the back end, so the product must not be left looking like a local change
    // that still has to be sent.
    EXPECT_TRUE(stored->isSynced && stored->isUploaded);
    EXPECT_EQ(stored->name, QStringLiteral("Tea"));

    // A change is matched by product and copied again.
    backend.data().put(QStringLiteral("onhand"), Json{{"sguid", "s-1"}, {"pguid", "p-1"}, {"onhand", "2"}});
    runTask(retrieval.fetchOnhand(context()));
    // The first load was a whole list and left the on-hand stamp unset, so this delta starts
    // without one.
    EXPECT_TRUE(log.contains(QStringLiteral("Local onhand checksum: null")));
    EXPECT_EQ(box<Onhand>("onhandBox").length(), 2);
    EXPECT_EQ(box<Product>("productBox").values().front()->qty, 2.0);
}

// A first load's copy, for a few rows (looked up in the product store's index) and for a
// catalogue's worth (matched in one pass over the box): each product takes its row's figures, and
// the rows that name no stored product are told in the order they came, rows without a product
// once.
class OnhandCopyTest : public RetrievalTest, public ::testing::WithParamInterface<int> {};

// The same expectations hold for both sizes, so the two ways of finding products have to agree on
// values, on failures and on the order in which failures are logged.
TEST_P(OnhandCopyTest, EachProductTakesItsRowAndTheRestAreToldInOrder) {
    const int fillers = GetParam();
    for (int i = 0; i < fillers; ++i)
        store<Product>("productBox", [&](Product &p) {
            asRead(p);
            p.guid = QStringLiteral("f-%1").arg(i);
        });
    store<Product>("productBox", [](Product &p) {
        asRead(p);
        p.guid = QStringLiteral("p-1");
        p.qty = 1;
    });
    store<Product>("productBox", [](Product &p) {
        asRead(p);
        p.guid = QStringLiteral("p-2");
        p.qty = 1;
    });
    // Adds the site guid to each row, so the rows below list just what sets them apart.
    const auto row = [this](Json fields) {
        fields["sguid"] = "s-1";
        backend.data().put(QStringLiteral("onhand"), fields);
    };
    // The rows name p-2 before p-1, the reverse of the order in the box, so copying by position
    // would give each product the other's figures.
    row(Json{{"guid", "o-1"}, {"pguid", "p-2"}, {"onhand", "6"}, {"cost", "2.50"}});
    row(Json{{"guid", "o-2"}, {"onhand", "9"}});
    row(Json{{"guid", "o-3"}, {"pguid", "p-gone"}, {"onhand", "3"}});
    row(Json{{"guid", "o-4"}, {"pguid", "p-1"}, {"onhand", "7.5"}, {"sell", "12.00"}});
    // A second row without a product, after o-2. It must not bring a second "null" line.
    row(Json{{"guid", "o-6"}});
    for (int i = 0; i < fillers; ++i)
        row(Json{{"guid", "of-" + std::to_string(i)}, {"pguid", "f-" + std::to_string(i)}, {"onhand", "5"}});
    storeStamps();

    runTask(retrieval.fetchData(QStringLiteral("onhand"), context()));

    QStringList failures;
    for (const QString &line : log.lines())
        if (line.startsWith(QStringLiteral("Error updating product ")))
            failures.append(line);
    // The null line comes first because o-2 precedes o-3, and o-6 adds nothing. The filler rows
    // all find their products, so the list is the same with 0 and with 700 of them.
    EXPECT_EQ(failures, (QStringList{QStringLiteral("Error updating product null: Bad state: No element"),
                                     QStringLiteral("Error updating product p-gone: Bad state: No element")}));
    std::map<QString, std::shared_ptr<Product>> byGuid;
    for (const auto &product : reopened<Product>(QStringLiteral("productBox")))
        byGuid[product->guid.value_or(QString())] = product;
    // Checked before the lookups below, because operator[] on a map inserts a null pointer for a
    // guid that is absent. With 700 fillers the count is 702.
    ASSERT_EQ(byGuid.size(), std::size_t(2 + fillers));
    EXPECT_EQ(byGuid[QStringLiteral("p-1")]->qty, 7.5);
    EXPECT_EQ(byGuid[QStringLiteral("p-1")]->sell, 12.0);
    EXPECT_EQ(byGuid[QStringLiteral("p-2")]->qty, 6.0);
    EXPECT_EQ(byGuid[QStringLiteral("p-2")]->cost, 2.5);
    for (int i = 0; i < fillers; ++i)
        ASSERT_EQ(byGuid[QStringLiteral("f-%1").arg(i)]->qty, 5.0) << i;
}

// 0 gives five rows for two products; 700 gives 705 rows for 702 products, enough for the single
// pass over the box.
INSTANTIATE_TEST_SUITE_P(FewAndMany, OnhandCopyTest, ::testing::Values(0, 700));

// A product whose field comes in the wrong JSON kind costs that product alone on a first load: the
// rest of the catalogue is stored, and the one left out is logged and counted to the loading.
TEST_F(RetrievalTest, AWronglyTypedProductFieldCostsThatProductAlone) {
    // Each case names one field in the wrong JSON kind and the reason expected in the log.
    struct Case {
        const char *what;
        Json bad; // beside guid "p-bad"
        const char *logged;
    };
    const Case cases[] = {
        {"a number for the name", Json{{"name", 5}}, R"("name": Expected a text, got an integer)"},
        {"a number for the sell price, which comes as a text", Json{{"sell", 31.5}},
         R"("sell": Expected a text, got a real)"},
        {"an object for the sell price", Json{{"sell", Json{{"amount", "31.50"}}}},
         R"("sell": Expected a text, got an object)"},
        {"an array for the name", Json{{"name", Json::array({"Tea"})}},
         R"("name": Expected a text, got an array)"},
        {"a text for the type", Json{{"type", "1"}}, R"("type": Expected a number, got a text)"},
    };
    storeStamps();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Emptying the box makes each round a first load again; with products left in it, the
        // fetch would take the delta path.
        box<Product>("productBox").clear();
        openDatabase();
        log.clear();
        Json bad{{"guid", "p-bad"}, {"cguid", "c-1"}, {"name", "Odd"}, {"sell", "9.00"}, {"type", 1}};
        // Overlays the faulty field on a record that is otherwise readable, so nothing else can be
        // the reason for leaving it out.
        bad.update(c.bad);
        backend.data().put(QStringLiteral("products"),
                           Json{{"guid", "p-1"}, {"cguid", "c-1"}, {"name", "Tea"}});
        // The faulty record goes between two good ones, so p-2 being stored shows that reading
        // continues past it.
        backend.data().put(QStringLiteral("products"), bad);
        // p-2 has no name at all and is still stored: a missing field is acceptable, a field of
        // the wrong kind is not.
        backend.data().put(QStringLiteral("products"),
                           Json{{"guid", "p-2"}, {"cguid", "c-1"}, {"sell", "12.00"}});
        SyncContext loading(*registry);
        loading.noteFailures();
        // Makes the context gather the left-out records for its owner; without this call they are
        // told at once, as the next test shows.
        loading.collectDropped();

        runTask(retrieval.fetchData(QStringLiteral("product"), loading));

        QStringList stored;
        for (const auto &product : reopened<Product>(QStringLiteral("productBox")))
            stored.append(product->guid.value_or(QStringLiteral("-")));
        EXPECT_EQ(stored, (QStringList{QStringLiteral("p-1"), QStringLiteral("p-2")}));
        EXPECT_TRUE(log.contains(QStringLiteral("Unreadable products record [p-bad]: ") +
                                 QString::fromUtf8(c.logged)))
            << log.lines().join('\n').toStdString();
        // Leaving out a record does not make the fetch a failed one. The two are counted
        // separately, so the dropped count is 1 while the failures stay at 0.
        EXPECT_EQ(loading.failureCount(), 0);
        EXPECT_EQ(loading.dropped(), (SyncContext::Dropped{{QStringLiteral("products"), 1}}));
        // Collected for the loading page, which tells them once as it ends: not told here.
        EXPECT_TRUE(toasts.shown.isEmpty());
    }
}

// A read after the loading (a list's refresh, the till's own fetch) leaves out what it cannot read
// as the first loading does, and says so as it does, not only in the log.
TEST_F(RetrievalTest, ALaterReadTellsWhatItLeftOutAsTheLoadingDoes) {
    storeStamps();
    // One and two bad records, because the message changes from singular to plural in both noun
    // and verb.
    const struct {
        int bad;
        const char *told;
    } cases[] = {{1, "1 product could not be read and was left out."},
                 {2, "2 products could not be read and were left out."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bad);
        box<Product>("productBox").clear();
        openDatabase();
        // The back end's products are cleared between rounds, so the number of unreadable ones is
        // the round's own.
        backend.data().records(QStringLiteral("products")).clear();
        toasts.shown.clear();
        backend.data().put(QStringLiteral("products"),
                           Json{{"guid", "p-1"}, {"cguid", "c-1"}, {"name", "Tea"}});
        for (int i = 0; i < c.bad; ++i)
            backend.data().put(QStringLiteral("products"), Json{{"guid", "p-bad-" + std::to_string(i)},
                                                                {"cguid", "c-1"},
                                                                {"sell", "NaN"}});
        SyncContext later(*registry);
        later.noteFailures(); // a list's refresh notes its failures, and tells nobody of left-out rows

        runTask(retrieval.fetchData(QStringLiteral("product"), later));

        ASSERT_EQ(reopened<Product>(QStringLiteral("productBox")).size(), 1u);
        // One message for the whole read, with the count inside it, and not one for each record.
        ASSERT_EQ(toasts.shown.size(), 1);
        EXPECT_EQ(toasts.shown.front().first, QStringLiteral("Some records were left out"));
        EXPECT_EQ(toasts.shown.front().second, QString::fromLatin1(c.told));
        // What has been told is not collected as well, so a caller that looks at dropped() would
        // not report it a second time.
        EXPECT_TRUE(later.dropped().isEmpty());
    }
}

TEST_F(RetrievalTest, MatchedRecordsTakeTheirOwnFields) {
    // Variant joins sharing an option are matched by their own guids; a category takes a colour.
    for (const char *guid : {"j-1", "j-2"})
        store<ProductVariantAttributeJoin>("productVariantAttributeJoinBox",
                                           [&](ProductVariantAttributeJoin &j) {
                                               asRead(j);
                                               j.guid = QString::fromLatin1(guid);
                                               j.attributeLineGuid = QStringLiteral("line-1");
                                               j.variantProductGuid = QStringLiteral("old");
                                           });
    // The change names j-2 but shares its attribute line with j-1. Matching by the line would hit
    // j-1, the first in the box, and leave j-2 as it was.
    backend.data().put(
        QStringLiteral("variants"),
        Json{{"guid", "j-2"}, {"cguid", "c-1"}, {"attribute_line_guid", "line-1"}, {"product_guid", "v-2"}});
    store<VCategory>("categoryBox", [](VCategory &c) {
        asRead(c);
        c.guid = QStringLiteral("k-1");
        c.name = QStringLiteral("Drinks");
        c.color = QStringLiteral("ff0000");
    });
    backend.data().put(QStringLiteral("categories"),
                       Json{{"guid", "k-1"}, {"cguid", "c-1"}, {"name", "Drinks"}, {"color", "00ff00"}});
    storeStamps();

    runTask(retrieval.fetchVariantJoins(context()));
    runTask(retrieval.fetchCategories(context()));

    const auto joins = box<ProductVariantAttributeJoin>("productVariantAttributeJoinBox").values();
    // The sibling keeps its old product, which shows that the change reached one join and not the
    // whole line.
    EXPECT_EQ(joins[0]->variantProductGuid, QStringLiteral("old"));
    EXPECT_EQ(joins[1]->variantProductGuid, QStringLiteral("v-2"));
    EXPECT_EQ(reopened<VCategory>(QStringLiteral("categoryBox")).front()->color, QStringLiteral("00ff00"));
}

} // namespace
} // namespace vantro
