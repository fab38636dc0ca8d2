// The product store over real box files and the stand-in back end: blank products, the editor's
// changes and tag links, composite rows, variant names and deactivation, fetched records, and the
// back-end writes of products, composite rows, attributes, options, variant links and tag links.
#include "blocs/product_bloc.h"
#include "catalogue_store_fixture.h"
#include "platform/errors.h"

namespace vantro {
namespace {

using test::Answer;
using test::runTask;
using test::TextPairs;

// Drives the product store through its tasks and checks the four places where their effects show:
// the live records, the changed signal, the log and the requests that reached the back end. A
// typical test seeds the boxes, runs store tasks to their end and compares these. Many then read
// the box again through reopened, because a live record can hold a value that was not saved. The
// isSynced and isUploaded flags run through the tests: local edits clear one or both, and an
// accepted back-end write sets them.
const QDateTime kProductStamp(QDate(2024, 5, 2), QTime(10, 30, 0, 250));
// Serves as the updatedAt of fetched records. It differs from kProductStamp, so a test can tell a
// date taken from the fetch from one that was there before.
const QDateTime kProductLater(QDate(2024, 6, 1), QTime(8, 0, 0, 0));
// The line logged for status 400, whichever kind of record was being written.
const QString kProductBadRequest =
    QStringLiteral("Bad request - Please check the provided details and try again");
// The line logged for other refused statuses, here 404, 500 and, for deletes, 204. Updates,
// deletes and tag links share the text, so it does not tell which write failed.
const QString kProductOtherError =
    QStringLiteral("An error occurred - Product creation failed. Please check your network and try again.");

// The helpers put a record in its box and return that same shared record, not a copy. A test can
// therefore keep the pointer and see on it what the store changes.
class ProductStoreTest : public test::CatalogueStoreTest {
protected:
    ProductBloc &store() { return registry->get<ProductBloc>(); }

    // The name starts out equal to the guid, which lets a test recognise a product whose name was
    // not touched. The set function runs after these defaults, so it can override them, including
    // the type.
    std::shared_ptr<Product> product(const QString &guid, std::function<void(Product &)> set = {}) {
        return stored<Product>("productBox", [&](Product &p) {
            p.guid = guid;
            p.name = guid;
            p.type = kStandardProduct;
            if (set)
                set(p);
        });
    }
    // Starts with both flags set, so that a store task which clears one of them leaves a visible
    // trace.
    std::shared_ptr<Product> variant(const QString &guid, const QString &parent) {
        return product(guid, [&](Product &p) {
            p.type = kVariantChild;
            p.parent = parent;
            p.isSynced = p.isUploaded = true;
        });
    }
    std::shared_ptr<ProductTag> tag(const QString &guid, const QString &name) {
        return stored<ProductTag>("productTagBox", [&](ProductTag &t) {
            t.guid = guid;
            t.name = name;
        });
    }
    // Starts with both flags set, like a link the back end already has.
    std::shared_ptr<ProductTagJoin> link(const QString &productGuid, const QString &tagGuid) {
        return stored<ProductTagJoin>("productTagJoinBox", [&](ProductTagJoin &j) {
            j.productGuid = productGuid;
            j.tagGuid = tagGuid;
            j.isSynced = j.isUploaded = true;
        });
    }
    // Gives the links as pairs of product guid and tag guid in box order, so comparisons also
    // check the order in which links were added. A missing guid shows as "none".
    std::vector<std::pair<QString, QString>> links() {
        std::vector<std::pair<QString, QString>> out;
        for (const auto &j : box<ProductTagJoin>("productTagJoinBox").values())
            out.emplace_back(j->productGuid.value_or("none"), j->tagGuid.value_or("none"));
        return out;
    }
};

using TagLinks = std::vector<std::pair<QString, QString>>;

// ---- Blank products ----

TEST_F(ProductStoreTest, CreateProductGivesABlankStandardProductOfTheCompany) {
    signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
    QSignalSpy changed(&store(), &Bloc::changed);
    const QDateTime before = QDateTime::currentDateTime();
    const auto first = runTask(store().createProduct());
    // With a blank product already in the box this still makes a second one: the guids differ and
    // changed is sent twice.
    const auto second = runTask(store().createOrRetrieveProduct());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(analytics.events.isEmpty());
    EXPECT_NE(first->guid, second->guid);
    ASSERT_TRUE(first->id);
    // The id lies between 0 and 99, so two products can share one. Look products up by guid, not
    // by id.
    EXPECT_GE(*first->id, 0);
    EXPECT_LE(*first->id, 99);

    // The whole field set is compared, so a field not listed here, such as name or sku, has to
    // stay unset. The id, guid and updatedAt differ from run to run and are copied from the
    // result, then checked on their own.
    ProductFields expected;
    expected.id = first->id;
    expected.guid = first->guid;
    expected.cguid = QStringLiteral("c-1");
    expected.live = QStringLiteral("1");
    expected.cost = expected.sell = expected.markup = expected.vat = expected.weight = 0.0;
    expected.type = 1;
    expected.favourite = 0;
    expected.isPhysical = 1;
    expected.updatedAt = first->updatedAt;
    EXPECT_TRUE(test::isVersion4Guid(first->guid));
    EXPECT_GE(*first->updatedAt, before);
    EXPECT_EQ(static_cast<const ProductFields &>(*first), expected);
    EXPECT_EQ(store().productByGuid(*second->guid), second);

    const auto saved = reopened<Product>("productBox");
    ASSERT_EQ(saved.size(), 2u);
    // The same comparison on the reopened box shows that the product was saved in full, including
    // its dates.
    EXPECT_EQ(static_cast<const ProductFields &>(*saved[0]), expected);

    // A company without guid gives "0000"; none signed in fails and stores nothing.
    box<Company>("companyBox").clear();
    box<Company>("companyBox").add(test::makeRecord<Company>([](Company &c) { c.isSignedIn = true; }));
    EXPECT_EQ(runTask(store().createProduct())->cguid, "0000");
    box<Company>("companyBox").clear();
    log.clear();
    // This failure is both logged and thrown, so the caller has to handle it. updateProduct below
    // logs its failure and returns normally.
    EXPECT_THROW(runTask(store().createProduct()), NoElementError);
    EXPECT_EQ(log.lines(), QStringList{"Error creating product: Bad state: No element"});
    // Two products from the start and the one with "0000" make 3.
    EXPECT_EQ(store().productBox().length(), 3);
}

// ---- The editor's changes ----

TEST_F(ProductStoreTest, UpdateProductTakesWhatIsGivenAndAlwaysClearsTheFlags) {
    struct Case {
        const char *what;
        std::optional<QString> live, category, brand;
        QString expectLive, expectCategory, expectBrand;
    };
    // An argument left out keeps the stored value, and a given one is written without trimming or
    // checking: " yes" keeps its leading space.
    const Case cases[] = {
        {"nothing given", {}, {}, {}, "1", "cat-1", "br-1"},
        {"all given", "0", "cat-2", "br-2", "0", "cat-2", "br-2"},
        {"live taken as it comes", " yes", {}, {}, " yes", "cat-1", "br-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A product for each case, named after it, so the cases cannot influence one another and
        // the box ends up with three products in case order.
        auto p = product(QStringLiteral("p-") + c.what, [](Product &p) {
            p.live = QStringLiteral("1");
            p.categoryGuid = QStringLiteral("cat-1");
            p.brandGuid = QStringLiteral("br-1");
            p.updatedAt = kProductStamp;
            p.isSynced = p.isUploaded = true;
        });
        QSignalSpy changed(&store(), &Bloc::changed);
        runTask(store().updateProduct(p, c.live, c.category, c.brand));
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(p->live, c.expectLive);
        EXPECT_EQ(p->categoryGuid, c.expectCategory);
        EXPECT_EQ(p->brandGuid, c.expectBrand);
        // The stamp lies in the past, so a greater date shows that updatedAt was renewed, even in
        // the case where nothing was given.
        EXPECT_GT(*p->updatedAt, kProductStamp);
        EXPECT_FALSE(p->isSynced || p->isUploaded);
    }
    const auto saved = reopened<Product>("productBox");
    ASSERT_EQ(saved.size(), 3u);
    // Position 1 is the "all given" case, the one whose category changes from cat-1 to cat-2.
    EXPECT_EQ(saved[1]->categoryGuid, "cat-2");
    EXPECT_FALSE(saved[1]->isUploaded);

    // A product in no box is logged and nobody is told.
    auto loose = std::make_shared<Product>();
    // Reopening replaced the store, so the spy has to be made on the new one.
    QSignalSpy changed(&store(), &Bloc::changed);
    log.clear();
    runTask(store().updateProduct(loose, QStringLiteral("0")));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(log.lines(), QStringList{"Error updating product: This object is currently not in a box."});
}

// For each name the walk takes the first tag with exactly that name, skips it if this product
// already has the link, and otherwise adds a link and posts it. Here "Red" gives a link to t-red,
// "Missing" is logged, "Blue" is already linked, and "red" is logged because case counts. That
// leaves three links and one request.
TEST_F(ProductStoreTest, TagWalkLinksNewTagsOnlyAndSendsEachLinkAtOnce) {
    tag("t-red", "Red");
    tag("t-blue", "Blue");
    tag("t-red2", "Red"); // the first tag of a name wins
    auto shirt = product("p-shirt");
    product("p-cap");
    link("p-cap", "t-red");    // another product's link does not count
    link("p-shirt", "t-blue"); // already linked: no second link

    // The list is shared rather than copied into the call: the walk waits for a send between names
    // and looks at the same list again afterwards.
    const auto names = std::make_shared<const QStringList>(QStringList{"Red", "Missing", "Blue", "red"});
    runTask(store().updateProduct(shirt, std::nullopt, std::nullopt, std::nullopt, names));

    EXPECT_EQ(links(), (TagLinks{{"p-cap", "t-red"}, {"p-shirt", "t-blue"}, {"p-shirt", "t-red"}}));
    const auto sent = backend.requests("POST", "/product_tags");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].form, (TextPairs{{"product_guid", "p-shirt"}, {"tag_guid", "t-red"}}));
    // Position 2 is the new link, after the two seeded ones. Its flags come from the accepted
    // post, and its id stays unset.
    const auto made = box<ProductTagJoin>("productTagJoinBox").valueAt(2);
    EXPECT_TRUE(made->isSynced && made->isUploaded);
    EXPECT_FALSE(made->id);
    EXPECT_TRUE(log.contains("Error finding product tag for Missing: Bad state: No element"));
    EXPECT_TRUE(log.contains("Error finding product tag for red: Bad state: No element"));
    // Sending a link marks the link, not the product, which still counts as changed and unsent.
    EXPECT_FALSE(shirt->isSynced || shirt->isUploaded);
    EXPECT_TRUE(shirt->isInBox());

    // The same list again makes nothing new.
    runTask(store().updateProduct(shirt, std::nullopt, std::nullopt, std::nullopt, names));
    // The link made by the first call is found this time, so the box stays at 3 and no further
    // request goes out.
    EXPECT_EQ(box<ProductTagJoin>("productTagJoinBox").length(), 3);
    EXPECT_EQ(backend.requests("POST", "/product_tags").size(), 1u);
    EXPECT_TRUE(uncaught.isEmpty());
}

TEST_F(ProductStoreTest, TagWalkStopsWhenTheEditorAddsAChipDuringASend) {
    tag("t-red", "Red");
    tag("t-blue", "Blue");
    auto shirt = product("p-shirt");
    auto chips = std::make_shared<QStringList>(QStringList{"Red"});
    // The editor adds a chip while the first link is on its way.
    backend.route("POST", "/product_tags", [chips](const test::RecordedRequest &) {
        // The chip is added during the first send only. When the second call posts the link for
        // "Blue" the list already holds two names, so it does not grow again and that walk can
        // finish.
        if (chips->size() == 1)
            chips->append(QStringLiteral("Blue"));
        return Answer::json(201, "{}");
    });
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().updateProduct(shirt, std::nullopt, std::nullopt, std::nullopt, chips));
    // The list grew from one name to two while "Red" was being sent, so the walk ends there and
    // "Blue" gets no link yet. The link already made stays.
    EXPECT_EQ(links(), (TagLinks{{"p-shirt", "t-red"}}));
    EXPECT_TRUE(log.contains("Unexpected error: The tag list changed while its links were made."));
    EXPECT_EQ(changed.count(), 2); // the link's marking, and the product saved all the same
    EXPECT_FALSE(shirt->isSynced);

    // The editor's next call, with the longer list, links the new chip.
    runTask(store().updateProduct(shirt, std::nullopt, std::nullopt, std::nullopt, chips));
    // "Red" is skipped because its link exists, and "Blue" is added after it, so stopping early
    // costs nothing once the editor calls again.
    EXPECT_EQ(links(), (TagLinks{{"p-shirt", "t-red"}, {"p-shirt", "t-blue"}}));
}

TEST_F(ProductStoreTest, AFailedLinkIsLoggedKeptUnsentAndTheWalkGoesOn) {
    tag("t-red", "Red");
    tag("t-blue", "Blue");
    auto shirt = product("p-shirt");
    // No answer for the first link, an error answer for the second.
    backend.route("POST", "/product_tags", [](const test::RecordedRequest &request) {
        // The two ways a send can fail: no answer raises an error inside the walk, while a 500
        // comes back as an ordinary answer. Neither may stop the walk or reach the caller.
        return request.formValue("tag_guid") == "t-red" ? Answer::drop() : Answer::json(500, R"({"e":1})");
    });
    const auto names = std::make_shared<const QStringList>(QStringList{"Red", "Blue"});
    runTask(store().updateProduct(shirt, std::nullopt, std::nullopt, std::nullopt, names));

    // Both links stay in the box with their flags clear, so a later send can still tell that they
    // have not arrived.
    EXPECT_EQ(links(), (TagLinks{{"p-shirt", "t-red"}, {"p-shirt", "t-blue"}}));
    for (const auto &made : box<ProductTagJoin>("productTagJoinBox").values())
        EXPECT_FALSE(made->isSynced || made->isUploaded);
    const QStringList lines = log.lines();
    // Guards the reads below, which take the lines by position.
    ASSERT_GE(lines.size(), 3);
    // The end of this line depends on the network error, so only its beginning is compared. The
    // 500 answer has fixed text and is compared whole.
    EXPECT_TRUE(lines[0].startsWith("Error saving ProductTagJoin: ")) << lines[0].toStdString();
    EXPECT_EQ(lines.mid(1), (QStringList{R"(API call status: 500, Response: {"e":1})", kProductOtherError}));
    EXPECT_FALSE(shirt->isSynced);
    // The product itself is saved although both of its links failed to send.
    EXPECT_EQ(reopened<Product>("productBox").size(), 1u);
}

TEST_F(ProductStoreTest, DeleteProductTagRemovesOnlyThatProductsLinkLocally) {
    tag("t-red", "Red");
    auto shirt = product("p-shirt");
    auto cap = product("p-cap");
    link("p-cap", "t-red");
    link("p-shirt", "t-red");
    shirt->isSynced = true;
    QSignalSpy changed(&store(), &Bloc::changed);
    // An unknown tag name is passed over without a log line, unlike in the tag walk of
    // updateProduct, which logs it.
    runTask(store().deleteProductTag(shirt, "Missing"));
    runTask(store().deleteProductTag(shirt, "Red"));
    runTask(store().deleteProductTag(shirt, "Red")); // no link left: nothing changes
    EXPECT_EQ(links(), (TagLinks{{"p-cap", "t-red"}}));
    // The removal sends no changed signal and no request and leaves the product's flags alone, so
    // neither listeners nor the back end learn of it from this call.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(shirt->isSynced);
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(reopened<ProductTagJoin>("productTagJoinBox").size(), 1u);
}

// An editor discarding its product holds the record across awaits, while a fetch may remove
// other products: the record, not a position, says which one goes.
TEST_F(ProductStoreTest, DeleteProductByRecordRemovesThatRecordOnly) {
    product("p-1");
    auto second = product("p-2");
    product("p-3");
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().deleteProduct(store().productByGuid("p-1"))); // p-2 moves to position 0
    // After the first delete p-2 sits at position 0 and p-3 at position 1. Deleting by the old
    // position 1 would have taken p-3.
    runTask(store().deleteProduct(second));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(store().productByGuid("p-2"));
    ASSERT_TRUE(store().productByGuid("p-3"));

    runTask(store().deleteProduct(second)); // no longer stored: nothing happens
    // A record that was never stored is passed over in silence too. A position past the end, tried
    // in the next test, is logged instead.
    runTask(store().deleteProduct(std::make_shared<Product>()));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(log.lines().isEmpty());
    const auto saved = reopened<Product>("productBox");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->guid, "p-3");
}

TEST_F(ProductStoreTest, DeleteProductAndImagePath) {
    auto first = product("p-1", [](Product &p) { p.isSynced = true; });
    product("p-2");
    QSignalSpy changed(&store(), &Bloc::changed);
    // The path is saved without a signal and without clearing isSynced. It is not part of the
    // product form, as the form test further down shows, so there is nothing new to send.
    runTask(store().updateProductImage("/img/p-1.png", first));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(first->imagePath, "/img/p-1.png");
    EXPECT_TRUE(first->isSynced);

    // This overload takes a position in the box: 1 is p-2.
    runTask(store().deleteProduct(1));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(store().productByGuid("p-2"));
    // One product is left, so position 5 does not exist. The error is logged rather than thrown,
    // and no signal is sent.
    runTask(store().deleteProduct(5));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("Error deleting product: ")) << log.lines()[0].toStdString();
    EXPECT_EQ(changed.count(), 1);

    const auto saved = reopened<Product>("productBox");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->imagePath, "/img/p-1.png");
    EXPECT_TRUE(uncaught.isEmpty());
}

// ---- Composite rows ----

TEST_F(ProductStoreTest, CreateCompositeAddsARowOrRevivesAndCountsTheExistingOne) {
    // The composite product is the parent, and the burger and chips are its components. The burger
    // has a value in each field the row copies, so a field missed by the copy would show.
    auto meal = product("p-meal", [](Product &p) { p.type = kCompositeProduct; });
    auto burger = product("p-burger", [](Product &p) {
        p.cost = 20.0;
        p.sell = 45.5;
        p.markup = 95.0;
        p.vat = 15.0;
        p.live = QStringLiteral("1");
    });
    auto chips = product("p-chips", [](Product &p) { p.live = QStringLiteral("0"); });
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().createComposite(meal, burger));
    runTask(store().createComposite(meal, chips));
    // The burger already has a row under this parent, so this call raises its quantity instead of
    // adding a third row. It still sends a signal, the third.
    runTask(store().createComposite(meal, burger));
    EXPECT_EQ(changed.count(), 3);

    const auto rows = store().compositeRows("p-meal");
    ASSERT_EQ(rows.size(), 2u);
    const Composite &row = *rows[0];
    EXPECT_TRUE(test::isVersion4Guid(row.guid));
    EXPECT_EQ(row.parentGuid, "p-meal");
    EXPECT_EQ(row.productGuid, "p-burger");
    // One from the first call and one more from the third.
    EXPECT_EQ(row.qty, 2.0);
    // The amounts are copied from the component when the row is made. Later calls do not refresh
    // them, as the 21.0 set below shows.
    EXPECT_EQ(row.cost, 20.0);
    EXPECT_EQ(row.sell, 45.5);
    EXPECT_EQ(row.markup, 95.0);
    EXPECT_EQ(row.vat, 15.0);
    EXPECT_EQ(row.live, "1");
    EXPECT_FALSE(row.discount || row.discountPercentage || row.createdAt);
    EXPECT_TRUE(row.updatedAt);
    EXPECT_FALSE(row.isSynced || row.isUploaded);
    // live is copied from the component as well, so a row for an inactive product starts inactive.
    EXPECT_EQ(rows[1]->live, "0");

    // A soft-deleted row comes back active with one more; its prices and flags stay.
    rows[0]->live = QStringLiteral("0");
    rows[0]->deletedAt = kProductStamp;
    rows[0]->isSynced = true;
    // The cost now differs from the burger's 20.0. Had reviving the row copied the prices again,
    // this value would be lost.
    rows[0]->cost = 21.0;
    rows[0]->save();
    runTask(store().createComposite(meal, burger));
    // The quantity goes on from where it was, 2 plus 1, and does not start again at 1 after the
    // soft delete.
    EXPECT_EQ(rows[0]->qty, 3.0);
    EXPECT_EQ(rows[0]->live, "1");
    EXPECT_FALSE(rows[0]->deletedAt);
    EXPECT_EQ(rows[0]->cost, 21.0);
    EXPECT_TRUE(rows[0]->isSynced);

    // A row without a quantity cannot be counted: logged, left alone, nobody told.
    rows[1]->qty = std::nullopt;
    // Set to inactive so that a half-done call would show: the quantity has to be checked before
    // live is touched.
    rows[1]->live = QStringLiteral("0");
    const int notified = changed.count();
    runTask(store().createComposite(meal, chips));
    EXPECT_EQ(log.lines(), QStringList{"Error creating composite: The composite row has no quantity."});
    EXPECT_EQ(rows[1]->live, "0");
    EXPECT_EQ(changed.count(), notified);

    const auto saved = reopened<Composite>("compositeBox");
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]->qty, 3.0);
    EXPECT_FALSE(saved[0]->deletedAt);
}

TEST_F(ProductStoreTest, FetchedCompositeRowsAreAddedAndOverwrittenKeepingLocalState) {
    QSignalSpy changed(&store(), &Bloc::changed);
    // The local row carries just the fields that a fetch must not overwrite: markup, vat, live and
    // deletedAt.
    auto row = test::makeRecord<Composite>([](Composite &c) {
        c.guid = QStringLiteral("cp-1");
        c.markup = 40.0;
        c.vat = 15.0;
        c.live = QStringLiteral("0");
        c.deletedAt = kProductStamp;
    });
    // The record passed in is itself stored, not a copy, so the look-up by guid returns the same
    // pointer.
    runTask(store().createCompositeFromDB(row));
    EXPECT_EQ(store().compositeByGuid("cp-1"), row);
    // The fetched row gives markup, vat and live values that differ from the local ones and has no
    // deletedAt, so that an overwrite of any of them would be noticed.
    auto fetched = test::makeRecord<Composite>([](Composite &c) {
        c.guid = QStringLiteral("cp-1");
        c.parentGuid = QStringLiteral("p-meal");
        c.productGuid = QStringLiteral("p-burger");
        c.qty = 2.0;
        c.cost = 10.0;
        c.sell = 20.0;
        c.discount = 1.0;
        c.discountPercentage = 5.0;
        c.markup = 99.0;
        c.vat = 0.0;
        c.live = QStringLiteral("1");
        c.createdAt = kProductStamp;
        c.updatedAt = kProductLater;
    });
    // The parent, quantity, discounts and updatedAt are taken from the fetched row. Because live
    // and deletedAt stay local, a fetch does not bring back a row that was soft-deleted here.
    runTask(store().updateCompositeFromDB(row, fetched));
    EXPECT_EQ(changed.count(), 0);
    const auto saved = reopened<Composite>("compositeBox");
    ASSERT_EQ(saved.size(), 1u);
    const Composite &s = *saved[0];
    EXPECT_EQ(s.parentGuid, "p-meal");
    EXPECT_EQ(s.qty, 2.0);
    EXPECT_EQ(s.discount, 1.0);
    EXPECT_EQ(s.discountPercentage, 5.0);
    EXPECT_EQ(s.updatedAt, kProductLater);
    EXPECT_EQ(s.markup, 40.0);
    EXPECT_EQ(s.vat, 15.0);
    EXPECT_EQ(s.live, "0");
    EXPECT_EQ(s.deletedAt, kProductStamp);
    // The row counts as synced after the merge, but isUploaded is not raised along with it.
    EXPECT_TRUE(s.isSynced);
    EXPECT_FALSE(s.isUploaded);
    // The row had no parent guid until the update gave it one, so finding it here shows that the
    // store made after reopening looks rows up by the saved value.
    EXPECT_EQ(registry->get<ProductBloc>().compositeRows("p-meal").size(), 1u);
}

// ---- Variants ----

TEST_F(ProductStoreTest, CascadeDeactivatesOnlyTheVariantsOfThatParent) {
    auto shirt = product("p-shirt", [](Product &p) { p.type = kVariantParent; });
    auto small = variant("v-s", "p-shirt");
    auto large = variant("v-l", "p-shirt");
    auto other = variant("v-o", "p-other");
    // Names the same parent but keeps the standard type. A product counts as a variant only when
    // both its type and its parent match.
    auto lookalike = product("p-look", [](Product &p) {
        p.parent = QStringLiteral("p-shirt");
        p.live = QStringLiteral("1");
        p.isSynced = true;
    });
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().cascadeInactiveToChildVariants(shirt));
    // The cascade is silent, so a caller that wants listeners told has to bring that about itself.
    EXPECT_EQ(changed.count(), 0);
    for (const auto &child : {small, large}) {
        EXPECT_EQ(child->live, "0");
        // Only isSynced is cleared here and isUploaded stays set, whereas updateProduct clears
        // both.
        EXPECT_FALSE(child->isSynced);
        EXPECT_TRUE(child->isUploaded);
    }
    EXPECT_NE(other->live, "0");
    EXPECT_TRUE(other->isSynced);
    EXPECT_EQ(lookalike->live, "1");
    EXPECT_TRUE(lookalike->isSynced);
    const auto saved = reopened<Product>("productBox");
    // Position 0 is the parent, so 1 and 2 are the small and the large variant.
    EXPECT_EQ(saved[1]->live, "0");
    EXPECT_EQ(saved[2]->live, "0");
    EXPECT_TRUE(uncaught.isEmpty());
}

TEST_F(ProductStoreTest, VariantNamesFollowTheParentAndTheOptionsOfEachLink) {
    auto options = box<AttributeLine>("attributeLineBox");
    auto option = [&](const QString &guid, std::optional<QString> name) {
        options.add(test::makeRecord<AttributeLine>([&](AttributeLine &o) {
            o.guid = guid;
            o.name = name;
        }));
    };
    option("o-red", QStringLiteral("Red"));
    option("o-large", QStringLiteral("Large"));
    // Two kinds of missing name: this option has none, while the next has one that is empty. The
    // names built from them differ.
    option("o-blank", std::nullopt);
    option("o-empty", QString());
    auto joins = box<ProductVariantAttributeJoin>("productVariantAttributeJoinBox");
    // Links an option to a variant. The order in which links are added is the order in which the
    // options appear in the variant's name.
    auto join = [&](const QString &child, const QString &option) {
        joins.add(test::makeRecord<ProductVariantAttributeJoin>([&](ProductVariantAttributeJoin &j) {
            j.variantProductGuid = child;
            j.attributeLineGuid = option;
        }));
    };

    struct Case {
        const char *what;
        std::optional<QString> parentName;
        QStringList firstOptions;
        QString firstName;
    };
    // The name is the parent's name followed by the option names, joined by " / ". A parent
    // without a name gives "Unnamed" and an option without one gives "Unknown", but an empty name
    // is used as it is: Shirt with o-blank and o-empty becomes "Shirt / Unknown / ", ending in the
    // separator.
    const Case cases[] = {
        {"named", QStringLiteral("Shirt"), {"o-red", "o-large"}, "Shirt / Red / Large"},
        {"no parent name", std::nullopt, {"o-red"}, "Unnamed / Red"},
        {"no option name", QStringLiteral("Shirt"), {"o-blank", "o-empty"}, "Shirt / Unknown / "},
        {"empty parent name", QString(), {"o-large"}, " / Large"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives each case its own parent, p-1 to p-4, so variants left from earlier
        // cases are not renamed again.
        const QString parentGuid = QStringLiteral("p-%1").arg(++n);
        auto parent = product(parentGuid, [&](Product &p) {
            p.type = kVariantParent;
            p.name = c.parentName;
            p.isSynced = p.isUploaded = true;
        });
        auto first = variant(parentGuid + "-a", parentGuid);
        auto bare = variant(parentGuid + "-b", parentGuid);
        for (const QString &o : c.firstOptions)
            join(*first->guid, o);
        QSignalSpy changed(&store(), &Bloc::changed);
        runTask(store().updateVariantNames(options, parent, joins));
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(first->name, c.firstName);
        // A variant without links gets the parent's name alone, with no separator.
        EXPECT_EQ(bare->name, c.parentName.value_or("Unnamed"));
        // Renaming clears isSynced on the parent as well as on the variant. isUploaded stays set
        // on both.
        EXPECT_FALSE(first->isSynced || parent->isSynced);
        EXPECT_TRUE(first->isUploaded && parent->isUploaded);
    }

    // An option that is not in the box fails at that variant: the ones before keep their new
    // names, the rest and the parent are untouched.
    auto parent = product("p-x", [](Product &p) {
        p.type = kVariantParent;
        p.name = QStringLiteral("Hat");
        p.isSynced = true;
    });
    auto done = variant("p-x-a", "p-x");
    auto broken = variant("p-x-b", "p-x");
    auto after = variant("p-x-c", "p-x");
    join("p-x-a", "o-red");
    join("p-x-b", "o-gone");
    // The missing option is thrown to the caller, not logged and skipped, so a failed call can
    // leave some variants renamed and others not.
    EXPECT_THROW(runTask(store().updateVariantNames(options, parent, joins)), NoElementError);
    EXPECT_EQ(done->name, "Hat / Red");
    // Still the guid that the helper gave it as a name. The look-up fails before the broken
    // variant's name or flag is written.
    EXPECT_EQ(broken->name, "p-x-b");
    EXPECT_TRUE(broken->isSynced);
    EXPECT_EQ(after->name, "p-x-c");
    // The parent's flag is still set because it is cleared after the variants have been walked, a
    // point this call did not reach.
    EXPECT_TRUE(parent->isSynced);

    const auto saved = reopened<Product>("productBox");
    // Position 0 is the first parent and position 1 its variant with two options.
    EXPECT_EQ(saved[1]->name, "Shirt / Red / Large");
}

// ---- Fetched products ----

TEST_F(ProductStoreTest, FetchedProductsResolveCategoryAndBrandByGuidThenByName) {
    auto categories = box<VCategory>("categoryBox");
    for (const auto &[guid, name] : {std::pair{"cat-1", "Drinks"}, {"cat-2", "Food"}})
        categories.add(test::makeRecord<VCategory>([&](VCategory &c) {
            c.guid = QString::fromLatin1(guid);
            c.name = QString::fromLatin1(name);
        }));
    box<Brand>("brandBox").add(test::makeRecord<Brand>([](Brand &b) {
        b.guid = QStringLiteral("br-1");
        b.name = QStringLiteral("Acme");
    }));

    // The lines field holds the whole expected log, so an empty list means that nothing may be
    // logged.
    struct Case {
        const char *what;
        std::optional<QString> category, brand;
        QString expectCategory, expectBrand;
        QStringList lines;
    };
    // The fetched category and brand may be a guid or a name. "cat-2" matches a guid, and "Drinks"
    // is turned into cat-1. A text that matches neither is logged and the local value stays, while
    // an empty or absent one keeps the local value without a log line.
    const Case cases[] = {
        {"by guid", "cat-2", "br-1", "cat-2", "br-1", {}},
        {"by name", "Drinks", "Acme", "cat-1", "br-1", {}},
        {"unknown",
         "Toys",
         "Nobody",
         "cat-local",
         "br-local",
         {"Error finding category: Bad state: No element", "Error finding brand: Bad state: No element"}},
        {"empty", QString(), std::nullopt, "cat-local", "br-local", {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString guid = QStringLiteral("p-%1").arg(++n);
        // Each of these local values differs from the fetched one below, so the checks can tell
        // which side a field came from.
        auto local = product(guid, [](Product &p) {
            p.id = 7;
            p.cguid = QStringLiteral("c-1");
            p.categoryGuid = QStringLiteral("cat-local");
            p.brandGuid = QStringLiteral("br-local");
            p.markup = 50.0;
            p.vat = 15.0;
            p.imagePath = QStringLiteral("/img/local.png");
            p.createdAt = kProductStamp;
            p.deletedAt = kProductStamp;
            p.isUploaded = false;
        });
        auto fetched = test::makeRecord<Product>([&](Product &p) {
            p.id = 99;
            p.guid = guid;
            p.cguid = QStringLiteral("c-9");
            p.name = QStringLiteral("Cola");
            p.sku = QStringLiteral("SKU-") + guid;
            p.sell = 12.0;
            p.markup = 1.0;
            p.vat = 0.0;
            p.type = kVariantChild;
            p.parent = QStringLiteral("p-parent");
            p.live = QStringLiteral("0");
            p.favourite = 3;
            p.categoryGuid = c.category;
            p.brandGuid = c.brand;
            p.updatedAt = kProductLater;
            // Both flags are set on the fetched record and clear on isUploaded locally, which
            // shows that the flags are not simply copied.
            p.isSynced = p.isUploaded = true;
        });
        log.clear();
        QSignalSpy changed(&store(), &Bloc::changed);
        runTask(store().updateProductFromDB(local, fetched));
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(log.lines(), c.lines);
        EXPECT_EQ(local->categoryGuid, c.expectCategory);
        EXPECT_EQ(local->brandGuid, c.expectBrand);
        EXPECT_EQ(local->name, "Cola");
        EXPECT_EQ(local->sell, 12.0);
        EXPECT_EQ(local->type, kVariantChild);
        EXPECT_EQ(local->favourite, 3);
        // The id, company guid, markup, vat and image path belong to the local record and survive
        // the fetch.
        EXPECT_EQ(local->id, 7);
        EXPECT_EQ(local->cguid, "c-1");
        EXPECT_EQ(local->markup, 50.0);
        EXPECT_EQ(local->vat, 15.0);
        EXPECT_EQ(local->imagePath, "/img/local.png");
        EXPECT_FALSE(local->createdAt || local->deletedAt); // taken as fetched, empty ones too
        EXPECT_EQ(local->updatedAt, kProductLater);
        // The merge sets isSynced but leaves isUploaded at its local value, false, although the
        // fetched record has true.
        EXPECT_TRUE(local->isSynced);
        EXPECT_FALSE(local->isUploaded);
        // The new sku and parent are found at once.
        EXPECT_EQ(store().productBySku("SKU-" + guid), local);
        // The look-up needs only the guid of the parent, so a bare record will do. All four cases
        // use the same parent, and the one just merged is the last of its children.
        EXPECT_EQ(store()
                      .variantChildren(*test::makeRecord<Product>([](Product &p) { p.guid = "p-parent"; }))
                      .back(),
                  local);
    }
    const auto saved = reopened<Product>("productBox");
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[0]->categoryGuid, "cat-2");
    // This case came with the name "Drinks", and what is saved is the guid it stands for.
    EXPECT_EQ(saved[1]->categoryGuid, "cat-1");
    EXPECT_TRUE(saved[2]->isSynced);
}

TEST_F(ProductStoreTest, FetchedProductsAreAddedAsReceivedAndFoundByGuidAndSku) {
    QSignalSpy changed(&store(), &Bloc::changed);
    // The three products go in as they are, with the flags they came with. The task sends no
    // signal, like the other FromDB tasks tested here.
    for (int i = 0; i < 3; ++i)
        runTask(store().createProductFromDB(test::makeRecord<Product>([i](Product &p) {
            p.guid = QStringLiteral("g-%1").arg(i);
            p.sku = QStringLiteral("s-%1").arg(i);
            p.isSynced = p.isUploaded = true;
        })));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(store().productByGuid("g-1")->sku, "s-1");
    EXPECT_EQ(store().productBySku("s-2")->guid, "g-2");
    EXPECT_FALSE(store().productByGuid("g-9"));

    // A record that is already in a box cannot go in again.
    auto again = store().productByGuid("g-0");
    // The refusal does not reach the caller: the call returns normally and the box keeps its 3
    // products.
    runTask(store().createProductFromDB(again));
    EXPECT_EQ(store().productBox().length(), 3);
    const auto saved = reopened<Product>("productBox");
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_TRUE(saved[2]->isSynced && saved[2]->isUploaded);
}

// ---- Back-end writes ----

TEST_F(ProductStoreTest, ProductFormsLeaveOutWhatIsNotSet) {
    signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
    auto blank = runTask(store().createProduct());
    runTask(store().insertProductTransporter(blank));
    ASSERT_EQ(backend.requests().size(), 1u);
    // Unset fields such as name and sku have no entry at all. The blank product's markup is 0.0,
    // yet it is missing here because markup is not part of the form. The sguid comes from the
    // signed-in site, not from the product.
    EXPECT_EQ(backend.requests()[0].form, (TextPairs{{"guid", *blank->guid},
                                                     {"cguid", "c-1"},
                                                     {"sguid", "s-1"},
                                                     {"type", "1"},
                                                     {"cost", "0.0"},
                                                     {"sell", "0.0"},
                                                     {"vat", "0.0"},
                                                     {"live", "1"},
                                                     {"weight", "0.0"},
                                                     {"favourite", "0"},
                                                     {"is_physical", "1"}}));
    EXPECT_EQ(backend.requests()[0].header("Content-Type"),
              "application/x-www-form-urlencoded; charset=utf-8");

    auto full = product("p-full", [](Product &p) {
        p.id = 5;
        p.cguid = QStringLiteral("c-1");
        p.type = kVariantParent;
        p.name = QStringLiteral("Shirt & Tie");
        // Set but empty, which is not the same as unset: it goes out as an empty "description".
        p.description = QString();
        p.brandGuid = QStringLiteral("br-1");
        p.categoryGuid = QStringLiteral("cat-1");
        p.sku = QStringLiteral("SK 1");
        p.qty = 12;
        p.lowStockWarningAmount = 2;
        p.cost = 10.25;
        p.sell = 20;
        p.markup = 55.0;
        p.vat = 15;
        p.tax = QStringLiteral("tx-1");
        p.live = QStringLiteral("1");
        p.weight = 0.5;
        p.unit = QStringLiteral("kg");
        p.favourite = 4;
        p.printLabel = QStringLiteral("0");
        p.ecommerce = 0;
        p.ecommerceManageStock = 1;
        p.isPhysical = 1;
        p.parent = QStringLiteral("p-up");
        p.imagePath = QStringLiteral("/img.png");
        p.createdAt = kProductStamp;
    });
    // A site without guid: no "sguid".
    box<Site>("siteBox").clear();
    box<Site>("siteBox").add(test::makeRecord<Site>([](Site &s) { s.isSignedIn = true; }));
    runTask(store().updateProductTransporter(full));
    EXPECT_EQ(backend.requests().back().method, "PATCH");
    // Numbers keep the form of their field: qty 12 is sent as "12.0" and the low-stock amount 2 as
    // "2". The id, markup, image path and createdAt are set on the product but are not sent.
    EXPECT_EQ(backend.requests().back().form, (TextPairs{{"guid", "p-full"},
                                                         {"cguid", "c-1"},
                                                         {"type", "3"},
                                                         {"name", "Shirt & Tie"},
                                                         {"description", ""},
                                                         {"brand_id", "br-1"},
                                                         {"category_id", "cat-1"},
                                                         {"sku", "SK 1"},
                                                         {"qty", "12.0"},
                                                         {"low_stock_warning_amount", "2"},
                                                         {"cost", "10.25"},
                                                         {"sell", "20.0"},
                                                         {"vat", "15.0"},
                                                         {"tax_id", "tx-1"},
                                                         {"live", "1"},
                                                         {"weight", "0.5"},
                                                         {"unit", "kg"},
                                                         {"favourite", "4"},
                                                         {"print_label", "0"},
                                                         {"ecommerce", "0"},
                                                         {"ecommerce_manage_stock", "1"},
                                                         {"is_physical", "1"},
                                                         {"parent", "p-up"}}));

    // No signed-in site: both fail before anything is sent.
    box<Site>("siteBox").clear();
    backend.clearRequests();
    // Both forms need the signed-in site, and the look-up throws before a request is made. An
    // existing site without a guid, as above, is no error.
    EXPECT_THROW(runTask(store().insertProductTransporter(full)), NoElementError);
    EXPECT_THROW(runTask(store().updateProductTransporter(full)), NoElementError);
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(ProductStoreTest, ProductAnswersMarkTheProductOrAreLoggedByStatus) {
    signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
    auto p = product("p-1");
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().insertProductTransporter(p));
    EXPECT_TRUE(p->isSynced && p->isUploaded);
    // The product had no createdAt before. The first accepted write fills it in, along with the
    // two flags.
    ASSERT_TRUE(p->createdAt);
    const QDateTime created = *p->createdAt;
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("API call status: 201, Response: "))
        << log.lines()[0].toStdString();

    // A second accepted write keeps the first createdAt; the update logs no status line.
    p->isSynced = p->isUploaded = false;
    log.clear();
    // Lets the clock move on. Without the pause, a createdAt written a second time could equal the
    // first and the check below would prove nothing.
    QTest::qWait(5);
    runTask(store().updateProductTransporter(p));
    EXPECT_TRUE(p->isSynced && p->isUploaded);
    EXPECT_EQ(p->createdAt, created);
    EXPECT_TRUE(log.lines().isEmpty());

    struct Case {
        bool create;
        int status;
        QStringList lines;
    };
    // A create logs the status line and then a message, an update logs the message alone. 400 has
    // its own message, and the other statuses share one.
    const Case cases[] = {
        {true, 400, {R"(API call status: 400, Response: {"e":"bad"})", kProductBadRequest}},
        {true, 404, {R"(API call status: 404, Response: {"e":"bad"})", kProductOtherError}},
        {false, 500, {kProductOtherError}},
        {false, 400, {kProductBadRequest}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        p->isSynced = p->isUploaded = false;
        backend.failWith(c.create ? "POST" : "PATCH", "/products", Answer::json(c.status, R"({"e":"bad"})"),
                         1);
        log.clear();
        runTask(c.create ? store().insertProductTransporter(p) : store().updateProductTransporter(p));
        // An error answer is reported through the log alone: the call returns normally and the
        // flags stay clear.
        EXPECT_EQ(log.lines(), c.lines);
        EXPECT_FALSE(p->isSynced || p->isUploaded);
    }

    backend.failWith("PATCH", "/products", Answer::drop());
    // Without an answer the error is thrown to the caller, unlike the refused writes above, and
    // the flags are again left as they were.
    EXPECT_THROW(runTask(store().updateProductTransporter(p)), NetworkError);
    backend.clearTrouble();
    EXPECT_FALSE(p->isSynced);
    const auto saved = reopened<Product>("productBox");
    // The first createdAt is also the one in the file, so neither the later write nor the failures
    // replaced it.
    EXPECT_EQ(saved[0]->createdAt, created);
}

TEST_F(ProductStoreTest, CompositeFormsSendTheirParentAndZerosForMissingAmounts) {
    // A site without a guid. Composite forms then send "0000", whereas the product form leaves its
    // "sguid" out.
    signIn(QStringLiteral("c-1"), std::nullopt);
    auto meal = product("p-meal");
    auto row = stored<Composite>("compositeBox", [](Composite &c) {
        c.guid = QStringLiteral("cp-1");
        // Deliberately not the guid of the meal, so the form shows whether the parent came from
        // the row or from the product passed in.
        c.parentGuid = QStringLiteral("p-own");
        c.productGuid = QStringLiteral("p-burger");
        c.cost = 12.0;
        c.sell = 20.5;
        c.vat = 15.0;
        c.live = QStringLiteral("1");
        c.createdAt = kProductStamp;
    });
    // The row has no quantity, discounts or markup. They are sent as zeros, "0" for the quantity
    // and "0.00" for the others, and not left out. vat and live are set on the row but are not
    // part of this form.
    const auto form = [](const QString &main) {
        return TextPairs{{"guid", "cp-1"},           {"sguid", "0000"}, {"main_product_id", main},
                         {"product_id", "p-burger"}, {"qty", "0"},      {"cost", "12.0"},
                         {"sell", "20.5"},           {"disc", "0.00"},  {"discount_percentage", "0.00"},
                         {"markup", "0.00"}};
    };
    // The two Sync calls read the parent from the row itself, so they give "p-own". The other two
    // take the product as well and use its guid, "p-meal".
    runTask(store().createCompositeSyncTransporter(row));
    runTask(store().updateCompositeSyncTransporter(row));
    runTask(store().createCompositeTransporter(row, meal));
    runTask(store().updateCompositeTransporter(row, meal));
    const auto &sent = backend.requests();
    // Stops the test here if a request is missing, since the checks below read the requests by
    // position.
    ASSERT_EQ(sent.size(), 4u);
    const QStringList methods{sent[0].method, sent[1].method, sent[2].method, sent[3].method};
    EXPECT_EQ(methods, (QStringList{"POST", "PATCH", "POST", "PATCH"}));
    EXPECT_EQ(sent[0].form, form("p-own"));
    EXPECT_EQ(sent[1].form, form("p-own"));
    EXPECT_EQ(sent[3].form, form("p-meal"));
    EXPECT_EQ(sent[0].path, "/composite_products");
    // Accepted: synced, the first createdAt kept.
    EXPECT_TRUE(row->isSynced && row->isUploaded);
    EXPECT_EQ(row->createdAt, kProductStamp);

    // An error answer leaves the flags as they were.
    row->isSynced = row->isUploaded = false;
    backend.failWith("POST", "/composite_products", Answer::json(400, "{}"), 1);
    log.clear();
    runTask(store().createCompositeTransporter(row, meal));
    EXPECT_EQ(log.lines(), (QStringList{"API call status: 400, Response: {}", kProductBadRequest}));
    EXPECT_FALSE(row->isSynced);

    box<Site>("siteBox").clear();
    backend.clearRequests();
    // The site is looked up before the form is sent, so the call throws and the back end sees
    // nothing.
    EXPECT_THROW(runTask(store().createCompositeSyncTransporter(row)), NoElementError);
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(ProductStoreTest, AttributeOptionAndVariantLinkFormsAndTheirMarking) {
    auto attribute = stored<Attribute>("attributeBox", [](Attribute &a) {
        a.guid = QStringLiteral("a-1");
        a.name = QStringLiteral("Size");
        a.live = QStringLiteral("1");
        // The attribute's lines and live are set but do not appear in its form, which holds the
        // guid and the name.
        a.lines = QStringList{"x"};
    });
    auto option = stored<AttributeLine>("attributeLineBox", [](AttributeLine &o) {
        o.guid = QStringLiteral("o-1");
        o.cguid = QStringLiteral("c-1");
        o.attributeGuid = QStringLiteral("a-1");
        o.name = QStringLiteral("Small");
        // The option already has a createdAt and the attribute has none, so both outcomes of an
        // accepted write can be checked: kept and filled in.
        o.createdAt = kProductStamp;
    });
    auto join = stored<ProductVariantAttributeJoin>("productVariantAttributeJoinBox",
                                                    [](ProductVariantAttributeJoin &j) {
                                                        j.guid = QStringLiteral("j-1");
                                                        j.cguid = QStringLiteral("c-1");
                                                        j.parentProductGuid = QStringLiteral("p-shirt");
                                                        j.variantProductGuid = QStringLiteral("v-s");
                                                        j.attributeLineGuid = QStringLiteral("o-1");
                                                        j.live = QStringLiteral("0");
                                                    });
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().insertAttributeTransporter(attribute));
    runTask(store().updateAttributeLinesTransporter(option));
    runTask(store().insertVariantTransporter(join));
    runTask(store().updateVariantTransporter(join));
    const auto &sent = backend.requests();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].path, "/attributes");
    EXPECT_EQ(sent[0].form, (TextPairs{{"guid", "a-1"}, {"name", "Size"}}));
    EXPECT_EQ(sent[1].method, "PATCH");
    EXPECT_EQ(sent[1].form,
              (TextPairs{{"guid", "o-1"}, {"cguid", "c-1"}, {"attribute_guid", "a-1"}, {"name", "Small"}}));
    // The create and the update of a variant link send the same form. The link's own guid, j-1, is
    // not in it.
    const TextPairs joinForm{{"cguid", "c-1"},
                             {"parent_product_guid", "p-shirt"},
                             {"product_guid", "v-s"},
                             {"attribute_line_guid", "o-1"},
                             {"live", "0"}}; // a link removed before it was sent arrives removed
    EXPECT_EQ(sent[2].form, joinForm);
    EXPECT_EQ(sent[3].form, joinForm);
    EXPECT_EQ(sent[3].path, "/variants");
    // One signal for each of the four accepted writes.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_TRUE(attribute->isSynced && option->isSynced && join->isSynced && join->isUploaded);
    EXPECT_EQ(option->createdAt, kProductStamp);
    EXPECT_TRUE(attribute->createdAt);

    // Each record was saved in its own box.
    EXPECT_TRUE(reopened<Attribute>("attributeBox")[0]->isSynced);
    // The call above has already closed and reopened the database, so the other two boxes can be
    // read directly and still show what was saved.
    EXPECT_TRUE(database->box<AttributeLine>("attributeLineBox").valueAt(0)->isUploaded);
    EXPECT_TRUE(
        database->box<ProductVariantAttributeJoin>("productVariantAttributeJoinBox").valueAt(0)->isSynced);
}

TEST_F(ProductStoreTest, TagLinkFormAndDeletes) {
    auto join = stored<ProductTagJoin>("productTagJoinBox",
                                       [](ProductTagJoin &j) { j.productGuid = QStringLiteral("p-1"); });
    runTask(store().insertProductTagJoinTransporter(join));
    // An unset tag guid is sent as the word null. The product form would leave such a field out.
    EXPECT_EQ(backend.requests().back().form, (TextPairs{{"product_guid", "p-1"}, {"tag_guid", "null"}}));
    EXPECT_TRUE(join->isSynced && join->isUploaded);

    // Deletes: one client each, only 200 counts, nothing changes locally.
    auto p = product("p-1", [](Product &p) { p.isSynced = true; });
    auto row = stored<Composite>("compositeBox", [](Composite &c) { c.guid = QStringLiteral("cp-1"); });
    // Taken just before the deletes, because the writes above may have made clients too.
    const int clients = httpClientsMade;
    struct Case {
        int status;
        QStringList lines;
    };
    // 204 is treated as a failure here and logs the general message after its status line. For 200
    // the status line stands alone.
    const Case cases[] = {
        {200, {"API call status: 200, Response: {}"}},
        {204, {"API call status: 204, Response: ", kProductOtherError}},
        {400, {"API call status: 400, Response: {}", kProductBadRequest}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // A 204 answer has no body, so its log line ends right after "Response: ".
        const QByteArray body = c.status == 204 ? QByteArray() : QByteArray("{}");
        backend.route("DELETE", "/products", Answer::json(c.status, body));
        backend.route("DELETE", "/composite_products", Answer::json(c.status, body));
        log.clear();
        runTask(store().deleteProductTransporter(p));
        EXPECT_EQ(log.lines(), c.lines);
        log.clear();
        runTask(store().deleteCompositeTransporter(row));
        EXPECT_EQ(log.lines(), c.lines);
    }
    EXPECT_EQ(backend.requests().back().form, (TextPairs{{"guid", "cp-1"}}));
    EXPECT_EQ(backend.requests().back().method, "DELETE");
    // Three statuses with two deletes each make 6 new clients.
    EXPECT_EQ(httpClientsMade, clients + 6);
    // Both records stay in their boxes with their flags unchanged, even after the accepted delete.
    // Removing the local product is a separate call, deleteProduct.
    EXPECT_TRUE(p->isInBox() && row->isInBox());
    EXPECT_TRUE(p->isSynced);
}

} // namespace
} // namespace vantro
