// The card-terminal client against the terminal stand-in and the stand-in back end.
#include "card_terminal_fixture.h"
#include "cardterminal/nueft_bloc.h"
#include "cardterminal/terminal_settings.h"
#include "support/wait.h"

#include <QProcess>
#include <QTest>
#include <QUrl>
#include <signal.h>

namespace vantro {
namespace {

using test::FakeTerminal;
using Kind = FakeTerminal::Kind;
using Action = FakeTerminal::Action;

// Codes are compared as text, so "05" keeps its leading zero. Each call parses the document
// afresh, which lets a test read the code of an error document the client made itself in the same
// way as that of a terminal's reply.
QString codeOf(const QString &document) {
    return SoapDocument::parse(document).text(u"ResponseCode");
}
QString descOf(const QString &document) {
    return SoapDocument::parse(document).text(u"ResponseDesc");
}

// The constructor already looks at the URL and logs when there is none, so tests that change the
// URL or the time-out do so before makeClient() and take a new client for each value. The code
// lists are different: they may change under a living client.
class NUEFTBlocTest : public test::CardTerminalTest {
protected:
    std::unique_ptr<NUEFTBloc> makeClient() { return std::make_unique<NUEFTBloc>(registry->services()); }

    // Amounts are texts in cents, so "1050" stands for 10.50. The task has ended when this
    // returns, but a reversal it set off may still be on its way to the box. Tests therefore wait
    // for an advice they expect, and drain events before they claim that there is none.
    NuEFTResponse authorise(NUEFTBloc &client, const QString &amount) {
        return test::runTask(client.nueftAuth(amount));
    }
};

// Each TEST_P of this suite runs once over the WebSocket and once over HTTP, so its expectations
// must hold for both transports.
class NUEFTBlocModes : public NUEFTBlocTest, public ::testing::WithParamInterface<FakeTerminal::Mode> {};

TEST_P(NUEFTBlocModes, NetworkCheckDeclinedSendsNoAuthorisation) {
    // An authorisation begins with a network check, and the queued "05" answers that check. Its
    // code becomes the code of the whole result, and the authorisation request is never sent.
    startTerminal(GetParam()).queueCodes(Kind::network, {QStringLiteral("05")});
    auto client = makeClient();

    const NuEFTResponse result = authorise(*client, QStringLiteral("1050"));

    EXPECT_FALSE(result.approved);
    EXPECT_EQ(codeOf(result.document), "05");
    EXPECT_EQ(terminal->requests(Kind::network).size(), 1u);
    EXPECT_TRUE(terminal->requests(Kind::auth).empty());
    EXPECT_TRUE(log.contains(QStringLiteral("ResponseCode: 05")));
    // Absence proves something only after pending work has had its turn; without the drain the box
    // could look empty just because a queued advice had not been stored yet.
    test::drainEvents();
    EXPECT_TRUE(adviseBox().isEmpty());
}

// A time-out after the request was sent: declined "68", and the reversal is built from the request.
TEST_P(NUEFTBlocModes, AuthorisationTimeOutQueuesAReversalWith68) {
    startTerminal(GetParam()).script = [](const FakeTerminal::Request &request) -> std::optional<Action> {
        if (request.kind == Kind::auth)
            return Action::silence();
        return std::nullopt;
    };
    auto client = makeClient();

    const NuEFTResponse result = authorise(*client, QStringLiteral("1050"));

    EXPECT_FALSE(result.approved);
    EXPECT_EQ(codeOf(result.document), "68");
    EXPECT_EQ(descOf(result.document), "Response received too late");
    ASSERT_EQ(terminal->requests(Kind::auth).size(), 1u);
    // With no reply to read from, the request recorded by the terminal is the one source for the
    // expected RRN. For the same reason the reversal below has no AuthID, while its code is the
    // client's own "68".
    const QString requestRrn = terminal->requests(Kind::auth)[0].rrn;
    TRY_COMPARE_WITH_TIMEOUT(backend.requests("POST", "/advises").size(), size_t(1), 15000);
    ASSERT_EQ(adviseBox().length(), 1);
    const auto advise = adviseBox().valueAt(0);
    const SoapDocument xml = SoapDocument::parse(advise->xml);
    EXPECT_EQ(xml.text(u"Type"), "Reverse");
    EXPECT_EQ(xml.text(u"ResponseCode"), "68");
    EXPECT_EQ(xml.value(u"AuthID"), QString());
    EXPECT_EQ(xml.text(u"RRN"), requestRrn);
    EXPECT_EQ(xml.text(u"AmountTotal"), "1050");
    EXPECT_EQ(advise->mid, QLatin1String(test::kTestPaddedMerchant));
    EXPECT_EQ(advise->tid, QLatin1String(test::kTestTerminal));
    EXPECT_EQ(backend.requests("POST", "/advises")[0].formValue(QStringLiteral("xml")), advise->xml);
    // The back end records the post before the client has handled the answer to it, so the synced
    // flag needs a wait of its own after the wait for the request.
    TRY_VERIFY_WITH_TIMEOUT(adviseBox().valueAt(0)->isSynced, 15000);
}

INSTANTIATE_TEST_SUITE_P(Transports, NUEFTBlocModes,
                         ::testing::Values(FakeTerminal::Mode::webSocket, FakeTerminal::Mode::http));

TEST_F(NUEFTBlocTest, WithoutUrlNothingIsSent) {
    // The terminal runs although nothing should reach it: its connection count of 0 is the proof
    // that the client stopped before opening a connection.
    startTerminal();
    setSetting(QStringLiteral("nueft_url"), QString());
    auto client = makeClient();
    EXPECT_TRUE(log.contains(QStringLiteral("EFT URL is not configured.")));

    const NuEFTResponse result = authorise(*client, QStringLiteral("1050"));

    EXPECT_FALSE(result.approved);
    EXPECT_EQ(codeOf(result.document), "91");
    EXPECT_EQ(descOf(result.document), "EFT URL not configured");
    // The network check called on its own gives the same "91", so the missing URL is caught there
    // too and not just on the way through nueftAuth(). It returns the document text itself, not a
    // NuEFTResponse.
    EXPECT_EQ(codeOf(test::runTask(client->nueftNetworkRequest())), "91");
    EXPECT_EQ(terminal->connectionCount(), 0);
}

TEST_F(NUEFTBlocTest, SilentServiceTimesOutWithoutReversal) {
    // Every request is met with silence, so the network check is what times out. The code is "68"
    // as for a late authorisation, but no authorisation went out, so there is nothing to reverse
    // and the box must stay empty.
    startTerminal().script = [](const FakeTerminal::Request &) { return Action::silence(); };
    auto client = makeClient();

    const NuEFTResponse result = authorise(*client, QStringLiteral("1050"));

    EXPECT_FALSE(result.approved);
    EXPECT_EQ(codeOf(result.document), "68");
    EXPECT_TRUE(
        log.contains(QStringLiteral("TimeoutException: WebSocket response timed out after 60 seconds")));
    EXPECT_TRUE(terminal->requests(Kind::auth).empty());
    test::drainEvents();
    EXPECT_TRUE(adviseBox().isEmpty());
}

TEST_F(NUEFTBlocTest, AmountsBecomeTypeAndAmountTotal) {
    startTerminal();
    struct Case {
        const char *amount, *type, *sent;
    };
    // An amount above zero goes out as type "00" with its text unchanged, so "0100" keeps its
    // leading zero. Zero and negative amounts go out as type "20" without the minus sign: "-200"
    // is sent as "200", and "0" stays "0".
    const Case cases[] = {
        {"1050", "00", "1050"}, {"0100", "00", "0100"}, {"-200", "20", "200"}, {"0", "20", "0"}};
    auto client = makeClient();
    for (const Case &c : cases) {
        // Forgetting the earlier requests makes index 0 below the request of this case; otherwise
        // the size check would fail from the second case on.
        terminal->clear();
        EXPECT_TRUE(authorise(*client, QLatin1String(c.amount)).approved) << c.amount;
        ASSERT_EQ(terminal->requests(Kind::auth).size(), 1u) << c.amount;
        EXPECT_EQ(terminal->requests(Kind::auth)[0].type, QLatin1String(c.type)) << c.amount;
        EXPECT_EQ(terminal->requests(Kind::auth)[0].amount, QLatin1String(c.sent)) << c.amount;
        EXPECT_EQ(client->txType(), QLatin1String(c.type));
    }
    // The stand-in (and so the demo terminal) declines amounts whose cents are 05.
    EXPECT_EQ(codeOf(authorise(*client, QStringLiteral("1005")).document), "05");
    // Not a whole number of cents: declined before anything is sent.
    terminal->clear();
    // The check for whole cents comes before the network check as well: requests() without a kind
    // covers both, and it is empty.
    EXPECT_EQ(codeOf(authorise(*client, QStringLiteral("10.50")).document), "91");
    EXPECT_TRUE(terminal->requests().empty());
}

// The lists are read at every authorisation and compared piece by piece as exact texts.
TEST_F(NUEFTBlocTest, ApproveAndReverseListsAreExactTexts) {
    startTerminal();
    struct Case {
        const char *approve, *reverse, *code;
        bool approved, reversed;
    };
    // The lists are split at the commas and the pieces are not trimmed: "00, 08" yields "00" and "
    // 08", and the latter does not equal "08", so that reply is declined. A code on neither list
    // is declined without a reversal, as the second case shows.
    const Case cases[] = {
        {"00,08,10,11,16", "68", "08", true, false},
        {"00, 08", "68", "08", false, false},
        {"00", "05,68", "05", false, true},
        {"05", "05", "05", true, false}, // the approve list wins
    };
    auto client = makeClient();
    for (const Case &c : cases) {
        setSetting(QStringLiteral("nueft_auth_approve_codes"), QLatin1String(c.approve));
        setSetting(QStringLiteral("nueft_auth_reverse_codes"), QLatin1String(c.reverse));
        terminal->queueCodes(Kind::auth, {QLatin1String(c.code)});
        // Reversals of earlier cases stay in the box, so each case is measured against the length
        // just before it. Here the third case alone adds one.
        const qsizetype before = adviseBox().length();
        const NuEFTResponse result = authorise(*client, QStringLiteral("1050"));
        EXPECT_EQ(result.approved, c.approved) << c.approve << " / " << c.code;
        test::drainEvents();
        if (c.reversed)
            TRY_COMPARE_WITH_TIMEOUT(adviseBox().length(), before + 1, 15000);
        else
            EXPECT_EQ(adviseBox().length(), before) << c.approve << " / " << c.code;
    }
}

TEST_F(NUEFTBlocTest, TwoApprovalsGiveTwoAdvicesInOrderThenTwoReversals) {
    startTerminal();
    auto client = makeClient();
    // The RRN is the client's time written as yyMMddHHmmss: 14 March 2025, 09:30:05 gives
    // 250314093005.
    QDateTime clock(QDate(2025, 3, 14), QTime(9, 30, 5));
    // The clock is captured by reference, so assigning to it later moves the client's time as
    // well.
    client->setClock([&clock] { return clock; });

    // Nothing approved yet: nothing to queue.
    test::runTask(client->nueftAdv(AdvType::finalise));
    EXPECT_TRUE(adviseBox().isEmpty());

    EXPECT_TRUE(authorise(*client, QStringLiteral("1050")).approved);
    // RRNs are only as fine as a second. Seven seconds more give 250314093012; without the step
    // both approvals would carry the same RRN and could not be told apart below.
    clock = clock.addSecs(7);
    EXPECT_TRUE(authorise(*client, QStringLiteral("2000")).approved);
    ASSERT_EQ(client->approvedReplies().size(), 2u);

    test::runTask(client->nueftAdv(AdvType::finalise));
    // Finalising does not empty the list of approved replies, so the reversal that follows finds
    // both again. That makes two "Final" advices and then two "Reverse" ones, each pair in the
    // order of approval.
    test::runTask(client->nueftAdv(AdvType::reverse));

    const auto advices = adviseBox().values();
    ASSERT_EQ(advices.size(), 4u);
    const QString expected[][3] = {{"250314093005", "Final", "1050"},
                                   {"250314093012", "Final", "2000"},
                                   {"250314093005", "Reverse", "1050"},
                                   {"250314093012", "Reverse", "2000"}};
    for (size_t i = 0; i < advices.size(); ++i) {
        const SoapDocument xml = SoapDocument::parse(advices[i]->xml);
        EXPECT_EQ(xml.text(u"RRN"), expected[i][0]) << i;
        EXPECT_EQ(xml.text(u"Type"), expected[i][1]) << i;
        EXPECT_EQ(xml.text(u"AmountTotal"), expected[i][2]) << i;
        EXPECT_EQ(xml.text(u"ResponseCode"), "00") << i;
        EXPECT_FALSE(xml.text(u"AuthID").isEmpty()) << i;
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Sending finalise for RRN [250314093005]")));
    // No wait is needed here: nueftAdv() ends only after its advices have been posted.
    EXPECT_EQ(backend.requests("POST", "/advises").size(), 4u);
}

// Over the one WebSocket, answers of another kind (a second network-check answer, an approved
// authorisation under the same RRN sent as an advice answer) never complete the wrong request.
TEST_F(NUEFTBlocTest, OnlyAReplyOfTheRequestsKindCompletesIt) {
    // The two "00" messages in sentFirst go out ahead of the real "05" answer. A client that took
    // the first message to arrive, or matched by RRN alone, would end up approved; the declined
    // result shows that it passed over both.
    startTerminal().script = [](const FakeTerminal::Request &request) -> std::optional<Action> {
        if (request.kind != Kind::auth)
            return std::nullopt;
        FakeTerminal::Request network;
        network.kind = Kind::network;
        FakeTerminal::Request advice = request;
        advice.kind = Kind::advice;
        Action action = Action::answer(QStringLiteral("05"));
        action.sentFirst = {FakeTerminal::replyText(network, QStringLiteral("00"), std::nullopt),
                            FakeTerminal::replyText(advice, QStringLiteral("00"), std::nullopt)};
        return action;
    };
    auto client = makeClient();
    const NuEFTResponse result = authorise(*client, QStringLiteral("1050"));
    EXPECT_FALSE(result.approved);
    EXPECT_EQ(codeOf(result.document), "05");
    EXPECT_TRUE(result.document.contains("eftAuthRes"));
}

// A reply without a response code is the unexpected-error document; reversed when 91 is listed.
TEST_F(NUEFTBlocTest, ReplyWithoutResponseCodeIsTheUnexpectedError) {
    startTerminal();
    for (const bool reverse91 : {false, true}) {
        setSetting(QStringLiteral("nueft_auth_reverse_codes"),
                   reverse91 ? QStringLiteral("68,91") : QStringLiteral("68"));
        terminal->script = [](const FakeTerminal::Request &request) -> std::optional<Action> {
            if (request.kind != Kind::auth)
                return std::nullopt;
            Action action = Action::answer(QStringLiteral("00"));
            action.body =
                QStringLiteral("<eftAuthRes><RRN>%1</RRN><AuthID>1</AuthID></eftAuthRes>").arg(request.rrn);
            return action;
        };
        auto client = makeClient();
        const qsizetype before = adviseBox().length();
        const NuEFTResponse result = authorise(*client, QStringLiteral("1050"));
        EXPECT_FALSE(result.approved);
        EXPECT_EQ(codeOf(result.document), "91");
        EXPECT_EQ(descOf(result.document), "An Unexpected Error Occurred");
        if (reverse91) {
            TRY_COMPARE_WITH_TIMEOUT(adviseBox().length(), before + 1, 15000);
            // The reversal carries the "91" of the client's own error document, as the reply had
            // no code to copy. The newest advice is the last in the box.
            EXPECT_EQ(SoapDocument::parse(adviseBox().values().back()->xml).text(u"ResponseCode"), "91");
        } else {
            test::drainEvents();
            EXPECT_EQ(adviseBox().length(), before);
        }
    }
}

TEST_F(NUEFTBlocTest, ApprovalWithoutRrnIsKeptAndFinalisedUnderTheRequestsRrn) {
    startTerminal().script = [](const FakeTerminal::Request &request) -> std::optional<Action> {
        if (request.kind != Kind::auth)
            return std::nullopt;
        Action action = Action::answer(QStringLiteral("00"));
        action.rrn = QString(); // left out of the reply
        return action;
    };
    auto client = makeClient();
    EXPECT_TRUE(authorise(*client, QStringLiteral("1050")).approved);
    // The request's RRN stands in for the one left out of the reply. It becomes the first member
    // of the kept pair, and the finalising advice takes it from there, so the terminal can still
    // match the advice to its authorisation.
    const QString requestRrn = terminal->requests(Kind::auth)[0].rrn;
    ASSERT_EQ(client->approvedReplies().size(), 1u);
    EXPECT_EQ(client->approvedReplies()[0].first, requestRrn);

    test::runTask(client->nueftAdv(AdvType::finalise));
    ASSERT_EQ(adviseBox().length(), 1);
    EXPECT_EQ(rrnOf(*adviseBox().valueAt(0)), requestRrn);
}

TEST_F(NUEFTBlocTest, TimeoutThatIsNotAPositiveWholeNumberIsAMinute) {
    startTerminal();
    struct Case {
        const char *setting;
        int timeout;
    };
    // Only "1500" is taken as it stands. "1.5" is not rounded and "-5" is not made positive; like
    // the empty text and "abc" they give 60000 ms, so a mistyped setting never leaves the client
    // without a limit.
    const Case cases[] = {{"1500", 1500}, {"abc", 60000}, {"", 60000}, {"-5", 60000}, {"1.5", 60000}};
    for (const Case &c : cases) {
        setSetting(QStringLiteral("nueft_timeout"), QLatin1String(c.setting));
        EXPECT_EQ(makeClient()->eftTimeout(), c.timeout) << c.setting;
    }
    EXPECT_TRUE(log.contains(
        QStringLiteral("nueft_timeout \"abc\" is not a positive whole number; using 60000 ms.")));
}

// The payment screen may go, and its client with it, while an authorisation waits for its reply.
TEST_F(NUEFTBlocTest, ClientMayGoWhileAReplyIsAwaited) {
    startTerminal().script = [](const FakeTerminal::Request &request) -> std::optional<Action> {
        if (request.kind == Kind::auth)
            return Action::silence();
        return std::nullopt;
    };
    auto client = makeClient();
    // The result lives on the heap and the coroutine holds its own share, so it can still be
    // written safely if a failed wait ends the test before the task does.
    auto result = std::make_shared<std::optional<NuEFTResponse>>();
    // The lambda captures nothing and takes its data as parameters on purpose: parameters are
    // moved into the coroutine's frame, whereas captures would stay in the temporary closure,
    // which is gone after this statement while the coroutine is still suspended.
    [](QCoro::Task<NuEFTResponse> task, std::shared_ptr<std::optional<NuEFTResponse>> out) -> QCoro::Task<> {
        *out = co_await std::move(task);
    }(client->nueftAuth(QStringLiteral("1050")), result);
    TRY_COMPARE_WITH_TIMEOUT(terminal->requests(Kind::auth).size(), size_t(1), 15000);
    // The terminal has the request by now, so the client goes in the middle of the wait for the
    // reply. The task must still end, and its "91" tells this ending apart from a time-out, which
    // would give "68".
    client.reset();
    TRY_VERIFY_WITH_TIMEOUT(result->has_value(), 15000);
    EXPECT_FALSE((*result)->approved);
    EXPECT_EQ(codeOf((*result)->document), "91");
}

TEST_F(NUEFTBlocTest, HttpFailuresBecomeErrorDocuments) {
    startTerminal(FakeTerminal::Mode::http);
    terminal->script = [](const FakeTerminal::Request &request) -> std::optional<Action> {
        if (request.kind == Kind::auth)
            return Action::httpAnswer(500, QStringLiteral("<Fault/>"));
        return std::nullopt;
    };
    auto client = makeClient();
    const NuEFTResponse status = authorise(*client, QStringLiteral("1050"));
    EXPECT_EQ(codeOf(status.document), "91");
    EXPECT_EQ(descOf(status.document), "HTTP Error: 500");

    // Nobody listens there any more.
    const QString url = terminal->url();
    terminal.reset();
    setSetting(QStringLiteral("nueft_url"), url);
    auto unreachable = makeClient();
    const NuEFTResponse refused = authorise(*unreachable, QStringLiteral("1050"));
    EXPECT_FALSE(refused.approved);
    EXPECT_EQ(codeOf(refused.document), "91");
    EXPECT_EQ(descOf(refused.document), "Connection Error");
}

// The integration counts a key as set when any record of it has a value, wherever it stands.
TEST_F(NUEFTBlocTest, TheIntegrationCountsASecondRecordWithAValue) {
    startTerminal();
    const GeneralSettingBloc &settings = registry->get<GeneralSettingBloc>();
    // The fixture starts with a complete integration, so each false below comes from the record
    // emptied just before it.
    ASSERT_TRUE(checkNUEFTIntegration(settings));
    auto box = database->box<GeneralSetting>("generalSettingBox");
    const auto addRecord = [&box](const QString &guid, const QString &key, const QString &value) {
        auto record = std::make_shared<GeneralSetting>();
        record->guid = guid;
        record->setting = key;
        record->value = value;
        // The added records are inactive, and the one with a value is counted all the same: the
        // check looks at the value and not at this flag.
        record->active = 0;
        box.add(record);
    };
    // The first terminal_id record emptied: only the second one, added after it, holds the value.
    setSetting(QStringLiteral("terminal_id"), QString());
    EXPECT_FALSE(checkNUEFTIntegration(settings));
    addRecord(QStringLiteral("g-terminal_id-2"), QStringLiteral("terminal_id"), QLatin1String(test::kTestTerminal));
    EXPECT_TRUE(checkNUEFTIntegration(settings));
    // A second empty record beside an empty first one is still missing.
    setSetting(QStringLiteral("merchant_id"), QString());
    addRecord(QStringLiteral("g-merchant_id-2"), QStringLiteral("merchant_id"), QString());
    // terminal_id still has its second record with a value, so merchant_id alone makes this false.
    EXPECT_FALSE(checkNUEFTIntegration(settings));
}

// The demo terminal program, held (its process stopped: the system still accepts connections,
// nobody answers them) or stopped (nothing listens any more).
class DemoTerminalProgram {
public:
    explicit DemoTerminalProgram(bool http) {
        QStringList arguments{QStringLiteral("--port"), QStringLiteral("0")};
        if (http)
            arguments << QStringLiteral("--http");
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(VANTRO_TEST_BUILD_DIR "/../tools/demo-terminal/vantro-demo-terminal"),
                        arguments);
        // The program prints its URL and then its client type, one to a line. Peeking until two
        // line ends are there leaves the text in the buffer, so both readLine() calls get complete
        // lines.
        m_started =
            m_process.waitForStarted(test::kAsyncTimeoutMs) &&
            test::waitFor([this] { return m_process.peek(4096).count('\n') >= 2; }, test::kAsyncTimeoutMs);
        if (m_started) {
            url = QString::fromUtf8(m_process.readLine()).trimmed();
            clientType = QString::fromUtf8(m_process.readLine()).trimmed();
        }
    }
    ~DemoTerminalProgram() { stop(); }

    bool started() const { return m_started; }
    void hold() { ::kill(pid_t(m_process.processId()), SIGSTOP); }
    // A process that is not running is left alone, so the destructor may call this again after a
    // test has stopped the program. A held process is continued first, and the wait at the end
    // means its port is closed on return.
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGCONT);
        m_process.kill();
        m_process.waitForFinished(test::kAsyncTimeoutMs);
    }

    QString url;
    QString clientType;

private:
    QProcess m_process;
    bool m_started = false;
};

// The code tells the two failures apart: a held terminal lets the check run into its limit and
// gives "68", a stopped one refuses the connection and gives "91".
struct UnreachableCase {
    const char *name;
    bool http;
    bool held; // else stopped
    const char *code;
};

class UnreachableTerminal : public NUEFTBlocTest, public ::testing::WithParamInterface<UnreachableCase> {};

TEST_P(UnreachableTerminal, IsSaidSoInWordsAndKeepsTheCodes) {
    const UnreachableCase &c = GetParam();
    DemoTerminalProgram program(c.http);
    ASSERT_TRUE(program.started());
    pointSettingsAt(program.url, program.clientType);
    // The check's limit, scaled as every wait here: a held terminal never answers it.
    transportTimings().reachMs = 3000;
    if (c.held)
        program.hold();
    else
        program.stop();
    // The program is already held or stopped when the client is made, so this client never meets a
    // terminal that answers.
    auto client = makeClient();

    const NuEFTResponse result = authorise(*client, QStringLiteral("1050"));

    EXPECT_FALSE(result.approved);
    EXPECT_EQ(result.unreachable, QStringLiteral("The card terminal at 127.0.0.1:") +
                                      QString::number(QUrl(program.url).port()) +
                                      QStringLiteral(" cannot be reached"));
    EXPECT_EQ(codeOf(result.document), QLatin1String(c.code));
    EXPECT_TRUE(log.contains(result.unreachable));
    // This log line belongs to the call itself. Its absence shows that the check ended the
    // authorisation first, which is why even a "68" leaves no reversal in the box.
    EXPECT_FALSE(log.contains(QStringLiteral("Make NUEFT Call...")));
    test::drainEvents();
    EXPECT_TRUE(adviseBox().isEmpty());

    // A terminal that answers is no such case.
    transportTimings().reachMs = 60000;
    startTerminal(c.http ? FakeTerminal::Mode::http : FakeTerminal::Mode::webSocket);
    auto working = makeClient();
    const NuEFTResponse approved = authorise(*working, QStringLiteral("1050"));
    EXPECT_TRUE(approved.approved);
    EXPECT_TRUE(approved.unreachable.isEmpty());
}

// The last argument names each run after its case. GoogleTest accepts only letters, digits and
// underscores there and needs the names to differ, so a new case needs a name of that form.
INSTANTIATE_TEST_SUITE_P(Cases, UnreachableTerminal,
                         ::testing::Values(UnreachableCase{"heldWebSocket", false, true, "68"},
                                           UnreachableCase{"heldHttp", true, true, "68"},
                                           UnreachableCase{"stoppedWebSocket", false, false, "91"},
                                           UnreachableCase{"stoppedHttp", true, false, "91"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vantro
