// The cash-up store over real box files and the stand-in back end: tender windows, lines, writes.
#include "blocs/cash_up_bloc.h"
#include "net/text_form.h"
#include "platform/errors.h"
#include "store_fixture.h"

namespace vantro {
namespace {

using test::Answer;
using test::runTask;

// Puts a clock time on one fixed day, so tests can order records by hour alone. The value is in
// local time, as Qt assumes when no zone is given.
QDateTime at(int hour, int minute = 0) {
    return QDateTime(QDate(2024, 5, 1), QTime(hour, minute));
}

// Fixture for the cash-up tests. Its helpers write records straight into the boxes, so the store
// under test sees them as data that already exists and its own methods are called only by the test
// bodies.
class CashUpTest : public test::StoreTest {
protected:
    // Asks the registry on each call instead of keeping a reference, so a test that holds the
    // result across other steps does so by its own choice.
    CashUpBloc &store() { return registry->get<CashUpBloc>(); }

    // A null `user` leaves userGuid unset and a nullopt `createdAt` leaves the cash-up without a
    // date. The default step 3 marks a completed cash-up; tests pass 1 or 2 for one still under
    // way. The returned pointer is the record that was handed to the box.
    std::shared_ptr<CashUp> addCashUp(const char *guid, qint64 type, const char *user,
                                      std::optional<QDateTime> createdAt, qint64 step = 3) {
        auto cashUp = test::makeRecord<CashUp>([&](CashUp &c) {
            c.guid = QString::fromLatin1(guid);
            c.sguid = QStringLiteral("s-1");
            c.cashupType = type;
            if (user)
                c.userGuid = QString::fromLatin1(user);
            c.createdAt = createdAt;
            c.step = step;
        });
        box<CashUp>("cashUpBox").add(cashUp);
        return cashUp;
    }

    // A tender on its own basket of `cashier` (none: a basket that is not in the box).
    void addTender(const char *guid, const char *type, double amount, QDateTime updatedAt,
                   const char *cashier) {
        // The basket guid is derived from the tender guid, so two tenders never share a basket as
        // long as their guids differ. The tender itself names no cashier: the link runs from
        // tender to basket to cashierGuid.
        const QString basketGuid = QStringLiteral("b-") + QString::fromLatin1(guid);
        if (cashier)
            box<Basket>("basketBox").add(test::makeRecord<Basket>([&](Basket &b) {
                b.guid = basketGuid;
                b.cashierGuid = QString::fromLatin1(cashier);
            }));
        box<Tender>("tenderBox").add(test::makeRecord<Tender>([&](Tender &t) {
            t.guid = QString::fromLatin1(guid);
            t.basketGuid = basketGuid;
            t.tenderTypeGuid = QString::fromLatin1(type);
            t.amount = amount;
            t.updatedAt = updatedAt;
        }));
    }

    // A nullopt category is allowed and differs from category 0 in the record, though the store
    // treats both as cash. `index` is only copied into the cash-up line; box order stays the order
    // of these calls.
    std::shared_ptr<TenderType> addTenderType(const char *guid, const char *name,
                                              std::optional<qint64> category, qint64 index) {
        auto tenderType = test::makeRecord<TenderType>([&](TenderType &t) {
            t.guid = QString::fromLatin1(guid);
            t.name = QString::fromLatin1(name);
            t.category = category;
            t.index = index;
        });
        box<TenderType>("tenderTypeBox").add(tenderType);
        return tenderType;
    }

    // Keeps the order of the result, so comparisons check order as well as membership. A tender
    // without a guid shows up as an empty string rather than being dropped, which makes an
    // unwanted record visible in the failure.
    static QStringList guidsOf(const CashUpBloc::Tenders &tenders) {
        QStringList guids;
        for (const auto &tender : tenders)
            guids.append(tender->guid.value_or(QString()));
        return guids;
    }
};

// One shared set of cash-ups and tenders is queried from seven cash-ups. A window ends at the
// cash-up's own createdAt and starts at an earlier cash-up, and the expected lists pin both ends
// as exclusive: b-at-s1, stamped exactly 08:00, is in neither the s1 nor the s2 list.
TEST_F(CashUpTest, TenderWindowsOfStoreAndCashierCashUpsOnOneDay) {
    // The cash-ups are not added in time order: ka2 at 15:00 follows s2 at 18:00, and kb at 07:45
    // comes later still. The previous cash-up therefore has to be found by date, not by position
    // in the box.
    addCashUp("s1", 0, "manager", at(8));
    addCashUp("ka", 1, "A", at(12));
    addCashUp("s2", 0, "manager", at(18), 2);
    // Step 1 means A's second cash-up is not completed, so it takes nothing away from s2: a-after,
    // which lies in the ka2 window, is still expected for s2, while a-counted from the completed
    // ka is not.
    addCashUp("ka2", 1, "A", at(15), 1);
    addCashUp("kb", 1, "B", at(7, 45), 1);
    addCashUp("other", 2, "manager", at(20), 1);
    addCashUp("unstarted", 0, "manager", std::nullopt, 1);

    addTender("b-early", "cash", 5, at(6), "B");
    addTender("a-before", "cash", 1, at(7), "A");
    addTender("lost-early", "cash", 1, at(7, 30), nullptr);
    addTender("b-at-s1", "cash", 1, at(8), "B");
    addTender("a-counted", "cash", 1, at(10), "A");
    addTender("b-day", "cash", 1, at(11), "B");
    // Stamped exactly at ka's own time, so ka does not count it. That is why it stays in the s2
    // list although it belongs to cashier A.
    addTender("a-at-ka", "cash", 1, at(12), "A");
    addTender("a-after", "cash", 1, at(13), "A");
    addTender("lost-day", "cash", 1, at(14), nullptr);
    addTender("a-late", "cash", 1, at(16), "A");
    addTender("b-at-s2", "cash", 1, at(18), "B");
    box<Tender>("tenderBox").add(std::make_shared<Tender>()); // never stamped: in no window

    struct Case {
        const char *cashUp;
        QStringList tenders;
        const char *start;
    };
    // Lists follow the order in which the tenders were added. For s1 this includes lost-early,
    // whose basket is not in the box; a tender like that is dropped from s2, where baskets matter.
    const QStringList beforeEight{"b-early", "a-before", "lost-early"};
    const QStringList allStamped{"b-early", "a-before", "lost-early", "b-at-s1", "a-counted", "b-day",
                                 "a-at-ka", "a-after",  "lost-day",   "a-late",  "b-at-s2"};
    // Cashier windows hold that cashier's tenders only. For ka the start is the store cash-up s1
    // at 08:00, leaving a-counted at 10:00. For ka2 it is A's own ka at 12:00, which is later than
    // s1, leaving a-after at 13:00 but not a-late at 16:00. For kb, at 07:45, no cash-up is
    // earlier, so the start is null and b-early at 06:00 is counted.
    const Case cases[] = {
        // The first store cash-up: everything before it, counted or without basket alike.
        {"s1", beforeEight, "null"},
        // Since S1, less what A's completed cash-up counted, less tenders without basket.
        {"s2", {"b-day", "a-at-ka", "a-after", "a-late"}, "2024-05-01 08:00:00.000"},
        {"ka", {"a-counted"}, "2024-05-01 08:00:00.000"},
        {"ka2", {"a-after"}, "2024-05-01 12:00:00.000"},
        {"kb", {"b-early"}, "null"},
        {"other", allStamped, "null"}, // not a store cash-up: no start
        {"unstarted", allStamped, "null"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cashUp);
        // Cleared for each case because the last check compares the whole log: a single call must
        // write exactly one line, the one with the start date it found.
        log.clear();
        std::shared_ptr<CashUp> cashUp;
        for (const auto &candidate : store().cashUpBox().values())
            if (candidate->guid == c.cashUp)
                cashUp = candidate;
        ASSERT_TRUE(cashUp);
        EXPECT_EQ(guidsOf(store().getCashUpTenders(*cashUp)), c.tenders);
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Previous cashup date found: ") + c.start});
    }
}

// Follows populateCashUpValues from tenders to stored lines. Calculated amounts are summed per
// tender type: cash gives 100 - 20 = 80 against 85 counted. Non-cash types declare what was
// calculated, so card has 30 in both.
TEST_F(CashUpTest, LinesCountCashAgainstCalculatedAmounts) {
    addTenderType("cash", "Cash", 0, 0);
    addTenderType("card", "Card", 1, 1);
    addTenderType("petty", "Petty cash", std::nullopt, 4); // no category: also of the cash kind
    addTenderType("acc", "Account", 2, 2);
    addTender("sale", "cash", 100, at(9), "A");
    addTender("change", "cash", -20, at(9, 1), "A");
    addTender("card-1", "card", 30, at(10), "A");
    // Its type is not in the tender type box, so its 7 must appear in no line: lines are made per
    // known type, not per tender.
    addTender("gone", "removed-type", 7, at(10), "A");
    auto cashUp = addCashUp("c1", 0, "manager", at(18), 1);

    // The spy starts after the records are in place, so the count covers populateCashUpValues
    // alone: one signal for each of the four lines.
    QSignalSpy changed(&store(), &Bloc::changed);
    runTask(store().populateCashUpValues(cashUp, 85));
    EXPECT_EQ(changed.count(), 4);
    struct Line {
        const char *type;
        const char *name;
        double declared;
        double calculated;
        qint64 index;
    };
    // The counted cash goes on the first cash-kind type only.
    const Line expected[] = {
        {"cash", "Cash", 85, 80, 0},
        {"card", "Card", 30, 30, 1},
        {"petty", "Petty cash", 0, 0, 4},
        {"acc", "Account", 0, 0, 2},
    };
    auto lines = storedRecords<CashUpLine>("cashUpLineBox");
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(expected[i].type);
        EXPECT_EQ(lines[i]->cashupGuid, "c1");
        EXPECT_EQ(lines[i]->tenderTypeGuid, expected[i].type);
        EXPECT_EQ(lines[i]->tenderName, expected[i].name);
        EXPECT_EQ(lines[i]->declared, expected[i].declared);
        EXPECT_EQ(lines[i]->calculated, expected[i].calculated);
        EXPECT_EQ(lines[i]->index, expected[i].index);
        // A new line carries updatedAt but no createdAt; that stamp appears only once the line has
        // been sent.
        EXPECT_FALSE(lines[i]->createdAt);
        EXPECT_TRUE(lines[i]->updatedAt);
        EXPECT_EQ(lines[i]->guid->size(), 36);
    }

    // Lines are only added: a second pass adds a full set, a type 2 cash-up gets none.
    cashUp = registry->get<CashUpBloc>().cashUpBox().valueAt(0);
    runTask(registry->get<CashUpBloc>().populateCashUpValues(cashUp, 85));
    runTask(registry->get<CashUpBloc>().populateCashUpValues(addCashUp("c2", 2, "manager", at(19)), 85));
    EXPECT_EQ(registry->get<CashUpBloc>().cashUpLineBox().length(), 8);
}

// Box order is card, bad, cash, so the failing type sits between two good ones. Category 14 is
// rejected with a log entry, yet the run goes on and even the bad type keeps its line.
TEST_F(CashUpTest, ABadTenderTypeIsLoggedAndTheLaterTypesStillGetTheirLines) {
    addTenderType("card", "Card", 1, 1);
    addTenderType("bad", "Broken", 14, 2);
    addTenderType("cash", "Cash", 0, 0);
    addTender("card-1", "card", 30, at(10), "A");
    runTask(store().populateCashUpValues(addCashUp("k1", 1, "A", at(18), 1), 12));
    // Tests for the one entry instead of the whole log, so other lines written on the way do not
    // matter.
    EXPECT_TRUE(log.lines().contains("Error populating cashier cash-up values: Invalid tender type value"));
    ASSERT_EQ(store().cashUpLineBox().length(), 3);
    EXPECT_EQ(store().cashUpLineBox().valueAt(0)->calculated, 30);
    // The bad type declares its calculated amount; the cash type after it the counted cash.
    EXPECT_EQ(store().cashUpLineBox().valueAt(1)->declared, 0);
    EXPECT_EQ(store().cashUpLineBox().valueAt(2)->declared, 12);
}

// Covers starting a cash-up and finding the unfinished one. With no cash-up in the box the lookup
// gives nullptr.
TEST_F(CashUpTest, StartedCashUpsAndTheOneInProgress) {
    setCurrentFlavor(Flavor::production);
    EXPECT_EQ(runTask(store().getInProgressCashUp()), nullptr);
    // The site box is still empty, so creation fails. The failure is logged, not thrown, and no
    // half-filled cash-up is left behind.
    runTask(store().createCashUpBoilerplate("u-1", 1));
    EXPECT_EQ(log.lines(), QStringList{"Error creating cashUpBox: Bad state: No element"});
    EXPECT_TRUE(store().cashUpBox().isEmpty());

    box<Site>("siteBox").add(test::makeRecord<Site>([](Site &s) { s.isSignedIn = true; }));
    // Created after the failed attempt. The direct box write of the completed cash-up below raises
    // no signal from the store, so the two creations account for the count of 2.
    QSignalSpy changed(&store(), &Bloc::changed);
    addCashUp("done", 0, "u-1", at(8), 3);
    runTask(store().createCashUpBoilerplate("u-1", 1));
    runTask(store().createCashUpBoilerplate("u-2", 0));
    EXPECT_EQ(changed.count(), 2);
    // The analytics events are checked only after pending events have run; they need not have
    // arrived when the creating call returns.
    test::drainEvents();
    EXPECT_EQ(analytics.events, (QStringList{"cashUpBox_created", "cashUpBox_created"}));

    const auto all = storedRecords<CashUp>("cashUpBox");
    ASSERT_EQ(all.size(), 3u);
    // Position 0 holds the completed cash-up that the test added itself, so the first one created
    // by the store is at 1.
    const CashUp &started = *all[1];
    EXPECT_EQ(started.sguid, "0000");
    EXPECT_EQ(started.userGuid, "u-1");
    EXPECT_EQ(started.cashupType, 1);
    EXPECT_EQ(started.step, 1);
    EXPECT_EQ(started.checked, 0);
    EXPECT_EQ(started.deviceName, "0000");
    EXPECT_EQ(started.deviceGuid, "0000");
    EXPECT_TRUE(started.createdAt);
    EXPECT_EQ(started.createdAt, started.updatedAt);
    EXPECT_FALSE(started.isSynced || started.isUploaded);

    auto &reopened = registry->get<CashUpBloc>();
    // Box order is completed, u-1, u-2. The completed one is skipped, so u-1 is found first; once
    // it is saved with step 3, the same call moves on to u-2.
    auto inProgress = runTask(reopened.getInProgressCashUp());
    EXPECT_EQ(inProgress->userGuid, "u-1");
    inProgress->step = 3;
    inProgress->save();
    EXPECT_EQ(runTask(reopened.getInProgressCashUp())->userGuid, "u-2");
}

// Compares the exact form fields of each request and the changes made to the record after a
// successful answer. Cash-ups and lines differ in createdAt: a cash-up sends its own and keeps it,
// a line sends none and receives one.
TEST_F(CashUpTest, CashUpsAndLinesAreSentAndMarkedByTheirOwnRules) {
    backend.addWriteEndpoints();
    auto cashUp = addCashUp("c1", 0, "u-1", at(18), 3);
    cashUp->total = 85;
    cashUp->difference = -5;
    cashUp->checked = 0;
    runTask(store().insertCashUpTransporter(cashUp));
    // Doubles are written with a decimal part, 85 as "85.0", while integers are not. Optional
    // fields without a value are sent as the text "null" instead of being left out.
    EXPECT_EQ(backend.requests("POST", "/cashups").at(0).form, (test::TextPairs{{"guid", "c1"},
                                                                                {"sguid", "s-1"},
                                                                                {"user_id", "u-1"},
                                                                                {"cashup_type", "0"},
                                                                                {"difference", "-5.0"},
                                                                                {"total", "85.0"},
                                                                                {"checked", "0"},
                                                                                {"devicename", "null"},
                                                                                {"deviceguid", "null"},
                                                                                {"note", "null"},
                                                                                {"step", "3"},
                                                                                {"created_at", textForm(at(18))}}));
    EXPECT_TRUE(cashUp->isSynced && cashUp->isUploaded);
    EXPECT_EQ(cashUp->createdAt, at(18)); // the window boundary stays

    // The calculated amount comes before the declared one here, the reverse of their order in the
    // form: 80 ends up as "calculated" and 85 as "declared".
    runTask(store().createCashUpLine(cashUp, addTenderType("cash", "Cash", 0, 0), 80, 85));
    const auto line = store().cashUpLineBox().valueAt(0);
    runTask(store().insertCashUpLineTransporter(line));
    EXPECT_EQ(backend.requests("POST", "/cashuplines").at(0).form,
              (test::TextPairs{{"guid", *line->guid},
                               {"cashup_guid", "c1"},
                               {"tender_type_guid", "cash"},
                               {"tender_name", "Cash"},
                               {"declared", "85.0"},
                               {"calculated", "80.0"},
                               {"index", "0"}}));
    EXPECT_TRUE(line->isSynced && line->isUploaded);
    ASSERT_TRUE(line->createdAt);
    line->declared = 90;
    runTask(store().updateCashUpLineTransporter(line));
    EXPECT_EQ(backend.requests("PATCH", "/cashuplines").at(0).formValue("declared"), "90.0");
    EXPECT_TRUE(uncaught.isEmpty());
}

// Two kinds of failure behave differently: a record lacking required values throws ArgumentError
// before a request goes out, while a refusal by the back end is only logged.
TEST_F(CashUpTest, UnsendableAndRefusedWrites) {
    auto cashUp = addCashUp("c1", 1, nullptr, at(18), 3);
    EXPECT_THROW(runTask(store().insertCashUpTransporter(cashUp)), ArgumentError);
    auto line = test::makeRecord<CashUpLine>([](CashUpLine &l) { l.guid = QStringLiteral("l-1"); });
    EXPECT_THROW(runTask(store().insertCashUpLineTransporter(line)), ArgumentError);
    EXPECT_TRUE(backend.requests().empty());

    backend.route("DELETE", "/cashups", Answer::json(204, ""));
    backend.route("POST", "/cashuplines", Answer::json(500, "down"));
    // Fills in the guids and name the line lacked, so the same record that threw above now gets as
    // far as the back end.
    line->cashupGuid = line->tenderTypeGuid = line->tenderName = QStringLiteral("x");
    runTask(store().deleteCashupTransporter(cashUp));
    runTask(store().insertCashUpLineTransporter(line));
    // The delete is request 0 because the two throwing calls sent nothing. It carries the guid
    // alone.
    EXPECT_EQ(backend.requests()[0].form, (test::TextPairs{{"guid", "c1"}}));
    EXPECT_EQ(log.lines(),
              (QStringList{"API call status: 204, Response: ", "Error deleting cashup in database",
                           "API call status: 500, Response: down", "Error: down"}));
    // After the 500 the line keeps its unsent state: no synced flag and no createdAt, since both
    // are set only when sending succeeds.
    EXPECT_FALSE(line->isSynced || line->createdAt);
}

// Records fetched from the back end are stored and then updated in place. The update takes neither
// a creation date nor an sguid, so those keep their first values; moving createdAt would shift
// which tenders fall before and after this cash-up.
TEST_F(CashUpTest, FetchedUpdatesNeverMoveAWindowBoundary) {
    QSignalSpy changed(&store(), &Bloc::changed);
    auto fetched = test::makeRecord<CashUp>([](CashUp &c) {
        c.guid = QStringLiteral("c1");
        c.sguid = QStringLiteral("s-1");
        c.createdAt = at(8);
        c.isSynced = c.isUploaded = true;
    });
    runTask(store().createCashUpFromDB(fetched));
    runTask(store().updateCashupFromDB(fetched, QStringLiteral("u-9"), 1, 2.5, 100.0, 1,
                                       QStringLiteral("Till 2"), QStringLiteral("d-2"),
                                       QStringLiteral("short"), 3));
    // Starts as an empty record, so each value checked on the line below must come from the update
    // call.
    auto line = std::make_shared<CashUpLine>();
    runTask(store().createCashUpLineFromDB(line));
    runTask(store().updateCashupLineFromDB(line, QStringLiteral("c1"), QStringLiteral("cash"),
                                           QStringLiteral("Cash"), 85.0, 80.0, 0));
    // Storing fetched data raises no change signal, unlike the creation calls made for the user,
    // which raise one each.
    EXPECT_EQ(changed.count(), 0);
    const auto cashUps = storedRecords<CashUp>("cashUpBox");
    ASSERT_EQ(cashUps.size(), 1u);
    EXPECT_EQ(cashUps[0]->userGuid, "u-9");
    EXPECT_EQ(cashUps[0]->step, 3);
    EXPECT_EQ(cashUps[0]->note, "short");
    EXPECT_EQ(cashUps[0]->createdAt, at(8));
    EXPECT_EQ(cashUps[0]->sguid, "s-1");
    EXPECT_TRUE(cashUps[0]->isSynced);
    const auto lines = registry->get<CashUpBloc>().cashUpLineBox().values();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->tenderName, "Cash");
    EXPECT_EQ(lines[0]->declared, 85.0);
}

} // namespace
} // namespace vantro
