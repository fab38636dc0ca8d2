// The tender-type and tender stores over real box files and the stand-in back end.
#include "blocs/tender_bloc.h"
#include "blocs/tender_type_bloc.h"
#include "platform/errors.h"
#include "store_fixture.h"

namespace vantro {
namespace {

using test::Answer;
using test::runTask;

// Adds a company marked as signed in. Passing no guid gives the case where a company is found but
// has no identifier to send.
void signInCompany(db::Box<Company> companies, std::optional<QString> guid) {
    companies.add(test::makeRecord<Company>([&](Company &c) {
        c.guid = std::move(guid);
        c.isSignedIn = true;
    }));
}

// The guid doubles as the name, and index is left unset, which later shows up as the text "null"
// in a posted form. Passing no category gives a record that can be stored but not sent.
std::shared_ptr<TenderType> tenderTypeOf(const char *guid, std::optional<qint64> category) {
    return test::makeRecord<TenderType>([&](TenderType &t) {
        t.guid = QString::fromLatin1(guid);
        t.name = QString::fromLatin1(guid);
        t.category = category;
    });
}

// TenderTypeBloc

class TenderTypeTest : public test::StoreTest {
protected:
    TenderTypeBloc &store() { return registry->get<TenderTypeBloc>(); }
};

// Runs each built-in creation through the same path: the record is stored, posted, marked as
// synced and reported to analytics. The number kept in the record and the text sent for it are
// separate values, so both are checked.
TEST_F(TenderTypeTest, BuiltInTypesAreStoredAndPostedWithTheirCategoryTexts) {
    setCurrentFlavor(Flavor::production); // analytics events leave the till only here
    signInCompany(box<Company>("companyBox"), QStringLiteral("c-1"));
    backend.addWriteEndpoints();
    QSignalSpy changed(&store(), &Bloc::changed);
    struct Case {
        // Pointer to the member coroutine that creates the type, so one loop body can drive the
        // four methods.
        QCoro::Task<std::shared_ptr<TenderType>> (TenderTypeBloc::*create)();
        const char *name;
        qint64 category;
        // Text posted as the category. On creation it need not match the kind's usual text:
        // Account goes out as "account" here but as "Account" in a later update.
        const char *sent;
        const char *event;
    };
    const Case cases[] = {
        {&TenderTypeBloc::createCashTenderType, "Cash", 0, "Cash", "cash_tenderType_created"},
        {&TenderTypeBloc::createCardTenderType, "Card", 1, "Card", "card_tenderType_created"},
        {&TenderTypeBloc::createAccountTenderType, "Account", 2, "account", "account_tenderType_created"},
        {&TenderTypeBloc::createEftTenderType, "PAX", 13, "PAX", "nueft_tenderType_created"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto created = runTask((store().*c.create)());
        EXPECT_EQ(created->name, c.name);
        EXPECT_EQ(created->category, c.category);
        // Built-in types take their category number as their index too, so PAX gets 13 for both.
        EXPECT_EQ(created->index, c.category);
        EXPECT_EQ(created->live, "1");
        EXPECT_EQ(created->cguid, "c-1");
        EXPECT_TRUE(created->createdAt);
        EXPECT_FALSE(created->updatedAt);
        EXPECT_TRUE(created->isSynced); // the back end took it: a list read that lacks it may remove it
        EXPECT_EQ(created->guid->size(), 36);
        const auto &request = backend.requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/tender_types");
        EXPECT_EQ(request.form, (test::TextPairs{{"guid", *created->guid},
                                                 {"cguid", "c-1"},
                                                 {"index", QString::number(c.category)},
                                                 {"category", c.sent},
                                                 {"name", c.name}}));
        // The analytics event only arrives once the event loop has run, so it must be drained
        // before the list is read.
        test::drainEvents();
        ASSERT_FALSE(analytics.events.isEmpty());
        EXPECT_EQ(analytics.events.back(), c.event);
    }
    // Creating built-in types does not emit changed, whereas creating a custom type does.
    EXPECT_EQ(changed.count(), 0);
    const auto stored = storedRecords<TenderType>("tenderTypeBox");
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[3]->name, "PAX");

    // The Account type's later update sends its kind's text, not "account".
    runTask(registry->get<TenderTypeBloc>().updateTenderTypeTransporter(stored[2]));
    EXPECT_EQ(backend.requests().back().method, "PATCH");
    EXPECT_EQ(backend.requests().back().formValue("category"), "Account");
}

// The arguments after the name are category and then index: 8 is sent as the text "Zapper" and 5
// as the index. A company without a guid is no error, and "0000" takes its place both in the
// record and in the form.
TEST_F(TenderTypeTest, CustomTypeNotifiesAndACompanyWithoutGuidGivesZeros) {
    setCurrentFlavor(Flavor::production);
    signInCompany(box<Company>("companyBox"), std::nullopt);
    backend.addWriteEndpoints();
    QSignalSpy changed(&store(), &Bloc::changed);
    const auto created = runTask(store().createCustomTenderType("Zapper till", 8, 5));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(created->cguid, "0000");
    EXPECT_EQ(backend.requests().back().form, (test::TextPairs{{"guid", *created->guid},
                                                               {"cguid", "0000"},
                                                               {"index", "5"},
                                                               {"category", "Zapper"},
                                                               {"name", "Zapper till"}}));
    test::drainEvents();
    EXPECT_EQ(analytics.events, QStringList{"custom_tenderType_created"});
}

// The two failures happen at different steps. The company is looked up before the record is
// stored, so without one the box stays empty; the request comes after storing, so a lost
// connection leaves the record behind. Both are logged and then raised to the caller.
TEST_F(TenderTypeTest, CreationFailuresAreLoggedAndRaised) {
    setCurrentFlavor(Flavor::production);
    // No company: nothing is stored.
    EXPECT_THROW(runTask(store().createCashTenderType()), NoElementError);
    EXPECT_TRUE(store().tenderTypeBox().isEmpty());
    // No answer: the stored record stays.
    signInCompany(box<Company>("companyBox"), QStringLiteral("c-1"));
    backend.route("POST", "/tender_types", Answer::drop());
    EXPECT_THROW(runTask(store().createCustomTenderType("Voucher", 11, 4)), NetworkError);
    EXPECT_EQ(store().tenderTypeBox().length(), 1);
    EXPECT_EQ(log.lines(),
              (QStringList{"Error creating cash_tenderType", "Error creating custom_tenderType"}));
    EXPECT_TRUE(analytics.events.isEmpty());
}

// An answer with an error status does not raise: the 400 adds an "Error:" line after the status
// line, and the call returns normally. Only a request without any answer throws, as the dropped
// connection in the previous test shows.
TEST_F(TenderTypeTest, WriteAnswersAreOnlyLogged) {
    auto tenderType = tenderTypeOf("t-1", 1);
    backend.route("DELETE", "/tender_types", Answer::json(204, ""));
    backend.route("PATCH", "/tender_types", Answer::json(400, R"({"error":"bad"})"));
    runTask(store().deleteTenderTypeTransporter(tenderType));
    runTask(store().updateTenderTypeTransporter(tenderType));
    EXPECT_EQ(backend.requests()[0].form, (test::TextPairs{{"guid", "t-1"}}));
    // The record has no index, and the form carries the word "null" for it instead of leaving the
    // field out.
    EXPECT_EQ(backend.requests()[1].formValue("index"), "null");
    EXPECT_EQ(
        log.lines(),
        (QStringList{"API call status: 204, Response: ", R"(API call status: 400, Response: {"error":"bad"})",
                     R"(Error: {"error":"bad"})"}));
    // The refused update must not mark the record as synced.
    EXPECT_FALSE(tenderType->isSynced);

    // A type without category cannot be sent.
    const auto sent = backend.requests().size();
    EXPECT_THROW(runTask(store().insertTenderTypeTransporter(tenderTypeOf("t-2", std::nullopt))),
                 ArgumentError);
    EXPECT_EQ(backend.requests().size(), sent);
}

TEST_F(TenderTypeTest, FetchedTypesAreUpsertedWithoutNotifying) {
    QSignalSpy changed(&store(), &Bloc::changed);
    auto fetched = tenderTypeOf("t-1", 0);
    // Both flags are set to make the record look like one that came from the back end, with
    // nothing left to send.
    fetched->isSynced = fetched->isUploaded = true;
    runTask(store().createTenderType(fetched));
    // The arguments are category, index and name, followed by the record to change. The stored
    // count of 1 below shows that the existing record is updated and no second one is added.
    runTask(store().updateTenderType(3, 7, "EFT", fetched));
    EXPECT_EQ(changed.count(), 0);
    const auto stored = storedRecords<TenderType>("tenderTypeBox");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->category, 3);
    EXPECT_EQ(stored[0]->index, 7);
    EXPECT_EQ(stored[0]->name, "EFT");
    EXPECT_TRUE(stored[0]->isSynced);
    // A null record is logged as an error and does not throw, unlike the failures when creating a
    // type.
    runTask(registry->get<TenderTypeBloc>().updateTenderType(0, 0, "", nullptr));
    EXPECT_EQ(log.lines(), QStringList{"Error updating tender type: Bad state: No element"});
}

// TenderBloc

class TenderTest : public test::StoreTest {
protected:
    TenderBloc &store() { return registry->get<TenderBloc>(); }

    // Signs in a site, which creating a tender requires. Passing std::nullopt keeps the site
    // signed in but without a guid, so that tenders fall back to "0000".
    void signInSite(std::optional<QString> guid = QStringLiteral("s-1")) {
        box<Site>("siteBox").add(test::makeRecord<Site>([&](Site &s) {
            s.guid = std::move(guid);
            s.isSignedIn = true;
        }));
    }
};

// Creating and sending are two separate steps. The first stores the tender, notifies and reports
// to analytics without any request; the second posts it and, once accepted, sets both flags and
// the creation stamp.
TEST_F(TenderTest, CashTenderIsStoredUnsentAndPostedInItsForm) {
    setCurrentFlavor(Flavor::production);
    signInSite();
    backend.addWriteEndpoints();
    QSignalSpy changed(&store(), &Bloc::changed);
    const auto tender = runTask(store().createAndRetrieveTender("b-1", "t-cash", 0, "Cash", 50));
    EXPECT_EQ(changed.count(), 1);
    test::drainEvents();
    EXPECT_EQ(analytics.events, QStringList{"tender_created"});
    // Checked after the event loop has been drained, so a request started in the background would
    // have had a chance to show up.
    EXPECT_TRUE(backend.requests().empty());
    // The category is passed as the number 0 but kept as text, both in the record and in the form.
    EXPECT_EQ(tender->category, "0");
    EXPECT_EQ(tender->amount, 50.0);
    EXPECT_EQ(tender->checked, 0);
    // The creation stamp stays empty until the tender has been sent; only the update stamp is set
    // at this point.
    EXPECT_FALSE(tender->createdAt);
    EXPECT_TRUE(tender->updatedAt);
    EXPECT_FALSE(tender->isSynced || tender->isUploaded);
    // Shared pointers are compared here, so the box must hold the very object that was returned.
    // Sending that object later therefore changes the stored record too.
    EXPECT_EQ(store().tenderBox().valueAt(0), tender);

    runTask(store().insertTenderTransporter(tender));
    ASSERT_EQ(backend.requests().size(), 1u);
    EXPECT_EQ(backend.requests()[0].path, "/tenders");
    // The amount was given as 50 and is posted as "50.0": it is a double, and its text keeps the
    // decimal part.
    EXPECT_EQ(backend.requests()[0].form, (test::TextPairs{{"guid", *tender->guid},
                                                           {"sguid", "s-1"},
                                                           {"basket_guid", "b-1"},
                                                           {"tender_type_id", "t-cash"},
                                                           {"category", "0"},
                                                           {"title", "Cash"},
                                                           {"amount", "50.0"},
                                                           {"checked", "0"}}));
    const auto stored = storedRecords<Tender>("tenderBox");
    ASSERT_EQ(stored.size(), 1u);
    // Read back from storage, so the marking was written and not just set on the object in memory.
    EXPECT_TRUE(stored[0]->isSynced && stored[0]->isUploaded);
    EXPECT_TRUE(stored[0]->createdAt);
}

// Change is recorded as a tender with a negative amount: 2.5 becomes -2.5. Its type is the first
// cash type in box order, so the card type at position 0 is passed over and "t-cash" wins over
// "t-cash-2".
TEST_F(TenderTest, ChangeGoesNegativeOnTheFirstCashType) {
    signInSite(std::nullopt);
    auto types = box<TenderType>("tenderTypeBox");
    types.add(tenderTypeOf("t-card", 1));
    types.add(tenderTypeOf("t-cash", 0));
    types.add(tenderTypeOf("t-cash-2", 0));
    const auto change = runTask(store().createAndRetrieveChangeTender("b-1", 2.5));
    EXPECT_EQ(change->title, "Change");
    EXPECT_EQ(change->amount, -2.5);
    EXPECT_EQ(change->tenderTypeGuid, "t-cash");
    EXPECT_EQ(change->category, "0");
    EXPECT_EQ(change->sguid, "0000");

    // A type without category counts as cash.
    types.putAt(0, tenderTypeOf("t-none", std::nullopt));
    EXPECT_EQ(runTask(store().createAndRetrieveChangeTender("b-2", 1))->tenderTypeGuid, "t-none");
}

// Covers three refusals: no cash type, a category number that is not accepted, and no signed-in
// site. The first two stop the change tender before anything is logged, while the missing site is
// logged by the creation itself.
TEST_F(TenderTest, RefusedCreationsStoreNothing) {
    auto types = box<TenderType>("tenderTypeBox");
    types.add(tenderTypeOf("t-card", 1));
    signInSite();
    // Caught by hand because the message is checked as well as the type; ADD_FAILURE reports the
    // case where nothing is thrown.
    try {
        runTask(store().createAndRetrieveChangeTender("b-1", 2.5));
        ADD_FAILURE() << "a change tender without a cash type";
    } catch (const Error &error) {
        EXPECT_EQ(error.message(), "Cash tender type not found");
    }
    // Takes the place of the only type in the box, so the search has to read category 14. That
    // raises ArgumentError instead of ending in "not found".
    types.putAt(0, tenderTypeOf("t-bad", 14));
    EXPECT_THROW(runTask(store().createAndRetrieveChangeTender("b-1", 2.5)), ArgumentError);
    EXPECT_TRUE(log.lines().isEmpty());

    // The type checks above needed a signed-in site to be ruled out as the cause, so it is removed
    // only now.
    box<Site>("siteBox").clear();
    EXPECT_THROW(runTask(store().createAndRetrieveTender("b-1", "t-card", 1, "Card", 10)), Error);
    EXPECT_EQ(log.lines(), QStringList{"Error creating tender"});
    EXPECT_TRUE(store().tenderBox().isEmpty());
}

// Answers with a status are logged and swallowed, while a missing answer raises NetworkError. In
// neither case is the tender marked as sent.
TEST_F(TenderTest, WriteErrorsAreLoggedAndLeaveTheTenderUnsynced) {
    signInSite();
    const auto tender = runTask(store().createAndRetrieveTender("b-1", "t-card", 1, "Card", 12.25));
    backend.route("POST", "/tenders", Answer::json(400, R"({"error":"bad"})"));
    backend.route("DELETE", "/tenders", Answer::json(204, ""));
    runTask(store().insertTenderTransporter(tender));
    runTask(store().deleteTenderTransporter(tender));
    // Creating the tender sends nothing, so request 0 is the insert and request 1 the delete,
    // which carries just the guid.
    EXPECT_EQ(backend.requests()[1].form, (test::TextPairs{{"guid", *tender->guid}}));
    // Each answer gives two lines here: the status line and an "Error:" line with the body. For
    // the 204 the body is empty, so nothing follows the colon.
    EXPECT_EQ(log.lines(),
              (QStringList{R"(API call status: 400, Response: {"error":"bad"})", R"(Error: {"error":"bad"})",
                           "API call status: 204, Response: ", "Error: "}));
    EXPECT_FALSE(tender->isSynced || tender->isUploaded);
    // The delete call only tells the back end; the local record remains in the box.
    EXPECT_EQ(store().tenderBox().length(), 1);
    backend.route("PATCH", "/tenders", Answer::drop());
    EXPECT_THROW(runTask(store().updateTenderTransporter(tender)), NetworkError);
}

// A fetched update replaces the type, category, title, amount and checked values it is given. The
// basket, the rrn and the update stamp are not among them and must survive, and listeners are not
// notified.
TEST_F(TenderTest, FetchedUpdateKeepsTheLocalFields) {
    QSignalSpy changed(&store(), &Bloc::changed);
    auto local = test::makeRecord<Tender>([](Tender &t) {
        t.guid = QStringLiteral("tn-1");
        t.basketGuid = QStringLiteral("b-1");
        t.updatedAt = QDateTime(QDate(2024, 5, 1), QTime(9, 0));
        t.rrn = QStringLiteral("rrn-7");
        // Both flags are needed for the update to be applied; with either one false the stored
        // values would stay, as the next test shows.
        t.isSynced = t.isUploaded = true; // as read from the back end
    });
    runTask(store().createTenderFromDB(local));
    runTask(store().updateTenderFromDB(local, QStringLiteral("t-2"), QStringLiteral("1"),
                                       QStringLiteral("Card"), 30.0, 1));
    EXPECT_EQ(changed.count(), 0);
    const auto stored = storedRecords<Tender>("tenderBox");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->tenderTypeGuid, "t-2");
    EXPECT_EQ(stored[0]->amount, 30.0);
    EXPECT_EQ(stored[0]->checked, 1);
    EXPECT_EQ(stored[0]->basketGuid, "b-1");
    EXPECT_EQ(stored[0]->rrn, "rrn-7");
    EXPECT_EQ(stored[0]->updatedAt, QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
}

TEST_F(TenderTest, AFetchedCopyLeavesATenderWithUnsentChangesAsItIs) {
    // Taken here and not sent yet (or sent, but its marking not stored): the till's amount stands.
    for (const auto &[synced, uploaded] : {std::pair{false, false}, {true, false}, {false, true}}) {
        auto local = test::makeRecord<Tender>([&](Tender &t) {
            // The flags become part of the guid, giving tn-00, tn-10 and tn-01. The guids must
            // differ so that the loop leaves three records, and a failure message then names the
            // combination.
            t.guid = QStringLiteral("tn-") + QString::number(int(synced)) + QString::number(int(uploaded));
            t.amount = 18.0;
            t.title = QStringLiteral("Cash");
            t.isSynced = synced;
            t.isUploaded = uploaded;
        });
        runTask(store().createTenderFromDB(local));
        runTask(store().updateTenderFromDB(local, QStringLiteral("t-2"), QStringLiteral("1"),
                                           QStringLiteral("Card"), 5.0, 1));
    }
    // Lets pending events run before reading the file, so a late overwrite would be noticed.
    test::drainEvents();
    const auto stored = storedRecords<Tender>("tenderBox");
    ASSERT_EQ(stored.size(), 3u);
    for (const auto &tender : stored) {
        EXPECT_EQ(tender->amount, 18.0) << tender->guid->toStdString();
        EXPECT_EQ(tender->title, QStringLiteral("Cash"));
    }
}

} // namespace
} // namespace vantro
