// The stand-in back end's read and write sides, through the till's own read and write clients.
#include "components/display_helpers.h"
#include "models/barcode.h"
#include "models/brand.h"
#include "models/check_sum.h"
#include "models/community.h"
#include "models/composite.h"
#include "models/general_setting.h"
#include "models/onhand.h"
#include "models/permission.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "models/promotion.h"
#include "models/promotion_product.h"
#include "models/receipt_line.h"
#include "models/role.h"
#include "models/role_built.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "models/v_category.h"
#include "models/v_image.h"
#include "net/flavor.h"
#include "net/http_client.h"
#include "platform/errors.h"
#include "support/async.h"
#include "support/backend_data.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"
#include "support/wait.h"
#include "sync/http_utility.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

namespace vantro {
namespace {

using test::Answer;
using test::runTask;

// Turns a missing stamp into a text as well, so one EXPECT_EQ covers both a time and its absence,
// and a failure prints something readable. The format stops at whole seconds.
QString stampText(const std::optional<QDateTime> &stamp) {
    return stamp ? stamp->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("none");
}

// Gives each test the same small business with its edge cases: b-3 belongs to another company, b-4
// is deleted, and the tender hangs on the site by sguid where the brands hang on the company by
// cguid. Tests read through HttpUtility and write through a plain client against the same data.
class BackendDoubleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is asked for through this at the moment of a change, so the stamps of written
        // records can be predicted. Loaded records keep the updated_at they bring.
        backend.data().setClock([this] { return m_now; });
        backend.data().load(parseJson(QByteArrayLiteral(R"({"collections": {
            "companies": [{"guid": "c-1"}],
            "sites": [{"guid": "s-1", "cguid": "c-1", "name": "Main Street",
                       "updated_at": "Mon, 06 May 2024 07:00:00 GMT"}],
            "brands": [
                {"guid": "b-1", "cguid": "c-1", "name": "Old", "updated_at": "Mon, 06 May 2024 07:30:00 GMT"},
                {"guid": "b-2", "cguid": "c-1", "name": "Newer", "updated_at": "Wed, 15 May 2024 09:12:00 GMT"},
                {"guid": "b-3", "cguid": "c-2", "name": "Elsewhere", "updated_at": "Thu, 16 May 2024 10:00:00 GMT"},
                {"guid": "b-4", "cguid": "c-1", "name": "Gone", "updated_at": "Tue, 14 May 2024 12:00:00 GMT",
                 "deleted_at": "Tue, 14 May 2024 12:00:00 GMT"}],
            "tenders": [{"guid": "t-1", "sguid": "s-1", "amount": "20.00",
                         "updated_at": "Fri, 10 May 2024 16:45:00 GMT"}]
        }})")));
        backend.addReadEndpoints();
        backend.addWriteEndpoints();
    }

    // Keeps the order of the answer, so the comparisons also check the order of the records. Each
    // brand must have a guid, as it is read without a test.
    static std::vector<QString> guids(const RecordList<Brand> &brands) {
        std::vector<QString> out;
        for (const auto &brand : brands)
            out.push_back(*brand->guid);
        return out;
    }

    // Declared before the back end so that it is destroyed after it: members go in reverse order,
    // and the clock set in SetUp reads this one. It stands still at 10:00:00 unless a test moves
    // it.
    QDateTime m_now = QDateTime(QDate(2024, 6, 1), QTime(10, 0), Qt::UTC);
    test::FakeBackend backend;
    HttpUtility http;
};

TEST_F(BackendDoubleTest, WholeListsAreTheOwnersLiveRecordsAndDeltasWhatChangedSince) {
    // Of the four brands, b-3 is left out for its company and b-4 for its deletion.
    EXPECT_EQ(guids(runTask(http.getBrands("c-1"))), (std::vector<QString>{"b-1", "b-2"}));
    // The bound is inclusive: b-4 changed at exactly 12:00:00 and is in the delta, while b-1 from
    // 6 May is not. Deleted records belong in a delta, since the whole list cannot tell a till
    // what has gone.
    EXPECT_EQ(guids(runTask(http.getCheckSumBrands("c-1", "2024-05-14 12:00:00"))),
              (std::vector<QString>{"b-2", "b-4"}));
    // One second after b-2's stamp of 09:12:00 nothing of c-1 is left. b-3 is newer than that, but
    // belongs to c-2.
    EXPECT_TRUE(runTask(http.getCheckSumBrands("c-1", "2024-05-15 09:12:01")).empty());
    EXPECT_TRUE(runTask(http.getBrands("0000")).empty());

    // Puts a fixed answer on the route and then registers the table's routes over it, so the last
    // registration has to win. The fixed answer is a 200 whatever the query says; the failure
    // expected for a date that cannot be read shows that the table's route is answering.
    backend.route("GET", "/brands", Answer::json(200, R"({"brands":[]})"));
    backend.addReadEndpoints(); // the table's route again
    backend.clearRequests();
    EXPECT_THROW(runTask(http.getCheckSumBrands("c-1", "yesterday")), ReadFailure);
}

TEST_F(BackendDoubleTest, ChangeStampsFollowTheDataTheyDescribe) {
    // A company's stamp for a kind is the newest change among its own records. For brands that is
    // b-2 on 15 May; b-3 on 16 May does not count, as it is another company's. A kind without
    // records has no stamp.
    const RecordList<CheckSum> company = runTask(http.getCompanyCheckSum("c-1"));
    ASSERT_EQ(company.size(), 1u);
    EXPECT_EQ(company[0]->cguid, "c-1");
    EXPECT_EQ(stampText(company[0]->brands), "2024-05-15 09:12:00");
    EXPECT_EQ(stampText(company[0]->sites), "2024-05-06 07:00:00");
    EXPECT_EQ(stampText(company[0]->products), "none");
    EXPECT_EQ(stampText(company[0]->tenders), "none"); // a site's stamp

    // The site's row carries the stamps of the kinds kept by site, and its cguid comes with it.
    // Brands are absent here just as tenders are absent from the company's row, so each kind is to
    // be looked up at its own level.
    const RecordList<CheckSum> site = runTask(http.getSiteCheckSum("s-1"));
    ASSERT_EQ(site.size(), 1u);
    EXPECT_EQ(site[0]->cguid, "c-1");
    EXPECT_EQ(site[0]->sguid, "s-1");
    EXPECT_EQ(stampText(site[0]->tenders), "2024-05-10 16:45:00");
    EXPECT_EQ(stampText(site[0]->brands), "none");

    // An unknown owner gives an empty list, not a row without stamps, so the two cases can be told
    // apart.
    EXPECT_TRUE(runTask(http.getCompanyCheckSum("c-9")).empty());
    EXPECT_TRUE(runTask(http.getSiteCheckSum("0000")).empty());

    // A brand the till creates moves the company's brand stamp to its own change time, and the
    // delta read from the old stamp brings it; deleting it moves the stamp again.
    const auto client = createPerformanceHttpClient();
    const HttpResponse created = runTask(client->post(
        backendAddress("/brands"),
        FormFields{{"guid", "b-9"}, {"cguid", "c-1"}, {"name", "Fresh"}, {"live", "1"}}, formHeaders()));
    EXPECT_EQ(created.statusCode, 201);
    const RecordList<CheckSum> after = runTask(http.getCompanyCheckSum("c-1"));
    // This is the fixture's standing clock, not the time of the machine.
    EXPECT_EQ(stampText(after[0]->brands), "2024-06-01 10:00:00");
    // Reading from the old stamp brings b-2 again, because its change time equals the inclusive
    // bound. A till that reads from its last stamp therefore has to cope with records it already
    // holds.
    const RecordList<Brand> changed = runTask(http.getCheckSumBrands("c-1", "2024-05-15 09:12:00"));
    ASSERT_EQ(guids(changed), (std::vector<QString>{"b-2", "b-9"}));
    EXPECT_EQ(changed[1]->name, "Fresh");
    EXPECT_EQ(changed[1]->live, "1");

    const HttpResponse deleted =
        runTask(client->deleteRequest(backendAddress("/brands"), FormFields{{"guid", "b-9"}}, formHeaders()));
    EXPECT_EQ(deleted.statusCode, 200);
    // The clock has not moved since the brand was created at 10:00:00, yet the deletion is stamped
    // one second later. Without that step both changes would share a stamp, and a till comparing
    // stamps would miss the deletion.
    EXPECT_EQ(stampText(runTask(http.getCompanyCheckSum("c-1"))[0]->brands), "2024-06-01 10:00:01");
    EXPECT_EQ(guids(runTask(http.getBrands("c-1"))), (std::vector<QString>{"b-1", "b-2"}));
    // The deleted brand is still delivered as a record, with its deletion time set. The bound of
    // 10:00:01 leaves out b-1, b-2 and b-4, which changed in May.
    const RecordList<Brand> gone = runTask(http.getCheckSumBrands("c-1", "2024-06-01 10:00:01"));
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_TRUE(gone[0]->deletedAt.has_value());
}

TEST_F(BackendDoubleTest, WritesKeepTheRecordInTheFormTheReadersExpect) {
    const auto client = createPerformanceHttpClient();
    // A form carries text, while the reader below expects numbers: the amount and the checked flag
    // have to be turned into the form the models read.
    const FormFields tender{
        {"guid", "t-2"},   {"sguid", "s-1"},  {"basket_guid", "bk-1"}, {"tender_type_id", "tt-1"},
        {"category", "0"}, {"title", "Cash"}, {"amount", "50.0"},      {"checked", "0"}};
    EXPECT_EQ(runTask(client->post(backendAddress("/tenders"), tender, formHeaders())).statusCode, 201);
    // Names just the guid and the two fields that change. The title checked below was sent with
    // the creation alone, so it shows that a patch merges into the record instead of replacing it.
    EXPECT_EQ(runTask(client->patch(backendAddress("/tenders"),
                                    FormFields{{"guid", "t-2"}, {"amount", "55.5"}, {"checked", "1"}},
                                    formHeaders()))
                  .statusCode,
              200);

    const RecordList<Tender> tenders = runTask(http.getTenders("s-1"));
    ASSERT_EQ(tenders.size(), 2u);
    // The loaded t-1 comes first and the written t-2 after it, hence index 1. Its amount is the
    // patched 55.5, not the 50.0 it was created with, and its creation time was not in the form
    // but set by the back end.
    EXPECT_EQ(tenders[1]->guid, "t-2");
    EXPECT_EQ(tenders[1]->title, "Cash");
    EXPECT_EQ(tenders[1]->amount, 55.5);
    EXPECT_EQ(tenders[1]->checked, 1);
    EXPECT_TRUE(tenders[1]->createdAt.has_value());

    // Deleting a guid that is not held is answered with 404, so a till can tell it from a deletion
    // that took place.
    EXPECT_EQ(runTask(client->deleteRequest(backendAddress("/tenders"), FormFields{{"guid", "t-404"}},
                                            formHeaders()))
                  .statusCode,
              404);
}

TEST_F(BackendDoubleTest, TroubleCanBeProgrammedOnAnyRoute) {
    // The last argument limits the trouble to one request: the first read gets the 503 and the
    // second is served from the data again. An error status reaches the caller as ReadFailure, a
    // dropped connection as NetworkError, and the two checks keep these apart.
    backend.failWith("GET", "/brands", Answer::json(503, R"({"message":"busy"})"), 1);
    EXPECT_THROW(runTask(http.getBrands("c-1")), ReadFailure);
    EXPECT_EQ(runTask(http.getBrands("c-1")).size(), 2u);

    // No count is given here, so the trouble is taken off with clearTrouble before the route is
    // used again.
    backend.failWith("GET", "/brands", Answer::drop());
    EXPECT_THROW(runTask(http.getBrands("c-1")), NetworkError);
    backend.clearTrouble();

    // The delay opens a gap between the arrival of the request and its answer, long enough to look
    // at the state in between.
    backend.slowDown("GET", "/brands", 1500);
    std::optional<std::size_t> count;
    // A coroutine lambda reaches its captures through the closure object, so the closure has to
    // outlive the coroutine. That is why it has a name here; calling a temporary would leave the
    // references dangling after the first suspension.
    auto read = [&]() -> QCoro::Task<> {
        const RecordList<Brand> brands = co_await http.getBrands("c-1");
        count = brands.size();
    };
    // The task runs until it first waits for the network and then hands control back, so the test
    // can go on while the read is open. Waiting for the recorded request proves that it has
    // reached the back end.
    auto reading = read();
    ASSERT_TRUE(
        test::waitFor([&] { return !backend.requests("GET", "/brands").empty(); }, test::kAsyncTimeoutMs));
    // Emptying the record of requests while an answer is still owed must not lose that answer:
    // count has no value yet and gets its 2 once the delay is over.
    backend.clearRequests();
    EXPECT_FALSE(count.has_value());
    ASSERT_TRUE(test::waitFor([&] { return count.has_value(); }, test::kAsyncTimeoutMs));
    EXPECT_EQ(*count, 2u);
}

// The discount the till reads from /apply-promotions: the first promotion's discount_value of the
// product's entry, or none.
std::optional<QString> appliedDiscount(const QString &site, const QString &product, const QString &coupon,
                                       const QString &customer) {
    // Sends the texts as they are given. The coupon and the customer are passed as the word null
    // where there is none, so the back end has to read that word as absence.
    const HttpResponse response = runTask(sendGetRequest(
        backendAddress(QStringLiteral("/apply-promotions"), {{QStringLiteral("sguid"), site},
                                                             {QStringLiteral("pguid"), product},
                                                             {QStringLiteral("coupon_code"), coupon},
                                                             {QStringLiteral("internal_link"), customer}})));
    // ASSERT_EQ cannot be used in a function that returns a value. A wrong status is therefore
    // recorded as a failure and the parsing goes on, which may throw if the body is no such
    // answer.
    EXPECT_EQ(response.statusCode, 200);
    const Json answer = parseJson(response.bytes);
    EXPECT_EQ(answer.value("code", std::string()), "ok");
    // An entry for the product with an empty promotions list gives no discount, the same as a
    // missing entry.
    for (const Json &entry : answer.at("products"))
        if (entry.value("product_id", std::string()) == product.toStdString() &&
            !entry.at("promotions").empty())
            return fromStd(entry.at("promotions").front().at("discount_value").get<std::string>());
    return std::nullopt;
}

// Each case asks for one product at one site and compares the single discount that comes back. An
// empty sites or customers list in the data means no limit, so the promotion "all" is bound to s-1
// while "coupon" and "regulars" hold at every site.
TEST(StandInPromotions, ApplyTheBestPromotionThatHoldsForTheSiteCustomerCouponAndDay) {
    test::FakeBackend backend;
    backend.data().load(parseJson(QByteArrayLiteral(R"({"collections": {
        "promotions": [
            {"guid": "all", "name": "Ten off", "sites": ["s-1"], "customers": [], "discount_value": "10",
             "priority": 2, "stackable": 0, "coupon_code": null, "active": 1},
            {"guid": "coupon", "sites": [], "customers": [], "discount_value": "20", "priority": 1,
             "stackable": 0, "coupon_code": "WINTER", "active": 1},
            {"guid": "regulars", "sites": [], "customers": ["k-1"], "discount_value": "5", "priority": 1,
             "stackable": 0, "active": 1},
            {"guid": "over", "sites": [], "discount_value": "50", "priority": 1, "active": 1,
             "end_date": "Mon, 01 Jan 2024 00:00:00 GMT"},
            {"guid": "paused", "sites": [], "discount_value": "50", "priority": 1, "active": 0},
            {"guid": "gone", "sites": [], "discount_value": "50", "priority": 1, "active": 1,
             "deleted_at": "Mon, 01 Jan 2024 00:00:00 GMT"},
            {"guid": "first", "sites": ["s-3"], "discount_value": "5", "priority": 1, "stackable": 1, "active": 1},
            {"guid": "second", "sites": ["s-3"], "discount_value": "3", "priority": 3, "stackable": 1, "active": 1}],
        "product_promotions": [
            {"guid": "e1", "promotion_id": "all", "product_id": "p-own", "discount_percentage": "15"},
            {"guid": "e2", "promotion_id": "all", "product_id": "p-plain", "discount_percentage": null},
            {"guid": "e3", "promotion_id": "coupon", "product_id": "p-coupon", "discount_percentage": null},
            {"guid": "e4", "promotion_id": "regulars", "product_id": "p-regular", "discount_percentage": null},
            {"guid": "e5", "promotion_id": "over", "product_id": "p-over", "discount_percentage": null},
            {"guid": "e6", "promotion_id": "paused", "product_id": "p-over", "discount_percentage": null},
            {"guid": "e7", "promotion_id": "gone", "product_id": "p-over", "discount_percentage": null},
            {"guid": "e8", "promotion_id": "first", "product_id": "p-stack", "discount_percentage": null},
            {"guid": "e9", "promotion_id": "second", "product_id": "p-stack", "discount_percentage": null},
            {"guid": "e10", "promotion_id": "all", "product_id": "p-removed", "discount_percentage": "15",
             "deleted_at": "Mon, 01 Jan 2024 00:00:00 GMT"}]
    }})")));
    backend.addPromotionEndpoints();
    // An empty discount means that no promotion may apply; what is printed when a case fails.
    struct Case {
        const char *what;
        const char *site, *product, *coupon, *customer;
        std::optional<QString> discount;
    };
    // The lower priority number wins, not the larger discount: for k-1 at s-1 both "all" (10,
    // priority 2) and "regulars" (5, priority 1) hold, and the answer is 5.00. Stackable ones are
    // summed, 5 + 3 = 8.00 at s-3. Cases that expect nothing ask at s-2, because at s-1 "all"
    // would answer with 10.00 and hide what is being tested. A live rule's own percentage replaces
    // the promotion's, so p-own gets 15.00, but the deleted rule of p-removed does not.
    const Case cases[] = {
        {"the product's own percentage", "s-1", "p-own", "null", "null", QStringLiteral("15.00")},
        {"the promotion's percentage", "s-1", "p-plain", "null", "", QStringLiteral("10.00")},
        {"another site", "s-2", "p-own", "null", "null", std::nullopt},
        {"the promotion's percentage for a product without a rule in it", "s-1", "p-none", "null", "null",
         QStringLiteral("10.00")},
        {"a coupon promotion without the coupon", "s-2", "p-coupon", "null", "null", std::nullopt},
        {"with its coupon", "s-1", "p-coupon", "WINTER", "null", QStringLiteral("20.00")},
        {"its coupon for a product without a rule in it", "s-1", "p-none", "WINTER", "null",
         QStringLiteral("20.00")},
        {"a customer promotion for its customer", "s-1", "p-regular", "null", "k-1", QStringLiteral("5.00")},
        {"for anybody else", "s-2", "p-regular", "null", "k-2", std::nullopt},
        {"ended, paused or deleted", "s-2", "p-over", "null", "null", std::nullopt},
        {"stackable ones add up", "s-3", "p-stack", "null", "null", QStringLiteral("8.00")},
        {"a product whose rule was taken out: the promotion's percentage", "s-1", "p-removed", "null", "null",
         QStringLiteral("10.00")},
        {"a product in no promotion that applies", "s-2", "p-none", "null", "null", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(appliedDiscount(c.site, c.product, c.coupon, c.customer), c.discount) << c.what;
}

// A promotion's rate or a product's rule outside 0-100 % is refused with 400, as it is written and
// as it would be applied (one held from before), never clamped to a discount nobody set.
TEST(StandInPromotions, ARateOrRuleOutside0To100IsRefusedNotClamped) {
    test::FakeBackend backend;
    backend.addWriteEndpoints();
    backend.addPromotionEndpoints();
    const auto client = createPerformanceHttpClient();
    // Compared byte for byte with the body, so a change of wording or spacing in the back end's
    // message has to be made here too.
    const QByteArray refusal = R"({"message":"The discount must be a percentage from 0 to 100"})";
    struct Case {
        const char *percentage;
        bool taken;
    };
    // Both ends are included, 0 and 100, and 100.01 is just beyond. NaN, inf and 1e300 are texts a
    // number parser may accept, so parsing alone does not refuse them; NaN also compares false
    // with both bounds, so a check has to ask for being inside the range. The word null stands for
    // no percentage and is taken.
    const Case cases[] = {{"150", false}, {"100.01", false}, {"-5", false},  {"1e300", false},
                          {"NaN", false}, {"inf", false},    {"many", false}, {"100", true},
                          {"0", true},    {"12.5", true},    {"null", true}};
    for (const char *path : {"/product_promotions", "/promotions"}) {
        // The same cases run on both paths, but each record keeps its rate under its own name.
        // With the wrong key the value would not be judged as the rate at all.
        const QString key = QString::fromLatin1(QByteArrayView(path) == "/promotions" ? "discount_value"
                                                                                       : "discount_percentage");
        // Starts again for each path, which is harmless because the two paths write to different
        // collections. Within a path each case has its own guid, so the lookup below cannot find
        // the record of an earlier case.
        int n = 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(path) + " " + c.percentage);
            const FormFields form{{"guid", QStringLiteral("g-%1").arg(++n)},
                                  {"promotion_id", "promo"},
                                  {"product_id", QStringLiteral("p-%1").arg(n)},
                                  {key, QString::fromLatin1(c.percentage)}};
            const HttpResponse response = runTask(client->post(backendAddress(path), form, formHeaders()));
            EXPECT_EQ(response.statusCode, c.taken ? 201 : 400);
            if (!c.taken)
                EXPECT_EQ(response.bytes, refusal);
            // The status alone is not enough: a refused write must leave no record behind and a
            // taken one must. The collection's name is the path without its slash, so /promotions
            // is looked up as promotions.
            EXPECT_EQ(backend.data().find(QString::fromLatin1(path).mid(1), QStringLiteral("g-%1").arg(n)) != nullptr,
                      c.taken);
        }
    }
    // A rule of 150 % held from before prices nothing: the answer is the refusal, never 100.00.
    backend.data().put(QStringLiteral("promotions"),
                       Json{{"guid", "big"}, {"sites", Json::array()}, {"discount_value", "10"}, {"active", 1}});
    // Goes straight into the data, past the check that a POST meets, which is how a record held
    // from before can have a rate the endpoint would refuse.
    backend.data().put(QStringLiteral("product_promotions"),
                       Json{{"guid", "e-big"}, {"promotion_id", "big"}, {"product_id", "p-big"},
                            {"discount_percentage", "150"}});
    // The promotion's own 10 is in range and holds at every site, but the product's rule of 150
    // comes before it. The whole request is refused, with no silent return to 10.00.
    const HttpResponse applied = runTask(sendGetRequest(
        backendAddress(QStringLiteral("/apply-promotions"), {{QStringLiteral("sguid"), QStringLiteral("s-1")},
                                                             {QStringLiteral("pguid"), QStringLiteral("p-big")},
                                                             {QStringLiteral("coupon_code"), QStringLiteral("null")},
                                                             {QStringLiteral("internal_link"), QStringLiteral("null")}})));
    EXPECT_EQ(applied.statusCode, 400);
    EXPECT_EQ(applied.bytes, refusal);
}

// Joined from literals at compile time, so VANTRO_TEST_DATA_DIR has to be defined as a quoted
// string. The path leads to the file kept with the demo program.
QString demoDataPath() {
    return QStringLiteral(VANTRO_TEST_DATA_DIR "/../../tools/demo-backend/demo_business.json");
}

// The demo business is what a new user and every later screen try the till against: every kind
// must read cleanly, with the variety the screens need.
TEST(DemoBusiness, EveryKindReadsAndTheBusinessIsComplete) {
    QFile file(demoDataPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json seed = parseJson(file.readAll());
    test::FakeBackend backend;
    // The seed has its company guid beside the collections; that guid, read below, is the owner
    // for all reads by company.
    backend.data().load(seed);
    backend.addReadEndpoints();
    HttpUtility http;
    const QString company = fromStd(seed.at("company").get<std::string>());

    const RecordList<Site> sites = runTask(http.getSites(company));
    ASSERT_EQ(sites.size(), 2u);
    // The first site in the file stands for the reads by site, so its roles, stock, settings and
    // promotions must be filled. Moving the sites about in the file changes which one is checked.
    const QString site = *sites[0]->guid;
    EXPECT_EQ(runTask(http.getCompanyCheckSum(company)).size(), 1u);
    EXPECT_EQ(runTask(http.getSiteCheckSum(site)).size(), 1u);

    const RecordList<User> users = runTask(http.getUsers(company));
    ASSERT_EQ(users.size(), 3u);
    for (const auto &user : users)
        EXPECT_TRUE(user->receivedPin && !user->receivedPin->isEmpty()) << user->fname->toStdString();
    // Relies on the manager being the first user in the file. A link holds just the guid of a
    // permission, so the loops below look up its name in the full list; a link to a permission
    // that does not exist adds nothing and shows as a missing name.
    const RecordList<UserPermission> managerRights = runTask(http.getUserPermissions(*users[0]->guid));
    const RecordList<Permission> permissions = runTask(http.getPermissions());
    std::set<QString> managerPermissionNames;
    for (const auto &link : managerRights)
        for (const auto &permission : permissions)
            if (permission->guid == link->permissionGuid)
                managerPermissionNames.insert(*permission->name);
    EXPECT_TRUE(managerPermissionNames.count("Manager Actions"));
    EXPECT_TRUE(managerPermissionNames.count("Allow Sale"));
    // A cash-up completed in the demo is found in the cash-up history.
    EXPECT_TRUE(managerPermissionNames.count("Allow Cash Up Management"));
    const RecordList<Role> roles = runTask(http.getRoles(site));
    ASSERT_FALSE(roles.empty());
    EXPECT_FALSE(runTask(http.getRolesBuilt(*roles[0]->guid)).empty());

    const RecordList<Product> products = runTask(http.getProducts(company, site));
    EXPECT_GE(products.size(), 180u);
    // Products without a type are counted under 0. Asking the map for a type that did not occur
    // gives 0 as well, so the comparisons below fail cleanly for a missing kind.
    std::map<qint64, int> byType;
    std::set<QString> categories;
    std::set<QString> brands;
    QString composite;
    for (const auto &product : products) {
        ++byType[product->type.value_or(0)];
        // A product without a category puts an empty text into the set. That would count as a
        // category of its own and upset the equality with the category list below, and so would a
        // category that no product uses.
        categories.insert(product->categoryGuid.value_or(QString()));
        brands.insert(product->brandGuid.value_or(QString()));
        // Keeps the guid of the first product of type 2, whose parts are read further down. If
        // there is none it stays empty, and the check on byType[2] reports it.
        if (product->type == 2 && composite.isEmpty())
            composite = *product->guid;
    }
    EXPECT_GT(byType[1], 150);
    EXPECT_GT(byType[3], 0);
    EXPECT_GT(byType[4], byType[3]);
    EXPECT_GT(byType[2], 0);
    EXPECT_GE(categories.size(), 5u);
    EXPECT_GE(brands.size(), 5u);
    EXPECT_EQ(runTask(http.getCategories(company)).size(), categories.size());
    // Looser than the check on categories: a brand may be there without a product, but there
    // cannot be fewer brands than the products name.
    EXPECT_GE(runTask(http.getBrands(company)).size(), brands.size());
    EXPECT_GE(runTask(http.getCompositeProducts(composite)).size(), 2u);
    EXPECT_FALSE(runTask(http.getVariantJoins(company)).empty());
    EXPECT_FALSE(runTask(http.getAttributes(company)).empty());
    EXPECT_FALSE(runTask(http.getAttributeLines(company)).empty());
    EXPECT_FALSE(runTask(http.getProductTags(company)).empty());
    EXPECT_GT(runTask(http.getBarcodes(company)).size(), 100u);
    EXPECT_GT(runTask(http.getOnhand(site)).size(), 100u);
    EXPECT_FALSE(runTask(http.getCommunities(company)).empty());

    QStringList tenderNames;
    for (const auto &type : runTask(http.getTenderTypes(company)))
        tenderNames.append(*type->name);
    EXPECT_EQ(tenderNames, (QStringList{"Cash", "Card", "Account", "PAX"}));
    EXPECT_FALSE(runTask(http.getReceiptLine(site)).empty());
    EXPECT_FALSE(runTask(http.getGeneralSettings(company, site)).empty());
    // An automatic promotion at two sites and a coupon promotion everywhere.
    QStringList coupons;
    // A promotion without a coupon code is added as an empty text, so the automatic one shows as
    // "" in the comparison and its place in the order is checked as well.
    for (const auto &promotion : runTask(http.getPromotions(company)))
        coupons.append(promotion->couponCode.value_or(QString()));
    EXPECT_EQ(coupons, (QStringList{"", "BAKERY15"}));
    const RecordList<PromotionProduct> promoted = runTask(http.getPromotionProducts(site));
    ASSERT_FALSE(promoted.empty());

    // Every category tile has its colour: the hexadecimal text as the back end keeps it.
    for (const auto &category : runTask(http.getCategories(company)))
        EXPECT_NE(colorFromHex(category->color), colorFromHex(std::nullopt)) << category->name->toStdString();

    // The demo's promotion applies to its products at the site, as the back end works it out.
    backend.addPromotionEndpoints();
    // Ties the seed to the promotion rules: the first promoted product must get 10.00 at this site
    // without coupon or customer. The list was asserted not to be empty, so its first entry can be
    // read.
    EXPECT_EQ(
        appliedDiscount(site, *promoted[0]->productGuid, QStringLiteral("null"), QStringLiteral("null")),
        QStringLiteral("10.00"));
}

// The files, single images and mails a back end answers beside the record kinds.
TEST_F(BackendDoubleTest, AnswersImagesMailsAndImportsAsTheBackEndDoes) {
    // The fixture registers just the read and write routes; mails and file exchange have routes of
    // their own and are added for this test.
    backend.addMailEndpoints();
    backend.addImpexEndpoints();
    // Put directly into the data with its stamps written out. The brands in the fixture use
    // another date form, so the readers meet both.
    backend.data().put("images", Json{{"guid", "u-9"},
                                      {"cguid", "c-1"},
                                      {"type", "User"},
                                      {"url", "http://127.0.0.1/u.png"},
                                      {"created_at", "2024-06-01T10:00:00.000000Z"},
                                      {"updated_at", "2024-06-01T10:00:00.000000Z"}});
    // The record has the type "User" and the request says "user", so the type is matched without
    // regard to case. The same guid under another type is a failure, not an empty image.
    EXPECT_EQ(runTask(http.getSingleImage("u-9", "user"))->url, QStringLiteral("http://127.0.0.1/u.png"));
    EXPECT_THROW(runTask(http.getSingleImage("u-9", "Product")), ReadFailure);
    EXPECT_EQ(runTask(http.getImages("c-1", "User")).size(), 1u); // the company's list as before

    EXPECT_NO_THROW(runTask(http.sendCashUpDiffEmail("cu-1", "boss@example.com", "Boss", "Ann", "Main")));
    EXPECT_NO_THROW(
        runTask(http.sendCashUpCancelledEmail("cu-1", "boss@example.com", "Boss", "Ann", "Main")));
    // A recipient without an address is sent as an empty text; only the cash-up guid is required.
    EXPECT_NO_THROW(runTask(http.sendCashUpDiffEmail("cu-1", "", "Boss", "Ann", "Main")));
    // The counterpart to the case above: the missing recipient is let through, the missing cash-up
    // guid is not.
    EXPECT_THROW(runTask(http.sendCashUpDiffEmail("", "boss@example.com", "Boss", "Ann", "Main")), Error);

    const HttpResponse exported = runTask(sendGetRequest(backendAddress(
        "/impex", {{"cguid", "c-1"}, {"sguid", "s-1"}, {"type", "Products"}, {"file", "XLSX"}})));
    EXPECT_EQ(exported.statusCode, 200);
    // An XLSX file is a ZIP archive, which begins with these four bytes. The names of its entries
    // are stored uncompressed, so the sheet's path can be searched for in the raw bytes without
    // unpacking.
    EXPECT_TRUE(exported.bytes.startsWith("PK\x03\x04"));
    EXPECT_TRUE(exported.bytes.contains("xl/worksheets/sheet1.xml"));
    EXPECT_EQ(
        runTask(sendGetRequest(backendAddress(
                    "/impex", {{"cguid", "c-1"}, {"sguid", "s-1"}, {"type", "Cars"}, {"file", "XLSX"}})))
            .statusCode,
        400);

    // The quoted name contains a comma, so splitting the line at each comma would give three
    // fields and the name "Lee. The first line names the columns and must not become a person,
    // hence one record below.
    MultipartRequest import;
    import.url = backendAddress("/impex");
    import.fields = {{"cguid", "c-1"}, {"sguid", "s-1"}, { "type", "Customers" }};
    import.files.append(
        {"impex", "people.csv", "application/octet-stream", "name,email\n\"Lee, Jo\",jo@example.com\n"});
    const std::unique_ptr<PerformanceHttpClient> client = createPerformanceHttpClient();
    EXPECT_EQ(runTask(client->multipartRequest(import)).statusCode, 201);
    // Read back through the till's own client, which shows that the import wrote to the same data
    // the read routes answer from.
    const RecordList<Community> people = runTask(http.getCommunities("c-1"));
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people.front()->name, QStringLiteral("Lee, Jo"));
}

// The program itself: it prints where it listens and the demo company, and answers there.
TEST(DemoBackendProgram, PrintsItsAddressAndCompanyAndServesTheBusiness) {
    // Port 0 lets the system pick a free one, so the test does not collide with another program.
    // The real port is known just from the address the program prints, which is why its output has
    // to be read first.
    QProcess program;
    program.start(QStringLiteral(VANTRO_TEST_BUILD_DIR "/../tools/demo-backend/vantro-demo-backend"),
                  {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(program.waitForStarted(test::kAsyncTimeoutMs));
    // Waits for two complete lines. peek leaves the bytes in the buffer, so both readLine calls
    // below still find theirs; reading after the first line alone could return an empty or partial
    // company.
    ASSERT_TRUE(test::waitFor(
        [&] {
            return program.canReadLine() && program.bytesAvailable() > 0 &&
                   program.peek(4096).count('\n') >= 2;
        },
        test::kAsyncTimeoutMs));
    const QString address = QString::fromUtf8(program.readLine()).trimmed();
    const QString company = QString::fromUtf8(program.readLine()).trimmed();
    EXPECT_TRUE(address.startsWith("http://127.0.0.1:")) << address.toStdString();
    // The length of a guid as text: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(company.size(), 36);

    // The till's client finds its back end through this environment variable, which belongs to the
    // whole process. It is set before the first request and put back afterwards, so later tests do
    // not talk to a program that has ended.
    const QByteArray previous = qgetenv(kBackendUrlVariable);
    qputenv(kBackendUrlVariable, address.toUtf8());
    HttpUtility http;
    // The same four tender types the demo file is checked for above, this time served by the
    // separate program.
    EXPECT_EQ(runTask(http.getTenderTypes(company)).size(), 4u);
    qputenv(kBackendUrlVariable, previous);

    // Asks the program to end and then waits for it, so a program that ignores the request fails
    // the test.
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(test::kAsyncTimeoutMs));
}

// Another business from a file, with generated products beside its own.
TEST(DemoBackendProgram, LoadsASeedFileAndAddsGeneratedProducts) {
    QTemporaryDir dir;
    const QString seedPath = dir.filePath("seed.json");
    QFile seedFile(seedPath);
    ASSERT_TRUE(seedFile.open(QIODevice::WriteOnly));
    seedFile.write(R"({"company": "c-9", "collections": {"companies": [{"guid": "c-9"}],
        "sites": [{"guid": "s-9", "cguid": "c-9", "name": "Depot"}],
        "products": [{"guid": "own", "cguid": "c-9", "name": "Own", "live": 1}]}})");
    // Flushes what was written to the disk; the program started below opens the file by its path
    // and could otherwise read it empty.
    seedFile.close();
    const QString programPath =
        QStringLiteral(VANTRO_TEST_BUILD_DIR "/../tools/demo-backend/vantro-demo-backend");
    QProcess program;
    program.start(programPath, {"--port", "0", "--seed", seedPath, "--products", "3"});
    ASSERT_TRUE(program.waitForStarted(test::kAsyncTimeoutMs));
    // As above, both lines must be complete before either is read.
    ASSERT_TRUE(test::waitFor([&] { return program.peek(4096).count('\n') >= 2; }, test::kAsyncTimeoutMs));
    const QString address = QString::fromUtf8(program.readLine()).trimmed();
    // The company comes from the seed's own company entry, so it is c-9 and not the guid of the
    // demo business.
    EXPECT_EQ(QString::fromUtf8(program.readLine()).trimmed(), QStringLiteral("c-9"));

    const QByteArray previous = qgetenv(kBackendUrlVariable);
    qputenv(kBackendUrlVariable, address.toUtf8());
    HttpUtility http;
    QStringList products;
    for (const auto &product : runTask(http.getProducts("c-9", "s-9")))
        products.append(*product->guid);
    // The seed's product comes first and the generated ones follow, numbered from 0: a count of 3
    // gives bulk-0 to bulk-2. They are found under c-9, so they were made for the seed's company.
    EXPECT_EQ(products, (QStringList{"own", "bulk-0", "bulk-1", "bulk-2"}));
    qputenv(kBackendUrlVariable, previous);
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(test::kAsyncTimeoutMs));

    // A seed that cannot be read, or a count that is no number, stops the program at once.
    for (const QStringList &arguments : {QStringList{"--port", "0", "--seed", dir.filePath("missing.json")},
                                         QStringList{"--port", "0", "--products", "many"}}) {
        // Waits for the end and not for output: a program that went on serving in spite of the bad
        // argument would run into the timeout. missing.json is never written, so opening it has to
        // fail, and the arguments are printed to show which case went wrong.
        QProcess refused;
        refused.start(programPath, arguments);
        ASSERT_TRUE(refused.waitForFinished(test::kAsyncTimeoutMs));
        EXPECT_NE(refused.exitCode(), 0) << arguments.join(' ').toStdString();
    }
}

} // namespace
} // namespace vantro
