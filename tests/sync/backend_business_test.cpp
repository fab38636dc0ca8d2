// A business made on the stand-in back end by signing up has what it needs to sell at once.
#include "models/general_setting.h"
#include "models/role.h"
#include "models/role_built.h"
#include "models/site.h"
#include "models/tender_type.h"
#include "models/user_permission.h"
#include "net/flavor.h"
#include "net/http_client.h"
#include "support/async.h"
#include "support/backend_data.h"
#include "support/fake_backend.h"
#include "support/qt_printers.h"
#include "sync/http_utility.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::runTask;

// Holds one back end and one till client per test. The three permissions are loaded before any
// test runs because the rights a sign-up grants are compared with exactly these; the test then
// signs up over HTTP and reads the result back through HttpUtility.
class NewBusinessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before the switch to qa, so TearDown can put it back. The flavor is not held by
        // the fixture, and without this the qa setting would reach tests that run later in the
        // same process.
        m_previousFlavor = currentFlavor();
        setCurrentFlavor(Flavor::qa);
        backend.data().load(parseJson(QByteArrayLiteral(R"({"collections": {
            "permissions": [{"guid": "perm-sale", "name": "Allow Sale", "live": 1},
                            {"guid": "perm-refund", "name": "Allow Refund", "live": 1},
                            {"guid": "perm-manager", "name": "Manager Actions", "live": 1}]}})")));
        backend.addSignInEndpoints();
        backend.addReadEndpoints();
        backend.addWriteEndpoints();
    }
    void TearDown() override { setCurrentFlavor(m_previousFlavor); }

    // Sends one POST and blocks until its answer is there. The form goes in the body and the query
    // in the address, so a caller chooses where its values travel by the argument it fills.
    HttpResponse post(const QString &path, const FormFields &form, const QueryPairs &query = {}) {
        return runTask(createPerformanceHttpClient()->post(backendAddress(path, query), form, formHeaders()));
    }

    test::FakeBackend backend;
    HttpUtility http;

private:
    std::optional<Flavor> m_previousFlavor;
};

TEST_F(NewBusinessTest, SigningUpMakesTheFirstLocationTheOwnersRightsTendersAndSettings) {
    ASSERT_EQ(post("/signup", {{"email", "owner@shop.example"},
                               {"password", "Secret12"},
                               {"company_name", "Corner Shop"},
                               {"fname", "Sam"},
                               {"sname", "Owner"}})
                  .statusCode,
              200);
    // Signing in takes its values from the query, with an empty form, unlike the sign-up above.
    // The guids read from this answer are the keys for the reads that follow, so a wrong status
    // has to end the test here.
    const HttpResponse signedIn =
        post("/authenticate", {}, {{"username", "owner@shop.example"}, {"password", "Secret12"}});
    ASSERT_EQ(signedIn.statusCode, 200);
    const Json answer = parseJson(signedIn.bytes);
    const QString cguid = fromStd(answer["company"][0]["guid"].get<std::string>());
    const QString uguid = fromStd(answer["user"]["guid"].get<std::string>());
    EXPECT_EQ(answer["company"][0]["OnBoarded"], 0);
    ASSERT_EQ(answer["sites"].size(), 1u);
    EXPECT_EQ(answer["sites"][0]["name"], "Corner Shop");
    const QString sguid = fromStd(answer["sites"][0]["guid"].get<std::string>());

    const RecordList<Site> sites = runTask(http.getSites(cguid));
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0]->live, 1);

    QStringList tenders;
    for (const auto &type : runTask(http.getTenderTypes(cguid)))
        tenders << *type->name;
    // The lists are compared with their order, so a tender type made in another order fails too.
    EXPECT_EQ(tenders, (QStringList{"Cash", "Card", "Account"}));

    QStringList granted;
    for (const auto &link : runTask(http.getUserPermissions(uguid)))
        granted << *link->permissionGuid;
    // The same guids in the order SetUp loaded them. A permission added there changes this list
    // and the count of three expected of the manager role below.
    EXPECT_EQ(granted, (QStringList{"perm-sale", "perm-refund", "perm-manager"}));

    const RecordList<Role> roles = runTask(http.getRoles(sguid));
    ASSERT_EQ(roles.size(), 1u);
    EXPECT_EQ(roles[0]->name, "Manager");
    EXPECT_EQ(runTask(http.getRolesBuilt(*roles[0]->guid)).size(), 3u);

    QStringList settings;
    // Each setting becomes one text such as doc_no_prefix=S, so name and value are checked
    // together. The checks look for single entries, which leaves room for further settings.
    for (const auto &setting : runTask(http.getGeneralSettings(cguid, sguid)))
        settings << *setting->setting + QLatin1Char('=') + *setting->value;
    EXPECT_TRUE(settings.contains("doc_no_prefix=S")) << settings.join(", ").toStdString();
    EXPECT_TRUE(settings.contains("auto_print_receipts=1"));
    EXPECT_EQ(runTask(http.getReceiptLine(sguid)).size(), 1u);

    // A user the owner adds on the till can ask for a password reset; an unknown address cannot.
    ASSERT_EQ(post("/users", {{"guid", "u-2"},
                              {"cguid", cguid},
                              {"fname", "Kim"},
                              {"sname", "Clerk"},
                              {"email", "kim@shop.example"},
                              {"live", "1"}})
                  .statusCode,
              201);
    EXPECT_EQ(post("/reset_password_email", {{"email", "kim@shop.example"}}).statusCode, 200);
    EXPECT_EQ(post("/reset_password_email", {{"email", "nobody@shop.example"}}).statusCode, 404);
}

} // namespace
} // namespace vantro
