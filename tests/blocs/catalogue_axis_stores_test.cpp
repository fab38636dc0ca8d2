// The attribute, option, category and barcode stores over real box files and the stand-in back
// end.
#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/barcode_bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/product_bloc.h"
#include "catalogue_store_fixture.h"
#include "platform/errors.h"

#include <QRegularExpression>

namespace vantro {
namespace {

using test::Answer;
using test::runTask;
using test::TextPairs;

// A fixed instant well in the past, so a stamp taken from the clock during a test compares as
// later than it. The 123 milliseconds matter: the barcode test expects them in the sent text as
// "2024-05-01 13:45:12.123".
const QDateTime kAxisStamp(QDate(2024, 5, 1), QTime(13, 45, 12, 123));

// Gives the tests below short access to the four stores. Each getter asks the registry again
// instead of keeping a reference, because reopened() leaves a new registry behind; a store
// reference held from before that call must not be used after it.
class AxisStoreTest : public test::CatalogueStoreTest {
protected:
    AttributeBloc &attributes() { return registry->get<AttributeBloc>(); }
    AttributeLineBloc &options() { return registry->get<AttributeLineBloc>(); }
    CategoryBloc &categories() { return registry->get<CategoryBloc>(); }
    BarcodeBloc &barcodes() { return registry->get<BarcodeBloc>(); }

    // Clears the flag on the stored companies and saves each one, but leaves the records in the
    // box. A test that signs in several companies in turn calls this first, so that the earlier
    // company cannot be picked up as the signed-in one.
    void signOutCompany() {
        for (const auto &company : box<Company>("companyBox").values()) {
            company->isSignedIn = false;
            company->save();
        }
    }
};

// Accepts the lower-case, hyphenated form in which the third group starts with 4 (the version) and
// the fourth with 8, 9, a or b (the variant). An empty optional gives false, so the check also
// proves that a guid was set at all.
bool isVersion4(const std::optional<QString> &guid) {
    static const QRegularExpression v4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return guid && v4.match(*guid).hasMatch();
}

// ---- Attributes and options ----

TEST_F(AxisStoreTest, AttributesAndOptionsStartWithTheirDefaultNames) {
    // The tests that expect analytics events set this flavour too, so the empty event list checked
    // at the end shows that creating attributes and options reports nothing even here.
    setCurrentFlavor(Flavor::production);
    struct Case {
        std::optional<QString> companyGuid;
        QString cguid;
    };
    // The second case signs in a company that has no guid. The create still succeeds then, and the
    // records carry "0000" as their cguid.
    for (const Case &c : {Case{QStringLiteral("c-1"), QStringLiteral("c-1")}, Case{std::nullopt, "0000"}}) {
        signOutCompany();
        signIn(c.companyGuid, QStringLiteral("s-1"));
        QSignalSpy attributeChanged(&attributes(), &Bloc::changed);
        QSignalSpy optionChanged(&options(), &Bloc::changed);
        const auto attribute = runTask(attributes().createAttribute());
        const auto option = runTask(options().createAttributeLine(attribute));

        // The guid is random, so it is copied from the result and its shape is checked separately.
        // Fields not set here stay at their defaults on the expected side, so the comparison also
        // catches a value the store fills in unexpectedly. The cast picks the plain fields and
        // leaves the box record out of the comparison.
        AttributeFields expected;
        expected.guid = attribute->guid;
        expected.cguid = c.cguid;
        expected.name = QStringLiteral("New Attribute");
        expected.live = QStringLiteral("1");
        EXPECT_EQ(static_cast<const AttributeFields &>(*attribute), expected);
        EXPECT_TRUE(isVersion4(attribute->guid));
        AttributeLineFields expectedOption;
        expectedOption.guid = option->guid;
        expectedOption.cguid = c.cguid;
        expectedOption.name = QStringLiteral("New Attribute Option");
        expectedOption.live = QStringLiteral("1");
        expectedOption.attributeGuid = attribute->guid;
        EXPECT_EQ(static_cast<const AttributeLineFields &>(*option), expectedOption);
        EXPECT_TRUE(isVersion4(option->guid));
        // The spies are made anew in each pass, so these counts are per pass. Creating the option
        // signals on the option store and adds nothing to the attribute store's count.
        EXPECT_EQ(attributeChanged.count(), 1);
        EXPECT_EQ(optionChanged.count(), 1);
    }
    EXPECT_TRUE(analytics.events.isEmpty());
    EXPECT_TRUE(backend.requests().empty());
    const auto saved = reopened<AttributeLine>("attributeLineBox");
    // One option per pass of the loop, in the order they were created, so index 1 is the one made
    // for the company without a guid.
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1]->name, "New Attribute Option");
}

TEST_F(AxisStoreTest, CreatingWithoutASignedInCompanyFailsAndStoresNothing) {
    // Nobody is signed in here. The attribute is put straight into the box so that the option has
    // a parent, and the missing company is what makes its create fail.
    auto attribute = stored<Attribute>("attributeBox", [](Attribute &a) { a.guid = QStringLiteral("a-1"); });
    EXPECT_THROW(runTask(attributes().createAttribute()), NoElementError);
    EXPECT_THROW(runTask(options().createAttributeLine(attribute)), NoElementError);
    // Both failures are logged by the store and still reach the caller as an exception, so a
    // caller has to handle them. The attribute box keeps its length of 1, which is the attribute
    // stored above.
    EXPECT_EQ(log.lines(), (QStringList{"Error creating attribute: Bad state: No element",
                                        "Error creating attribute line: Bad state: No element"}));
    EXPECT_EQ(box<Attribute>("attributeBox").length(), 1);
    EXPECT_TRUE(box<AttributeLine>("attributeLineBox").isEmpty());
}

TEST_F(AxisStoreTest, RenamingAnOptionLeavesItUploaded) {
    setCurrentFlavor(Flavor::production);
    auto option = stored<AttributeLine>("attributeLineBox", [](AttributeLine &o) {
        o.guid = QStringLiteral("o-1");
        o.name = QStringLiteral("Small");
        o.isSynced = o.isUploaded = true;
        o.createdAt = kAxisStamp;
    });
    QSignalSpy changed(&options(), &Bloc::changed);
    // A local edit clears isSynced but keeps isUploaded. The two flags are separate facts: whether
    // the current content has been sent, and whether the record was ever sent.
    runTask(options().updateAttributeLine(option, QStringLiteral("Petite")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(analytics.events, QStringList{"variant_attribute_line_updated"});
    const auto saved = reopened<AttributeLine>("attributeLineBox");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->name, "Petite");
    EXPECT_FALSE(saved[0]->isSynced);
    EXPECT_TRUE(saved[0]->isUploaded);
    // The rename stamps updatedAt from the clock, which is later than the fixed 2024 stamp, and
    // must leave createdAt as it was.
    EXPECT_GT(*saved[0]->updatedAt, kAxisStamp);
    EXPECT_EQ(saved[0]->createdAt, kAxisStamp);
}

// A soft delete keeps the record and sets live to "0" and deletedAt; a permanent one takes the
// record out of the box. Neither touches isSynced or isUploaded, so the records below start with
// one flag set to show that it survives.
TEST_F(AxisStoreTest, DeletesAreSoftOrPermanentAndLeaveTheFlags) {
    auto attribute = stored<Attribute>("attributeBox", [](Attribute &a) {
        a.guid = QStringLiteral("a-1");
        a.live = QStringLiteral("1");
        a.isSynced = true;
    });
    // This option belongs to a-1, the attribute that is deleted softly below, and is never passed
    // to a delete itself. It would show it if the delete ran on into the attribute's options.
    auto kept = stored<AttributeLine>("attributeLineBox", [](AttributeLine &o) {
        o.guid = QStringLiteral("o-1");
        o.attributeGuid = QStringLiteral("a-1");
        o.live = QStringLiteral("1");
    });
    auto softly = stored<AttributeLine>("attributeLineBox", [](AttributeLine &o) {
        o.guid = QStringLiteral("o-2");
        o.live = QStringLiteral("1");
        o.isUploaded = true;
    });
    auto fresh = stored<Attribute>("attributeBox", [](Attribute &a) { a.guid = QStringLiteral("a-2"); });
    auto freshOption = stored<AttributeLine>("attributeLineBox", [](AttributeLine &o) { o.guid = "o-3"; });
    QSignalSpy attributeChanged(&attributes(), &Bloc::changed);
    QSignalSpy optionChanged(&options(), &Bloc::changed);

    runTask(attributes().deleteAttribute(attribute));
    runTask(options().deleteAttributeLine(softly));
    runTask(attributes().deleteAttributePermanently(fresh));
    runTask(options().deleteAttributeLinePermanently(freshOption));
    // Each store does one soft and one permanent delete, and both kinds signal once, which makes
    // 2. The deletes are local: telling the back end is left to the separate transporter calls.
    EXPECT_EQ(attributeChanged.count(), 2);
    EXPECT_EQ(optionChanged.count(), 2);
    EXPECT_TRUE(backend.requests().empty());

    const auto savedAttributes = reopened<Attribute>("attributeBox");
    ASSERT_EQ(savedAttributes.size(), 1u);
    EXPECT_EQ(savedAttributes[0]->live, "0");
    EXPECT_TRUE(savedAttributes[0]->deletedAt);
    EXPECT_TRUE(savedAttributes[0]->isSynced);
    const auto savedOptions = box<AttributeLine>("attributeLineBox").values();
    // o-3 is gone for good, which leaves o-1 at index 0 and o-2 at index 1, in the order they were
    // stored.
    ASSERT_EQ(savedOptions.size(), 2u);
    // The attribute's own options are not touched.
    EXPECT_EQ(savedOptions[0]->live, "1");
    EXPECT_FALSE(savedOptions[0]->deletedAt);
    EXPECT_EQ(savedOptions[1]->live, "0");
    EXPECT_TRUE(savedOptions[1]->deletedAt && savedOptions[1]->isUploaded);
    EXPECT_TRUE(uncaught.isEmpty());
}

TEST_F(AxisStoreTest, AttributeAndOptionDeletesCountOnly200) {
    auto attribute = stored<Attribute>("attributeBox", [](Attribute &a) { a.guid = QStringLiteral("a-1"); });
    auto option = stored<AttributeLine>("attributeLineBox", [](AttributeLine &o) { o.guid = "o-1"; });
    // Taken as a baseline so that clients made before this point do not count. Two passes with two
    // deletes each, at one client per call, give the 4 checked below.
    const int clients = httpClientsMade;
    // 201 would pass as success in general HTTP terms, but these deletes accept 200 alone. Any
    // refusal shows up as a second log line after the status line, not as an exception.
    for (const int status : {200, 201}) {
        backend.route("DELETE", "/attributes", Answer::json(status, "{}"));
        backend.route("DELETE", "/attributelines", Answer::json(status, "{}"));
        log.clear();
        runTask(attributes().deleteAttributeTransporter(attribute));
        runTask(options().deleteAttributeLineTransporter(option));
        const QString statusLine = QStringLiteral("API call status: %1, Response: {}").arg(status);
        const QStringList expected = status == 200
                                         ? QStringList{statusLine, statusLine}
                                         : QStringList{statusLine, "Error deleting attribute in cloud",
                                                       statusLine, "Error deleting attributeLine in cloud"};
        EXPECT_EQ(log.lines(), expected);
    }
    const auto &sent = backend.requests();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].path, "/attributes");
    EXPECT_EQ(sent[0].form, (TextPairs{{"guid", "a-1"}}));
    EXPECT_EQ(sent[1].path, "/attributelines");
    EXPECT_EQ(sent[1].form, (TextPairs{{"guid", "o-1"}}));
    EXPECT_EQ(httpClientsMade, clients + 4);
    // Only the guid was set when the attribute was stored, so equality with this value shows that
    // neither the accepted nor the refused delete changed the local fields.
    AttributeFields untouched;
    untouched.guid = QStringLiteral("a-1");
    EXPECT_EQ(static_cast<const AttributeFields &>(*attribute), untouched);

    // A dropped connection is handled differently from a refused status: the caller gets a
    // NetworkError instead of a log line.
    backend.failWith("DELETE", "/attributes", Answer::drop());
    EXPECT_THROW(runTask(attributes().deleteAttributeTransporter(attribute)), NetworkError);
}

TEST_F(AxisStoreTest, FetchedAttributesEndSyncedAndFetchedOptionsUnsynced) {
    QSignalSpy attributeChanged(&attributes(), &Bloc::changed);
    QSignalSpy optionChanged(&options(), &Bloc::changed);
    auto fetched = std::make_shared<Attribute>();
    fetched->guid = QStringLiteral("a-1");
    fetched->isSynced = fetched->isUploaded = true;
    runTask(attributes().createAttributeFromDB(fetched));
    auto fetchedOption = std::make_shared<AttributeLine>();
    fetchedOption->guid = QStringLiteral("o-1");
    runTask(options().createAttributeLineFromDB(fetchedOption));

    // Cleared so that the update has something to restore: the attribute must come out synced
    // again. The later updatedAt, one day after the createdAt argument, shows that the two dates
    // are not mixed up.
    fetched->isSynced = false;
    runTask(attributes().updateAttributeFromDB(fetched, kAxisStamp, QStringLiteral("1"),
                                               QStringLiteral("Size"), kAxisStamp.addDays(1)));
    // The opposite start for the option: both flags are set, and the update from fetched data has
    // to clear isSynced while isUploaded stays true.
    fetchedOption->isSynced = true;
    fetchedOption->isUploaded = true;
    runTask(options().updateAttributeLineFromDB(fetchedOption, QStringLiteral("a-1"), kAxisStamp,
                                                QStringLiteral("1"), QStringLiteral("Small"), kAxisStamp));
    // Four writes of fetched data have run by now without a signal. Code that applies fetched
    // records in this way cannot rely on the stores to announce them.
    EXPECT_EQ(attributeChanged.count(), 0);
    EXPECT_EQ(optionChanged.count(), 0);

    const auto savedAttribute = reopened<Attribute>("attributeBox").at(0);
    EXPECT_EQ(savedAttribute->name, "Size");
    EXPECT_EQ(savedAttribute->updatedAt, kAxisStamp.addDays(1));
    EXPECT_TRUE(savedAttribute->isSynced && savedAttribute->isUploaded);
    const auto savedOption = box<AttributeLine>("attributeLineBox").values().at(0);
    EXPECT_EQ(savedOption->attributeGuid, "a-1");
    EXPECT_EQ(savedOption->name, "Small");
    EXPECT_EQ(savedOption->createdAt, kAxisStamp);
    EXPECT_FALSE(savedOption->isSynced);
    EXPECT_TRUE(savedOption->isUploaded);

    // Without their boxes, the upserts log and return.
    attributes();
    options();
    // The boxes are closed after both stores exist on the new registry, so the logged error comes
    // from the upsert itself. Unlike the creates without a company, these failures do not reach
    // the caller.
    database->box<Attribute>("attributeBox").close();
    database->box<AttributeLine>("attributeLineBox").close();
    log.clear();
    runTask(attributes().createAttributeFromDB(std::make_shared<Attribute>()));
    runTask(options().createAttributeLineFromDB(std::make_shared<AttributeLine>()));
    EXPECT_EQ(log.lines(),
              (QStringList{"Error creating attribute from DB: Box has already been closed.",
                           "Error creating attribute line from DB: Box has already been closed."}));
}

// ---- Categories ----

TEST_F(AxisStoreTest, CategoriesAreAddedAndSavedUnderTheirOwnKey) {
    setCurrentFlavor(Flavor::production);
    QSignalSpy changed(&categories(), &Bloc::changed);
    // Builds a category that is not in any box yet, which is what both the creates and the failing
    // update further down need.
    const auto makeCategory = [](const QString &guid, const QString &name) {
        return test::makeRecord<VCategory>([&](VCategory &c) {
            c.guid = guid;
            c.name = name;
        });
    };
    const auto drinks = makeCategory("cat-1", "Drinks");
    runTask(categories().createCategory(drinks));
    runTask(categories().createCategory(makeCategory("cat-2", "Food")));
    // The category is saved where it is, whatever stands before it in the box by now.
    drinks->name = QStringLiteral("Snacks");
    runTask(categories().updateCategory(drinks));
    // Two creates and one update, each with one signal and, in this flavour, one analytics event.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(analytics.events, (QStringList{"category_created", "category_created", "category_updated"}));

    // One that is not in the box changes nothing.
    runTask(categories().updateCategory(makeCategory("cat-3", "Nope")));
    // Just the start of the line is compared, so the rest of the error text is free to change. The
    // signal count stays at 3 because the failed update does not announce anything.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("Error updating category: "));
    EXPECT_EQ(changed.count(), 3);

    const auto saved = reopened<VCategory>("categoryBox");
    ASSERT_EQ(saved.size(), 2u);
    // Renaming kept cat-1 at index 0 instead of adding a second entry, and cat-2 behind it kept
    // its own name.
    EXPECT_EQ(saved[0]->guid, "cat-1");
    EXPECT_EQ(saved[0]->name, "Snacks");
    EXPECT_EQ(saved[1]->name, "Food");

    categories(); // made on the new registry
    database->box<VCategory>("categoryBox").close();
    log.clear();
    runTask(categories().createCategory(makeCategory("cat-4", "Late")));
    EXPECT_EQ(log.lines(), QStringList{"Error creating category: Box has already been closed."});
}

TEST_F(AxisStoreTest, CategoryWritesSendTheNameTwiceAndRestampCreatedAt) {
    auto category = stored<VCategory>("categoryBox", [](VCategory &c) {
        c.guid = QStringLiteral("cat-1");
        c.cguid = QStringLiteral("c-1");
        c.name = QStringLiteral("Hot & Cold");
        c.live = QStringLiteral("1");
        c.createdAt = kAxisStamp;
    });
    QSignalSpy changed(&categories(), &Bloc::changed);
    runTask(categories().insertCategoryTransporter(category));
    // Copied by value, because the PATCH that follows overwrites the category's createdAt with a
    // new stamp.
    const QDateTime firstSync = *category->createdAt;
    EXPECT_GT(firstSync, kAxisStamp);
    runTask(categories().updateCategoryTransporter(category));
    const auto &sent = backend.requests();
    ASSERT_EQ(sent.size(), 2u);
    // The one name goes out under both "cat" and "name". The unset colour is sent as the text
    // "null" instead of being left out, which differs from how barcodes treat an empty createdAt.
    // POST and PATCH share this form.
    const TextPairs form{{"guid", "cat-1"},      {"cguid", "c-1"},  {"cat", "Hot & Cold"},
                         {"name", "Hot & Cold"}, {"color", "null"}, {"live", "1"}};
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].path, "/categories");
    EXPECT_EQ(sent[0].form, form);
    EXPECT_EQ(sent[1].method, "PATCH");
    EXPECT_EQ(sent[1].form, form);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(category->isSynced && category->isUploaded);
    // Greater or equal, not strictly greater, since two quick writes can fall in the same
    // millisecond.
    EXPECT_GE(*category->createdAt, firstSync);

    // A write is taken from 200 to 299 when the answer is the category: an empty 204 is no answer
    // of the record and leaves it unsynced, as 300 does.
    struct Case {
        Answer answer;
        bool synced;
        QStringList lines;
    };
    // The second log line ends with the answer's body, so the empty 204 gives "Error: " with
    // nothing after it, while the 300 repeats its JSON there.
    const Case cases[] = {
        {test::recordAnswer(202, QStringLiteral("cat-1")), true, {}},
        {Answer::json(204, ""), false, {"API call status: 204, Response: ", "Error: "}},
        {Answer::json(300, R"({"e":1})"), false,
         {R"(API call status: 300, Response: {"e":1})", R"(Error: {"e":1})"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.status);
        // An accepted write sets both flags, so they are cleared before each case; otherwise the
        // refused cases would start from the result of the 202.
        category->isSynced = category->isUploaded = false;
        backend.failWith("PATCH", "/categories", c.answer, 1);
        log.clear();
        runTask(categories().updateCategoryTransporter(category));
        EXPECT_EQ(category->isSynced, c.synced);
        EXPECT_EQ(category->isUploaded, c.synced);
        if (!c.synced)
            EXPECT_EQ(log.lines(), c.lines);
    }
    // The flags were cleared in memory without a save, and the refused writes did not save either.
    // The box therefore still holds the synced state of the last accepted write.
    EXPECT_TRUE(reopened<VCategory>("categoryBox")[0]->isSynced);
}

TEST_F(AxisStoreTest, CategoryDeletesAreOnlySentAndCountOnly200) {
    auto category = stored<VCategory>("categoryBox", [](VCategory &c) { c.guid = QStringLiteral("cat-1"); });
    // The 204 is refused here as well, although a delete has no record to return. Its "Error: "
    // line ends with the empty body.
    for (const int status : {200, 204}) {
        backend.route("DELETE", "/categories", Answer::json(status, status == 200 ? "{}" : ""));
        log.clear();
        runTask(categories().deleteCategoryTransporter(category));
        EXPECT_EQ(backend.requests().back().form, (TextPairs{{"guid", "cat-1"}}));
        const QStringList expected = status == 200
                                         ? QStringList{"API call status: 200, Response: {}"}
                                         : QStringList{"API call status: 204, Response: ", "Error: "};
        EXPECT_EQ(log.lines(), expected);
    }
    // The transporter just tells the back end. The category stays in the local box after both the
    // accepted and the refused delete.
    EXPECT_EQ(reopened<VCategory>("categoryBox").size(), 1u);
}

TEST_F(AxisStoreTest, FetchedCategoriesTakeColourLiveAndName) {
    QSignalSpy changed(&categories(), &Bloc::changed);
    auto fetched = test::makeRecord<VCategory>([](VCategory &c) {
        c.guid = QStringLiteral("cat-1");
        c.isSynced = c.isUploaded = true;
        c.createdAt = kAxisStamp;
    });
    runTask(categories().createCategoryFromDB(fetched));
    // The three strings are colour, live and name in that order; the compiler cannot catch a swap,
    // so each is checked by its own value below. createdAt and both flags must come through
    // unchanged, and neither call signals.
    runTask(categories().updateCategoryFromDB(fetched, QStringLiteral("FF8800"), QStringLiteral("0"),
                                              QStringLiteral("Bakery")));
    EXPECT_EQ(changed.count(), 0);
    const auto saved = reopened<VCategory>("categoryBox");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->color, "FF8800");
    EXPECT_EQ(saved[0]->live, "0");
    EXPECT_EQ(saved[0]->name, "Bakery");
    EXPECT_EQ(saved[0]->createdAt, kAxisStamp);
    EXPECT_TRUE(saved[0]->isSynced && saved[0]->isUploaded);
}

// ---- Barcodes ----

TEST_F(AxisStoreTest, NewBarcodesBelongToTheSignedInCompanyAndSite) {
    struct Case {
        std::optional<QString> companyGuid;
        std::optional<QString> siteGuid;
        QString cguid;
        QString sguid;
    };
    for (const Case &c : {Case{QStringLiteral("c-1"), QStringLiteral("s-1"), "c-1", "s-1"},
                          Case{std::nullopt, std::nullopt, "0000", "0000"}}) {
        // Both boxes are emptied, not just signed out, so each pass has exactly the company and
        // site that signIn adds.
        box<Company>("companyBox").clear();
        box<Site>("siteBox").clear();
        signIn(c.companyGuid, c.siteGuid);
        QSignalSpy changed(&barcodes(), &Bloc::changed);
        const auto barcode = runTask(barcodes().createBarcode(QStringLiteral("p-1")));
        EXPECT_TRUE(isVersion4(barcode->guid));
        EXPECT_EQ(barcode->cguid, c.cguid);
        EXPECT_EQ(barcode->sguid, c.sguid);
        EXPECT_EQ(barcode->productGuid, "p-1");
        // A new barcode has updatedAt but no createdAt, which stays empty until the back end
        // accepts a write. The code itself is empty too, since it is typed in later.
        EXPECT_TRUE(barcode->updatedAt);
        EXPECT_FALSE(barcode->barcode || barcode->createdAt || barcode->deletedAt);
        EXPECT_FALSE(barcode->isSynced || barcode->isUploaded);
        EXPECT_TRUE(barcode->isInBox());
        EXPECT_EQ(changed.count(), 1);
    }
    EXPECT_TRUE(analytics.events.isEmpty());

    // With no site signed in the create fails to the caller and stores nothing.
    box<Site>("siteBox").clear();
    // The company from the last pass is still signed in, so the missing site alone causes this
    // failure. Unlike the attribute and option creates, this one throws without logging. The 2
    // stored barcodes are those from the two passes.
    EXPECT_THROW(runTask(barcodes().createBarcode(QStringLiteral("p-1"))), NoElementError);
    EXPECT_EQ(reopened<Barcode>("barcodeBox").size(), 2u);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(AxisStoreTest, BarcodeWritesLeaveOutEmptyKeysAndStampCreatedAtOnce) {
    signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
    const auto barcode = runTask(barcodes().createBarcode(QStringLiteral("p-1")));
    // Made after the create, so that its signal is not part of the counts below.
    QSignalSpy changed(&barcodes(), &Bloc::changed);

    // A row without a code is no barcode: nothing goes, and it stays unsent.
    runTask(barcodes().insertBarcodeTransporter(barcode));
    runTask(barcodes().updateBarcodeTransporter(barcode));
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_FALSE(barcode->isSynced || barcode->isUploaded);
    EXPECT_EQ(changed.count(), 0);

    // No createdAt yet: that key is left out.
    barcode->barcode = QStringLiteral("600");
    // The form is put together before createdAt is stamped: the request lacks the key, yet the
    // barcode has the date once the write is accepted.
    runTask(barcodes().insertBarcodeTransporter(barcode));
    ASSERT_EQ(backend.requests().size(), 1u);
    EXPECT_EQ(backend.requests()[0].path, "/barcodes");
    EXPECT_EQ(backend.requests()[0].form, (TextPairs{{"guid", *barcode->guid},
                                                     {"cguid", "c-1"},
                                                     {"sguid", "s-1"},
                                                     {"pguid", "p-1"},
                                                     {"barcode", "600"}}));
    EXPECT_TRUE(barcode->isSynced && barcode->isUploaded);
    ASSERT_TRUE(barcode->createdAt);
    EXPECT_EQ(changed.count(), 1);

    // A typed code clears isSynced; the next PATCH keeps the first createdAt.
    barcode->createdAt = kAxisStamp;
    // The trailing space is deliberate input: the code is stored and sent exactly as typed,
    // without trimming.
    runTask(barcodes().updateBarcode(barcode, QStringLiteral("600123 ")));
    EXPECT_FALSE(barcode->isSynced);
    EXPECT_TRUE(barcode->isUploaded);
    EXPECT_EQ(changed.count(), 2);
    runTask(barcodes().updateBarcodeTransporter(barcode));
    EXPECT_EQ(backend.requests()[1].method, "PATCH");
    EXPECT_EQ(backend.requests()[1].formValue("barcode"), "600123 ");
    EXPECT_EQ(backend.requests()[1].formValue("created_at"), "2024-05-01 13:45:12.123");
    // In contrast to categories, whose createdAt is stamped again on each accepted write, a
    // barcode keeps a date it already has.
    EXPECT_EQ(barcode->createdAt, kAxisStamp);
    EXPECT_TRUE(barcode->isSynced);

    // Refused writes log their own line and leave the barcode unsynced.
    barcode->isSynced = false;
    backend.failWith("POST", "/barcodes", Answer::json(500, "{}"), 1);
    backend.failWith("PATCH", "/barcodes", Answer::json(422, "{}"), 1);
    log.clear();
    runTask(barcodes().insertBarcodeTransporter(barcode));
    runTask(barcodes().updateBarcodeTransporter(barcode));
    // A refused status is logged in two lines and swallowed, with separate wording for insert and
    // update. Only the dropped connection further down reaches the caller as an exception.
    EXPECT_EQ(log.lines(),
              (QStringList{"API call status: 500, Response: {}", "Error inserting barcode in db",
                           "API call status: 422, Response: {}", "Error updating barcode in db"}));
    EXPECT_FALSE(barcode->isSynced);

    backend.failWith("PATCH", "/barcodes", Answer::drop());
    EXPECT_THROW(runTask(barcodes().updateBarcodeTransporter(barcode)), NetworkError);
    backend.clearTrouble();

    // A delete only counts 200 and changes nothing here.
    for (const int status : {200, 204}) {
        backend.route("DELETE", "/barcodes", Answer::json(status, status == 200 ? "{}" : ""));
        log.clear();
        runTask(barcodes().deleteBarcodeTransporter(barcode));
        EXPECT_EQ(backend.requests().back().form, (TextPairs{{"guid", *barcode->guid}}));
        const QStringList expected =
            status == 200 ? QStringList{"API call status: 200, Response: {}"}
                          : QStringList{"API call status: 204, Response: ", "Error deleting barcode"};
        EXPECT_EQ(log.lines(), expected);
    }
    const auto saved = reopened<Barcode>("barcodeBox");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->barcode, "600123 ");
}

TEST_F(AxisStoreTest, CodesFindTheirProductsAsTypedAndFetched) {
    signIn(QStringLiteral("c-1"), QStringLiteral("s-1"));
    // There are products for p-1 and p-2 but none for p-gone, so the third barcode below points at
    // a product that cannot be found.
    for (const QString guid : {"p-1", "p-2"})
        stored<Product>("productBox", [&](Product &p) {
            p.guid = guid;
            p.sku = guid + QStringLiteral("-sku");
        });
    const auto first = runTask(barcodes().createBarcode(QStringLiteral("p-1")));
    const auto second = runTask(barcodes().createBarcode(QStringLiteral("p-2")));
    const auto orphan = runTask(barcodes().createBarcode(QStringLiteral("p-gone")));
    runTask(barcodes().updateBarcode(first, QStringLiteral("6001")));
    runTask(barcodes().updateBarcode(second, QStringLiteral("6001")));
    runTask(barcodes().updateBarcode(orphan, QStringLiteral("7001")));

    ProductBloc &products = registry->get<ProductBloc>();
    // Two barcodes share the code 6001. The product lookup answers with the one created first,
    // p-1, while barcodesWithCode returns both.
    EXPECT_EQ(barcodes().productForCode(QStringLiteral("6001")),
              products.productByGuid(QStringLiteral("p-1")));
    EXPECT_EQ(barcodes().barcodesWithCode(QStringLiteral("6001")).size(), 2u);
    EXPECT_EQ(barcodes().productForCode(QStringLiteral("7001")), nullptr); // its product is not stored
    // A code has to match as a whole: 600 is merely the beginning of 6001 and finds nothing.
    EXPECT_EQ(barcodes().productForCode(QStringLiteral("600")), nullptr);

    // The code as it is typed now: the first barcode moves to another code.
    runTask(barcodes().updateBarcode(first, QStringLiteral("ABC")));
    // With the first barcode moved to ABC, the second is the only one left under 6001, so the same
    // lookup now gives p-2. The old code must not keep pointing at the first.
    EXPECT_EQ(barcodes().productForCode(QStringLiteral("6001")),
              products.productByGuid(QStringLiteral("p-2")));
    EXPECT_EQ(barcodes().productForCode(QStringLiteral("abc")), nullptr); // letter case counts
    EXPECT_EQ(barcodes().barcodesWithCode(QStringLiteral("ABC")), (std::vector{first}));

    // Fetched barcodes are found too, and an overwritten one under its new code only.
    auto fetched = test::makeRecord<Barcode>([](Barcode &b) {
        b.guid = QStringLiteral("b-9");
        b.productGuid = QStringLiteral("p-2");
        b.barcode = QStringLiteral("8001");
        b.isSynced = b.isUploaded = true;
        b.createdAt = kAxisStamp;
    });
    QSignalSpy changed(&barcodes(), &Bloc::changed);
    runTask(barcodes().createBarcodeFromDB(fetched));
    // The lists hold shared pointers, so this compares the very objects and not copies with equal
    // fields. The order is that of the box: the fetched barcode was stored last and comes after
    // the second.
    EXPECT_EQ(barcodes().barcodesOfProduct(QStringLiteral("p-2")), (std::vector{second, fetched}));
    // The strings are code, cguid, guid, product guid and sguid. The product changes from p-2 to
    // p-1 along with the code, so lookups by code and by product both have to follow.
    runTask(barcodes().updateBarcodeFromDB(fetched, QStringLiteral("8002"), QStringLiteral("c-2"),
                                           QStringLiteral("b-9"), QStringLiteral("p-1"),
                                           QStringLiteral("s-2")));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(barcodes().barcodesWithCode(QStringLiteral("8001")).empty());
    EXPECT_EQ(barcodes().productForCode(QStringLiteral("8002")),
              products.productByGuid(QStringLiteral("p-1")));
    EXPECT_EQ(barcodes().barcodesOfProduct(QStringLiteral("p-1")), (std::vector{first, fetched}));

    const auto saved = reopened<Barcode>("barcodeBox");
    // The three barcodes created above and the fetched one, which is at index 3. Overwriting it
    // did not add an entry.
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[3]->cguid, "c-2");
    EXPECT_EQ(saved[3]->sguid, "s-2");
    EXPECT_EQ(saved[3]->createdAt, kAxisStamp);
    EXPECT_TRUE(saved[3]->isSynced && saved[3]->isUploaded);
    // A box written by others (the synchronisation's clean-up) is read afresh.
    EXPECT_EQ(barcodes().productForCode(QStringLiteral("ABC")),
              registry->get<ProductBloc>().productByGuid("p-1"));
    // Removes the first barcode, the only one with the code ABC, directly from the box and past
    // the store. The lookup just before had already found it, so an answer remembered from then
    // would be wrong here.
    database->box<Barcode>("barcodeBox").deleteAt(0);
    EXPECT_EQ(barcodes().productForCode(QStringLiteral("ABC")), nullptr);
}

} // namespace
} // namespace vantro
