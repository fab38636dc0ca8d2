// The promotion and promotion-product stores over real box files and the stand-in back end.
#include "blocs/promotion_bloc.h"
#include "blocs/promotion_product_bloc.h"
#include "platform/errors.h"
#include "sale_store_fixture.h"

namespace vantro {
namespace {

using test::Answer;
using test::runTask;

// The 5 ms part is deliberate: the form check further down expects ".005", so dropping the
// milliseconds or the zero padding would show up there.
const QDateTime kPromotionStamp(QDate(2024, 3, 1), QTime(9, 15, 0, 5));

// Both accessors go through the fixture's registry, so a test works with the stores, the boxes,
// the scripted back end and the captured log of one set-up.
class PromotionTest : public test::SaleStoreTest {
protected:
    PromotionBloc &store() { return registry->get<PromotionBloc>(); }
    PromotionProductBloc &entries() { return registry->get<PromotionProductBloc>(); }

    // Adds the record to the box and returns the same object, so a test can go on changing it and
    // then hand it to the store. Nothing looks for an existing "pr-1": each call adds another
    // record with that guid, which is why the forms test ends with three.
    std::shared_ptr<Promotion> storedPromotion() {
        auto promotion = test::makeRecord<Promotion>([](Promotion &p) {
            p.guid = QStringLiteral("pr-1");
            p.cguid = QStringLiteral("c-1");
            p.name = QStringLiteral("Winter 10%");
            p.live = 1;
        });
        box<Promotion>("promotionBox").add(promotion);
        return promotion;
    }
};

TEST_F(PromotionTest, DiscountAnswersAreReadOrToldApartFromFailures) {
    signInCompanyAndSite(QStringLiteral("c-1"), QStringLiteral("s-1"));
    // This line is expected both with a discount of 0.0 and, for an answer with another code, with
    // no value at all, so the log alone does not tell the two outcomes apart.
    const QString noneFound = "No promotions found for product p-1, returning discount: 0.00";
    // An empty discount means there was no usable answer, while 0.0 means the answer was read and
    // grants nothing. Callers depend on that difference, so the cases compare the optional itself
    // and not a value with a default.
    struct Case {
        const char *what;
        Answer answer;
        std::optional<double> discount;
        QStringList lines;
    };
    // Two cases pin how the list is walked. In "not a number ends the walk", "abc" gives 0.0 and
    // the later 20 is never reached. In "skipped entries", the 50 belongs to p-2, the empty list
    // is passed over, and the null passes over its whole entry, including the 40 behind it. The
    // "7" is then the first usable value and the 90 after it is ignored. Missing and null products
    // count as an empty list, but a products value of another shape is a failure.
    const Case cases[] = {
        {"number",
         Answer::json(
             200, R"({"code":"ok","products":[{"product_id":"p-1","promotions":[{"discount_value":15}]}]})"),
         15.0,
         {"Discount: 15.0%"}},
        {"text",
         Answer::json(
             200,
             R"({"code":"ok","products":[{"product_id":"p-1","promotions":[{"discount_value":"12.5"}]}]})"),
         12.5,
         {"Discount: 12.5%"}},
        {"not a number ends the walk",
         Answer::json(
             200, R"({"code":"ok","products":[{"product_id":"p-1","promotions":[{"discount_value":"abc"}]},)"
                  R"({"product_id":"p-1","promotions":[{"discount_value":20}]}]})"),
         0.0,
         {"Discount: 0.0%"}},
        {"skipped entries",
         Answer::json(
             200, R"({"code":"ok","products":[{"product_id":"p-2","promotions":[{"discount_value":50}]},)"
                  R"({"product_id":"p-1","promotions":[]},)"
                  R"({"product_id":"p-1","promotions":[{"discount_value":null},{"discount_value":40}]},)"
                  R"({"product_id":"p-1","promotions":[{"discount_value":"7"},{"discount_value":90}]}]})"),
         7.0,
         {"Discount: 7.0%"}},
        {"no products", Answer::json(200, R"({"code":"ok"})"), 0.0, {noneFound}},
        {"null products", Answer::json(200, R"({"code":"ok","products":null})"), 0.0, {noneFound}},
        {"other products",
         Answer::json(
             200, R"({"code":"ok","products":[{"product_id":"p-9","promotions":[{"discount_value":5}]}]})"),
         0.0,
         {noneFound}},
        {"another code",
         Answer::json(
             200,
             R"({"code":"error","products":[{"product_id":"p-1","promotions":[{"discount_value":5}]}]})"),
         std::nullopt,
         {noneFound}},
        {"500",
         Answer::text(500, "boom"),
         std::nullopt,
         {"500", "boom", "Error applying promotion: Failed to load promotion products"}},
        {"products not a list",
         Answer::json(200, R"({"code":"ok","products":{"p-1":5}})"),
         std::nullopt,
         {"Error applying promotion: Expected a JSON array under \"products\""}},
        {"not an object",
         Answer::json(200, R"([1,2])"),
         std::nullopt,
         {"Error applying promotion: Expected a JSON object"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        backend.route("GET", "/apply-promotions", c.answer);
        // The log is compared as a whole, so lines left from the previous case would make this one
        // fail.
        log.clear();
        // The arguments are coupon code, customer and product. The first two are the text "null",
        // not null strings.
        const std::optional<double> discount = runTask(store().getPromotionDiscount(
            QStringLiteral("null"), QStringLiteral("null"), QStringLiteral("p-1")));
        EXPECT_EQ(discount, c.discount);
        EXPECT_EQ(log.lines(), c.lines);
    }

    // The wording after the prefix comes from the parser or the network layer, so just the prefix
    // is checked. Both failures end as an empty result and are not thrown to the caller.
    for (const Answer &broken : {Answer::json(200, "{not json"), Answer::drop()}) {
        backend.route("GET", "/apply-promotions", broken);
        log.clear();
        EXPECT_EQ(runTask(store().getPromotionDiscount("null", "null", "p-1")), std::nullopt);
        // Has to be an ASSERT, because the next line reads the first entry and would run off an
        // empty list.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith("Error applying promotion: ")) << log.lines()[0].toStdString();
    }
}

// A promotion the till holds as limited to other locations or customers is passed over, whatever
// the back end lists.
TEST_F(PromotionTest, APromotionLimitedElsewhereIsNotApplied) {
    signInCompanyAndSite(QStringLiteral("c-1"), QStringLiteral("s-1"));
    // The lists are always set, if need be to an empty list. An empty list sets no limit: pr-vip
    // has no sites and still applies at s-1 for its customer, and pr-here has no customers and
    // applies to a sale without one.
    const auto limited = [this](const char *guid, QStringList sites, QStringList customers) {
        box<Promotion>("promotionBox").add(test::makeRecord<Promotion>([&](Promotion &p) {
            p.guid = QString::fromLatin1(guid);
            p.sguids = sites;
            p.internalLinks = customers;
        }));
    };
    limited("pr-deli", {QStringLiteral("s-2")}, {});
    limited("pr-vip", {}, {QStringLiteral("c-7")});
    limited("pr-here", {QStringLiteral("s-1"), QStringLiteral("s-2")}, {});
    // The order of the list matters. Without a customer, pr-deli (site s-2) and pr-vip (customer
    // c-7) are passed over and pr-here gives 12.5. With c-7, the walk already stops at pr-vip and
    // gives 30.
    const char *answer = R"({"code":"ok","products":[{"product_id":"p-1","promotions":[)"
                         R"({"guid":"pr-deli","discount_value":"50"},{"guid":"pr-vip","discount_value":"30"},)"
                         R"({"guid":"pr-here","discount_value":"12.5"}]}]})";
    backend.route("GET", "/apply-promotions", Answer::json(200, answer));
    EXPECT_EQ(runTask(store().getPromotionDiscount("null", "null", "p-1")), 12.5);
    EXPECT_EQ(runTask(store().getPromotionDiscount("null", "c-7", "p-1")), 30.0);
    EXPECT_TRUE(log.contains(QStringLiteral("Promotion pr-deli is limited to other locations or customers")));

    // Nothing left that applies here: no discount.
    backend.route("GET", "/apply-promotions",
                  Answer::json(200, R"({"code":"ok","products":[{"product_id":"p-1","promotions":[)"
                                    R"({"guid":"pr-deli","discount_value":"50"}]}]})"));
    // Zero and not an empty result: the answer was read properly, and the one promotion in it was
    // ruled out by the locally stored record.
    EXPECT_EQ(runTask(store().getPromotionDiscount("null", "null", "p-1")), 0.0);
}

TEST_F(PromotionTest, DiscountQueryKeepsEachValueWhole) {
    // The site is signed in without a guid, which is what makes the query below carry "0000" as
    // sguid.
    signInCompanyAndSite(QStringLiteral("c-1"), std::nullopt);
    backend.route("GET", "/apply-promotions", Answer::json(200, R"({"code":"ok","products":[]})"));
    // Unless they are escaped, "&" and "=" would split the coupon code into further pairs and "#"
    // would cut the query short. The null product string must still be sent, as an empty pguid.
    runTask(store().getPromotionDiscount(QStringLiteral("A&B=C# D"), QStringLiteral("cust 1"), QString()));
    ASSERT_EQ(backend.requests().size(), 1u);
    const auto &request = backend.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(
        request.query,
        (test::TextPairs{
            {"sguid", "0000"}, {"pguid", ""}, {"coupon_code", "A&B=C# D"}, {"internal_link", "cust 1"}}));
    EXPECT_TRUE(request.header("Content-Type").isEmpty());
    EXPECT_TRUE(request.body.isEmpty());

    // No signed-in site: no request, and no answer to act on.
    box<Site>("siteBox").clear();
    // The request count stays at 1 after this call, which proves the store gives up before it
    // contacts the back end.
    EXPECT_EQ(runTask(store().getPromotionDiscount("null", "null", "p-1")), std::nullopt);
    EXPECT_EQ(backend.requests().size(), 1u);
}

TEST_F(PromotionTest, CreateAndRetrieveGivesABlankPromotionOfTheCompany) {
    signInCompanyAndSite(QStringLiteral("c-1"), QStringLiteral("s-1"));
    setCurrentFlavor(Flavor::production);
    QSignalSpy changed(&store(), &Bloc::changed);
    const auto promotion = runTask(store().createAndRetrievePromotion());
    test::drainEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(analytics.events, QStringList{"promotion_created"});
    // The guid is generated, so it is copied from the result and its format is checked separately.
    // All other fields keep their defaults, so a field that creation starts to fill without being
    // listed here breaks the comparison.
    PromotionFields expected;
    expected.guid = promotion->guid;
    expected.cguid = QStringLiteral("c-1");
    expected.active = 1;
    EXPECT_TRUE(test::isVersion4Guid(promotion->guid));
    EXPECT_EQ(static_cast<const PromotionFields &>(*promotion), expected);
    // Reads the record back from the box, since a correct returned object does not prove that it
    // was saved.
    const auto stored = savedRecords<Promotion>("promotionBox");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(static_cast<const PromotionFields &>(*stored[0]), expected);

    box<Company>("companyBox").clear();
    // Creation needs the company for the cguid. Without one, the error is logged and also thrown
    // on, unlike the site update further down, which just logs. The exact log comparison also
    // shows that the successful creation logged nothing.
    EXPECT_THROW(runTask(store().createAndRetrievePromotion()), NoElementError);
    EXPECT_EQ(log.lines(), QStringList{"Error creating promotion: Bad state: No element"});
}

TEST_F(PromotionTest, PromotionFormsAndTheirAnswers) {
    struct Case {
        const char *what;
        std::function<void(Promotion &)> set;
        test::TextPairs form;
    };
    // These pairs are the same in both cases. The type is never set, and unset fields travel as
    // the text "null".
    const test::TextPairs head{{"guid", "pr-1"}, {"cguid", "c-1"}, {"name", "Winter 10%"}, {"type", "null"}};
    // The bare case shows the exception to the "null" rule: an unset coupon code is sent as empty
    // text. The filled case shows that an empty site list is "[]" and so differs from an unset
    // one, that lists are joined with a comma and a space, and that the discount 10 is written
    // "10.0". The live flag set by storedPromotion appears in neither form.
    const Case cases[] = {
        {"bare", [](Promotion &) {},
         head + test::TextPairs{{"sguid", "null"},
                                {"internal_link", "null"},
                                {"discount_value", "null"},
                                {"start_date", "null"},
                                {"end_date", "null"},
                                {"priority", "null"},
                                {"stackable", "null"},
                                {"coupon_code", ""},
                                {"created_at", "null"},
                                {"updated_at", "null"}}},
        {"filled",
         [](Promotion &p) {
             p.sguids = QStringList{};
             p.internalLinks = QStringList{"cu-1", "cu-2"};
             p.discountValue = 10;
             p.startDate = kPromotionStamp;
             p.priority = 2;
             p.stackable = 0;
             p.couponCode = QStringLiteral("WIN&TER");
             p.updatedAt = kPromotionStamp;
         },
         head + test::TextPairs{{"sguid", "[]"},
                                {"internal_link", "[cu-1, cu-2]"},
                                {"discount_value", "10.0"},
                                {"start_date", "2024-03-01 09:15:00.005"},
                                {"end_date", "null"},
                                {"priority", "2"},
                                {"stackable", "0"},
                                {"coupon_code", "WIN&TER"},
                                {"created_at", "null"},
                                {"updated_at", "2024-03-01 09:15:00.005"}}},
    };
    backend.route("POST", "/promotions", test::recordEcho(201));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the count of one request valid for each case.
        backend.clearRequests();
        auto promotion = storedPromotion();
        c.set(*promotion);
        runTask(store().insertPromotionTransporter(promotion));
        ASSERT_EQ(backend.requests().size(), 1u);
        EXPECT_EQ(backend.requests()[0].form, c.form);
        EXPECT_TRUE(promotion->isSynced && promotion->isUploaded);
        // The form carried created_at as "null", yet the object has a creation time afterwards, so
        // the form is built before that time is filled in.
        EXPECT_TRUE(promotion->createdAt);
    }

    // An error answer leaves the flags clear; PATCH takes the same form.
    backend.route("PATCH", "/promotions", Answer::json(422, R"({"e":1})"));
    auto promotion = storedPromotion();
    log.clear();
    // An error status is logged and does not throw, so callers have to look at the flags to learn
    // whether the update got through.
    runTask(store().updatePromotionTransporter(promotion));
    EXPECT_EQ(log.lines(), (QStringList{R"(API call status: 422, Response: {"e":1})", R"(Error: {"e":1})"}));
    EXPECT_FALSE(promotion->isSynced || promotion->isUploaded || promotion->createdAt);
    // The 4 shared pairs plus the 10 others of the POST form.
    EXPECT_EQ(backend.requests().back().formKeys().size(), 14);

    backend.route("PATCH", "/promotions", Answer::drop());
    // A dropped connection does throw here, whereas the discount lookup turns it into an empty
    // result.
    EXPECT_THROW(runTask(store().updatePromotionTransporter(promotion)), NetworkError);

    const auto stored = savedRecords<Promotion>("promotionBox");
    // Two records come from the loop and one from the rejected PATCH. Reading them back shows that
    // the flags and the creation time reach the box and are not just set in memory.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_TRUE(stored[0]->isSynced && stored[0]->createdAt);
    EXPECT_FALSE(stored[2]->isSynced);
}

TEST_F(PromotionTest, DeleteSendsTheGuidAndOnly200Succeeds) {
    auto promotion = storedPromotion();
    // A 204 is logged with the extra "Error: " line, so a back end that answers deletions without
    // a body is treated as having failed.
    for (const int status : {200, 204}) {
        backend.route("DELETE", "/promotions", Answer::json(status, "{}"));
        log.clear();
        runTask(store().deletePromotionTransporter(promotion));
        EXPECT_EQ(backend.requests().back().form, (test::TextPairs{{"guid", "pr-1"}}));
        // A 204 answer carries no body.
        const QStringList expected = status == 200
                                         ? QStringList{"API call status: 200, Response: {}"}
                                         : QStringList{"API call status: 204, Response: ", "Error: "};
        EXPECT_EQ(log.lines(), expected);
    }
    // The record is still in the box even after the 200: this call tells the back end and leaves
    // the local removal to others.
    EXPECT_EQ(store().promotionBox().length(), 1);
}

TEST_F(PromotionTest, SitesCustomersAndFetchedValuesAreSaved) {
    auto promotion = storedPromotion();
    // Sets the state of a promotion already known to the back end, so the end of the test can
    // check that it still reads as synced, uploaded and created at that time after all three
    // updates.
    promotion->isSynced = promotion->isUploaded = true;
    promotion->createdAt = kPromotionStamp;
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().updatePromotionSites(promotion, {"s-1", "s-2"}));
    runTask(store().updatePromotionCustomers(promotion, {"cu-1"}));
    EXPECT_EQ(changed.count(), 2);
    auto stored = savedRecords<Promotion>("promotionBox");
    EXPECT_EQ(stored[0]->sguids, (QStringList{"s-1", "s-2"}));
    EXPECT_EQ(stored[0]->internalLinks, QStringList{"cu-1"});

    // The fetched values replace the saved ones even when they are absent: the customers were just
    // saved as "cu-1", and the nullopt passed for them must clear that list, not leave it as it
    // was.
    runTask(store().updatePromotionFromDB(stored[0], QStringLiteral("c-2"), QStringLiteral("Spring"),
                                          QStringLiteral("percent"), QStringList{"s-3"}, std::nullopt, 25.0,
                                          kPromotionStamp, std::nullopt, 1, 1, QStringLiteral("SPRING")));
    stored = savedRecords<Promotion>("promotionBox");
    const Promotion &saved = *stored[0];
    EXPECT_EQ(saved.cguid, "c-2");
    EXPECT_EQ(saved.name, "Spring");
    EXPECT_EQ(saved.sguids, QStringList{"s-3"});
    EXPECT_FALSE(saved.internalLinks);
    EXPECT_EQ(saved.discountValue, 25.0);
    EXPECT_EQ(saved.couponCode, "SPRING");
    EXPECT_EQ(saved.active, 1);
    EXPECT_EQ(saved.live, 1);
    EXPECT_EQ(saved.createdAt, kPromotionStamp);
    EXPECT_TRUE(saved.isSynced && saved.isUploaded);

    // This object was never added to a box, so saving it fails. The store logs the failure and the
    // task still ends normally.
    auto loose = std::make_shared<Promotion>();
    runTask(store().updatePromotionSites(loose, {}));
    EXPECT_EQ(log.lines(),
              QStringList{"Error updating promotion sites: This object is currently not in a box."});
}

TEST_F(PromotionTest, EntriesAreAddedSentAndRemovedByTheirPair) {
    setCurrentFlavor(Flavor::production);
    QSignalSpy changed(&entries(), &Bloc::changed);
    auto entry = test::makeRecord<PromotionProduct>([](PromotionProduct &e) {
        e.promotionGuid = QStringLiteral("pr-1");
        e.productGuid = QStringLiteral("p-1");
        e.discountPercentage = 10;
    });
    // The entry goes into the box before it is sent, because the transporter then saves the sync
    // flags on it.
    runTask(entries().createPromotionProduct(entry));
    backend.route("POST", "/product_promotions", Answer::json(201, "{}"));
    runTask(entries().insertPromotionProductTransporter(entry));
    // The entry has no guid, which is sent as "null". That is why the deletion below names the
    // promotion and product pair.
    EXPECT_EQ(backend.requests().back().form, (test::TextPairs{{"guid", "null"},
                                                               {"promotion_id", "pr-1"},
                                                               {"product_id", "p-1"},
                                                               {"discount_percentage", "10.0"},
                                                               {"discount_value", "null"},
                                                               {"created_at", "null"},
                                                               {"updated_at", "null"}}));
    EXPECT_TRUE(entry->isSynced && entry->isUploaded && entry->createdAt);

    backend.route("DELETE", "/product_promotions", Answer::json(204, ""));
    log.clear();
    // The 204 gets the "Error: " line here too. The count of three changes below leaves no room
    // for one from this call.
    runTask(entries().deletePromotionProductTransporter(entry));
    EXPECT_EQ(backend.requests().back().form,
              (test::TextPairs{{"promotion_id", "pr-1"}, {"product_id", "p-1"}}));
    EXPECT_EQ(log.lines(), (QStringList{"API call status: 204, Response: ", "Error: "}));

    // Local removal is a separate step from the request above and goes ahead although that request
    // was logged as an error.
    runTask(entries().deletePromotionProduct(entry));
    test::drainEvents();
    EXPECT_EQ(changed.count(), 3); // created, synced, deleted
    // Three changes but two events: marking the entry as synced is not reported to analytics.
    EXPECT_EQ(analytics.events, (QStringList{"promotion_product_created", "promotionProduct_deleted"}));
    EXPECT_TRUE(savedRecords<PromotionProduct>("promotionProductBox").empty());
    EXPECT_TRUE(uncaught.isEmpty());
}

TEST_F(PromotionTest, FetchedEntriesAreAddedAndOverwrittenWithoutNotifying) {
    QSignalSpy changed(&entries(), &Bloc::changed);
    auto entry = test::makeRecord<PromotionProduct>([](PromotionProduct &e) {
        // Just the guid and the flags are set, so each value checked at the end other than these
        // must come from the overwrite.
        e.guid = QStringLiteral("pp-1");
        e.isSynced = e.isUploaded = true;
    });
    runTask(entries().createPromotionProductFromDB(entry));
    // The guid is not among the arguments and must survive as "pp-1". The single stored record
    // shows that the call rewrites the entry and does not add a second one.
    runTask(entries().updatePromotionProductFromDB(entry, QStringLiteral("pr-2"), QStringLiteral("p-2"), 5.0,
                                                   1.5, kPromotionStamp, std::nullopt));
    EXPECT_EQ(changed.count(), 0);
    const auto stored = savedRecords<PromotionProduct>("promotionProductBox");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->guid, "pp-1");
    EXPECT_EQ(stored[0]->promotionGuid, "pr-2");
    EXPECT_EQ(stored[0]->productGuid, "p-2");
    EXPECT_EQ(stored[0]->discountPercentage, 5.0);
    EXPECT_EQ(stored[0]->discountValue, 1.5);
    EXPECT_EQ(stored[0]->createdAt, kPromotionStamp);
    EXPECT_TRUE(stored[0]->isSynced);
}

} // namespace
} // namespace vantro
