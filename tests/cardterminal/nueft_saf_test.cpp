// The advice store-and-forward queue against the terminal stand-in and the stand-in back end, over
// real box files.
#include "card_terminal_fixture.h"
#include "cardterminal/advise_sync.h"
#include "cardterminal/nueft_bloc.h"
#include "models/local_config.h"
#include "support/wait.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QTest>
#include <QTimer>
#include <set>

namespace vantro {
namespace {

using test::Answer;
using test::FakeTerminal;
using Kind = FakeTerminal::Kind;
using Action = FakeTerminal::Action;

class NUEFTSafTest : public test::CardTerminalTest {
protected:
    void pass() { test::runTask(saf().sendSaf()); }

    QStringList adviceRrnsSent() const {
        QStringList rrns;
        for (const auto &request : terminal->requests(Kind::advice))
            rrns.append(request.rrn);
        return rrns;
    }
};

class NUEFTSafModes : public NUEFTSafTest, public ::testing::WithParamInterface<FakeTerminal::Mode> {};

TEST_F(NUEFTSafTest, EmptyBoxLogsOnceAndOpensNothing) {
    startTerminal();
    pass();
    EXPECT_EQ(log.lines().count(QStringLiteral("SafTask: SAF is empty.")), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("-----------------------------------")));
    test::drainEvents();
    EXPECT_EQ(terminal->connectionCount(), 0);
}

TEST_F(NUEFTSafTest, DoneAdvicesAreNeverSentAgain) {
    startTerminal();
    storeAdvice(QStringLiteral("250314093005"), true);
    storeAdvice(QStringLiteral("250314093006"), true);
    pass();
    EXPECT_TRUE(log.contains(QStringLiteral("SafTask: SAF has items: 2")));
    EXPECT_EQ(log.lines().count(QStringLiteral("Advise already sent")), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("-----------------------------------")));
    test::drainEvents();
    EXPECT_EQ(terminal->openConnectionCount(), 0);
    EXPECT_TRUE(terminal->requests().empty());
}

// "25" is on the default list and finishes its advice; "05" leaves its advice for the next pass.
TEST_P(NUEFTSafModes, AcceptedAdviceIsDoneAndADeclinedOneIsSentAgain) {
    startTerminal(GetParam()).queueCodes(Kind::advice, {QStringLiteral("25"), QStringLiteral("05")});
    storeAdvice(QStringLiteral("250314093005"));
    storeAdvice(QStringLiteral("250314093006"));

    pass();
    EXPECT_TRUE(
        log.contains(QStringLiteral("Advice Approved with response code [25] for RRN [250314093005]")));
    EXPECT_TRUE(log.contains(QStringLiteral("Advice Failed with response code [05] for RRN [250314093006]")));
    TRY_COMPARE_WITH_TIMEOUT(backend.requests("POST", "/advises").size(), size_t(1), 15000);
    const test::RecordedRequest remove = backend.requests("POST", "/advises")[0];
    EXPECT_EQ(remove.formKeys(), (QStringList{"guid", "cguid", "sguid", "deletedAt"}));
    EXPECT_EQ(remove.formValue(QStringLiteral("guid")), "a-250314093005");
    TRY_VERIFY_WITH_TIMEOUT(adviseBox().valueAt(0)->isSynced, 15000);

    pass();
    EXPECT_EQ(adviceRrnsSent(), (QStringList{"250314093005", "250314093006", "250314093006"}));
    TRY_VERIFY_WITH_TIMEOUT(adviseBox().valueAt(1)->isSynced, 15000);

    const auto stored = storedAdvices();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(stored[0]->deletedAt.has_value());
    EXPECT_TRUE(stored[0]->isSynced && stored[0]->isUploaded);
    EXPECT_TRUE(stored[1]->deletedAt.has_value()); // "00" on the second pass
    EXPECT_EQ(terminal->acceptedAdvices(), (QStringList{"250314093005 Final", "250314093006 Final"}));
}

INSTANTIATE_TEST_SUITE_P(Transports, NUEFTSafModes,
                         ::testing::Values(FakeTerminal::Mode::webSocket, FakeTerminal::Mode::http));

TEST_F(NUEFTSafTest, HttpFaultWithoutResponseCodeLeavesTheAdvicePending) {
    startTerminal(FakeTerminal::Mode::http).script = [](const FakeTerminal::Request &) {
        return Action::httpAnswer(
            500, QStringLiteral("<soapenv:Envelope><soapenv:Body><soapenv:Fault><faultstring>"
                                "Server</faultstring></soapenv:Fault></soapenv:Body>"
                                "</soapenv:Envelope>"));
    };
    const auto advise = storeAdvice(QStringLiteral("250314093005"));
    const QString key = QString::number(std::get<quint32>(*advise->key()));
    pass();
    EXPECT_TRUE(log.contains(QStringLiteral("SAF error processing key [") + key +
                             QStringLiteral("]: The advice reply has no ResponseCode")));
    EXPECT_FALSE(adviseBox().valueAt(0)->deletedAt);
    EXPECT_TRUE(backend.requests("POST", "/advises").empty());
}

// A reply that carries another advice's RRN (a late one) never finishes the advice under way.
TEST_F(NUEFTSafTest, ReplyForAnotherRrnIsAFailureOfThisAdvice) {
    startTerminal(FakeTerminal::Mode::http).script =
        [](const FakeTerminal::Request &request) -> std::optional<Action> {
        if (request.seen > 0)
            return std::nullopt;
        Action action = Action::answer(QStringLiteral("00"));
        action.rrn = QStringLiteral("250314000000");
        return action;
    };
    storeAdvice(QStringLiteral("250314093005"));
    pass();
    EXPECT_TRUE(log.contains(QStringLiteral("Advice Failed with response code [00] for RRN [250314000000]")));
    EXPECT_FALSE(adviseBox().valueAt(0)->deletedAt);
    pass();
    EXPECT_TRUE(adviseBox().valueAt(0)->deletedAt);
    EXPECT_EQ(terminal->acceptedAdvices(), QStringList{"250314093005 Final"});
    TRY_VERIFY_WITH_TIMEOUT(adviseBox().valueAt(0)->isSynced, 15000);
}

TEST_F(NUEFTSafTest, TaskStartsOnceRunsPassesAndStartsAgainAfterStop) {
    startTerminal();
    storeAdvice(QStringLiteral("250314093005"));
    saf().startSafTask();
    saf().startSafTask();
    EXPECT_EQ(log.lines().count(QStringLiteral("SafTask: Starting map printing every 10 seconds...")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("SafTask Timer is already active. Not starting a new one.")));
    EXPECT_TRUE(NUEFTSafBlock::isSafTaskActive());
    // Another instance (the client makes one per advice) leaves the task alone when it goes.
    { NUEFTSafBlock other(registry->services()); }
    EXPECT_TRUE(NUEFTSafBlock::isSafTaskActive());
    TRY_VERIFY_WITH_TIMEOUT(adviseBox().valueAt(0)->deletedAt.has_value(), 15000);
    TRY_VERIFY_WITH_TIMEOUT(adviseBox().valueAt(0)->isSynced, 15000);

    saf().stopPrintingMap();
    EXPECT_TRUE(log.contains(QStringLiteral("SafTask: Stopped map printing.")));
    EXPECT_FALSE(NUEFTSafBlock::isSafTaskActive());
    saf().startSafTask();
    EXPECT_EQ(log.lines().count(QStringLiteral("SafTask: Starting map printing every 10 seconds...")), 2);
    saf().dispose();
    EXPECT_TRUE(log.contains(QStringLiteral("SafTask disposed.")));
    EXPECT_FALSE(NUEFTSafBlock::isSafTaskActive());
    EXPECT_EQ(terminal->acceptedAdvices(), QStringList{"250314093005 Final"});
}

// Ticks keep coming while a pass waits for a silent terminal: they are skipped, so the advice is
// not sent a second time on the same transport meanwhile.
TEST_F(NUEFTSafTest, TickWhileAPassWaitsIsSkipped) {
    startTerminal().script = [](const FakeTerminal::Request &request) -> std::optional<Action> {
        if (request.seen == 0)
            return Action::silence();
        return std::nullopt;
    };
    storeAdvice(QStringLiteral("250314093005"));
    saf().startSafTask();
    TRY_VERIFY_WITH_TIMEOUT(
        log.contains(QStringLiteral("SafTask: the previous pass is still running; this one is skipped.")),
        15000);
    // The terminal reads the advice in its own turn of the event loop.
    TRY_COMPARE_WITH_TIMEOUT(terminal->requests(Kind::advice).size(), size_t(1), 15000);
    TRY_VERIFY_WITH_TIMEOUT(adviseBox().valueAt(0)->deletedAt.has_value(), 15000);
    saf().stopPrintingMap();
    TRY_VERIFY_WITH_TIMEOUT(adviseBox().valueAt(0)->isSynced, 15000);
    EXPECT_EQ(terminal->requests(Kind::advice).size(), 2u);
    EXPECT_EQ(terminal->acceptedAdvices(), QStringList{"250314093005 Final"});
}

// The back end's advices of this merchant and terminal are taken in; strangers and broken ones are
// skipped. The query's values are encoded (the padded blanks become %20).
TEST_F(NUEFTSafTest, FetchedAdvicesOfThisTillAreTakenInAndSent) {
    startTerminal();
    storeAdvice(QStringLiteral("250314093001"));
    const auto fetched = [](const QString &guid, const QString &mid, const QString &tid, const QString &xml) {
        return Json{{"guid", guid.toStdString()},
                    {"mid", mid.toStdString()},
                    {"tid", tid.toStdString()},
                    {"xml", xml.toStdString()},
                    {"isSynced", true},
                    {"isUploaded", true},
                    {"status", 2},
                    {"deletedAt", nullptr}};
    };
    const QString mid = QLatin1String(test::kTestPaddedMerchant);
    const QString tid = QLatin1String(test::kTestTerminal);
    const Json list = Json::array({
        fetched("a-250314093001", mid, tid, adviceXml(QStringLiteral("250314093001"))), // ours already
        fetched("b-1", mid, tid, adviceXml(QStringLiteral("250314093007"))),
        fetched("b-2", mid, QStringLiteral("T9999"), adviceXml(QStringLiteral("250314093008"))),
        fetched("b-3", mid, tid, QStringLiteral("<not xml")),
        fetched("b-4", mid, tid, QStringLiteral("<R><RRN>1</RRN></R>")),
        Json{{"guid", "b-5"}},
    });
    const std::string body = Json{{"advises", list}}.dump();
    backend.route(QStringLiteral("GET"), QStringLiteral("/advises"),
                  Answer::json(200, QByteArray::fromStdString(body)));

    test::runTask(RetrievalUtility().fetchUpsertAdvises(SyncContext(*registry)));

    ASSERT_EQ(backend.requests("GET", "/advises").size(), 1u);
    EXPECT_EQ(backend.requests("GET", "/advises")[0].rawQuery,
              "mid=M4711%20%20%20%20%20%20%20%20%20%20&tid=T0001");
    const auto advices = adviseBox().values();
    ASSERT_EQ(advices.size(), 2u);
    EXPECT_EQ(advices[0]->status, 2); // updated in place
    EXPECT_EQ(advices[1]->guid, "b-1");
    int skipped = 0;
    for (const QString &line : log.lines())
        skipped += line.startsWith(QStringLiteral("Skipping fetched advise ["));
    EXPECT_EQ(skipped, 4);

    pass();
    EXPECT_EQ(adviceRrnsSent(), (QStringList{"250314093001", "250314093007"}));
    EXPECT_TRUE(adviseBox().valueAt(1)->deletedAt.has_value());
    TRY_COMPARE_WITH_TIMEOUT(backend.requests("POST", "/advises").size(), size_t(2), 15000);
    TRY_VERIFY_WITH_TIMEOUT(adviseBox().valueAt(1)->isSynced, 15000);
}

// Known offline, a new advice is stored and not sent, so that the sale queueing it does not wait
// on the back end; the upload pass sends it once the back end answers.
TEST_F(NUEFTSafTest, KnownOfflineAnAdviceIsStoredAndSentByTheUploadPass) {
    auto offline = std::make_shared<VLocalConfig>();
    offline->isOnline = false;
    database->box<VLocalConfig>("localConfigBox").add(offline);
    test::runTask(saf().addToSaf(adviceXml(QStringLiteral("250314093009")),
                                 QLatin1String(test::kTestPaddedMerchant), QLatin1String(test::kTestTerminal)));
    ASSERT_EQ(adviseBox().length(), 1);
    EXPECT_FALSE(adviseBox().valueAt(0)->isSynced);
    EXPECT_TRUE(backend.requests("POST", "/advises").empty());

    offline->isOnline = true;
    uploadSAFData(*registry);
    TRY_VERIFY_WITH_TIMEOUT(adviseBox().valueAt(0)->isSynced, 15000);
    EXPECT_EQ(backend.requests("POST", "/advises").size(), 1u);
}

// After a failed add the upload pass sends the whole advice; after a rejected remove the advice
// stays done here and the upload pass brings its deletedAt to the back end.
TEST_F(NUEFTSafTest, UploadPassMendsFailedAddsAndRemoves) {
    startTerminal();
    backend.failWith(QStringLiteral("POST"), QStringLiteral("/advises"), Answer::drop(), 1);
    const QString xml = adviceXml(QStringLiteral("250314093005"));
    EXPECT_THROW(test::runTask(saf().addToSaf(xml, QLatin1String(test::kTestPaddedMerchant),
                                              QLatin1String(test::kTestTerminal))),
                 NetworkError);
    ASSERT_EQ(adviseBox().length(), 1);
    EXPECT_FALSE(adviseBox().valueAt(0)->isSynced);

    uploadSAFData(*registry);
    TRY_VERIFY_WITH_TIMEOUT(adviseBox().valueAt(0)->isSynced, 15000);
    const QString guid = *adviseBox().valueAt(0)->guid;
    const Json *held = backend.data().find(QStringLiteral("advises"), guid);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->value("xml", std::string()), xml.toStdString());
    EXPECT_EQ(held->value("cguid", std::string()), "c-1");

    backend.failWith(QStringLiteral("POST"), QStringLiteral("/advises"), Answer::json(500, "{}"), 1);
    pass();
    ASSERT_TRUE(adviseBox().valueAt(0)->deletedAt);
    TRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("Error: {}")), 15000);
    EXPECT_FALSE(backend.data().find(QStringLiteral("advises"), guid)->contains("deletedAt"));
    pass();
    EXPECT_TRUE(log.contains(QStringLiteral("Advise already sent")));
    EXPECT_EQ(terminal->requests(Kind::advice).size(), 1u);

    // The back end still lists it under this till's ids as not done: a fetch takes it in place (its
    // status), yet leaves the local done marking unsent.
    backend.addReadEndpoints();
    backend.data().put(QStringLiteral("advises"), Json{{"guid", guid.toStdString()},
                                                       {"mid", test::kTestPaddedMerchant},
                                                       {"tid", test::kTestTerminal},
                                                       {"isSynced", true},
                                                       {"isUploaded", true},
                                                       {"status", 1}});
    test::runTask(RetrievalUtility().fetchUpsertAdvises(SyncContext(*registry)));
    ASSERT_EQ(adviseBox().length(), 1);
    ASSERT_EQ(adviseBox().valueAt(0)->status, 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(adviseBox().valueAt(0)->deletedAt);
    EXPECT_FALSE(adviseBox().valueAt(0)->isSynced);

    uploadSAFData(*registry);
    TRY_VERIFY_WITH_TIMEOUT(backend.data().find(QStringLiteral("advises"), guid)->contains("deletedAt"),
                            15000);
    const test::RecordedRequest sync = backend.requests("POST", "/advises").back();
    EXPECT_EQ(sync.formKeys(), (QStringList{"guid", "cguid", "sguid", "xml", "deletedAt"}));
    TRY_VERIFY_WITH_TIMEOUT(adviseBox().valueAt(0)->isSynced, 15000);
    EXPECT_EQ(backend.data().records(QStringLiteral("advises")).size(), 1u);
}

// An advice queued while the back end holds its answer is stamped as it is queued: the box holds
// the stamp before any answer, and the record keeps it through the upload pass's retry after that
// add was lost and once the back end has taken it. The form the back end gets is as before.
TEST_F(NUEFTSafTest, AnAdviceIsStampedWhenQueuedAndKeepsItsStamp) {
    backend.hangFrom(QStringLiteral("POST"), QStringLiteral("/advises"));
    const QDateTime before = QDateTime::currentDateTime();
    bool ended = false;
    bool lost = false;
    fireAndForget([](NUEFTSafBlock &saf, QString xml, bool &ended, bool &lost) -> QCoro::Task<> {
        try {
            co_await saf.addToSaf(std::move(xml), QLatin1String(test::kTestPaddedMerchant),
                                  QLatin1String(test::kTestTerminal));
        } catch (const NetworkError &) {
            lost = true;
        }
        ended = true;
    }(saf(), adviceXml(QStringLiteral("250314093005")), ended, lost));
    TRY_COMPARE_WITH_TIMEOUT(backend.heldCount(), 1, 15000);

    ASSERT_EQ(adviseBox().length(), 1);
    const std::optional<QDateTime> stamp = adviseBox().valueAt(0)->createdAt;
    ASSERT_TRUE(stamp && stamp->isValid());
    EXPECT_GE(*stamp, before);
    EXPECT_LE(*stamp, QDateTime::currentDateTime());
    EXPECT_FALSE(adviseBox().valueAt(0)->isSynced);
    const test::RecordedRequest add = backend.requests("POST", "/advises").at(0);
    EXPECT_EQ(add.formKeys(), (QStringList{"guid", "cguid", "sguid", "xml"}));

    // The held add is lost; the upload pass sends the advice again, and the stamp stays.
    backend.dropHeld();
    TRY_VERIFY_WITH_TIMEOUT(ended, 30000);
    EXPECT_TRUE(lost);
    backend.answerAgain();
    uploadSAFData(*registry);
    TRY_VERIFY_WITH_TIMEOUT(adviseBox().valueAt(0)->isSynced, 15000);
    const test::RecordedRequest sync = backend.requests("POST", "/advises").back();
    EXPECT_FALSE(sync.held);
    EXPECT_TRUE(backend.data().find(QStringLiteral("advises"), *adviseBox().valueAt(0)->guid));
    const auto stored = storedAdvices();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->createdAt, stamp);
    EXPECT_TRUE(stored[0]->isSynced && stored[0]->isUploaded);
}

TEST_F(NUEFTSafTest, NoSignedInSiteStoresNothing) {
    database->box<Site>("siteBox").clear();
    EXPECT_THROW(test::runTask(saf().addToSaf(adviceXml(QStringLiteral("1")), QString(), QString())),
                 NoElementError);
    EXPECT_TRUE(adviseBox().isEmpty());
}

// Fault injection: the terminal and the back end each drop or refuse every request once, in turn,
// over 50 advices; still every advice is accepted by the terminal once and held by the back end
// once, done.
TEST_P(NUEFTSafModes, EveryAdviceArrivesExactlyOnceThroughFaults) {
    constexpr int kAdvices = 50;
    // A dropped WebSocket leaves its request waiting for the whole time-out: 0.6 s here.
    const test::ScopedWaitScale quicker(0.01);
    startTerminal(GetParam()).script = [](const FakeTerminal::Request &request) -> std::optional<Action> {
        if (request.seen > 0)
            return std::nullopt;
        const int number = request.rrn.right(2).toInt();
        return number % 5 == 0 ? Action::drop() : Action::answer(QStringLiteral("05"));
    };
    // The back end takes each write the second time it comes for the same advice and action.
    std::map<std::pair<QString, bool>, int> writes;
    backend.route(QStringLiteral("POST"), QStringLiteral("/advises"),
                  [&](const test::RecordedRequest &request) {
                      const QString guid = request.formValue(QStringLiteral("guid"));
                      const bool withDeletedAt = !request.formValue(QStringLiteral("deletedAt")).isNull();
                      const int seen = writes[{guid, withDeletedAt}]++;
                      if (seen == 0)
                          return (guid.at(0).unicode() % 2) ? Answer::drop()
                                                            : Answer::json(503, "{\"message\":\"busy\"}");
                      Json record = Json::object();
                      for (const auto &[key, value] : request.form)
                          record[key.toStdString()] = value.toStdString();
                      backend.data().put(QStringLiteral("advises"), record);
                      return test::recordAnswer(201, guid);
                  });

    for (int i = 0; i < kAdvices; ++i) {
        const QString rrn = QStringLiteral("2503140930%1").arg(i, 2, 10, QLatin1Char('0'));
        try {
            test::runTask(saf().addToSaf(adviceXml(rrn), QLatin1String(test::kTestPaddedMerchant),
                                         QLatin1String(test::kTestTerminal)));
        } catch (const NetworkError &) {
            // A dropped add: the advice is stored and the upload pass sends it.
        }
    }
    ASSERT_EQ(adviseBox().length(), kAdvices);

    saf().startSafTask();
    QTimer upload;
    QObject::connect(&upload, &QTimer::timeout, [this] { uploadSAFData(*registry); });
    upload.start(250);
    const auto allDone = [&] {
        for (const auto &advise : adviseBox().values())
            if (!advise->deletedAt || !advise->isSynced)
                return false;
        for (const Json &held : backend.data().records(QStringLiteral("advises")))
            if (!held.contains("deletedAt"))
                return false;
        return backend.data().records(QStringLiteral("advises")).size() == size_t(kAdvices);
    };
    // The faults cost retries over several upload passes: a minute covers them on a loaded machine.
    TRY_VERIFY_WITH_TIMEOUT(allDone(), 60000);
    upload.stop();
    saf().stopPrintingMap();
    test::drainEvents();

    QStringList accepted = terminal->acceptedAdvices();
    EXPECT_EQ(accepted.size(), kAdvices);
    accepted.removeDuplicates();
    EXPECT_EQ(accepted.size(), kAdvices);
    std::set<std::string> guids;
    for (const Json &held : backend.data().records(QStringLiteral("advises"))) {
        guids.insert(held.value("guid", std::string()));
        EXPECT_FALSE(held.value("xml", std::string()).empty());
    }
    EXPECT_EQ(guids.size(), size_t(kAdvices));

    const auto stored = storedAdvices();
    ASSERT_EQ(stored.size(), size_t(kAdvices));
    for (const auto &advise : stored)
        EXPECT_TRUE(advise->deletedAt.has_value()) << advise->xml.toStdString();
}

} // namespace
} // namespace vantro
