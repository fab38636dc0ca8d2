/*
 * Checks the binary codec of method calls and the messenger that carries them. A value goes
 * through encodeValue and decodeValue on its own; a call goes from MethodChannel::invoke over the
 * BinaryMessenger to the registered handler, whose MethodResult sends back what the caller gets as
 * a MethodResponse. Hand-written byte strings feed the decoder what the encoder would not produce.
 * The last tests fix when a caller resumes: through the event loop, not from inside the call, and
 * even when the messenger has been destroyed meanwhile.
 */
#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"
#include "platform/errors.h"
#include "support/channel_call.h"
#include "support/wait.h"

#include <QDate>
#include <QTimer>
#include <gtest/gtest.h>
#include <limits>

using namespace vantro;
using vantro::test::waitForTask;

namespace {

struct RoundTrip {
    const char *name;
    QVariant sent;
    QVariant received; // invalid means: the same as sent
};

// The commands hold a zero byte, so the length is given: without it the array would end there. The
// nested list adds a null, a real and a map inside a list.
QVariantMap receiptArgs() {
    return {
        {QStringLiteral("printerId"), QStringLiteral("Receipt_Printer")},
        {QStringLiteral("commands"), QByteArray("\x1b@\x00\xff", 4)},
        {QStringLiteral("copies"), 2},
        {QStringLiteral("nested"), QVariantList{QVariant(), 1.5, QVariantMap{{QStringLiteral("a"), true}}}}};
}

AnyKeyMap intKeyed() {
    // An integer key cannot live in a QVariantMap, so the whole map, string key included, needs
    // the AnyKeyMap type.
    return {{{QVariant(1), QVariant(QStringLiteral("one"))},
             {QVariant(QStringLiteral("printerId")), QVariant(QStringLiteral("X"))}}};
}

} // namespace

TEST(MethodCodec, RoundTripsEveryKindOfValue) {
    const qlonglong big = qlonglong(1) << 40;
    const QList<RoundTrip> cases = {
        {"null", QVariant(), {}},
        {"true", true, {}},
        {"false", false, {}},
        {"int32", -123456, {}},
        {"int32 limits", std::numeric_limits<qint32>::min(), {}},
        {"int64", big, {}},
        {"int64 limits", std::numeric_limits<qint64>::max(), {}},
        {"small 64-bit value travels as int32", qlonglong(7), 7},
        {"unsigned beyond int32 travels as int64", 4000000000u, qlonglong(4000000000)},
        {"double", 3.25, {}},
        {"negative double", -1e-300, {}},
        {"empty string", QString(""), {}},
        {"UTF-8 string", QStringLiteral("Grüße € 🧾"), {}},
        {"string over 253 bytes", QString(300, u'x'), {}},
        {"string over 65535 bytes", QString(70000, u'y'), {}},
        {"byte array", QByteArray("\x1b\x40\x00\xff\x1d\x56", 6), {}},
        {"empty byte array", QByteArray(""), {}},
        {"list of ints is not a byte array", QVariantList{27, 64}, {}},
        {"string list travels as a list", QStringList{QStringLiteral("a"), QStringLiteral("b")},
         QVariantList{QStringLiteral("a"), QStringLiteral("b")}},
        {"map with nested values", receiptArgs(), {}},
        {"map with a non-string key", QVariant::fromValue(intKeyed()), {}},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.name);
        // For the null case both are invalid, so the expected value is the invalid one that was
        // sent.
        const QVariant expected = c.received.isValid() ? c.received : c.sent;
        const QVariant decoded = decodeValue(encodeValue(c.sent));
        // Compared on its own because QVariant's == converts between number types: an int 7 equals
        // a 64-bit 7, so the case of the small 64-bit value would pass even without the change of
        // type.
        EXPECT_EQ(decoded.typeId(), expected.typeId());
        EXPECT_EQ(decoded, expected);
    }
}

TEST(MethodCodec, TellsByteArraysFromListsAndStringKeyedMapsFromOthers) {
    // 0x1b and 0x40 are 27 and 64, so both sides hold the same numbers and only the type may tell
    // them apart.
    EXPECT_NE(encodeValue(QByteArray("\x1b\x40")), encodeValue(QVariantList{27, 64}));
    const QVariant decoded = decodeValue(encodeValue(QVariant::fromValue(intKeyed())));
    EXPECT_NE(decoded.typeId(), QMetaType::QVariantMap);
    // A handler that reads its arguments with toMap() therefore sees none of the entries, not even
    // the one under the string key printerId.
    EXPECT_TRUE(decoded.toMap().isEmpty());
}

TEST(MethodCodec, RejectsMalformedBytes) {
    // Lengths are given because some inputs hold zero bytes. One literal is split before ab since
    // a hex escape takes every hex digit that follows, and \x05ab would be read as one escape; its
    // string claims 5 bytes where 2 are left.
    const QList<std::pair<const char *, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"truncated int32", QByteArray("\x03\x01\x02", 3)},
        {"unknown type", QByteArray("\x63", 1)},
        {"string longer than the message", QByteArray("\x07\x05"
                                                      "ab",
                                                      4)},
        {"string not UTF-8", QByteArray("\x07\x02\xc3\x28", 4)},
        {"list longer than the message", QByteArray("\x0c\x05\x00", 3)},
        {"bytes left over", QByteArray("\x00\x00", 2)},
        {"size in four bytes, cut short", QByteArray("\x08\xff\x10\x00", 4)},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(decodeValue(bytes), FormatError);
    }
    // A value of a type the codec has no form for fails on the encoding side, with TypeError
    // rather than the decoder's FormatError.
    EXPECT_THROW(encodeValue(QDate(2024, 1, 1)), TypeError);
}

TEST(MethodCodec, EncodesCallsAndAnswers) {
    const MethodCall call =
        decodeMethodCall(encodeMethodCall({QStringLiteral("printReceipt"), receiptArgs()}));
    EXPECT_EQ(call.method, QStringLiteral("printReceipt"));
    EXPECT_EQ(call.arguments, QVariant(receiptArgs()));

    const MethodResponse ok = decodeResponse(encodeSuccess(QVariantList{1, QStringLiteral("a")}));
    EXPECT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.value, QVariant(QVariantList{1, QStringLiteral("a")}));

    const MethodResponse error = decodeResponse(encodeError(QStringLiteral("E"), QString(), {}));
    EXPECT_TRUE(error.isError());
    EXPECT_TRUE(error.message.isNull());
    EXPECT_FALSE(error.details.isValid());

    // No bytes at all is the answer for not implemented, so an empty reply must not be rejected as
    // malformed, while one of an unknown kind is.
    EXPECT_TRUE(decodeResponse(QByteArray()).isNotImplemented());
    EXPECT_THROW(decodeResponse(QByteArray("\x02", 1)), FormatError);
}

class MethodChannelTest : public ::testing::Test {
protected:
    BinaryMessenger messenger;
    MethodChannel channel{QStringLiteral("vantro.test"), messenger};

    MethodResponse call(const QString &method, const QVariant &argument = {}) {
        return test::callChannel(channel, method, argument);
    }
};

TEST_F(MethodChannelTest, AnswersSuccessErrorAndNotImplemented) {
    channel.setMethodCallHandler([](const MethodCall &call, const MethodResult &result) {
        if (call.method == QLatin1String("echo"))
            result.success(call.arguments);
        else if (call.method == QLatin1String("fail"))
            result.error(QStringLiteral("INVALID_ARGUMENTS"), QStringLiteral("Missing printerId or commands"),
                         QVariantMap{{QStringLiteral("field"), QStringLiteral("printerId")}});
        else
            result.notImplemented();
    });

    const MethodResponse echoed = call(QStringLiteral("echo"), receiptArgs());
    ASSERT_TRUE(echoed.isSuccess());
    EXPECT_EQ(echoed.value, QVariant(receiptArgs()));

    const MethodResponse failed = call(QStringLiteral("fail"));
    ASSERT_TRUE(failed.isError());
    EXPECT_EQ(failed.code, QStringLiteral("INVALID_ARGUMENTS"));
    EXPECT_EQ(failed.message, QStringLiteral("Missing printerId or commands"));
    EXPECT_EQ(failed.details, QVariant(QVariantMap{{QStringLiteral("field"), QStringLiteral("printerId")}}));

    EXPECT_TRUE(call(QStringLiteral("other")).isNotImplemented());
}

TEST_F(MethodChannelTest, HandlerMayAnswerLaterAndOnlyOnce) {
    // The result is taken by value and copied into the timer, because the answer slot has to
    // outlive the handler call. The first answer settles the call; the error that follows must not
    // reach the caller.
    channel.setMethodCallHandler([](const MethodCall &, MethodResult result) {
        QTimer::singleShot(20, [result] {
            result.success(QStringLiteral("first"));
            result.error(QStringLiteral("LATE"));
        });
    });
    const MethodResponse response = call(QStringLiteral("slow"));
    ASSERT_TRUE(response.isSuccess());
    EXPECT_EQ(response.value, QVariant(QStringLiteral("first")));
}

TEST_F(MethodChannelTest, ReportsAMissingHandlerAndMalformedCalls) {
    const MethodResponse none = call(QStringLiteral("getPrinters"));
    ASSERT_TRUE(none.isError());
    EXPECT_EQ(none.code, QString::fromLatin1(MethodChannel::unavailableCode));

    bool reached = false;
    channel.setMethodCallHandler([&reached](const MethodCall &, const MethodResult &result) {
        reached = true;
        result.success();
    });
    // Sent below the channel, whose encoder would not produce this: a method name that claims 9
    // bytes where 5 follow. The outer optional belongs to waitForTask, the inner one is the reply
    // itself.
    const std::optional<std::optional<QByteArray>> reply =
        waitForTask(messenger.send(channel.name(), QByteArray("\x07\x09"
                                                              "short",
                                                              7)));
    ASSERT_TRUE(reply && *reply);
    const MethodResponse malformed = decodeResponse(**reply);
    EXPECT_TRUE(malformed.isError());
    EXPECT_EQ(malformed.code, QString::fromLatin1(MethodChannel::malformedCode));
    EXPECT_FALSE(reached);

    // An empty handler unregisters the channel's handler, and calls are answered as unavailable
    // again.
    channel.setMethodCallHandler({});
    EXPECT_EQ(call(QStringLiteral("x")).code, QString::fromLatin1(MethodChannel::unavailableCode));
}

namespace {

// A list (or a map under the key "k") nested `levels` deep around a null, as raw bytes: the encoder
// refuses to build the deeper ones.
QByteArray nestedBytes(int levels, bool maps) {
    // Every level has a fixed prefix, so repeating it and ending with one null gives the nesting
    // without recursion: nestedBytes(2, false) is 0c 01 0c 01 00.
    const QByteArray level = maps ? QByteArray("\x0d\x01\x07\x01k", 5) : QByteArray("\x0c\x01", 2);
    return level.repeated(levels) + QByteArray(1, '\0');
}

QVariant nestedLists(int levels) {
    QVariant value;
    for (int i = 0; i < levels; ++i)
        value = QVariantList{value};
    return value;
}

// A list of `count` values that each take one byte: null, or the byte array type with its size.
QByteArray listOfNulls(quint32 count) {
    QByteArray bytes("\x0c\xff", 2);
    bytes.append(reinterpret_cast<const char *>(&count), 4); // little-endian on the machines we build for
    return bytes + QByteArray(qsizetype(count), '\0');
}

QByteArray callBytes(const QByteArray &argument) {
    // A call is the encoded method name, here the one-letter m, followed directly by the encoded
    // argument. Joining raw bytes lets arguments through that encodeMethodCall would refuse.
    return QByteArray("\x07\x01m", 3) + argument;
}

} // namespace

TEST(MethodCodec, BoundsNestingAndDecodedSize) {
    struct Case {
        const char *name;
        QByteArray bytes;
        bool decodes;
    };
    // A null takes one byte in the message but a whole QVariant once decoded. The division rounds
    // down and the 1 lifts the count just over the bound: with a bound of 100 and 32 bytes each it
    // gives 4, which need 128, while 3 would fit.
    const qsizetype overBudget = maxDecodedBytes / qsizetype(sizeof(QVariant)) + 1;
    const QList<Case> cases = {
        {"lists at the limit", nestedBytes(maxNestingDepth, false), true},
        {"lists one level over", nestedBytes(maxNestingDepth + 1, false), false},
        {"maps at the limit", nestedBytes(maxNestingDepth, true), true},
        {"maps one level over", nestedBytes(maxNestingDepth + 1, true), false},
        {"50,000 nested lists", nestedBytes(50000, false), false},
        {"a list of nulls within the bound", listOfNulls(100000), true},
        {"a list of nulls that decodes to more than the bound", listOfNulls(quint32(overBudget)), false},
        {"a count beyond the bytes left", listOfNulls(10).chopped(1), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.decodes)
            EXPECT_NO_THROW(decodeValue(c.bytes));
        else
            EXPECT_THROW(decodeValue(c.bytes), FormatError);
    }
    // A print stream as large as any receipt with pictures is well within the bound.
    const QByteArray stream(8 << 20, '\x1b');
    EXPECT_EQ(decodeValue(encodeValue(stream)), QVariant(stream));

    EXPECT_NO_THROW(encodeValue(nestedLists(maxNestingDepth)));
    EXPECT_THROW(encodeValue(nestedLists(maxNestingDepth + 1)), TypeError);
}

TEST_F(MethodChannelTest, AnswersTooDeepOrTooLargeCallsAsMalformed) {
    int reached = 0;
    // The answer is one level deeper than the argument: an argument at the limit is decoded and
    // reaches the handler, but its echo cannot be encoded and the caller gets malformed instead.
    channel.setMethodCallHandler([&reached](const MethodCall &call, const MethodResult &result) {
        ++reached;
        // Echoing the argument one level deeper than it came.
        result.success(QVariantList{call.arguments});
    });
    struct Case {
        const char *name;
        QByteArray argument;
        const char *code; // null: answered by the handler
    };
    const QList<Case> cases = {
        {"one level under the limit", nestedBytes(maxNestingDepth - 1, false), nullptr},
        {"at the limit, echoed one over", nestedBytes(maxNestingDepth, false), MethodChannel::malformedCode},
        {"one level over", nestedBytes(maxNestingDepth + 1, false), MethodChannel::malformedCode},
        {"50,000 levels", nestedBytes(50000, false), MethodChannel::malformedCode},
        {"too large", listOfNulls(quint32(maxDecodedBytes / 16)), MethodChannel::malformedCode},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::optional<QByteArray>> reply =
            waitForTask(messenger.send(channel.name(), callBytes(c.argument)));
        ASSERT_TRUE(reply && *reply);
        const MethodResponse response = decodeResponse(**reply);
        if (!c.code) {
            EXPECT_TRUE(response.isSuccess());
        } else {
            ASSERT_TRUE(response.isError());
            EXPECT_EQ(response.code, QString::fromLatin1(c.code));
        }
    }
    // Only the first two cases get as far as the handler; the others fail while the call is
    // decoded.
    EXPECT_EQ(reached, 2);

    // An answer nested too deeply reaches the caller as malformed, not as a crash.
    messenger.setMessageHandler(channel.name(), [](const QByteArray &, const BinaryMessenger::Reply &reply) {
        reply(QByteArray(1, '\0') + nestedBytes(50000, false));
    });
    const MethodResponse deep = call(QStringLiteral("m"));
    ASSERT_TRUE(deep.isError());
    EXPECT_EQ(deep.code, QString::fromLatin1(MethodChannel::malformedCode));
}

TEST_F(MethodChannelTest, ReplyNeverResumesTheCallerInsideTheCall) {
    // "hold" keeps its answer slot; "now" answers itself and then the held call, both at once.
    std::optional<MethodResult> held;
    channel.setMethodCallHandler([&held](const MethodCall &call, const MethodResult &result) {
        if (call.method == QLatin1String("hold")) {
            held = result;
            return;
        }
        if (call.method == QLatin1String("missing"))
            result.notImplemented();
        else
            result.success(call.method);
        if (held)
            held->success(QStringLiteral("held"));
    });
    MethodChannel nowhere(QStringLiteral("vantro.nowhere"), messenger);

    struct Outcome {
        bool resumed = false;
        MethodResponse response;
    };
    // The method name is taken by value so that the coroutine keeps its own copy; a reference to
    // the temporary passed in would dangle once the task is suspended.
    const auto start = [](const MethodChannel &on, QString method, Outcome &out) -> QCoro::Task<> {
        out.response = co_await on.invoke(method);
        out.resumed = true;
    };

    const QList<std::pair<const char *, const MethodChannel *>> cases = {
        {"now", &channel}, {"missing", &channel}, {"no handler", &nowhere}};
    for (const auto &[method, on] : cases) {
        SCOPED_TRACE(method);
        Outcome out;
        auto task = start(*on, QString::fromLatin1(method), out);
        // The task runs up to its await at once, so the handler may already have answered here.
        // Still the caller must not have gone on: it resumes only when the wait below runs the
        // event loop.
        EXPECT_FALSE(out.resumed);
        ASSERT_TRUE(test::waitFor([&] { return out.resumed; }, 10000));
    }

    // An answer given from inside another call's handler waits for the loop as well.
    Outcome first, second;
    auto holding = start(channel, QStringLiteral("hold"), first);
    // Its handler answers this call and then the held one, so both answers are given before start
    // returns.
    auto answering = start(channel, QStringLiteral("now"), second);
    EXPECT_FALSE(first.resumed);
    EXPECT_FALSE(second.resumed);
    ASSERT_TRUE(test::waitFor([&] { return first.resumed && second.resumed; }, 10000));
    EXPECT_EQ(first.response.value, QVariant(QStringLiteral("held")));
    EXPECT_EQ(second.response.value, QVariant(QStringLiteral("now")));
}

TEST(MessengerLifetime, CallersStillWaitingWhenTheMessengerGoesHearOfIt) {
    // One handler keeps its answer slot for later; the other answers, but the messenger goes before
    // the loop hands that answer over. Neither caller is left waiting, and an answer given after the
    // messenger has gone changes nothing.
    auto messenger = std::make_unique<BinaryMessenger>();
    std::optional<BinaryMessenger::Reply> held;
    messenger->setMessageHandler(QStringLiteral("vantro.held"),
                                 [&held](const QByteArray &, BinaryMessenger::Reply reply) { held = reply; });
    messenger->setMessageHandler(QStringLiteral("vantro.now"),
                                 [](const QByteArray &, const BinaryMessenger::Reply &reply) { reply("now"); });

    struct Outcome {
        bool resumed = false;
        std::optional<QByteArray> reply;
    };
    // After the await the messenger may be destroyed, so the coroutine writes only to its outcome
    // and leaves the messenger alone.
    const auto start = [](BinaryMessenger &on, QString channel, Outcome &out) -> QCoro::Task<> {
        out.reply = co_await on.send(channel, QByteArray("m"));
        out.resumed = true;
    };
    Outcome later, now;
    auto laterTask = start(*messenger, QStringLiteral("vantro.held"), later);
    auto nowTask = start(*messenger, QStringLiteral("vantro.now"), now);
    messenger.reset();
    // Set only if the handler ran before the messenger went; this also keeps the late answer from
    // going through an empty optional.
    ASSERT_TRUE(held);
    (*held)("too late");

    ASSERT_TRUE(test::waitFor([&] { return later.resumed && now.resumed; }, 10000));
    // A caller whose answer never came gets nullopt, which differs from an empty reply, the form
    // of not implemented.
    EXPECT_EQ(later.reply, std::nullopt);
    EXPECT_EQ(now.reply, std::optional<QByteArray>("now"));
}
