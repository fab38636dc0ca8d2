// Credential values never reach the debug log, and long bodies are cut.
#include "support/qt_printers.h"
#include "sync/log_redaction.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

// Feeds text to redactedForLog and compares what comes back. Values under password, pin and
// login_pin become *** in JSON, form text and URL queries, whatever the case of the key, and a
// bare number such as 4321 turns into a quoted "***". Text without such keys returns unchanged up
// to a length limit, which the second test checks.
TEST(Redaction, MasksCredentialValuesInJsonAndFormText) {
    const std::pair<const char *, const char *> cases[] = {
        {R"({"email":"a@b.c","password":"s3\"cr,et","pin":"1234"})",
         R"({"email":"a@b.c","password":"***","pin":"***"})"},
        {R"({"user": {"login_pin": 4321, "name": "Ann"}})",
         R"({"user": {"login_pin": "***", "name": "Ann"}})"},
        {R"({"PIN":"9"})", R"({"PIN":"***"})"},
        {"email=a%40b.c&password=hunter2&pin=1234", "email=a%40b.c&password=***&pin=***"},
        {"login_pin=77", "login_pin=***"},
        {"/users?pin=12&x=1", "/users?pin=***&x=1"},
        // Keys that only contain a credential word stay as they are.
        {R"({"spin":"1","pincode":"2","pin_hint":"3"})", R"({"spin":"1","pincode":"2","pin_hint":"3"})"},
        {"spin=1&pinned=2", "spin=1&pinned=2"},
        {R"({"message":"Created"})", R"({"message":"Created"})"},
    };
    for (const auto &[body, expected] : cases)
        EXPECT_EQ(redactedForLog(QString::fromUtf8(body)), QString::fromUtf8(expected)) << body;
}

TEST(Redaction, CutsVeryLongBodiesAndSaysHowLongTheyWere) {
    const QString longBody(kMaxLoggedBodyLength + 500, QLatin1Char('x'));
    const QString logged = redactedForLog(longBody);
    EXPECT_TRUE(logged.startsWith(QString(kMaxLoggedBodyLength, QLatin1Char('x'))));
    // The tail gives the length of the whole body, here the limit plus 500, not the length that
    // was kept.
    EXPECT_TRUE(logged.endsWith(QStringLiteral("... (cut, %1 characters in all)").arg(longBody.size())));
    // The limit is inclusive: a body of exactly that length comes back without a cut or a tail.
    const QString exact(kMaxLoggedBodyLength, QLatin1Char('y'));
    EXPECT_EQ(redactedForLog(exact), exact);
}

} // namespace
} // namespace vantro
