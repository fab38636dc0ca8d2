// The device and sync-state stores over real box files and the stand-in back end.
#include "blocs/check_sum_bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/currency_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/sns_profile_bloc.h"
#include "blocs/v_image_bloc.h"
#include "platform/errors.h"
#include "store_fixture.h"

namespace vantro {
namespace {

using test::Answer;
using test::runTask;

// A local time with milliseconds, so that the posted form shows both the ".250" fraction and the
// lack of a "Z", and so that a stamp cut to whole seconds in the box file would not compare equal.
const QDateTime kStamp(QDate(2024, 5, 1), QTime(8, 30, 0, 250));

// LocalConfigBloc

class LocalConfigTest : public test::StoreTest {
protected:
    // Fetched from the registry on each call, so the stores are the same ones the fixture's
    // services were given to.
    LocalConfigBloc &store() { return registry->get<LocalConfigBloc>(); }
};

TEST_F(LocalConfigTest, CreateAddsAndNotifies) {
    QSignalSpy changed(&store(), &Bloc::changed);
    auto config = std::make_shared<VLocalConfig>();
    runTask(store().createLocalConfig(config));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(store().localConfigBox().length(), 1);
    EXPECT_EQ(store().localConfigBox().valueAt(0), config);
}

// The flag belongs to the record that comes first by key. Both directions are read back from the
// file, since an unsaved change would be lost at the next start.
TEST_F(LocalConfigTest, ConnectionFlagIsSetOnTheFirstRecordSavedAndNotified) {
    auto first = std::make_shared<VLocalConfig>();
    auto second = std::make_shared<VLocalConfig>();
    // Added in reverse: key 5 goes in before key 2. The update must reach key 2, which shows that
    // the lowest key decides and not the order of adding.
    store().localConfigBox().put(quint32(5), second);
    store().localConfigBox().put(quint32(2), first);
    QSignalSpy changed(&store(), &Bloc::changed);

    runTask(store().updateConnectionOffline());
    EXPECT_FALSE(first->isOnline);
    // New records start online, so this one still being online means the update did not touch it.
    EXPECT_TRUE(second->isOnline);
    EXPECT_EQ(changed.count(), 1);
    auto stored = storedRecords<VLocalConfig>("localConfigBox");
    ASSERT_EQ(stored.size(), 2u);
    // The file gives the records back in key order too, so index 0 is the record under key 2.
    EXPECT_EQ(stored[0]->guid, first->guid);
    EXPECT_FALSE(stored[0]->isOnline);

    runTask(store().updateConnectionOnline());
    stored = storedRecords<VLocalConfig>("localConfigBox");
    EXPECT_TRUE(stored[0]->isOnline);
    EXPECT_TRUE(log.lines().isEmpty());
}

// With no record to set the flag on, both calls log the error and return normally; they neither
// throw, notify nor create a record.
TEST_F(LocalConfigTest, EmptyBoxLogsTheNoElementErrorAndChangesNothing) {
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().updateConnectionOnline());
    runTask(store().updateConnectionOffline());
    EXPECT_EQ(log.lines(),
              (QStringList{"Error updating localConfig connection online: Bad state: No element",
                           "Error updating localConfig connection offline: Bad state: No element"}));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(store().localConfigBox().isEmpty());
}

TEST_F(LocalConfigTest, CreateFailureIsLogged) {
    // A closed box makes the add fail. The call must still end normally with the reason in the
    // log, so it is not wrapped in a throw check.
    store().localConfigBox().close();
    runTask(store().createLocalConfig(std::make_shared<VLocalConfig>()));
    EXPECT_EQ(log.lines(), QStringList{"Error creating localConfig: Box has already been closed."});
}

// CheckSumBloc

class CheckSumTest : public test::StoreTest {
protected:
    CheckSumBloc &store() { return registry->get<CheckSumBloc>(); }

    // Fills the stamps except brands, which stays empty so that a test can see an update set a
    // stamp that was missing. The pointer returned is the record in the box.
    std::shared_ptr<CheckSum> storedCheckSum() {
        auto checkSum = test::makeRecord<CheckSum>([](CheckSum &c) {
            c.id = 4;
            c.cguid = QStringLiteral("c-1");
            c.sguid = QStringLiteral("s-1");
            c.products = c.sites = c.baskets = c.cashups = c.movements = c.roles = kStamp;
            c.stocktakes = c.supplierOrders = c.tenders = c.onhand = kStamp;
        });
        runTask(store().createCheckSum(checkSum));
        return checkSum;
    }
};

TEST_F(CheckSumTest, CreateAddsWithoutNotifying) {
    QSignalSpy changed(&store(), &Bloc::changed);
    const auto checkSum = storedCheckSum();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(store().checkSumBox().valueAt(0), checkSum);
}

// An update changes just the values it is given. It runs once with nothing given and once with a
// mix of a new guid, new stamps and an empty one.
TEST_F(CheckSumTest, UpdateMovesGivenStampsForwardAndKeepsTheRest) {
    const auto checkSum = storedCheckSum();
    // A copy of the values, not another pointer: the update works on the record itself, so a
    // shared pointer would compare equal to whatever it became.
    const CheckSumFields before = *checkSum;
    QSignalSpy changed(&store(), &Bloc::changed);

    // Nothing given: saved unchanged.
    runTask(store().updateCheckSum(checkSum));
    EXPECT_EQ(static_cast<const CheckSumFields &>(*checkSum), before);

    const QDateTime later = kStamp.addDays(1);
    CheckSumValues values;
    values.cguid = QStringLiteral("c-2");
    // An empty stamp means "not given", so products keeps its old time. Clearing stamps is left to
    // logoutSiteCheckSum.
    values.products = std::nullopt;
    values.brands = later;
    values.onhand = later;
    runTask(store().updateCheckSum(checkSum, values));
    EXPECT_EQ(checkSum->cguid, "c-2");
    EXPECT_EQ(checkSum->products, kStamp); // none given: kept
    EXPECT_EQ(checkSum->brands, later);
    EXPECT_EQ(checkSum->onhand, later);
    EXPECT_EQ(checkSum->roles, kStamp);
    EXPECT_EQ(changed.count(), 0);

    const auto stored = storedRecords<CheckSum>("checkSumBox");
    ASSERT_EQ(stored.size(), 1u);
    // The file must match memory field for field, so a value changed on the object but left out of
    // the save would show here.
    EXPECT_EQ(static_cast<const CheckSumFields &>(*stored[0]),
              static_cast<const CheckSumFields &>(*checkSum));
}

// The record holds stamps of the company and of the site. Leaving a site drops the site guid and
// its stamps, while the company's stay so that they still count at the next site.
TEST_F(CheckSumTest, LogoutClearsOnlyTheSitePartAndNotifies) {
    const auto checkSum = storedCheckSum();
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().logoutSiteCheckSum(checkSum));
    EXPECT_EQ(changed.count(), 1);

    const auto stored = storedRecords<CheckSum>("checkSumBox");
    ASSERT_EQ(stored.size(), 1u);
    const CheckSum &record = *stored[0];
    EXPECT_EQ(record.cguid, "c-1");
    EXPECT_EQ(record.products, kStamp);
    // The stamp of the list of sites belongs to the company part, despite its name, and so is
    // kept.
    EXPECT_EQ(record.sites, kStamp);
    EXPECT_EQ(record.roles, kStamp);
    EXPECT_FALSE(record.sguid);
    for (const auto &stamp : {record.baskets, record.cashups, record.movements, record.stocktakes,
                              record.supplierOrders, record.tenders, record.onhand})
        EXPECT_FALSE(stamp);
}

// The record is posted without being stored: it is in no box before the call and in none after it,
// and its values stay as they were.
TEST_F(CheckSumTest, SiteStampsArePostedInTheirFormAndNothingChangesLocally) {
    backend.addDeviceStoreEndpoints();
    auto checkSum = test::makeRecord<CheckSum>([](CheckSum &c) {
        c.cguid = QStringLiteral("c-1");
        // The space shows that the value survives form encoding and comes back unchanged.
        c.sguid = QStringLiteral("s 1");
        c.products = c.baskets = c.supplierOrders = kStamp;
        // The one UTC stamp among local ones: it is written with a trailing "Z", the others
        // without.
        c.cashups = QDateTime(QDate(2024, 5, 2), QTime(9, 0), Qt::UTC);
    });
    const CheckSumFields before = *checkSum;

    runTask(store().insertSiteCheckSumTransporter(checkSum));

    ASSERT_EQ(backend.requests().size(), 1u);
    const auto &request = backend.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/checksums");
    // The company guid and the products stamp are set on the record but absent here, as the form
    // takes the site part alone. Unset stamps go as "null" and keep their place.
    EXPECT_EQ(request.form, (test::TextPairs{{"sguid", "s 1"},
                                             {"baskets", "2024-05-01 08:30:00.250"},
                                             {"cashups", "2024-05-02 09:00:00.000Z"},
                                             {"movements", "null"},
                                             {"stocktakes", "null"},
                                             {"supplier_orders", "2024-05-01 08:30:00.250"},
                                             {"tenders", "null"},
                                             {"onhand", "null"}}));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("API call status: 201, Response: {\"CheckSum\":"));
    EXPECT_EQ(static_cast<const CheckSumFields &>(*checkSum), before);
    EXPECT_TRUE(store().checkSumBox().isEmpty());
}

// An error status is logged and swallowed, whereas a dropped connection reaches the caller as
// NetworkError. Callers therefore cannot read a normal return as proof that the stamps were taken.
TEST_F(CheckSumTest, SiteStampsErrorAnswerIsLoggedAndNoAnswerFailsToTheCaller) {
    auto checkSum = test::makeRecord<CheckSum>([](CheckSum &c) { c.sguid = QStringLiteral("s-1"); });
    backend.route("POST", "/checksums", Answer::json(422, R"({"message":"invalid"})"));
    runTask(store().insertSiteCheckSumTransporter(checkSum));
    EXPECT_EQ(log.lines(), (QStringList{R"(API call status: 422, Response: {"message":"invalid"})",
                                        R"(Error: {"message":"invalid"})"}));

    backend.route("POST", "/checksums", Answer::drop());
    EXPECT_THROW(runTask(store().insertSiteCheckSumTransporter(checkSum)), NetworkError);
}

// CompanyBloc

class CompanyTest : public test::StoreTest {
protected:
    CompanyBloc &store() { return registry->get<CompanyBloc>(); }
};

// The company is read back from the file, so the add is known to be saved although nobody is
// notified of it.
TEST_F(CompanyTest, CreateAddsWithoutNotifying) {
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(
        store().createCompany(test::makeRecord<Company>([](Company &c) { c.guid = QStringLiteral("c-1"); })));
    EXPECT_EQ(changed.count(), 0);
    const auto stored = storedRecords<Company>("companyBox");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->guid, "c-1");
}

TEST_F(CompanyTest, UpdateIsPatchedWithNullForMissingValues) {
    backend.addDeviceStoreEndpoints();
    auto company = test::makeRecord<Company>([](Company &c) {
        c.guid = QStringLiteral("c-1");
        // The apostrophe, the space and the accented letter each need a different treatment in an
        // encoded form.
        c.name = QStringLiteral("Joe's Café");
        c.live = 1;
        c.countryCode = QStringLiteral("za");
        c.isSignedIn = true;
        c.OnBoarded = 1;
    });
    runTask(store().updateCompanyTransporter(company));

    ASSERT_EQ(backend.requests().size(), 1u);
    const auto &request = backend.requests()[0];
    EXPECT_EQ(request.method, "PATCH");
    EXPECT_EQ(request.path, "/companies");
    // The raw body is compared to pin the encoding: a space becomes "+", the apostrophe %27 and é
    // its two UTF-8 bytes %C3%A9. The name travels under the key "company", and isSignedIn is not
    // sent.
    EXPECT_EQ(request.body,
              "guid=c-1&company=Joe%27s+Caf%C3%A9&trading_as=null&country_code=za&live=1&OnBoarded=1");
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("API call status: 200, Response: "));
}

TEST_F(CompanyTest, UpdateErrorAnswerIsLoggedAndNoAnswerFailsToTheCaller) {
    auto company = std::make_shared<Company>();
    // 300 is the first status above the 2xx range, so it pins where success ends.
    backend.route("PATCH", "/companies", Answer::json(300, "{}"));
    runTask(store().updateCompanyTransporter(company));
    EXPECT_EQ(log.lines(), (QStringList{"API call status: 300, Response: {}", "Error: {}"}));
    // An empty company still sends all six keys, with "null" also for the numbers live and
    // OnBoarded.
    EXPECT_EQ(backend.requests()[0].body,
              "guid=null&company=null&trading_as=null&country_code=null&live=null&OnBoarded=null");

    backend.route("PATCH", "/companies", Answer::drop());
    EXPECT_THROW(runTask(store().updateCompanyTransporter(company)), NetworkError);
}

// VImageBloc

class VImageTest : public test::StoreTest {
protected:
    VImageBloc &store() { return registry->get<VImageBloc>(); }
};

// The update works on the record already in the box: the file must hold one image with the new
// values, not the old and the new side by side.
TEST_F(VImageTest, FetchedImagesAreAddedAndUpdatedWithoutNotifying) {
    QSignalSpy changed(&store(), &Bloc::changed);
    auto image = test::makeRecord<VImage>([](VImage &i) {
        i.guid = QStringLiteral("p-1");
        i.url = QStringLiteral("old");
    });
    runTask(store().createVImage(image));
    // live is passed as 0 to show that a zero is stored and not skipped as if it were missing.
    runTask(store().updateVImageFromDB(image, 0, QStringLiteral("2048"), QStringLiteral("Product"),
                                       QStringLiteral("https://cdn.invalid/p-1.jpg")));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(image->url, "https://cdn.invalid/p-1.jpg");
    const auto stored = storedRecords<VImage>("imageBox");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->url, "https://cdn.invalid/p-1.jpg");
    EXPECT_EQ(stored[0]->size, "2048");
    EXPECT_EQ(stored[0]->live, 0);
    EXPECT_EQ(stored[0]->type, "Product");
}

TEST_F(VImageTest, UploadSendsTheFieldsAndOneJpegPart) {
    backend.addDeviceStoreEndpoints();
    // Four bytes and seven letters make up the length of 11. The last escape ends at the "p",
    // which is not a hex digit.
    const QByteArray picture("\xFF\xD8\xFF\xE0picture", 11);
    runTask(store().insertVImageTransporter("p-1", "c-1", "Product", picture));
    // Empty guids and an empty picture are not turned away: the request still goes out with one
    // file part, checked below.
    runTask(store().insertVImageTransporter("", "", "User", QByteArray()));

    const auto uploads = backend.requests("POST", "/images");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].form, (test::TextPairs{{"guid", "p-1"}, {"cguid", "c-1"}, {"type", "Product"}}));
    ASSERT_EQ(uploads[0].files.size(), 1);
    EXPECT_EQ(uploads[0].files[0].fieldName, "image");
    // The file name starts with "User-" even for a product's picture; the type travels in the form
    // field alone.
    EXPECT_EQ(uploads[0].files[0].fileName, "User-p-1");
    EXPECT_EQ(uploads[0].files[0].contentType, "image/jpeg");
    EXPECT_EQ(uploads[0].files[0].bytes, picture);
    ASSERT_EQ(uploads[1].files.size(), 1);
    EXPECT_EQ(uploads[1].files[0].fileName, "User-");
    EXPECT_EQ(
        log.lines(),
        (QStringList{R"(Image API call succeeded: 201, Response: {"url":"https://images.invalid/User-p-1"})",
                     R"(Image API call succeeded: 201, Response: {"url":"https://images.invalid/User-"})"}));
    // Uploading leaves the box alone; images get into it through createVImage.
    EXPECT_TRUE(store().imageBox().isEmpty());
}

// Three failures in turn: an error status, a dropped connection and an address refused up front.
// Each leaves one log line, and unlike the other transporters shown here a missing answer does not
// throw.
TEST_F(VImageTest, UploadFailuresAreLoggedAndNeverReachTheCaller) {
    backend.route("POST", "/images", Answer::json(500, R"({"error":"disk full"})"));
    runTask(store().insertVImageTransporter("p-1", "c-1", "Product", "x"));
    backend.route("POST", "/images", Answer::drop());
    EXPECT_NO_THROW(runTask(store().insertVImageTransporter("p-1", "c-1", "Product", "x")));
    qputenv(kBackendUrlVariable, "http://192.0.2.1"); // refused before anything is sent
    // Taken after the two earlier uploads, so an unchanged count proves that the refused address
    // led to no request.
    const auto sentBefore = backend.requests().size();
    EXPECT_NO_THROW(runTask(store().insertVImageTransporter("p-1", "c-1", "Product", "x")));
    EXPECT_EQ(backend.requests().size(), sentBefore);

    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], R"(Image API call failed: 500, Response: {"error":"disk full"})");
    // Compared by its start, since the rest is the network error's own text.
    EXPECT_TRUE(lines[1].startsWith("Error uploading data: ")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "Error uploading data: Refused back-end address (HTTPS required): http://192.0.2.1");
}

// CurrencyBloc and SNSProfileBloc

using HolderStoresTest = test::StoreTest;

// Records go in through the fixture's box and are read through the store's handle, then the
// clearing goes the other way. Both must reach the same open box, or clearing through the store
// would leave the records in place.
TEST_F(HolderStoresTest, HoldTheirBoxesForClearing) {
    box<Currency>("currencyBox").add(test::makeRecord<Currency>([](Currency &c) {
        c.symbol = QStringLiteral("R");
    }));
    box<SNSProfile>("snsProfileBox").add(std::make_shared<SNSProfile>());
    auto &currencies = registry->get<CurrencyBloc>();
    auto &profiles = registry->get<SNSProfileBloc>();
    EXPECT_EQ(currencies.currencyBox().valueAt(0)->symbol, "R");
    EXPECT_EQ(profiles.snsProfileBox().length(), 1);
    // Signing into another company clears them through these handles.
    currencies.currencyBox().clear();
    EXPECT_TRUE(box<Currency>("currencyBox").isEmpty());
}

} // namespace
} // namespace vantro
