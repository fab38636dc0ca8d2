#include "platform/channels/binary_messenger.h"
#include "platform/channels/method_channel.h"
#include "platform/errors.h"
#include "support/channel_call.h"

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

QVariantMap receiptArgs() {
    return {
        {QStringLiteral("printerId"), QStringLiteral("Receipt_Printer")},
        {QStringLiteral("commands"), QByteArray("\x1b@\x00\xff", 4)},
        {QStringLiteral("copies"), 2},
        {QStringLiteral("nested"), QVariantList{QVariant(), 1.5, QVariantMap{{QStringLiteral("a"), true}}}}};
}

AnyKeyMap intKeyed() {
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
        const QVariant expected = c.received.isValid() ? c.received : c.sent;
        const QVariant decoded = decodeValue(encodeValue(c.sent));
        EXPECT_EQ(decoded.typeId(), expected.typeId());
        EXPECT_EQ(decoded, expected);
    }
}

TEST(MethodCodec, TellsByteArraysFromListsAndStringKeyedMapsFromOthers) {
    EXPECT_NE(encodeValue(QByteArray("\x1b\x40")), encodeValue(QVariantList{27, 64}));
    const QVariant decoded = decodeValue(encodeValue(QVariant::fromValue(intKeyed())));
    EXPECT_NE(decoded.typeId(), QMetaType::QVariantMap);
    EXPECT_TRUE(decoded.toMap().isEmpty());
}

TEST(MethodCodec, RejectsMalformedBytes) {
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
    const std::optional<std::optional<QByteArray>> reply =
        waitForTask(messenger.send(channel.name(), QByteArray("\x07\x09"
                                                              "short",
                                                              7)));
    ASSERT_TRUE(reply && *reply);
    const MethodResponse malformed = decodeResponse(**reply);
    EXPECT_TRUE(malformed.isError());
    EXPECT_EQ(malformed.code, QString::fromLatin1(MethodChannel::malformedCode));
    EXPECT_FALSE(reached);

    channel.setMethodCallHandler({});
    EXPECT_EQ(call(QStringLiteral("x")).code, QString::fromLatin1(MethodChannel::unavailableCode));
}
