// Credential values never reach the debug log, a logged body stays one line, and long bodies are
// cut.
#include "net/log_redaction.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

TEST(Redaction, MasksCredentialValuesOfAnyKindInJsonAndFormText) {
    const std::pair<const char *, const char *> cases[] = {
        {R"({"email":"a@b.c","password":"s3\"cr,et","pin":"1234"})",
         R"({"email":"a@b.c","password":"***","pin":"***"})"},
        {R"({"user": {"login_pin": 4321, "name": "Ann"}})",
         R"({"user": {"login_pin": "***", "name": "Ann"}})"},
        {R"({"PIN":"9"})", R"({"PIN":"***"})"},
        // Lists, objects and the other credential keys.
        {R"({"pin":["1234","5678"],"x":1})", R"({"pin":"***","x":1})"},
        {R"({"pins": [1, [2, 3]], "manager_pin": {"value": "77", "note": "}"}, "ok": true})",
         R"({"pins": "***", "manager_pin": "***", "ok": true})"},
        {R"({"pin":null})", R"({"pin":"***"})"},
        {R"([{"pin":"1"},{"pin":"2"}])", R"([{"pin":"***"},{"pin":"***"}])"},
        // A value cut off by the end of the text is masked to the end.
        {R"({"pin":"12)", R"({"pin":"***")"},
        {R"({"pins":["1","2)", R"({"pins":"***")"},
        // Form text: at the start, after "&", "?" or a line break.
        {"email=a%40b.c&password=hunter2&pin=1234", "email=a%40b.c&password=***&pin=***"},
        {"login_pin=77", "login_pin=***"},
        {"manager_pin=1&pins=2", "manager_pin=***&pins=***"},
        {"/users?pin=12&x=1", "/users?pin=***&x=1"},
        {"a=1\npin=1234\nb=2", "a=1\\npin=***\\nb=2"},
        {"a=1\r\nPassword=x", "a=1\\r\\nPassword=***"},
        // Keys that only contain a credential word stay as they are.
        {R"({"spin":"1","pincode":"2","pin_hint":"3"})", R"({"spin":"1","pincode":"2","pin_hint":"3"})"},
        {"spin=1&pinned=2", "spin=1&pinned=2"},
        {R"({"message":"Created"})", R"({"message":"Created"})"},
    };
    for (const auto &[body, expected] : cases)
        EXPECT_EQ(redactedForLog(QString::fromUtf8(body)), QString::fromUtf8(expected)) << body;
}

TEST(Redaction, ALoggedBodyIsOneLine) {
    const QString body = QStringLiteral("ok\nAPI call status: 200, Response: {}\r\nx\u2028y\u0085z");
    const QString logged = redactedForLog(body);
    EXPECT_EQ(logged, QStringLiteral("ok\\nAPI call status: 200, Response: {}\\r\\nx\\u2028y\\u0085z"));
    for (const QChar c : {QChar('\n'), QChar('\r'), QChar(0x2028), QChar(0x85)})
        EXPECT_FALSE(logged.contains(c));
}

TEST(Redaction, CutsVeryLongBodiesAndSaysHowLongTheyWere) {
    const QString note = QStringLiteral("... (cut, %1 characters in all)");
    const QString longBody(kMaxLoggedBodyLength + 500, QLatin1Char('x'));
    EXPECT_EQ(redactedForLog(longBody),
              QString(kMaxLoggedBodyLength, QLatin1Char('x')) + note.arg(longBody.size()));
    const QString exact(kMaxLoggedBodyLength, QLatin1Char('y'));
    EXPECT_EQ(redactedForLog(exact), exact);

    // A credential right at the cut, and one of a huge answer whose value runs past what is looked
    // at: neither shows, and the note still gives the whole length.
    const QString atCut = QString(kMaxLoggedBodyLength - 5, QLatin1Char('x')) + R"({"pin":"123456789"})";
    EXPECT_FALSE(redactedForLog(atCut).contains(QLatin1String("12")));
    const QString huge = R"({"pin":")" + QString(1'000'000, QLatin1Char('7')) + R"("})";
    EXPECT_EQ(redactedForLog(huge), R"({"pin":"***")" + note.arg(huge.size()));

    // A body as received is decoded only as far as it is looked at; the note counts its bytes.
    const QByteArray received = R"({"pin":"4711","name":"Café"})" + QByteArray(200'000, ' ');
    const QString fromBytes = redactedForLog(received, QStringLiteral("application/json"));
    EXPECT_TRUE(fromBytes.startsWith(QStringLiteral(R"({"pin":"***","name":"Café"})")));
    EXPECT_TRUE(fromBytes.endsWith(QStringLiteral("... (cut, %1 bytes in all)").arg(received.size())));
    EXPECT_EQ(redactedForLog(QByteArray(R"({"pin":"1"})"), QString()), R"({"pin":"***"})");

    // Escaped breaks count toward the cut.
    const QString breaks(kMaxLoggedBodyLength, QLatin1Char('\n'));
    const QString logged = redactedForLog(breaks);
    EXPECT_TRUE(logged.startsWith(QStringLiteral("\\n\\n")));
    EXPECT_EQ(logged.size(), kMaxLoggedBodyLength + note.arg(breaks.size()).size());
}

} // namespace
} // namespace vantro
