// The brand, product-tag, tag-link and variant-link stores over real box files and the stand-in
// back end.
#include "blocs/brand_bloc.h"
#include "blocs/product_tag_bloc.h"
#include "blocs/product_tag_join_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "catalogue_store_fixture.h"
#include "platform/errors.h"

namespace vantro {
namespace {

using test::Answer;
using test::runTask;
using test::TextPairs;

// A fixed moment in the past, so that a stamp taken from the clock during a test compares as
// later, and an untouched one compares as equal.
const QDateTime kLabelStamp(QDate(2024, 2, 3), QTime(7, 45, 10, 0));

// Adds short names for the stores under test. Each call goes through the registry, which hands
// back the store it has already made.
class LabelStoreTest : public test::CatalogueStoreTest {
protected:
    BrandBloc &brands() { return registry->get<BrandBloc>(); }
    ProductTagBloc &tags() { return registry->get<ProductTagBloc>(); }
    ProductVariantAttributeJoinBloc &variantLinks() {
        return registry->get<ProductVariantAttributeJoinBloc>();
    }
};

// A new brand is stored blank first and filled in by a later update. That update must find the
// record itself and not a remembered position, as other records can vanish in between.
TEST_F(LabelStoreTest, BrandsStartBlankAndAreStoredByKey) {
    // The tests here that check analytics events set the production flavor before they touch a
    // store.
    setCurrentFlavor(Flavor::production);
    QSignalSpy changed(&brands(), &Bloc::changed);
    // This brand takes index 0, so the blank one is stored at index 1. When it is deleted later,
    // the blank one moves to 0, and a write to the old position would miss it.
    database->box<Brand>("brandBox").add(test::makeRecord<Brand>([](Brand &b) {
        b.name = QStringLiteral("Other");
    }));
    const auto blank = runTask(brands().createAndRetrieveBrand());
    // The cast limits the comparison to the data fields and leaves out the record's tie to its
    // box, which a default BrandFields does not have.
    EXPECT_EQ(static_cast<const BrandFields &>(*blank), BrandFields{});
    EXPECT_TRUE(blank->isInBox());

    // The brand in front of it goes (as a fetch may while the editor awaits): the write still
    // lands on this brand, and no other is overwritten.
    database->box<Brand>("brandBox").deleteAt(0);
    blank->guid = QStringLiteral("br-1");
    blank->name = QStringLiteral("Acme Ltd");
    runTask(brands().updateBrand(blank));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(analytics.events, (QStringList{"brand_created", "brand_updated"}));

    // A brand that is not in the box: logged, nothing changes.
    runTask(brands().updateBrand(test::makeRecord<Brand>([](Brand &b) { b.name = QStringLiteral("X"); })));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("Error updating brand: ")) << log.lines()[0].toStdString();
    // Still 2, as after the create and the update: the refused update emits nothing.
    EXPECT_EQ(changed.count(), 2);

    const auto saved = reopened<Brand>("brandBox");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->name, "Acme Ltd");

    // Without its box the create fails to the caller.
    BrandBloc &store = brands();
    database->box<Brand>("brandBox").close();
    // Drops the line from the refused update, so that the list below holds just the error of the
    // create.
    log.clear();
    // The create logs and also throws, because its caller waits for a brand to be returned; the
    // failed update above was logged and swallowed.
    EXPECT_THROW(runTask(store.createAndRetrieveBrand()), DbError);
    EXPECT_EQ(log.lines(), QStringList{"Error creating brand: Box has already been closed."});
}

// The transporter methods send a stored record and mark it once accepted. Insert and update send
// the same form, in which a missing value is the text "null" and the creation stamp does not
// appear.
TEST_F(LabelStoreTest, BrandAndTagWritesSendNullForMissingValuesAndRestampCreatedAt) {
    auto brand = stored<Brand>("brandBox", [](Brand &b) {
        b.guid = QStringLiteral("br-1");
        b.cguid = QStringLiteral("c-1");
        b.live = QStringLiteral("1");
        b.createdAt = kLabelStamp;
    });
    auto tag = stored<ProductTag>("productTagBox", [](ProductTag &t) {
        t.guid = QStringLiteral("t-1");
        t.name = QStringLiteral("Hot & Spicy");
        t.createdAt = kLabelStamp;
    });
    QSignalSpy brandChanged(&brands(), &Bloc::changed);
    QSignalSpy tagChanged(&tags(), &Bloc::changed);
    // The four calls fix the indexes used below: 0 and 1 are the brand's insert and update, 2 and
    // 3 the tag's.
    runTask(brands().insertBrandTransporter(brand));
    runTask(brands().updateBrandTransporter(brand));
    runTask(tags().insertProductTagTransporter(tag));
    runTask(tags().updateProductTagTransporter(tag));
    const auto &sent = backend.requests();
    ASSERT_EQ(sent.size(), 4u);
    // The brand has no name and the tag has neither cguid nor live, so each form has at least one
    // "null". The ampersand in the tag's name must arrive unchanged.
    const TextPairs brandForm{{"guid", "br-1"}, {"cguid", "c-1"}, {"name", "null"}, {"live", "1"}};
    const TextPairs tagForm{{"guid", "t-1"}, {"cguid", "null"}, {"name", "Hot & Spicy"}, {"live", "null"}};
    EXPECT_EQ(sent[0].path, "/brands");
    EXPECT_EQ(sent[0].form, brandForm);
    EXPECT_EQ(sent[1].method, "PATCH");
    EXPECT_EQ(sent[1].form, brandForm);
    EXPECT_EQ(sent[2].path, "/tags");
    EXPECT_EQ(sent[3].form, tagForm);
    EXPECT_EQ(brandChanged.count(), 2);
    EXPECT_EQ(tagChanged.count(), 2);
    // One accepted request sets both flags, so a record counts as synced and uploaded together.
    EXPECT_TRUE(brand->isSynced && brand->isUploaded && tag->isSynced && tag->isUploaded);
    // Every acceptance stamps createdAt anew.
    EXPECT_GT(*brand->createdAt, kLabelStamp);
    EXPECT_GT(*tag->createdAt, kLabelStamp);

    // An error answer: the frame's two lines, flags kept.
    brand->isSynced = brand->isUploaded = false;
    // The accepted calls above set the flags, so they are put back to false; otherwise a refused
    // call that wrongly set them would go unnoticed.
    tag->isSynced = false;
    backend.failWith("PATCH", "/brands", Answer::json(422, R"({"e":1})"), 1);
    backend.failWith("POST", "/tags", Answer::json(500, "{}"), 1);
    log.clear();
    runTask(brands().updateBrandTransporter(brand));
    runTask(tags().insertProductTagTransporter(tag));
    // A refused call logs the status with the body, then the body again behind "Error: ". The
    // brand's 422 gives the first two lines and the tag's 500 the last two.
    EXPECT_EQ(log.lines(), (QStringList{R"(API call status: 422, Response: {"e":1})", R"(Error: {"e":1})",
                                        "API call status: 500, Response: {}", "Error: {}"}));
    EXPECT_FALSE(brand->isSynced || brand->isUploaded || tag->isSynced);

    backend.failWith("POST", "/tags", Answer::drop());
    // A refusal is logged and the call returns, but a request that gets no answer throws
    // NetworkError to the caller. Code that calls a transporter has to be ready for both.
    EXPECT_THROW(runTask(tags().insertProductTagTransporter(tag)), NetworkError);
    backend.clearTrouble();

    // A delete sends the guid alone through a client of its own; the brand stays.
    const int clients = httpClientsMade;
    // For the delete a 200 counts as success and leaves one log line, while a 204 adds an "Error:
    // " line with nothing behind it, as its body is empty.
    for (const int status : {200, 204}) {
        backend.route("DELETE", "/brands", Answer::json(status, status == 200 ? "{}" : ""));
        log.clear();
        runTask(brands().deleteBrandTransporter(brand));
        EXPECT_EQ(backend.requests().back().form, (TextPairs{{"guid", "br-1"}}));
        const QStringList expected = status == 200
                                         ? QStringList{"API call status: 200, Response: {}"}
                                         : QStringList{"API call status: 204, Response: ", "Error: "};
        EXPECT_EQ(log.lines(), expected);
    }
    // The count was read after the brand store existed, so the growth of 2 is one client for each
    // of the two deletes.
    EXPECT_EQ(httpClientsMade, clients + 2);
    // The delete concerns the server alone: even after two of them the brand is still in its box.
    EXPECT_EQ(reopened<Brand>("brandBox").size(), 1u);
}

// Unlike a brand, a tag arrives complete and is added in one step, with one signal and one event.
TEST_F(LabelStoreTest, TagsAreAddedAsTheirEditorMadeThem) {
    setCurrentFlavor(Flavor::production);
    QSignalSpy changed(&tags(), &Bloc::changed);
    auto tag = test::makeRecord<ProductTag>([](ProductTag &t) {
        t.guid = QStringLiteral("t-1");
        t.cguid = QStringLiteral("c-1");
        t.name = QStringLiteral("Vegan");
        t.live = QStringLiteral("1");
    });
    runTask(tags().createProductTag(tag));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(analytics.events, QStringList{"product_tag_created"});
    // The same object can't be added twice. The store logs the refusal instead of throwing, and
    // the box still holds a single tag afterwards.
    runTask(tags().createProductTag(tag)); // already stored
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("Error creating productTag: ")) << log.lines()[0].toStdString();
    const auto saved = reopened<ProductTag>("productTagBox");
    ASSERT_EQ(saved.size(), 1u);
    // Compares the data fields as a whole, so a field lost on the way to the box and back would
    // show without a check of its own.
    EXPECT_EQ(static_cast<const ProductTagFields &>(*saved[0]), static_cast<const ProductTagFields &>(*tag));
}

// An update from the server carries just name and live; stamps and sync flags stay as the insert
// left them. Neither the inserts nor the updates emit changed.
TEST_F(LabelStoreTest, FetchedBrandsAndTagsTakeOnlyNameAndLive) {
    QSignalSpy brandChanged(&brands(), &Bloc::changed);
    QSignalSpy tagChanged(&tags(), &Bloc::changed);
    const auto fetchedBrand = test::makeRecord<Brand>([](Brand &b) {
        b.guid = QStringLiteral("br-1");
        b.name = QStringLiteral("Acme");
        b.live = QStringLiteral("1");
        b.createdAt = kLabelStamp;
        b.updatedAt = kLabelStamp;
        b.isSynced = b.isUploaded = true;
    });
    const auto fetchedTag = test::makeRecord<ProductTag>([](ProductTag &t) {
        t.guid = QStringLiteral("t-1");
        t.name = QStringLiteral("Vegan");
        t.updatedAt = kLabelStamp;
        t.isSynced = true;
    });
    runTask(brands().createBrandFromDB(fetchedBrand));
    runTask(tags().createProductTagFromDB(fetchedTag));
    // The two stores order their arguments differently: the brand call takes record, live, name,
    // while the tag call takes live, name, record. Both texts have the same type, so swapping them
    // would compile.
    runTask(brands().updateBrandFromDB(fetchedBrand, QStringLiteral("0"), QStringLiteral("Acme Ltd")));
    runTask(tags().updateProducTagFromDB(std::nullopt, QStringLiteral("Plant based"), fetchedTag));
    EXPECT_EQ(brandChanged.count(), 0);
    EXPECT_EQ(tagChanged.count(), 0);

    const auto savedBrands = reopened<Brand>("brandBox");
    ASSERT_EQ(savedBrands.size(), 1u);
    EXPECT_EQ(savedBrands[0]->name, "Acme Ltd");
    EXPECT_EQ(savedBrands[0]->live, "0");
    EXPECT_EQ(savedBrands[0]->createdAt, kLabelStamp);
    EXPECT_EQ(savedBrands[0]->updatedAt, kLabelStamp);
    EXPECT_TRUE(savedBrands[0]->isSynced && savedBrands[0]->isUploaded);
    const auto savedTags = database->box<ProductTag>("productTagBox").values();
    ASSERT_EQ(savedTags.size(), 1u);
    EXPECT_EQ(savedTags[0]->name, "Plant based");
    // The tag had no live value and the update passed none, so it stays empty and is not turned
    // into a default.
    EXPECT_FALSE(savedTags[0]->live);
    EXPECT_TRUE(savedTags[0]->isSynced);
    // The fetched tag came with isSynced alone, and the update does not set the other flag.
    // Variant links behave differently: their update sets both.
    EXPECT_FALSE(savedTags[0]->isUploaded);

    // A second insert of the same object is refused and logged.
    runTask(registry->get<BrandBloc>().createBrandFromDB(savedBrands[0]));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("Error creating brand from DB: ")) << log.lines()[0].toStdString();
}

// The update overwrites the fields it is given but has no argument for deletedAt, so a delete made
// locally survives. The link can therefore end up with live at "1" and a deletion stamp at the
// same time.
TEST_F(LabelStoreTest, FetchedVariantLinksOverwriteTheOptionButKeepALocalDelete) {
    QSignalSpy changed(&variantLinks(), &Bloc::changed);
    auto link = test::makeRecord<ProductVariantAttributeJoin>([](ProductVariantAttributeJoin &j) {
        j.guid = QStringLiteral("j-1");
        j.attributeLineGuid = QStringLiteral("o-small");
        j.live = QStringLiteral("0");
        j.deletedAt = kLabelStamp;
    });
    runTask(variantLinks().createProductVariantAttributeJoinFromDB(link));
    // The arguments go, in order, to attributeGuid, attributeLineGuid, createdAt, live,
    // parentProductGuid, variantProductGuid and updatedAt, with the link last. The two stamps lie
    // a day apart, so a swap between them would show.
    runTask(variantLinks().updateProductVariantAttributeJoinFromDB(
        QStringLiteral("a-size"), QStringLiteral("o-large"), kLabelStamp, QStringLiteral("1"),
        QStringLiteral("p-shirt"), QStringLiteral("v-l"), kLabelStamp.addDays(1), link));
    EXPECT_EQ(changed.count(), 0);
    const auto saved = reopened<ProductVariantAttributeJoin>("productVariantAttributeJoinBox");
    ASSERT_EQ(saved.size(), 1u);
    const ProductVariantAttributeJoin &s = *saved[0];
    EXPECT_EQ(s.guid, "j-1");
    EXPECT_EQ(s.attributeGuid, "a-size");
    EXPECT_EQ(s.attributeLineGuid, "o-large");
    EXPECT_EQ(s.parentProductGuid, "p-shirt");
    EXPECT_EQ(s.variantProductGuid, "v-l");
    EXPECT_EQ(s.live, "1");
    EXPECT_EQ(s.createdAt, kLabelStamp);
    EXPECT_EQ(s.updatedAt, kLabelStamp.addDays(1));
    EXPECT_EQ(s.deletedAt, kLabelStamp);
    // The link was created with neither flag set, so it is the update that marks it as both synced
    // and uploaded.
    EXPECT_TRUE(s.isSynced && s.isUploaded);

    // A link in no box is logged.
    runTask(variantLinks().updateProductVariantAttributeJoinFromDB(
        {}, {}, {}, {}, {}, {}, {}, std::make_shared<ProductVariantAttributeJoin>()));
    EXPECT_EQ(log.lines(),
              QStringList{"Error updating variant join from DB: This object is currently not in a box."});
}

// The request goes to the /variants path, but the guid in it is the link's own: j-1 and not v-1,
// the variant it points to.
TEST_F(LabelStoreTest, AVariantLinkDeleteSendsItsOwnGuidAndLeavesTheLink) {
    auto link = stored<ProductVariantAttributeJoin>("productVariantAttributeJoinBox",
                                                    [](ProductVariantAttributeJoin &j) {
                                                        j.guid = QStringLiteral("j-1");
                                                        j.variantProductGuid = QStringLiteral("v-1");
                                                    });
    // Read before this test first asks for the store, so a client made along with the store would
    // push the count past the two deletes.
    const int clients = httpClientsMade;
    for (const int status : {200, 204}) {
        backend.route("DELETE", "/variants", Answer::json(status, status == 200 ? "{}" : ""));
        log.clear();
        runTask(variantLinks().deleteProductVariantAttributeJoinTransport(link));
        EXPECT_EQ(backend.requests().back().form, (TextPairs{{"guid", "j-1"}}));
        const QStringList expected = status == 200
                                         ? QStringList{"API call status: 200, Response: {}"}
                                         : QStringList{"API call status: 204, Response: ", "Error: "};
        EXPECT_EQ(log.lines(), expected);
    }
    EXPECT_EQ(httpClientsMade, clients + 2); // the store has no client of its own
    // The delete leaves the local link in place; removing it from the box is up to the caller.
    EXPECT_TRUE(link->isInBox());
}

// Checks that a store works on the same box the database hands out, and that asking the registry
// again returns the same store and not a second one.
TEST_F(LabelStoreTest, TheRegistryMakesEachLabelStoreOverItsBox) {
    auto &links = registry->get<ProductTagJoinBloc>();
    links.productTagJoinBox().add(
        test::makeRecord<ProductTagJoin>([](ProductTagJoin &j) { j.productGuid = QStringLiteral("p-1"); }));
    // The record was added through the store and is counted through the database, which agrees
    // only if both reach one box.
    EXPECT_EQ(database->box<ProductTagJoin>("productTagJoinBox").length(), 1);
    EXPECT_EQ(&registry->get<ProductTagJoinBloc>(), &links);
    // A box reports its name in lower case, although the code asks for it with capitals inside.
    EXPECT_EQ(variantLinks().productVariantAttributeJoinBox().name(), "productvariantattributejoinbox");
    EXPECT_EQ(brands().brandBox().name(), "brandbox");
    EXPECT_EQ(tags().productTagBox().name(), "producttagbox");
    // Only the brand and tag stores hold a client of their own.
    EXPECT_EQ(httpClientsMade, 2);
}

} // namespace
} // namespace vantro
