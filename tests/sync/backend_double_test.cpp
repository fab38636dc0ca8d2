// The stand-in back end's read and write sides, through the till's own read and write clients.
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
#include "net/flavor.h"
#include "net/http_client.h"
#include "platform/errors.h"
#include "support/async.h"
#include "support/backend_data.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"
#include "sync/http_utility.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

namespace vantro {
namespace {

using test::Answer;
using test::runTask;

QString stampText(const std::optional<QDateTime> &stamp) {
    return stamp ? stamp->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("none");
}

class BackendDoubleTest : public ::testing::Test {
protected:
    void SetUp() override {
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

    static std::vector<QString> guids(const RecordList<Brand> &brands) {
        std::vector<QString> out;
        for (const auto &brand : brands)
            out.push_back(*brand->guid);
        return out;
    }

    QDateTime m_now = QDateTime(QDate(2024, 6, 1), QTime(10, 0), Qt::UTC);
    test::FakeBackend backend;
    HttpUtility http;
};

TEST_F(BackendDoubleTest, WholeListsAreTheOwnersLiveRecordsAndDeltasWhatChangedSince) {
    EXPECT_EQ(guids(runTask(http.getBrands("c-1"))), (std::vector<QString>{"b-1", "b-2"}));
    EXPECT_EQ(guids(runTask(http.getCheckSumBrands("c-1", "2024-05-14 12:00:00"))),
              (std::vector<QString>{"b-2", "b-4"}));
    EXPECT_TRUE(runTask(http.getCheckSumBrands("c-1", "2024-05-15 09:12:01")).empty());
    EXPECT_TRUE(runTask(http.getBrands("0000")).empty());

    backend.route("GET", "/brands", Answer::json(200, R"({"brands":[]})"));
    backend.addReadEndpoints(); // the table's route again
    backend.clearRequests();
    EXPECT_THROW(runTask(http.getCheckSumBrands("c-1", "yesterday")), ReadFailure);
}

TEST_F(BackendDoubleTest, ChangeStampsFollowTheDataTheyDescribe) {
    const RecordList<CheckSum> company = runTask(http.getCompanyCheckSum("c-1"));
    ASSERT_EQ(company.size(), 1u);
    EXPECT_EQ(company[0]->cguid, "c-1");
    EXPECT_EQ(stampText(company[0]->brands), "2024-05-15 09:12:00");
    EXPECT_EQ(stampText(company[0]->sites), "2024-05-06 07:00:00");
    EXPECT_EQ(stampText(company[0]->products), "none");
    EXPECT_EQ(stampText(company[0]->tenders), "none"); // a site's stamp

    const RecordList<CheckSum> site = runTask(http.getSiteCheckSum("s-1"));
    ASSERT_EQ(site.size(), 1u);
    EXPECT_EQ(site[0]->cguid, "c-1");
    EXPECT_EQ(site[0]->sguid, "s-1");
    EXPECT_EQ(stampText(site[0]->tenders), "2024-05-10 16:45:00");
    EXPECT_EQ(stampText(site[0]->brands), "none");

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
    EXPECT_EQ(stampText(after[0]->brands), "2024-06-01 10:00:00");
    const RecordList<Brand> changed = runTask(http.getCheckSumBrands("c-1", "2024-05-15 09:12:00"));
    ASSERT_EQ(guids(changed), (std::vector<QString>{"b-2", "b-9"}));
    EXPECT_EQ(changed[1]->name, "Fresh");
    EXPECT_EQ(changed[1]->live, "1");

    const HttpResponse deleted =
        runTask(client->deleteRequest(backendAddress("/brands"), FormFields{{"guid", "b-9"}}, formHeaders()));
    EXPECT_EQ(deleted.statusCode, 200);
    EXPECT_EQ(stampText(runTask(http.getCompanyCheckSum("c-1"))[0]->brands), "2024-06-01 10:00:01");
    EXPECT_EQ(guids(runTask(http.getBrands("c-1"))), (std::vector<QString>{"b-1", "b-2"}));
    const RecordList<Brand> gone = runTask(http.getCheckSumBrands("c-1", "2024-06-01 10:00:01"));
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_TRUE(gone[0]->deletedAt.has_value());
}

TEST_F(BackendDoubleTest, WritesKeepTheRecordInTheFormTheReadersExpect) {
    const auto client = createPerformanceHttpClient();
    const FormFields tender{
        {"guid", "t-2"},   {"sguid", "s-1"},  {"basket_guid", "bk-1"}, {"tender_type_id", "tt-1"},
        {"category", "0"}, {"title", "Cash"}, {"amount", "50.0"},      {"checked", "0"}};
    EXPECT_EQ(runTask(client->post(backendAddress("/tenders"), tender, formHeaders())).statusCode, 201);
    EXPECT_EQ(runTask(client->patch(backendAddress("/tenders"),
                                    FormFields{{"guid", "t-2"}, {"amount", "55.5"}, {"checked", "1"}},
                                    formHeaders()))
                  .statusCode,
              200);

    const RecordList<Tender> tenders = runTask(http.getTenders("s-1"));
    ASSERT_EQ(tenders.size(), 2u);
    EXPECT_EQ(tenders[1]->guid, "t-2");
    EXPECT_EQ(tenders[1]->title, "Cash");
    EXPECT_EQ(tenders[1]->amount, 55.5);
    EXPECT_EQ(tenders[1]->checked, 1);
    EXPECT_TRUE(tenders[1]->createdAt.has_value());

    EXPECT_EQ(runTask(client->deleteRequest(backendAddress("/tenders"), FormFields{{"guid", "t-404"}},
                                            formHeaders()))
                  .statusCode,
              404);
}

TEST_F(BackendDoubleTest, TroubleCanBeProgrammedOnAnyRoute) {
    backend.failWith("GET", "/brands", Answer::json(503, R"({"message":"busy"})"), 1);
    EXPECT_THROW(runTask(http.getBrands("c-1")), ReadFailure);
    EXPECT_EQ(runTask(http.getBrands("c-1")).size(), 2u);

    backend.failWith("GET", "/brands", Answer::drop());
    EXPECT_THROW(runTask(http.getBrands("c-1")), NetworkError);
    backend.clearTrouble();

    backend.slowDown("GET", "/brands", 1500);
    std::optional<std::size_t> count;
    auto read = [&]() -> QCoro::Task<> {
        const RecordList<Brand> brands = co_await http.getBrands("c-1");
        count = brands.size();
    };
    auto reading = read();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !backend.requests("GET", "/brands").empty(); }, test::kAsyncTimeoutMs));
    backend.clearRequests();
    EXPECT_FALSE(count.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return count.has_value(); }, test::kAsyncTimeoutMs));
    EXPECT_EQ(*count, 2u);
}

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
    backend.data().load(seed);
    backend.addReadEndpoints();
    HttpUtility http;
    const QString company = fromStd(seed.at("company").get<std::string>());

    const RecordList<Site> sites = runTask(http.getSites(company));
    ASSERT_EQ(sites.size(), 2u);
    const QString site = *sites[0]->guid;
    EXPECT_EQ(runTask(http.getCompanyCheckSum(company)).size(), 1u);
    EXPECT_EQ(runTask(http.getSiteCheckSum(site)).size(), 1u);

    const RecordList<User> users = runTask(http.getUsers(company));
    ASSERT_EQ(users.size(), 3u);
    for (const auto &user : users)
        EXPECT_TRUE(user->receivedPin && !user->receivedPin->isEmpty()) << user->fname->toStdString();
    const RecordList<UserPermission> managerRights = runTask(http.getUserPermissions(*users[0]->guid));
    const RecordList<Permission> permissions = runTask(http.getPermissions());
    std::set<QString> managerPermissionNames;
    for (const auto &link : managerRights)
        for (const auto &permission : permissions)
            if (permission->guid == link->permissionGuid)
                managerPermissionNames.insert(*permission->name);
    EXPECT_TRUE(managerPermissionNames.count("Manager Actions"));
    EXPECT_TRUE(managerPermissionNames.count("Allow Sale"));
    const RecordList<Role> roles = runTask(http.getRoles(site));
    ASSERT_FALSE(roles.empty());
    EXPECT_FALSE(runTask(http.getRolesBuilt(*roles[0]->guid)).empty());

    const RecordList<Product> products = runTask(http.getProducts(company, site));
    EXPECT_GE(products.size(), 180u);
    std::map<qint64, int> byType;
    std::set<QString> categories;
    std::set<QString> brands;
    QString composite;
    for (const auto &product : products) {
        ++byType[product->type.value_or(0)];
        categories.insert(product->categoryGuid.value_or(QString()));
        brands.insert(product->brandGuid.value_or(QString()));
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
    EXPECT_EQ(runTask(http.getPromotions(company)).size(), 1u);
    EXPECT_FALSE(runTask(http.getPromotionProducts(site)).empty());
}

// The program itself: it prints where it listens and the demo company, and answers there.
TEST(DemoBackendProgram, PrintsItsAddressAndCompanyAndServesTheBusiness) {
    QProcess program;
    program.start(QStringLiteral(VANTRO_TEST_BUILD_DIR "/../tools/demo-backend/vantro-demo-backend"),
                  {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(program.waitForStarted(test::kAsyncTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return program.canReadLine() && program.bytesAvailable() > 0 &&
                   program.peek(4096).count('\n') >= 2;
        },
        test::kAsyncTimeoutMs));
    const QString address = QString::fromUtf8(program.readLine()).trimmed();
    const QString company = QString::fromUtf8(program.readLine()).trimmed();
    EXPECT_TRUE(address.startsWith("http://127.0.0.1:")) << address.toStdString();
    EXPECT_EQ(company.size(), 36);

    const QByteArray previous = qgetenv(kBackendUrlVariable);
    qputenv(kBackendUrlVariable, address.toUtf8());
    HttpUtility http;
    EXPECT_EQ(runTask(http.getTenderTypes(company)).size(), 4u);
    qputenv(kBackendUrlVariable, previous);

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(test::kAsyncTimeoutMs));
}

} // namespace
} // namespace vantro
