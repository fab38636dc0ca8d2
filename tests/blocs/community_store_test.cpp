// The customer and supplier store over real box files and the stand-in back end.
#include "blocs/community_bloc.h"
#include "people_store_fixture.h"
#include "platform/errors.h"
#include "support/backend_data.h"

namespace vantro {
namespace {

using test::Answer;
using test::runTask;
using test::TextPairs;

class CommunityTest : public test::PeopleStoreTest {
protected:
    // Looked up in the registry on every call and not kept, so tests can go on using store() after
    // reopened() has replaced the stores.
    CommunityBloc &store() { return registry->get<CommunityBloc>(); }

    // The returned pointer is the very object in the box, so a test sees what the store does to
    // the record without reading it back. Both sync flags and createdAt are left unset, as for a
    // record that was never sent.
    std::shared_ptr<Community> storedCustomer() {
        auto customer = test::makeRecord<Community>([](Community &c) {
            c.guid = QStringLiteral("cu-1");
            c.cguid = QStringLiteral("c-1");
            c.name = QStringLiteral("Thandi Mokoena");
            c.type = QStringLiteral("0");
            c.live = QStringLiteral("1");
            c.currentBalance = 12.5;
            c.creditLimit = 500;
            c.dailyLimit = 1;
        });
        box<Community>("communityBox").add(customer);
        return customer;
    }

    // Carries no name, daily limit or address1, so a test can tell the values an edit overwrites
    // from those it leaves. Type "2" differs from the stored "0" for the same reason.
    static CustomerEdit edit(const QString &fname) {
        CustomerEdit values;
        values.fname = fname;
        values.sname = QStringLiteral("Dlamini");
        values.email = QStringLiteral("t@example.com");
        values.currentBalance = 40.0;
        values.creditLimit = 100.0;
        values.city = QStringLiteral("Durban");
        values.type = QStringLiteral("2");
        values.live = QStringLiteral("1");
        return values;
    }
};

// One customer goes through creation and sending, then a supplier through its own create and
// update and finally through the customer update. Comparing whole forms pins the set of keys and
// their order as well as the values.
TEST_F(CommunityTest, BlankCustomerAndSupplierFormsInTheirKeyOrder) {
    signInCompany(QStringLiteral("c-1"));
    backend.addWriteEndpoints();
    // The one spy covers both steps: creating a blank customer must leave the count at 0, and the
    // accepted send raises it to 1.
    QSignalSpy changed(&store(), &Bloc::changed);
    const auto customer = runTask(store().createAndRetreiveCustomer());
    // Pending events are run first, so a notification that was merely queued would still be
    // counted.
    test::drainEvents();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(analytics.events, QStringList{"customer_created"});
    EXPECT_TRUE(test::isVersion4Guid(customer->guid));
    EXPECT_TRUE(customer->updatedAt);
    // createdAt stays empty on a local record. It is filled when the back end accepts the record,
    // as the checks after the send show.
    EXPECT_FALSE(customer->createdAt || customer->isSynced || customer->isUploaded);
    ASSERT_EQ(store().communityBox().length(), 1);

    runTask(store().createCustomerTransporter(customer));
    // An unset value goes out as the word "null" and is not dropped from the form. For a blank
    // customer the balance and daily limit are 0.0 while the credit limit is unset, so the three
    // amounts do not look alike.
    const TextPairs customerForm{
        {"guid", *customer->guid}, {"cguid", "c-1"},       {"type", "0"},
        {"name", "null"},          {"fname", "null"},      {"sname", "null"},
        {"email", "null"},         {"number", "null"},     {"current_balance", "0.0"},
        {"credit_limit", "null"},  {"daily_limit", "0.0"}, {"address1", "null"},
        {"address2", "null"},      {"address3", "null"},   {"city", "null"},
        {"states", "null"},        {"zip", "null"},        {"country_code", "null"},
        {"tax_reference", "null"}, {"live", "1"},
    };
    ASSERT_EQ(backend.requests("POST", "/communities").size(), 1u);
    EXPECT_EQ(backend.requests("POST", "/communities")[0].form, customerForm);
    EXPECT_TRUE(customer->isSynced && customer->isUploaded && customer->createdAt);
    EXPECT_EQ(changed.count(), 1);

    // A supplier goes with type "1" whatever it holds, without amounts, live before tax_reference;
    // the customer writes that the upload pass uses send its own type.
    auto supplier = test::makeRecord<Community>([](Community &c) {
        c.guid = QStringLiteral("su-1");
        c.cguid = QStringLiteral("c-1");
        c.name = QStringLiteral("Fresh & Co");
        c.type = QStringLiteral("2");
        c.live = QStringLiteral("1");
        c.taxReference = QStringLiteral("4010");
        c.currentBalance = 3;
    });
    // The supplier is put in the box first, because the transporter calls that follow mark and
    // save the record they are given.
    runTask(store().createCommunity(supplier));
    runTask(store().createSupplierTransporter(supplier));
    runTask(store().updateSupplierTransporter(supplier));
    // The record holds type "2" and a balance of 3, yet the form has type "1" and no amount keys.
    // The same pairs are expected from the POST and from the PATCH.
    const TextPairs supplierForm{
        {"guid", "su-1"},       {"cguid", "c-1"},          {"type", "1"},
        {"name", "Fresh & Co"}, {"fname", "null"},         {"sname", "null"},
        {"email", "null"},      {"number", "null"},        {"address1", "null"},
        {"address2", "null"},   {"address3", "null"},      {"city", "null"},
        {"states", "null"},     {"zip", "null"},           {"country_code", "null"},
        {"live", "1"},          {"tax_reference", "4010"},
    };
    // The customer's POST came earlier to the same path, so the supplier's is the last one.
    EXPECT_EQ(backend.requests("POST", "/communities").back().form, supplierForm);
    EXPECT_EQ(backend.requests("PATCH", "/communities").back().form, supplierForm);
    // The same record now takes the customer path: its own type "2" is sent and the balance 3 is
    // written as "3.0", with a decimal even for a whole amount.
    runTask(store().updateCustomerTransporter(supplier));
    EXPECT_EQ(backend.requests("PATCH", "/communities").back().formValue("type"), "2");
    EXPECT_EQ(backend.requests("PATCH", "/communities").back().formValue("current_balance"), "3.0");
    // The last PATCH wins at the back end too: the "1" from the supplier writes has been replaced
    // by "2".
    EXPECT_EQ(test::valueText(backend.data().find("communities", "su-1")->value("type", Json())), "2");
}

// A company is signed in but has no guid. The customer then gets an empty cguid and the supplier
// "0000", and both forms must carry these values unchanged.
TEST_F(CommunityTest, CustomerCguidIsEmptyWhereTheSuppliersIs0000) {
    signInCompany(std::nullopt);
    backend.addWriteEndpoints();
    const auto customer = runTask(store().createAndRetreiveCustomer());
    // The value is present but empty. Were it unset, this comparison would fail and the form would
    // carry "null" in place of an empty text.
    EXPECT_EQ(customer->cguid, QString());
    // The supplier editor gives a new supplier the company guid by the frame's rule.
    auto supplier = test::makeRecord<Community>([&](Community &c) {
        c.guid = newGuid();
        // For a signed-in company without guid this gives "0000", which is what the second POST is
        // checked for.
        c.cguid = currentCompanyGuid(box<Company>("companyBox"));
        c.type = QStringLiteral("1");
    });
    runTask(store().createCommunity(supplier));
    runTask(store().createCustomerTransporter(customer));
    runTask(store().createSupplierTransporter(supplier));
    // Requests are kept in the order they were sent, so index 0 is the customer and index 1 the
    // supplier.
    const auto posts = backend.requests("POST", "/communities");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].formValue("cguid"), "");
    EXPECT_EQ(posts[1].formValue("cguid"), "0000");

    // No signed-in company: nothing is stored and the caller hears of it.
    box<Company>("companyBox").clear();
    // Emptied so that the comparison below sees just what the failing creation logs, without lines
    // from the two sends.
    log.clear();
    // The failure is both logged and passed on, so a caller cannot take it for a created customer.
    EXPECT_THROW(runTask(store().createAndRetreiveCustomer()), NoElementError);
    EXPECT_EQ(log.lines(), QStringList{"Error creating customer: Bad state: No element"});
    // The two are the customer and supplier stored above; the failed creation added no half-filled
    // record.
    EXPECT_EQ(store().communityBox().length(), 2);
}

// Follows the sync flags through a whole cycle: accepted, edited, refused with a 500, read back
// from the file, accepted again, then edited by the supplier editor. At no point may a change that
// the back end has not taken look synced.
TEST_F(CommunityTest, AnEditAfterASyncIsSentAgainUntilTheBackEndTakesIt) {
    backend.addWriteEndpoints();
    auto customer = storedCustomer();
    // The record has to be synced first, otherwise the flags would be false before the edit and
    // the later check would prove nothing.
    runTask(store().createCustomerTransporter(customer));
    ASSERT_TRUE(customer->isSynced && customer->isUploaded);
    const QDateTime accepted = *customer->createdAt;

    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().updateCustomer(customer, edit(QStringLiteral("Thandi"))));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(analytics.events, QStringList{"customer_updated"});
    // Both flags fall although the back end took the record just before; an edit that left them up
    // would never be sent.
    EXPECT_FALSE(customer->isSynced || customer->isUploaded);
    EXPECT_EQ(customer->name, QStringLiteral("Thandi Mokoena")); // the editor writes the name itself
    EXPECT_EQ(customer->dailyLimit, 1.0);
    EXPECT_EQ(customer->type, QStringLiteral("2"));
    // The edit gives no address1 and the record had none, so the field stays unset and does not
    // turn into an empty text.
    EXPECT_EQ(customer->address1, std::nullopt);

    // The PATCH fails: the change stays unsent, also in the box file.
    backend.failWith("PATCH", "/communities", Answer::json(500, R"({"message":"down"})"), 1);
    log.clear();
    // An error answer does not throw: it is logged once with its status and once as an error, and
    // the call ends normally. A missing answer does throw, as the next test shows.
    runTask(store().updateCustomerTransporter(customer));
    EXPECT_EQ(log.lines(), (QStringList{R"(API call status: 500, Response: {"message":"down"})",
                                        R"(Error: {"message":"down"})"}));
    EXPECT_FALSE(customer->isSynced || customer->isUploaded);
    // The records come back as new objects read from the file, so the test carries on with
    // stored[0] and drops the earlier pointer.
    auto stored = reopened<Community>("communityBox");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_FALSE(stored[0]->isSynced || stored[0]->isUploaded);
    EXPECT_EQ(stored[0]->fname, QStringLiteral("Thandi"));

    // The next send (the upload pass's) reaches the back end and marks it synced.
    customer = stored[0];
    runTask(store().updateCustomerTransporter(customer));
    EXPECT_TRUE(customer->isSynced && customer->isUploaded);
    // Not a strict comparison, because both sends can fall within the same clock tick.
    EXPECT_GE(*customer->createdAt, accepted);
    const Json *remote = backend.data().find("communities", "cu-1");
    ASSERT_TRUE(remote);
    EXPECT_EQ(test::valueText(remote->value("fname", Json())), "Thandi");
    EXPECT_EQ(test::valueText(remote->value("current_balance", Json())), "40.0");

    // The supplier editor's change, saved under the record's own key, is unsent too; a copy that
    // is in no box is not put anywhere.
    customer->name = QStringLiteral("Renamed");
    runTask(store().updateCommunityOnboarding(customer));
    ASSERT_EQ(store().communityBox().values().size(), 1u);
    // Compares pointers: the record is saved in place, neither replaced by a copy nor added a
    // second time.
    EXPECT_EQ(store().communityBox().values()[0], customer);
    EXPECT_FALSE(customer->isSynced || customer->isUploaded);
    // Takes over just the field values, so the new object has no box and no key to be saved under.
    auto copy = std::make_shared<Community>(static_cast<const CommunityFields &>(*customer));
    runTask(store().updateCommunityOnboarding(copy));
    EXPECT_EQ(store().communityBox().values().size(), 1u);
    // The copy's call records no event either: two onboarding updates were made but
    // "community_updated" appears once.
    EXPECT_EQ(analytics.events, (QStringList{"customer_updated", "community_updated"}));
}

// Separates three outcomes of a write: an error status, a 2xx whose body is not the record, and no
// answer at all. The first two leave the record unsynced without throwing; the last throws.
TEST_F(CommunityTest, RefusedAndUnansweredWrites) {
    auto customer = storedCustomer();
    backend.route("POST", "/communities", Answer::json(422, R"({"message":"bad"})"));
    runTask(store().createCustomerTransporter(customer));
    // Creating logs a fixed text after the status line, where updating logs the answer's body.
    EXPECT_EQ(log.lines(), (QStringList{R"(API call status: 422, Response: {"message":"bad"})",
                                        "Error creating community in Transporter"}));
    EXPECT_FALSE(customer->isSynced || customer->createdAt);

    // A 2xx that is not the record is no acceptance either.
    backend.route("POST", "/communities", Answer::json(299, "{}"));
    runTask(store().createSupplierTransporter(customer));
    EXPECT_FALSE(customer->isSynced || customer->createdAt);

    // The status is again 299 and just the body differs from the step before, so it is the
    // returned record that makes the write count as accepted.
    backend.route("POST", "/communities", test::recordAnswer(299, QStringLiteral("cu-1")));
    runTask(store().createSupplierTransporter(customer));
    EXPECT_TRUE(customer->isSynced && customer->createdAt);

    backend.route("PATCH", "/communities", Answer::drop());
    EXPECT_THROW(runTask(store().updateCustomerTransporter(customer)), NetworkError);
}

// Deleting at the back end leaves the local box alone whatever the answer, so one stored customer
// serves both rounds.
TEST_F(CommunityTest, DeleteAnswered204IsAnErrorAndTheRecordStays) {
    auto customer = storedCustomer();
    for (const int status : {200, 204}) {
        SCOPED_TRACE(status);
        backend.route("DELETE", "/communities", Answer::json(status, "{}"));
        log.clear();
        runTask(store().deleteCommunityTransporter(customer));
        EXPECT_EQ(backend.requests().back().form, (TextPairs{{"guid", "cu-1"}}));
        // A 200 logs the status line alone; a 204 adds an error line. That line ends after "Error:
        // " because a 204 answer has no body to show.
        EXPECT_EQ(log.lines().size(), status == 200 ? 1 : 2);
        if (status == 204) {
            EXPECT_EQ(log.lines().back(), "Error: ");
        }
    }
    EXPECT_EQ(store().communityBox().length(), 1);
}

// Checks which fields a fetch may overwrite. Local names, billing details not fetched, the image
// path, the acceptance stamp and the flags must all survive, or a fetch would undo local work or
// cause a needless upload.
TEST_F(CommunityTest, FetchedValuesLeaveNamesImageStampsAndFlags) {
    auto customer = storedCustomer();
    customer->billingFName = QStringLiteral("Bill");
    customer->billingEmail = QStringLiteral("bill@example.com");
    customer->isSynced = customer->isUploaded = true;
    // A fixed time in the past, so that the updatedAt check at the end can be strict.
    const QDateTime accepted(QDate(2024, 5, 1), QTime(8, 0));
    customer->createdAt = accepted;
    // Set up before the image update, so the count of 0 covers that call as well as the fetch.
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().updateCommunityImage(customer, QStringLiteral("/images/cu-1.png")));

    FetchedCommunity values;
    values.fname = QStringLiteral("T");
    values.live = QStringLiteral("0");
    values.type = QStringLiteral("0");
    values.description = QStringLiteral("Regular");
    // Zeros are given on purpose: they must replace the stored amounts and not be taken for
    // missing values. The credit limit goes from 500 to 0.
    values.currentBalance = 0;
    values.dailyLimit = 0;
    values.creditLimit = 0;
    values.lat = QStringLiteral("-29.85");
    values.billingCity = QStringLiteral("Pinetown");
    runTask(store().updateCommunityFromDB(customer, values));
    test::drainEvents();
    EXPECT_EQ(changed.count(), 0);

    // Read from the file, so the checks cover what was saved and not just the object in memory.
    const auto stored = reopened<Community>("communityBox");
    ASSERT_EQ(stored.size(), 1u);
    const Community &c = *stored[0];
    EXPECT_EQ(c.name, QStringLiteral("Thandi Mokoena"));
    EXPECT_EQ(c.billingFName, QStringLiteral("Bill"));
    EXPECT_EQ(c.billingEmail, QStringLiteral("bill@example.com"));
    EXPECT_EQ(c.imagePath, QStringLiteral("/images/cu-1.png"));
    EXPECT_EQ(c.createdAt, accepted);
    EXPECT_TRUE(c.isSynced && c.isUploaded);
    EXPECT_EQ(c.fname, QStringLiteral("T"));
    EXPECT_EQ(c.live, QStringLiteral("0"));
    EXPECT_EQ(c.description, QStringLiteral("Regular"));
    EXPECT_EQ(c.creditLimit, 0.0);
    EXPECT_EQ(c.lat, QStringLiteral("-29.85"));
    EXPECT_EQ(c.billingCity, QStringLiteral("Pinetown"));
    EXPECT_EQ(c.sname, std::nullopt);
    EXPECT_TRUE(c.updatedAt && *c.updatedAt > accepted);
}

} // namespace
} // namespace vantro
