// The site store over real box files and the stand-in back end.
#include "blocs/site_bloc.h"
#include "people_store_fixture.h"
#include "platform/errors.h"
#include "support/backend_data.h"

namespace vantro {
namespace {

using test::Answer;
using test::runTask;
using test::TextPairs;

// Fixture for the site store tests. It asks the registry for the store at each call instead of
// holding a reference, so a test can go on calling store() after reopened(), as the coordinates
// and refusal checks below depend on real stored sites rather than on a kept pointer to the store.
class SiteTest : public test::PeopleStoreTest {
protected:
    SiteBloc &store() { return registry->get<SiteBloc>(); }

    // The location editor's save: write the values, then POST a site the back end does not know
    // yet and PATCH one it does.
    void saveAsTheEditorDoes(const std::shared_ptr<Site> &site, const SiteEdit &values) {
        // The local write comes first because both transporters receive just the site: the form
        // they send is built from what the site holds by then, so saving afterwards would send the
        // old values.
        runTask(store().updateSite(site, values));
        if (site->createdAt)
            runTask(store().updateSiteTransporter(site));
        else
            runTask(store().insertSiteTransporter(site));
    }

    // Email is left unset on purpose of the checks below: updateSite takes the unset value too and
    // clears an email the site had.
    static SiteEdit branch() {
        SiteEdit values;
        values.name = QStringLiteral("Umhlanga");
        values.phoneNumber = QStringLiteral("031 555 0101");
        values.live = 1;
        values.city = QStringLiteral("Durban");
        return values;
    }
};

TEST_F(SiteTest, BlankSiteFormAndThePostThenPatchRule) {
    signInCompany(QStringLiteral("c-1"));
    backend.addWriteEndpoints();
    QSignalSpy changed(&store(), &Bloc::changed);
    const auto site = runTask(store().createAndRetreiveSite());
    // Running the pending events before reading the spy means a notice that was still queued would
    // be counted as well.
    test::drainEvents();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(analytics.events, QStringList{"site_created"});
    EXPECT_TRUE(test::isVersion4Guid(site->guid));
    EXPECT_EQ(site->live, 1);
    EXPECT_EQ(site->isSignedIn, std::nullopt);
    EXPECT_FALSE(site->createdAt);

    runTask(store().insertSiteTransporter(site));
    // Unset fields are sent as the text "null" rather than left out, and cguid comes from the
    // signed-in company. The pairs are compared as a list, so their order counts too.
    const TextPairs blank{
        {"guid", *site->guid},
        {"cguid", "c-1"},
        {"name", "null"},
        {"phone_number", "null"},
        {"email", "null"},
        {"tax_number", "null"},
        {"registration_number", "null"},
        {"address1", "null"},
        {"address2", "null"},
        {"address3", "null"},
        {"latitude", "null"},
        {"longitude", "null"},
        {"states", "null"},
        {"zip", "null"},
        {"country_code", "null"},
        {"city", "null"},
        {"live", "1"},
    };
    ASSERT_EQ(backend.requests().size(), 1u);
    EXPECT_EQ(backend.requests()[0].form, blank);
    // The accepted POST stamps createdAt, and that stamp is what makes the editor's next save a
    // PATCH.
    EXPECT_TRUE(site->createdAt);

    // From then on the editor's saves are PATCHes, which change nothing locally.
    const QDateTime accepted = *site->createdAt;
    saveAsTheEditorDoes(site, branch());
    saveAsTheEditorDoes(site, branch());
    EXPECT_EQ(backend.requests("POST", "/sites").size(), 1u);
    EXPECT_EQ(backend.requests("PATCH", "/sites").size(), 2u);
    EXPECT_EQ(site->createdAt, accepted);
    EXPECT_EQ(backend.requests().back().formValue("name"), "Umhlanga");
    EXPECT_EQ(backend.requests().back().formValue("phone_number"), "031 555 0101");

    // A refused POST leaves createdAt empty, so the next save posts again.
    const auto second = runTask(store().createAndRetreiveSite());
    // The last argument limits the refusal to one request: the save at once after it is answered
    // normally again.
    backend.failWith("POST", "/sites", Answer::json(500, R"({"message":"down"})"), 1);
    log.clear();
    saveAsTheEditorDoes(second, branch());
    // A refusal is logged as a status line and an error line and does not throw, so the caller can
    // tell it only by createdAt still being empty.
    EXPECT_EQ(log.lines(), (QStringList{R"(API call status: 500, Response: {"message":"down"})",
                                        R"(Error: {"message":"down"})"}));
    EXPECT_FALSE(second->createdAt);
    saveAsTheEditorDoes(second, branch());
    EXPECT_TRUE(second->createdAt);
    // Three POSTs: the first site's, the refused one and its repeat.
    EXPECT_EQ(backend.requests("POST", "/sites").size(), 3u);
    EXPECT_TRUE(reopened<Site>("siteBox").at(1)->createdAt);

    // A dropped connection gives no status to log, so unlike the refused POST it reaches the
    // caller as a NetworkError.
    backend.route("PATCH", "/sites", Answer::drop());
    EXPECT_THROW(runTask(store().updateSiteTransporter(second)), NetworkError);
}

TEST_F(SiteTest, CoordinatesGoAsLatitudeAndLongitude) {
    backend.route("PATCH", "/sites", Answer::json(200, "{}"));
    auto site = test::makeRecord<Site>([](Site &s) {
        s.guid = QStringLiteral("s-1");
        s.cguid = QStringLiteral("c-1");
        s.lat = QStringLiteral("-29.7270");
        s.long_ = QStringLiteral("31.0840");
        s.live = 0;
    });
    runTask(store().createSite(site));
    runTask(store().updateSiteTransporter(site));
    const auto &form = backend.requests().at(0);
    EXPECT_EQ(form.formValue("latitude"), "-29.7270");
    EXPECT_EQ(form.formValue("longitude"), "31.0840");
    // A live value of 0 goes out as "0" and is not taken for an unset field, which would read
    // "null".
    EXPECT_EQ(form.formValue("live"), "0");
    EXPECT_FALSE(form.formKeys().contains("lat") || form.formKeys().contains("long"));
    // The PATCH carries as many fields as the blank POST form above: 17, including those never set
    // here.
    EXPECT_EQ(form.formKeys().size(), 17);
}

TEST_F(SiteTest, LocalWritesAndFetchedValues) {
    const QDateTime earlier(QDate(2024, 2, 3), QTime(10, 0));
    auto site = test::makeRecord<Site>([&](Site &s) {
        s.guid = QStringLiteral("s-1");
        s.name = QStringLiteral("Old name");
        s.isSignedIn = true;
        s.lat = QStringLiteral("-29.7");
        s.email = QStringLiteral("shop@example.com");
        s.updatedAt = earlier;
    });
    runTask(store().createSite(site)); // the back end knows a stored site: createdAt now
    ASSERT_TRUE(site->createdAt);
    const QDateTime stored = *site->createdAt;

    // The spy starts after createSite, so the counts below cover just the calls that follow.
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().updateSite(site, branch()));
    EXPECT_EQ(changed.count(), 1);
    // The editor's update notifies listeners but leaves updatedAt as it was; the logo update below
    // does the opposite.
    EXPECT_EQ(site->updatedAt, earlier);
    EXPECT_EQ(site->email, std::nullopt); // the editor's values, all of them

    runTask(store().updateSiteLogoImage(QStringLiteral("/logos/s-1.png"), site));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(site->updatedAt && *site->updatedAt > earlier);

    // The fetched values replace name, live, city and deletedAt; the phone number, latitude and
    // logo path, not set here, must survive, as the reopened record shows.
    FetchedSite fetched;
    fetched.name = QStringLiteral("Umhlanga Rocks");
    fetched.live = 0;
    fetched.city = QStringLiteral("Umhlanga");
    fetched.deletedAt = QDateTime(QDate(2024, 7, 1), QTime(12, 0));
    runTask(store().updateSiteFromDB(site, fetched));
    EXPECT_EQ(changed.count(), 1);

    runTask(store().logoutSite(site));
    EXPECT_EQ(changed.count(), 2);

    // Reading the reopened box shows what was saved, not merely what the object in memory holds.
    const auto sites = reopened<Site>("siteBox");
    ASSERT_EQ(sites.size(), 1u);
    const Site &s = *sites[0];
    EXPECT_EQ(s.isSignedIn, false);
    EXPECT_EQ(s.name, QStringLiteral("Umhlanga Rocks"));
    EXPECT_EQ(s.deletedAt, fetched.deletedAt);
    EXPECT_EQ(s.live, 0);
    EXPECT_EQ(s.lat, QStringLiteral("-29.7"));
    EXPECT_EQ(s.phoneNumber, QStringLiteral("031 555 0101"));
    EXPECT_EQ(s.imagePath, QStringLiteral("/logos/s-1.png"));
    EXPECT_EQ(s.createdAt, stored);

    // Without a signed-in company no blank site is made.
    log.clear();
    // The missing company is both logged and thrown on, so a caller has to handle the exception.
    EXPECT_THROW(runTask(store().createAndRetreiveSite()), NoElementError);
    EXPECT_EQ(log.lines(), QStringList{"Error creating site: Bad state: No element"});
}

TEST_F(SiteTest, DeleteAnswered204IsAnErrorAndTheSiteStays) {
    auto site = test::makeRecord<Site>([](Site &s) { s.guid = QStringLiteral("s-1"); });
    runTask(store().createSite(site));
    for (const int status : {200, 204}) {
        SCOPED_TRACE(status);
        backend.route("DELETE", "/sites", Answer::json(status, "{}"));
        log.clear();
        runTask(store().deleteSiteTransporter(site));
        EXPECT_EQ(backend.requests().back().form, (TextPairs{{"guid", "s-1"}}));
        // A 200 leaves just the status line; a 204 adds an error line, although it is a success
        // status in HTTP.
        EXPECT_EQ(log.lines().size(), status == 200 ? 1 : 2);
    }
    // Neither answer removes the local record: this call deletes at the back end only.
    EXPECT_EQ(store().siteBox().length(), 1);
}

} // namespace
} // namespace vantro
