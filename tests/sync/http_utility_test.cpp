// The REST read client against the stand-in back end over real HTTP on 127.0.0.1.
#include "models/attribute_line.h"
#include "models/brand.h"
#include "models/composite.h"
#include "models/product.h"
#include "models/product_tag.h"
#include "platform/errors.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "sync/http_utility.h"

#include <functional>
#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::Answer;
using test::runTask;
using test::TextPairs;

// Hides the record type behind a plain count, so that reads of different types fit into one table.
// The task is taken by value: the coroutine owns it across the wait, and it is moved because a
// task cannot be copied. An exception from the read passes through the co_await to whoever runs
// the task, which is what the failure tests rely on.
template <class R> QCoro::Task<std::size_t> countRecords(QCoro::Task<RecordList<R>> task) {
    const RecordList<R> records = co_await std::move(task);
    co_return records.size();
}

// One read: what it must ask for, where its list stands and what its failure says.
struct ReadCase {
    const char *name;
    const char *path;
    TextPairs query;
    // Not derivable from the path: /supplierorder answers under supplierorders, /attributelines
    // under attributes.
    const char *listKey;
    const char *failure;
    // The client is passed in and not captured, so that the table can be built before there is one
    // and each test uses its own.
    std::function<QCoro::Task<std::size_t>(HttpUtility &)> read;
    // Set to false for composite products alone, whose failed read throws like the others but
    // writes nothing to the log.
    bool logsFailure = true;
    QByteArray record = R"({"guid":"g-1"})";
};

// Turns a call such as getBrands("c-1") into a lambda that makes it on the client it is handed.
// Commas inside the call's own brackets do not split the macro argument, and kStamp needs no
// capture because it has static storage.
#define VANTRO_READ(call) [](HttpUtility &http) { return countRecords(http.call); }

const QString kStamp = QStringLiteral("2024-05-01 08:30:00");

// A row added here is covered by both EveryRead tests. The since rows ask the same path and key as
// the full read and add updated_at as the last pair. Rows are positional, so a record of one's own
// requires logsFailure to be written out before it, as in the advises row. The failure texts are
// not all different: onhand and onhand since share one, and so do orders and orders received.
std::vector<ReadCase> readCases() {
    // clang-format off
    return {
        {"company checksum", "/checksums", {{"cguid", "c-1"}}, "CheckSum", "Failed to load company checksum", VANTRO_READ(getCompanyCheckSum("c-1"))},
        {"site checksum", "/checksums", {{"sguid", "s-1"}}, "CheckSum", "Failed to load site checksum", VANTRO_READ(getSiteCheckSum("s-1"))},
        {"product tags", "/tags", {{"cguid", "c-1"}}, "tags", "Failed to load product tags", VANTRO_READ(getProductTags("c-1"))},
        {"product tags since", "/tags", {{"cguid", "c-1"}, {"updated_at", kStamp}}, "tags", "Failed to load checksum product tags", VANTRO_READ(getCheckSumProductTags("c-1", kStamp))},
        {"tenders", "/tenders", {{"sguid", "s-1"}}, "tenders", "Failed to load tenders", VANTRO_READ(getTenders("s-1"))},
        {"tenders since", "/tenders", {{"sguid", "s-1"}, {"updated_at", kStamp}}, "tenders", "Failed to load checksum tenders", VANTRO_READ(getCheckSumTenders("s-1", kStamp))},
        {"orders", "/supplierorder", {{"sguid", "s-1"}}, "supplierorders", "Failed to load orders", VANTRO_READ(getOrders("s-1"))},
        {"orders since", "/supplierorder", {{"sguid", "s-1"}, {"updated_at", kStamp}}, "supplierorders", "Failed to load checksum orders", VANTRO_READ(getCheckSumOrders("s-1", kStamp))},
        {"stocktakes", "/stocktake", {{"sguid", "s-1"}}, "stocktake", "Failed to load stocktakes", VANTRO_READ(getStocktakes("s-1"))},
        {"stocktakes since", "/stocktake", {{"sguid", "s-1"}, {"updated_at", kStamp}}, "stocktake", "Failed to load checksum stocktakes", VANTRO_READ(getCheckSumStocktakes("s-1", kStamp))},
        {"cashups", "/cashups", {{"sguid", "s-1"}}, "cashups", "Failed to load cashups", VANTRO_READ(getCashups("s-1"))},
        {"cashups since", "/cashups", {{"sguid", "s-1"}, {"updated_at", kStamp}}, "cashups", "Failed to load checksum cashups", VANTRO_READ(getCheckSumCashups("s-1", kStamp))},
        {"baskets", "/baskets", {{"sguid", "s-1"}}, "baskets", "Failed to load baskets", VANTRO_READ(getBaskets("s-1"))},
        {"baskets since", "/baskets", {{"sguid", "s-1"}, {"updated_at", kStamp}}, "baskets", "Failed to load checksum baskets", VANTRO_READ(getCheckSumBaskets("s-1", kStamp))},
        {"brands", "/brands", {{"cguid", "c-1"}}, "brands", "Failed to load brands", VANTRO_READ(getBrands("c-1"))},
        {"brands since", "/brands", {{"cguid", "c-1"}, {"updated_at", kStamp}}, "brands", "Failed to load checksum brands", VANTRO_READ(getCheckSumBrands("c-1", kStamp))},
        {"categories", "/categories", {{"cguid", "c-1"}}, "categories", "Failed to load categories", VANTRO_READ(getCategories("c-1"))},
        {"categories since", "/categories", {{"cguid", "c-1"}, {"updated_at", kStamp}}, "categories", "Failed to load checksum categories", VANTRO_READ(getCheckSumCategories("c-1", kStamp))},
        {"variant joins", "/variants", {{"cguid", "c-1"}}, "variants", "Failed to load variant joins", VANTRO_READ(getVariantJoins("c-1"))},
        {"variant joins since", "/variants", {{"cguid", "c-1"}, {"updated_at", kStamp}}, "variants", "Failed to load checksum variant joins", VANTRO_READ(getCheckSumVariantJoins("c-1", kStamp))},
        {"attribute lines", "/attributelines", {{"cguid", "c-1"}}, "attributes", "Failed to load attribute lines", VANTRO_READ(getAttributeLines("c-1"))},
        {"attribute lines since", "/attributelines", {{"cguid", "c-1"}, {"updated_at", kStamp}}, "attributes", "Failed to load checksum attribute lines", VANTRO_READ(getCheckSumAttributeLines("c-1", kStamp))},
        {"attributes", "/attributes", {{"cguid", "c-1"}}, "attributes", "Failed to load attributes", VANTRO_READ(getAttributes("c-1"))},
        {"attributes since", "/attributes", {{"cguid", "c-1"}, {"updated_at", kStamp}}, "attributes", "Failed to load checksum attributes", VANTRO_READ(getCheckSumAttributes("c-1", kStamp))},
        {"products", "/products", {{"cguid", "c-1"}, {"sguid", "s-1"}}, "products", "Failed to load products", VANTRO_READ(getProducts("c-1", "s-1"))},
        {"products since", "/products", {{"cguid", "c-1"}, {"sguid", "s-1"}, {"updated_at", kStamp}}, "products", "Failed to load checksum products", VANTRO_READ(getCheckSumProducts("c-1", "s-1", kStamp))},
        {"communities", "/communities", {{"cguid", "c-1"}}, "communities", "Failed to load communities", VANTRO_READ(getCommunities("c-1"))},
        {"communities since", "/communities", {{"cguid", "c-1"}, {"updated_at", kStamp}}, "communities", "Failed to load checksum communities", VANTRO_READ(getCheckSumCommunities("c-1", kStamp))},
        {"onhand", "/onhand", {{"sguid", "s-1"}}, "onhand", "Failed to load onhand", VANTRO_READ(getOnhand("s-1"))},
        {"onhand since", "/onhand", {{"sguid", "s-1"}, {"updated_at", kStamp}}, "onhand", "Failed to load onhand", VANTRO_READ(getCheckSumOnhand("s-1", kStamp))},
        {"tender types", "/tender_types", {{"cguid", "c-1"}}, "tender_types", "Failed to load tender types", VANTRO_READ(getTenderTypes("c-1"))},
        {"users", "/users", {{"cguid", "c-1"}}, "users", "Failed to load users", VANTRO_READ(getUsers("c-1"))},
        {"sites", "/sites", {{"cguid", "c-1"}}, "sites", "Failed to load sites", VANTRO_READ(getSites("c-1"))},
        {"roles", "/roles", {{"sguid", "s-1"}}, "roles", "Failed to load roles", VANTRO_READ(getRoles("s-1"))},
        {"permissions", "/permissions", {}, "permissions", "Failed to load permissions", VANTRO_READ(getPermissions())},
        {"user permissions", "/userpermissions", {{"uguid", "u-1"}}, "user_permissions", "Failed to load user permissions", VANTRO_READ(getUserPermissions("u-1"))},
        {"roles built", "/rolesbuilt", {{"rguid", "r-1"}}, "rolesbuilt", "Failed to load roles built", VANTRO_READ(getRolesBuilt("r-1"))},
        {"composite products", "/composite_products", {{"main_product_id", "p-1"}}, "composite_products", "Failed to load composite products", VANTRO_READ(getCompositeProducts("p-1")), false},
        {"images", "/images", {{"cguid", "c-1"}, {"type", "Product"}}, "images", "Failed to load images", VANTRO_READ(getImages("c-1", "Product"))},
        {"basket lines", "/basketlines", {{"basket_guid", "b-1"}}, "basketlines", "Failed to load basket lines", VANTRO_READ(getBasketLines("b-1"))},
        {"advises", "/advises", {{"mid", "m-1"}, {"tid", "t-1"}}, "advises", "Failed to load advises", VANTRO_READ(getAdvises("m-1", "t-1")), true, R"({"guid":"g-1","xml":"<a/>","isSynced":true,"isUploaded":true})"},
        {"order lines", "/supplierorderlines", {{"order_guid", "o-1"}}, "supplierorderlines", "Failed to load order lines", VANTRO_READ(getOrderLines("o-1"))},
        {"orders received", "/receiving-supplier-order", {{"sguid", "s-1"}}, "supplierorders", "Failed to load orders", VANTRO_READ(getOrdersReceived("s-1"))},
        {"promotions", "/promotions", {{"cguid", "c-1"}}, "promotions", "Failed to load promotions", VANTRO_READ(getPromotions("c-1"))},
        {"promotion products", "/product_promotions", {{"sguid", "s-1"}}, "product_promotions", "Failed to load promotion products", VANTRO_READ(getPromotionProducts("s-1"))},
        {"general settings", "/settings", {{"cguid", "c-1"}, {"sguid", "s-1"}}, "settings", "Failed to load general settings", VANTRO_READ(getGeneralSettings("c-1", "s-1"))},
        {"receipt lines", "/receiptlines", {{"sguid", "s-1"}}, "receiptlines", "Failed to load receipt lines", VANTRO_READ(getReceiptLine("s-1"))},
        {"barcodes", "/barcodes", {{"cguid", "c-1"}}, "barcodes", "Failed to load barcodes", VANTRO_READ(getBarcodes("c-1"))},
        {"cashup lines", "/cashuplines", {{"cashup_guid", "cu-1"}}, "cashuplines", "Failed to load cashup lines", VANTRO_READ(getCashupLines("cu-1"))},
        {"stocktake lines", "/stocktakelines", {{"stocktakeguid", "st-1"}}, "stocktakelines", "Failed to load stocktake lines", VANTRO_READ(getStocktakeLines("st-1"))},
    };
    // clang-format on
}

#undef VANTRO_READ

class HttpUtilityTest : public ::testing::Test {
protected:
    test::FakeBackend backend;
    HttpUtility http;
};

TEST_F(HttpUtilityTest, EveryReadAsksItsPathAndKeysInOrderAndReadsItsListKey) {
    for (const ReadCase &c : readCases()) {
        SCOPED_TRACE(c.name);
        // The loop body sends two requests, the second answered under the wrong key. Without this
        // the log would still hold the earlier ones, and the count of one and index 0 would be
        // wrong from the second row on.
        backend.clearRequests();
        backend.route("GET", c.path,
                      Answer::json(200, "{\"" + QByteArray(c.listKey) + "\":[" + c.record + "]}"));
        EXPECT_EQ(runTask(c.read(http)), 1u);
        ASSERT_EQ(backend.requests().size(), 1u);
        const test::RecordedRequest &request = backend.requests()[0];
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.query, c.query);
        EXPECT_TRUE(request.body.isEmpty());
        EXPECT_TRUE(request.header("Content-Type").isEmpty());

        // Any other list key is no list at all.
        backend.route("GET", c.path, Answer::json(200, "{\"list\":[" + c.record + "]}"));
        // A missing key must be told apart from an empty list: read as empty, a renamed key would
        // look like a back end with no records.
        EXPECT_THROW(runTask(c.read(http)), TypeError);
    }
}

TEST_F(HttpUtilityTest, EveryReadFailsWithItsMessageAndLogsStatusAndBody) {
    for (const ReadCase &c : readCases()) {
        SCOPED_TRACE(c.name);
        backend.route("GET", c.path, Answer::json(500, R"({"error":"down"})"));
        test::LogCapture log;
        try {
            runTask(c.read(http));
            ADD_FAILURE() << "the read did not fail";
        } catch (const ReadFailure &failure) {
            EXPECT_EQ(failure.message(), c.failure);
            EXPECT_EQ(failure.statusCode(), 500);
        }
        // The whole log is compared: the status on a line of its own, then the body, and nothing
        // else.
        EXPECT_EQ(log.lines(), c.logsFailure ? QStringList({"500", R"({"error":"down"})"}) : QStringList());
    }
}

TEST_F(HttpUtilityTest, OnlyStatus200IsSuccess) {
    // The body is a good list each time, so the status alone makes the read fail, 201 and 304
    // included. The second log line, the body, is not compared, as HTTP gives 204 and 304 no body.
    for (int status : {201, 204, 302, 304, 404}) {
        SCOPED_TRACE(status);
        backend.route("GET", "/brands", Answer::json(status, R"({"brands":[{"guid":"b-1"}]})"));
        test::LogCapture log;
        EXPECT_THROW(runTask(http.getBrands("c-1")), ReadFailure);
        ASSERT_EQ(log.lines().size(), 2);
        EXPECT_EQ(log.lines()[0], QString::number(status));
    }
}

TEST_F(HttpUtilityTest, AFailedAnswerReachesTheLogWithoutCredentials) {
    // The log keeps the body's form and masks the value alone: login_pin turns from 1234 to ***,
    // while the guid stays readable for tracing a fault.
    backend.route("GET", "/users", Answer::json(403, R"({"users":[{"guid":"u-1","login_pin":"1234"}]})"));
    test::LogCapture log;
    EXPECT_THROW(runTask(http.getUsers("c-1")), ReadFailure);
    EXPECT_EQ(log.lines(), (QStringList{"403", R"({"users":[{"guid":"u-1","login_pin":"***"}]})"}));
}

TEST_F(HttpUtilityTest, AnEmptyListIsNoRecordsAndTheOrderIsTheAnswers) {
    backend.route("GET", "/tags", Answer::json(200, R"({"tags":[]})"));
    EXPECT_TRUE(runTask(http.getProductTags("c-1")).empty());

    // The guids stand in no sorted order, so a reader that sorted or indexed the records by guid
    // would be noticed.
    backend.route("GET", "/products",
                  Answer::json(200, R"({"products":[{"guid":"p-3"},{"guid":"p-1"},{"guid":"p-2"}]})"));
    const RecordList<Product> products = runTask(http.getProducts("c-1", "s-1"));
    ASSERT_EQ(products.size(), 3u);
    EXPECT_EQ(products[0]->guid, "p-3");
    EXPECT_EQ(products[1]->guid, "p-1");
    EXPECT_EQ(products[2]->guid, "p-2");
}

TEST(HttpUtilityParse, BodiesOfTheWrongShapeFailTheWholeList) {
    struct Case {
        const char *body;
        bool format; // FormatError rather than TypeError
    };
    // FormatError means the text is not JSON, TypeError that it is JSON of the wrong shape. An
    // empty body belongs to the first kind and is not taken for an empty list. In the last row one
    // element is a bare 7: unlike a record with a bad field, it fails the list, and the good
    // record beside it is lost too.
    const Case cases[] = {
        {R"({"tags":[{"guid":"t-1"},)", true},
        {"", true},
        {R"([{"guid":"t-1"}])", false},
        {R"({"tag":[{"guid":"t-1"}]})", false},
        {R"({"tags":{"guid":"t-1"}})", false},
        {R"({"tags":null})", false},
        {R"({"tags":[{"guid":"t-1"}, 7]})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        if (c.format)
            EXPECT_THROW(HttpUtility::parseProductTags(QString::fromUtf8(c.body)), FormatError);
        else
            EXPECT_THROW(HttpUtility::parseProductTags(QString::fromUtf8(c.body)), TypeError);
    }
}

// The list is read element by element where the answer has the plain shape, and from the whole
// document otherwise; both must give the same records.
TEST(HttpUtilityParse, EveryShapeOfAValidAnswerReadsTheSameRecords) {
    struct Case {
        const char *name;
        QByteArray body;
        QStringList names; // of the brands read, in order
    };
    const QStringList two{QStringLiteral("One"), QStringLiteral("Two")};
    const Case cases[] = {
        {"plain", R"({"brands":[{"guid":"b-1","name":"One"},{"guid":"b-2","name":"Two"}]})", two},
        {"blanks everywhere",
         " \n{ \"brands\" :\t[ {\"guid\":\"b-1\",\"name\":\"One\"} ,\r\n{\"guid\":\"b\",\"name\":\"Two\"} ] "
         "} \n",
         two},
        {"other keys around the list",
         R"({"message":"ok","count":2,"meta":{"brands":[{"guid":"b","name":"No"}],"x":[1,{"y":"]"}]},"brands":[{"guid":"b","name":"One"},{"guid":"b","name":"Two"}],"more":[true,false,null,-1.5e3]})",
         two},
        {"brackets, quotes and escapes in texts",
         R"({"brands":[{"guid":"b","name":"a \"b\" [c] {d} \\"},{"guid":"b","name":"\u00e9\ud83d\ude00,]}"}]})",
         {QStringLiteral("a \"b\" [c] {d} \\"), QStringLiteral("\u00e9\U0001F600,]}")}},
        {"nested values inside a record",
         R"({"brands":[{"guid":"b","name":"One","x":[[{"a":[]}],{}]},{"guid":"b","name":"Two","y":{"z":[1,2]}}]})",
         two},
        {"an escaped key", R"({"br\u0061nds":[{"guid":"b","name":"One"},{"guid":"b","name":"Two"}]})", two},
        {"the list key twice: the last one counts",
         R"({"brands":[{"guid":"b","name":"Old"}],"brands":[{"guid":"b","name":"One"},{"guid":"b","name":"Two"}]})",
         two},
        {"an empty list", R"({"brands":[ ]})", {}},
        {"UTF-8 names",
         "{\"brands\":[{\"guid\":\"b\",\"name\":\"Caf\xC3\xA9\"}]}",
         {QStringLiteral("Caf\u00e9")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RecordList<Brand> brands = HttpUtility::parseBrands(QString::fromUtf8(c.body));
        QStringList names;
        // A null entry or a missing name turns into a word of its own, so it shows up as a
        // difference in the list instead of as a crash.
        for (const auto &brand : brands)
            names.append(brand ? brand->name.value_or(QStringLiteral("-")) : QStringLiteral("null"));
        EXPECT_EQ(names, c.names);
    }
}

TEST(HttpUtilityParse, AFaultAnywhereIsAFormatErrorBeforeAnyRecordsOwn) {
    // Each body breaks the JSON grammar: text after the end, a stray or missing comma, a bracket
    // left open or closed by the wrong kind, a cut-off literal, an unknown escape, a raw control
    // character, a missing colon. Two of them also hold a guid of 5, which in sound JSON would
    // cost that record alone. Here FormatError must win, so a record's own fault may not count
    // before the text is checked to its end.
    const char *bodies[] = {
        R"({"tags":[{"guid":"t-1"}]} x)",
        R"({"tags":[{"guid":"t-1"}],})",
        R"({"tags":[{"guid":"t-1"} {"guid":"t-2"}]})",
        R"({"tags":[{"guid":"t-1"},]})",
        R"({"tags":[{"guid":5}],"other":[1,,2]})",
        R"({"tags":[{"guid":5},{"guid":"t-2"]]})",
        R"({"tags":[{"guid":"t-1"}],"other":tru})",
        R"({"tags":[{"guid":"t-1\x"}]})",
        "{\"tags\":[{\"guid\":\"t-1\"}],\"bad\":\"a\x01b\"}",
        R"({"tags":[{"guid":"t-1"}])",
        R"({"tags":[{"guid":"t-1"})",
        R"({"tags" [{"guid":"t-1"}]})",
    };
    for (const char *body : bodies) {
        SCOPED_TRACE(body);
        EXPECT_THROW(HttpUtility::parseProductTags(QString::fromUtf8(body)), FormatError);
    }
}

// One bad record costs that record alone: a field of the wrong JSON kind, a number that is no
// finite number where one is needed, or a record of a kind kept by its guid without one (it would
// be stored under a null key, never found again nor sent), is left out, logged with its kind and
// guid and counted; the records around it are read as ever.
TEST_F(HttpUtilityTest, ARecordThatCannotBeKeptIsLeftOutAndCounted) {
    struct Case {
        const char *what;
        QByteArray record; // between p-1 and p-2
        // The line names the list key, the guid in brackets, the field and the reason. Without a
        // guid the brackets stay empty, and a guid of the wrong kind is shown as it came, here 5.
        const char *logged;
    };
    // The numbers come as texts. 1e400 is well formed but beyond the largest double, about
    // 1.8e308, hence out of range and not invalid; 12abc is refused as a whole and not read as 12.
    // A guid that is absent, null or empty is the same case.
    const Case cases[] = {
        {"NaN", R"({"guid":"p-bad","sell":"NaN"})", R"(Unreadable products record [p-bad]: "sell": Invalid number: "NaN")"},
        {"Infinity", R"({"guid":"p-bad","sell":"Infinity"})", R"(Unreadable products record [p-bad]: "sell": Invalid number: "Infinity")"},
        {"1e400", R"({"guid":"p-bad","cost":"1e400"})", R"(Unreadable products record [p-bad]: "cost": Number out of range: "1e400")"},
        {"-1e400", R"({"guid":"p-bad","markup":"-1e400"})", R"(Unreadable products record [p-bad]: "markup": Number out of range: "-1e400")"},
        {"letters", R"({"guid":"p-bad","vat":"12abc"})", R"(Unreadable products record [p-bad]: "vat": Invalid number: "12abc")"},
        {"no guid", R"({"name":"Keyless","sell":"5.00"})", "Unreadable products record []: A products record without its guid"},
        {"null guid", R"({"guid":null,"sell":"5.00"})", "Unreadable products record []: A products record without its guid"},
        {"empty guid", R"({"guid":"","sell":"5.00"})", "Unreadable products record []: A products record without its guid"},
        {"a number for a guid", R"({"guid":5,"sell":"5.00"})",
         R"(Unreadable products record [5]: "guid": Expected a text, got an integer)"},
    };
    std::vector<std::pair<QString, qsizetype>> dropped;
    // The callback gets the list key and the number left out. It holds a reference to dropped and
    // stays set for the rest of the test, so dropped is cleared before each read whose reports are
    // compared.
    http.setDroppedRecords([&dropped](const QString &what, qsizetype count) { dropped.emplace_back(what, count); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dropped.clear();
        // p-2 carries 1e300, which still fits a double. That separates a value outside the field's
        // bounds, which costs the field, from 1e400, which costs the record.
        backend.route("GET", "/products",
                      Answer::json(200, R"({"products":[{"guid":"p-1","sell":"24.00"},)" + c.record +
                                            R"(,{"guid":"p-2","sell":"1e300"}]})"));
        test::LogCapture log;
        const RecordList<Product> products = runTask(http.getProducts("c-1", "s-1"));
        ASSERT_EQ(products.size(), 2u);
        EXPECT_EQ(products[0]->guid, "p-1");
        EXPECT_EQ(products[0]->sell, 24.0);
        // A number outside its field's bounds is refused as ever: the record stays, without it.
        EXPECT_EQ(products[1]->guid, "p-2");
        EXPECT_EQ(products[1]->sell, std::nullopt);
        EXPECT_TRUE(log.lines().contains(QString::fromUtf8(c.logged))) << log.lines().join('\n').toStdString();
        EXPECT_EQ(dropped, (std::vector<std::pair<QString, qsizetype>>{{QStringLiteral("products"), 1}}));
    }
    // The delta read and the static readers leave it out alike; a list of nothing but bad records
    // is an empty list, not a failure.
    backend.route("GET", "/brands", Answer::json(200, R"({"brands":[{"name":"Keyless"},{"guid":null}]})"));
    dropped.clear();
    EXPECT_TRUE(runTask(http.getCheckSumBrands("c-1", "2024-01-01 00:00:00")).empty());
    // Two bad records give one report with the count 2, not two reports of 1.
    EXPECT_EQ(dropped, (std::vector<std::pair<QString, qsizetype>>{{QStringLiteral("brands"), 2}}));
    // A static reader runs without an HttpUtility object and so without its callback; that the
    // list is empty is all there is to see.
    EXPECT_TRUE(HttpUtility::parseSites(R"({"sites":[{"guid":null,"cguid":null,"name":null}]})").empty());
}

// A 10 MB name in a list answer fails the list: nothing of it is stored.
TEST(HttpUtilityParse, ARecordWithAnOverlongTextFailsTheList) {
    // 10 << 20 is 10,485,760 characters. The overlong text is in the second record, yet the sound
    // first one is not returned either: this is a FormatError for the answer, unlike a bad number,
    // which costs its record alone.
    const QString body = QStringLiteral(R"({"brands":[{"guid":"b-1","name":"One"},{"guid":"b-2","name":")") +
                         QString(10 << 20, QLatin1Char('x')) + QStringLiteral(R"("}]})");
    EXPECT_THROW(HttpUtility::parseBrands(body), FormatError);
}

TEST(HttpUtilityParse, AttributeLinesStandUnderTheAttributesKey) {
    const RecordList<AttributeLine> lines = HttpUtility::parseAttributeLines(
        R"({"attributes":[{"guid":"l-1","attribute_guid":"a-1","name":"Large"}]})");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->attributeGuid, "a-1");
    EXPECT_EQ(lines[0]->name, "Large");
    EXPECT_THROW(HttpUtility::parseAttributeLines(R"({"attributelines":[{"guid":"l-1"}]})"), TypeError);
}

TEST_F(HttpUtilityTest, QueryValuesReachTheBackEndUnchanged) {
    backend.route("GET", "/tags", Answer::json(200, R"({"tags":[]})"));
    // Sent raw, & would start a new pair, # would end the query, and + is commonly read back as a
    // space.
    const QString awkward = QStringLiteral("a&b=c+d# e/é?");
    runTask(http.getCheckSumProductTags(awkward, kStamp));
    ASSERT_EQ(backend.requests().size(), 1u);
    const test::RecordedRequest &request = backend.requests()[0];
    EXPECT_EQ(request.query, (TextPairs{{"cguid", awkward}, {"updated_at", kStamp}}));
    // The raw text is checked too, because a + and a %20 may both decode to a blank: the space in
    // the stamp goes as %20 and the colons as %3A.
    EXPECT_TRUE(request.rawQuery.endsWith("&updated_at=2024-05-01%2008%3A30%3A00"))
        << request.rawQuery.toStdString();
}

TEST_F(HttpUtilityTest, TheAnswerIsDecodedByItsCharset) {
    struct Case {
        QByteArray contentType;
        QByteArray name; // the brand's name as sent
    };
    // é is C3 A9 in UTF-8 and the single byte E9 in both ISO-8859-1 and windows-1252. JSON without
    // a charset is UTF-8, text/plain without one is ISO-8859-1, and a named charset wins over
    // JSON's default, as the third row shows.
    const Case cases[] = {
        {"application/json", "Caf\xC3\xA9"},
        {"application/json; charset=utf-8", "Caf\xC3\xA9"},
        {"application/json; charset=ISO-8859-1", "Caf\xE9"},
        {"text/plain", "Caf\xE9"},
        {"application/json; charset=windows-1252", "Caf\xE9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.contentType.constData());
        backend.route("GET", "/brands",
                      Answer{Answer::Kind::reply, 200,
                             R"({"brands":[{"guid":"b-1","name":")" + c.name + "\"}]}", c.contentType});
        const RecordList<Brand> brands = runTask(http.getBrands("c-1"));
        ASSERT_EQ(brands.size(), 1u);
        EXPECT_EQ(brands[0]->name, QStringLiteral("Café"));
    }
}

// A catalogue's worth of records is read in shares; the list must come out as if read in one go.
// Three whole shares of 4,096 elements and a short fourth: as many shares as reading threads, and
// no more records than that takes, since the list is read four times.
TEST_F(HttpUtilityTest, ALongListKeepsItsOrderAndFailsOnAnyUnreadableElement) {
    // 12,293 elements: the shares are 0 to 4095, 4096 to 8191, 8192 to 12287 and the last five,
    // 12288 to 12292.
    constexpr int kCount = 3 * 4096 + 5;
    // An element that is no record at all.
    const auto body = [](int badAt, const char *bad = "7") -> QByteArray {
        QByteArray text = R"({"products":[)";
        for (int i = 0; i < kCount; ++i) {
            if (i > 0)
                text += ',';
            if (i == badAt) {
                text += bad;
                continue;
            }
            text += R"({"guid":"p-)";
            text += QByteArray::number(i);
            text += R"(","updated_at":"Wed, 01 May 2024 08:30:00 GMT"})";
        }
        text += "]}";
        return text;
    };
    backend.route("GET", "/products", Answer::json(200, body(-1)));
    const RecordList<Product> products = runTask(http.getProducts("c-1", "s-1"));
    ASSERT_EQ(products.size(), std::size_t(kCount));
    // Index 6146 lies in the second share and 12292 in the fourth, so shares put together in the
    // wrong order would give the wrong guid at one of these places.
    for (int i : {0, 1, kCount / 2, kCount - 1}) {
        ASSERT_TRUE(products[std::size_t(i)]);
        EXPECT_EQ(products[std::size_t(i)]->guid, QStringLiteral("p-%1").arg(i));
        EXPECT_EQ(products[std::size_t(i)]->updatedAt, products[0]->updatedAt);
    }
    // One bad element fails the whole list wherever it lies: in the first share, in the second or
    // at the very end. A TypeError raised in one share has to reach the caller.
    for (int badAt : {0, kCount / 2, kCount - 1}) {
        SCOPED_TRACE(badAt);
        backend.route("GET", "/products", Answer::json(200, body(badAt)));
        EXPECT_THROW(runTask(http.getProducts("c-1", "s-1")), TypeError);
    }
    // A record left out for what it holds costs only itself, in any share.
    qsizetype dropped = 0;
    // The counts are added up, so the check holds however many reports the shares make.
    http.setDroppedRecords([&dropped](const QString &, qsizetype count) { dropped += count; });
    for (int badAt : {0, kCount / 2, kCount - 1}) {
        for (const char *bad : {R"({"guid":"p-bad","sell":"NaN"})", R"({"guid":5})"}) {
            SCOPED_TRACE(badAt);
            SCOPED_TRACE(bad);
            dropped = 0;
            backend.route("GET", "/products", Answer::json(200, body(badAt, bad)));
            const RecordList<Product> read = runTask(http.getProducts("c-1", "s-1"));
            ASSERT_EQ(read.size(), std::size_t(kCount - 1));
            EXPECT_EQ(dropped, 1);
            // Shows that the gap has closed. With badAt 0 the list now begins with p-1. With badAt
            // 6146, index 6145 still holds p-6145, the record just before the gap; with 12292 the
            // last entry is p-12291.
            EXPECT_EQ(read[std::size_t(badAt == 0 ? 0 : badAt - 1)]->guid,
                      QStringLiteral("p-%1").arg(badAt == 0 ? 1 : badAt - 1));
        }
    }
}

// Bytes that are no UTF-8 inside a JSON answer read as the replacement character, not as a failure.
TEST_F(HttpUtilityTest, AJsonAnswerWithBrokenUtf8StillReads) {
    // E9 opens a UTF-8 sequence that the closing quote cuts short. One replacement character takes
    // its place and the quote survives, so the JSON stays whole. The charset test reads the same
    // byte as é where the header names ISO-8859-1.
    backend.route("GET", "/brands", Answer::json(200, "{\"brands\":[{\"guid\":\"b-1\",\"name\":\"Caf\xE9\"}]}"));
    const RecordList<Brand> brands = runTask(http.getBrands("c-1"));
    ASSERT_EQ(brands.size(), 1u);
    EXPECT_EQ(brands[0]->name, QStringLiteral("Caf\uFFFD"));
}

TEST_F(HttpUtilityTest, TransportFailuresAreTheClientsErrorAndUnlogged) {
    backend.route("GET", "/composite_products", Answer::drop());
    backend.route("GET", "/brands", Answer::drop());
    test::LogCapture log;
    // No answer came, so there is no status to report: the error is NetworkError and not
    // ReadFailure, and even getBrands, which logs a failed status, writes nothing.
    EXPECT_THROW(runTask(http.getBrands("c-1")), NetworkError);
    EXPECT_THROW(runTask(http.getCompositeProducts("p-1")), NetworkError);
    EXPECT_TRUE(log.lines().isEmpty());
}

} // namespace
} // namespace vantro
