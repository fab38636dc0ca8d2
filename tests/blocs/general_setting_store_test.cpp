// The general-setting store over a real box file and the stand-in back end.
#include "blocs/general_setting_bloc.h"
#include "platform/errors.h"
#include "store_fixture.h"

namespace vantro {
namespace {

using test::Answer;
using test::runTask;

// One row of test data: the three columns that decide a flag. They are plain C strings so that
// rows can be written as brace lists in the case tables; addSetting turns them into a record.
struct StoredSetting {
    const char *key;
    qint64 active;
    const char *value;
};

class GeneralSettingTest : public test::StoreTest {
protected:
    GeneralSettingBloc &store() { return registry->get<GeneralSettingBloc>(); }

    // The guids c-1 and s-1 come back as cguid and sguid in the posted form and on the new record.
    // Inserting a setting needs a signed-in site, so a test that creates one successfully calls
    // this first; patching a stored setting works without it.
    void signIn() {
        box<Company>("companyBox").add(test::makeRecord<Company>([](Company &c) {
            c.guid = QStringLiteral("c-1");
            c.isSignedIn = true;
        }));
        box<Site>("siteBox").add(test::makeRecord<Site>([](Site &s) {
            s.guid = QStringLiteral("s-1");
            s.isSignedIn = true;
        }));
    }

    // Puts a record into the box directly, past the store, so no request is sent. The returned
    // pointer is the object the box holds: a test can edit it and the store sees the edit.
    std::shared_ptr<GeneralSetting> addSetting(const StoredSetting &stored) {
        auto setting = test::makeRecord<GeneralSetting>([&](GeneralSetting &g) {
            // The number is the box length before the add, so the first record is g-0 and the
            // second g-1. After a delete or a clear a number can come up again, so the guids
            // differ only while the box just grows.
            g.guid = QStringLiteral("g-%1").arg(box<GeneralSetting>("generalSettingBox").length());
            g.setting = QString::fromLatin1(stored.key);
            g.active = stored.active;
            g.value = QString::fromLatin1(stored.value);
        });
        box<GeneralSetting>("generalSettingBox").add(setting);
        return setting;
    }

    std::vector<std::shared_ptr<GeneralSetting>> stored() {
        return storedRecords<GeneralSetting>("generalSettingBox");
    }
};

// The lookup takes the first record whose key matches exactly and whose active is 1, and the flag
// is on if that record's value is the text "1". Later records of the same key are not consulted.
TEST_F(GeneralSettingTest, FlagIsTheValueOfTheFirstActiveRecordOfTheKey) {
    struct Case {
        const char *name;
        std::vector<StoredSetting> records;
        bool enabled;
    };
    // With values 0 then 1, both active, the first decides and the flag is off; make the first one
    // inactive and the second decides, so it is on. The "no record" row does store a record, but
    // under another key. The last row differs from the key asked for by capitals and by a trailing
    // space.
    const Case cases[] = {
        {"no record", {{"auto_print_receipts", 1, "1"}}, false},
        {"first active counts", {{"blind_cashup", 1, "0"}, {"blind_cashup", 1, "1"}}, false},
        {"inactive skipped", {{"blind_cashup", 0, "1"}, {"blind_cashup", 1, "1"}}, true},
        {"only \"1\" is on", {{"blind_cashup", 1, "true"}}, false},
        {"key compared exactly", {{"Blind_Cashup", 1, "1"}, {"blind_cashup ", 1, "1"}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row must start from an empty box, because a matching record left by an earlier row
        // would come first and decide the result.
        box<GeneralSetting>("generalSettingBox").clear();
        for (const StoredSetting &record : c.records)
            addSetting(record);
        EXPECT_EQ(store().isSettingEnabled("blind_cashup"), c.enabled);
    }
}

// Runs one flag through add, in-memory edit, key change, delete, deactivation and clear. A store
// that remembered an answer or a matching record without noticing one of these changes would fail
// here.
TEST_F(GeneralSettingTest, FlagFollowsEveryChangeOfTheBox) {
    EXPECT_FALSE(store().isSettingEnabled("blind_stocktake"));
    auto setting = addSetting({"blind_stocktake", 1, "1"});
    EXPECT_TRUE(store().isSettingEnabled("blind_stocktake"));
    setting->value = QStringLiteral("0"); // an edit in memory, not saved
    EXPECT_FALSE(store().isSettingEnabled("blind_stocktake"));
    setting->value = QStringLiteral("1");
    // This record starts under another key and gets the right one through save, so the store has
    // to notice a change of key and not just a change of value.
    auto other = addSetting({"x", 1, "1"});
    other->setting = QStringLiteral("blind_stocktake");
    other->save();
    // Index 0 is the record added first. With it gone, the renamed one is the sole match, and the
    // flag stays on only if the rename was seen.
    store().generalSettingBox().deleteAt(0);
    EXPECT_TRUE(store().isSettingEnabled("blind_stocktake"));
    other->active = 0;
    other->save();
    EXPECT_FALSE(store().isSettingEnabled("blind_stocktake"));
    // The flag is already off at this point, so a fresh active record turns it on again; otherwise
    // the check after the clear would prove nothing.
    addSetting({"blind_stocktake", 1, "1"});
    store().generalSettingBox().clear();
    EXPECT_FALSE(store().isSettingEnabled("blind_stocktake"));
}

// Follows a key with no record through the insert path: the store makes a guid, takes company and
// site from the signed-in records, posts the form and marks the record once the server has
// accepted it.
TEST_F(GeneralSettingTest, NewSettingIsPostedWithoutCreatedAtAndMarkedSynced) {
    signIn();
    backend.addWriteEndpoints();
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().upsertGeneralSetting("doc_no_prefix", "S"));

    // Stops the test on a wrong count, since the next line indexes the list.
    ASSERT_EQ(backend.requests().size(), 1u);
    const auto &request = backend.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/settings");
    const auto all = stored();
    ASSERT_EQ(all.size(), 1u);
    const GeneralSetting &record = *all[0];
    ASSERT_TRUE(record.guid);
    // The store makes up the guid, so its text can't be known in advance; the test checks its
    // length and then expects the same guid in the form.
    EXPECT_EQ(record.guid->size(), 36);
    // The whole form is compared, so an extra field fails as well as a missing one. There is no
    // created_at pair, although the record has a createdAt once the call is done: that stamp comes
    // with the acceptance.
    EXPECT_EQ(request.form, (test::TextPairs{{"guid", *record.guid},
                                             {"cguid", "c-1"},
                                             {"sguid", "s-1"},
                                             {"setting", "doc_no_prefix"},
                                             {"value", "S"},
                                             {"active", "1"}}));
    EXPECT_EQ(record.cguid, "c-1");
    EXPECT_EQ(record.sguid, "s-1");
    EXPECT_EQ(record.value, "S");
    EXPECT_EQ(record.active, 1);
    EXPECT_TRUE(record.updatedAt);
    EXPECT_TRUE(record.createdAt);
    EXPECT_TRUE(record.isSynced);
    EXPECT_TRUE(record.isUploaded);
    EXPECT_GE(changed.count(), 1);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("API call status: 201, Response: "));
}

// Removing a setting does not delete its record: the value is blanked and active goes to 0. The
// next upsert finds the inactive record by its key and patches it, so guid and creation stamp live
// on and no second record appears.
TEST_F(GeneralSettingTest, SwitchingOffAndOnAgainKeepsOneRecordAndItsGuid) {
    signIn();
    backend.addWriteEndpoints();
    runTask(store().upsertGeneralSetting("auto_print_receipts", "1"));
    const auto first = store().generalSettingBox().valueAt(0);
    // The guid and stamp are copied out now, because the later calls change the stored record and
    // the checks need the values from before.
    const QString guid = *first->guid;
    const QDateTime createdAt = *first->createdAt;

    // Created after the first upsert, so the count of 1 below belongs to the removal alone.
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().removeGeneralSetting("auto_print_receipts"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(store().isSettingEnabled("auto_print_receipts"));
    auto all = stored();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->value, "");
    EXPECT_EQ(all[0]->active, 0);
    const auto deletes = backend.requests("DELETE", "/settings");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].form, (test::TextPairs{{"guid", guid}}));

    runTask(store().upsertGeneralSetting("auto_print_receipts", "1"));
    EXPECT_TRUE(store().isSettingEnabled("auto_print_receipts"));
    const auto patches = backend.requests("PATCH", "/settings");
    ASSERT_EQ(patches.size(), 1u);
    // This time created_at is part of the form, since the record got its stamp when the earlier
    // POST was accepted.
    EXPECT_EQ(patches[0].form, (test::TextPairs{{"guid", guid},
                                                {"cguid", "c-1"},
                                                {"sguid", "s-1"},
                                                {"setting", "auto_print_receipts"},
                                                {"value", "1"},
                                                {"active", "1"},
                                                {"created_at", textForm(createdAt)}}));
    all = stored();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->guid, guid);
    EXPECT_EQ(all[0]->value, "1");
    EXPECT_EQ(all[0]->active, 1);
    EXPECT_EQ(all[0]->createdAt, createdAt); // the first acceptance's stamp stays
    EXPECT_TRUE(uncaught.isEmpty());
}

// No one is signed in here, yet the upsert succeeds: a patch sends the company and site stored on
// the record and looks up neither. Values the record lacks go out as the text "null". Acceptance
// then fills createdAt, while updatedAt stays empty, unlike after an insert.
TEST_F(GeneralSettingTest, PatchOfANeverAcceptedRecordSendsNullAndKeepsItsStamps) {
    backend.addWriteEndpoints();
    auto setting = addSetting({"till_sort_order", 0, ""});
    runTask(store().upsertGeneralSetting("till_sort_order", "price desc"));
    const auto patches = backend.requests("PATCH", "/settings");
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].formValue("created_at"), "null");
    EXPECT_EQ(patches[0].formValue("cguid"), "null");
    EXPECT_EQ(patches[0].formValue("value"), "price desc");
    EXPECT_FALSE(setting->updatedAt);
    EXPECT_TRUE(setting->isSynced);
    EXPECT_TRUE(setting->createdAt);
}

// Each operation reports a refusal in its own way: the insert logs the status and an error text,
// the patch logs the status alone, and the delete treats a 204 as an error too. None of them
// throws.
TEST_F(GeneralSettingTest, FailedWritesLogTheirOwnTextsAndLeaveTheRecordUnsynced) {
    signIn();
    backend.route("POST", "/settings", Answer::json(500, R"({"error":"down"})"));
    backend.route("PATCH", "/settings", Answer::json(422, R"({"error":"bad"})"));
    backend.route("DELETE", "/settings", Answer::json(204, ""));
    runTask(store().upsertGeneralSetting("blind_cashup", "1"));
    // The failed POST has already left its record in the box, so this second call takes the patch
    // path.
    runTask(store().upsertGeneralSetting("blind_cashup", "0"));
    runTask(store().removeGeneralSetting("blind_cashup"));
    EXPECT_EQ(log.lines(),
              (QStringList{R"(API call status: 500, Response: {"error":"down"})",
                           "Error inserting generalSetting in db",
                           R"(API call status: 422, Response: {"error":"bad"})",
                           "API call status: 204, Response: ", "Error deleting generalSetting"}));
    const auto all = stored();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_FALSE(all[0]->isSynced);
    EXPECT_FALSE(all[0]->createdAt);
}

// With no answer at all, the calls log one line each and return normally. The record stays between
// calls, which sets the order of the texts: create, update, delete. In the bulk call merchant_id
// is new and blind_cashup still exists, though inactive, so one is a create and the other an
// update; the first failure does not stop the second entry.
TEST_F(GeneralSettingTest, RequestsWithoutAnswerAreLoggedAndSwallowed) {
    signIn();
    for (const char *method : {"POST", "PATCH", "DELETE"})
        backend.route(method, "/settings", Answer::drop());
    runTask(store().upsertGeneralSetting("blind_cashup", "1"));
    runTask(store().upsertGeneralSetting("blind_cashup", "1"));
    runTask(store().removeGeneralSetting("blind_cashup"));
    runTask(store().upsertGeneralSettingsBulk({{"merchant_id", "m-1"}, {"blind_cashup", "1"}}));
    EXPECT_EQ(log.lines(),
              (QStringList{"Error creating on remote database", "Error updating on remote database",
                           "Error deleting on remote database", "Error creating on remote DB for merchant_id",
                           "Error updating on remote DB for blind_cashup"}));
}

// The lookup by key comes first, and when it finds nothing the removal ends there: one log line,
// no request and no signal.
TEST_F(GeneralSettingTest, RemovingAKeyWithoutRecordSendsNothing) {
    backend.addWriteEndpoints();
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().removeGeneralSetting("number_of_receipts"));
    EXPECT_EQ(log.lines(), QStringList{"Error deleting generalSetting: Bad state: No element"});
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(GeneralSettingTest, BulkWritesEachEntryInOrderAndNotifiesOnce) {
    signIn();
    backend.addWriteEndpoints();
    auto existing = addSetting({"nueft_timeout", 0, ""});
    QSignalSpy changed(&store(), &Bloc::changed);
    // An empty list must not emit changed, since nothing was written.
    runTask(store().upsertGeneralSettingsBulk({}));
    EXPECT_EQ(changed.count(), 0);

    // Requests follow the order of the list: terminal_id has no record and is posted, then
    // nueft_timeout is found inactive and patched. The box order is the other way round, because
    // the existing record keeps index 0 and the new one is appended.
    runTask(store().upsertGeneralSettingsBulk({{"terminal_id", "t-9"}, {"nueft_timeout", "60000"}}));
    ASSERT_EQ(backend.requests().size(), 2u);
    EXPECT_EQ(backend.requests()[0].method, "POST");
    EXPECT_EQ(backend.requests()[0].formValue("setting"), "terminal_id");
    EXPECT_EQ(backend.requests()[1].method, "PATCH");
    EXPECT_EQ(backend.requests()[1].formValue("value"), "60000");
    const auto all = stored();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->value, "60000");
    EXPECT_EQ(all[0]->active, 1);
    EXPECT_EQ(all[1]->setting, "terminal_id");
    EXPECT_TRUE(uncaught.isEmpty());
}

// The company is signed in but there is no site, so an insert throws to the caller before it
// stores or sends anything. A bulk call is not rolled back: entries handled before the failing one
// stay written.
TEST_F(GeneralSettingTest, NoSignedInSiteFailsBeforeAnythingIsStored) {
    box<Company>("companyBox").add(test::makeRecord<Company>([](Company &c) { c.isSignedIn = true; }));
    backend.addWriteEndpoints();
    // This key already has a record, so its bulk entry is a patch and gets through without a site;
    // the entry after it needs an insert and throws.
    addSetting({"blind_cashup", 0, ""});
    QSignalSpy changed(&store(), &Bloc::changed);
    EXPECT_THROW(runTask(store().upsertGeneralSetting("doc_no_prefix", "S")), NoElementError);
    EXPECT_THROW(runTask(store().upsertGeneralSettingsBulk({{"blind_cashup", "1"}, {"doc_no_prefix", "S"}})),
                 NoElementError);
    EXPECT_EQ(changed.count(), 1); // only the sync marking of the entry before the failure
    // The one request is the patch of blind_cashup; neither attempt at doc_no_prefix got as far as
    // the back end.
    EXPECT_EQ(backend.requests().size(), 1u);
    const auto all = stored();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->value, "1");
}

// Records that come from the server are written to the box without a changed signal. An update
// replaces the passed fields but leaves active alone, so a setting switched off locally stays off.
TEST_F(GeneralSettingTest, FetchedSettingsAreUpsertedWithoutNotifying) {
    QSignalSpy changed(&store(), &Bloc::changed);
    auto fetched = test::makeRecord<GeneralSetting>([](GeneralSetting &g) {
        g.guid = QStringLiteral("g-1");
        g.setting = QStringLiteral("blind_cashup");
        g.value = QStringLiteral("1");
        g.active = 1;
        g.isSynced = g.isUploaded = true;
    });
    runTask(store().createGeneralSettingFromDB(fetched));
    EXPECT_TRUE(store().isSettingEnabled("blind_cashup"));
    fetched->active = 0; // local state the fetch must keep
    // The guid, company and key all get texts that differ from the old ones and from each other,
    // so the checks below would show a mix-up among these positional arguments.
    runTask(store().updateGeneralSettingFromDB(fetched, QStringLiteral("g-2"), QStringLiteral("c-2"),
                                               QStringLiteral("s-2"), QStringLiteral("blind_stocktake"),
                                               QStringLiteral("1")));
    EXPECT_EQ(changed.count(), 0);
    const auto all = stored();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->guid, "g-2");
    EXPECT_EQ(all[0]->cguid, "c-2");
    EXPECT_EQ(all[0]->setting, "blind_stocktake");
    EXPECT_EQ(all[0]->active, 0);
    EXPECT_TRUE(all[0]->isSynced);

    // Closing the box comes last because the checks above still read it. The create then fails
    // inside the store, which logs the error and does not pass it on.
    store().generalSettingBox().close();
    runTask(store().createGeneralSettingFromDB(std::make_shared<GeneralSetting>()));
    EXPECT_EQ(log.lines(),
              QStringList{"Error creating generalSetting from DB: Box has already been closed."});
}

} // namespace
} // namespace vantro
