/*
 * Checks how PINs are hashed, stored and compared. A stored value can take three forms: scrypt
 * text, the earlier PBKDF2 text, or the clear PIN, and checkPin has to tell them apart by itself.
 * Both hash forms are fields joined by dollar signs: scheme, cost, salt and hash. The tests make
 * values with hashPin or hashPinPbkdf2, or spoil them by hand, then compare entries against them,
 * alone or as a list.
 */
#include "models/pin_hash.h"
#include "models/user.h"
#include "models/user_pins.h"
#include "support/async.h"
#include "support/log_capture.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace vantro;

namespace {

// Few iterations keep the tests quick; one test checks the count the till uses.
constexpr int kQuick = 1000;

} // namespace

TEST(PinHash, RightPinPassesWrongPinFails) {
    const QString stored = hashPin(QStringLiteral("4711"), kQuick);
    EXPECT_TRUE(checkPin(QStringLiteral("4711"), stored));
    // The wrong entries include a shorter and a longer PIN and one with a leading space, so
    // neither a prefix match nor trimming would pass.
    for (const char *wrong : {"4712", "471", "47110", "", " 4711"})
        EXPECT_FALSE(checkPin(QString::fromLatin1(wrong), stored)) << wrong;
}

TEST(PinHash, TwoHashesOfOnePinDiffer) {
    const QString a = hashPin(QStringLiteral("4711"), kQuick);
    const QString b = hashPin(QStringLiteral("4711"), kQuick);
    EXPECT_NE(a, b);
    // Split at the dollar signs, field 0 is the scheme, 1 the cost, 2 the salt and 3 the hash.
    EXPECT_NE(a.section(QLatin1Char('$'), 2, 2), b.section(QLatin1Char('$'), 2, 2)); // the salts
    EXPECT_TRUE(checkPin(QStringLiteral("4711"), a));
    EXPECT_TRUE(checkPin(QStringLiteral("4711"), b));
}

TEST(PinHash, StoredFormIsScryptAtTheTillsCost) {
    const QString stored = hashPin(QStringLiteral("0000"));
    static const QRegularExpression form(
        QStringLiteral("^scrypt\\$(\\d+)\\$[A-Za-z0-9+/]+=*\\$[A-Za-z0-9+/]+=*$"));
    const auto match = form.match(stored);
    ASSERT_TRUE(match.hasMatch()) << stored.toStdString();
    // No cost was passed to hashPin, so this pins its default to kPinHashCost; a lower default
    // would also make fresh hashes differ from the till's setting.
    EXPECT_EQ(match.captured(1).toInt(), kPinHashCost);
    EXPECT_TRUE(isPinHash(stored));
    EXPECT_FALSE(pinNeedsRehash(stored));
    EXPECT_TRUE(checkPin(QStringLiteral("0000"), stored));
    EXPECT_FALSE(checkPin(QStringLiteral("0001"), stored));
    // A cost is scrypt's N: a power of two.
    EXPECT_TRUE(hashPin(QStringLiteral("1"), 1000).startsWith(QStringLiteral("scrypt$512$")));
    // A cost between two powers goes down to the lower one, so 1000 gives 512. A cost of 1 is
    // raised to 2, because scrypt needs an N above 1.
    EXPECT_TRUE(hashPin(QStringLiteral("1"), 1).startsWith(QStringLiteral("scrypt$2$")));
}

// The PBKDF2 form of earlier versions still checks, and is one to replace.
TEST(PinHash, EarlierPbkdf2FormStillChecks) {
    const QString stored = hashPinPbkdf2(QStringLiteral("4711"), 12000);
    // PBKDF2 takes any iteration count, so 12000 is stored as given and not rounded.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("pbkdf2-sha256$12000$")));
    EXPECT_TRUE(isPinHash(stored));
    EXPECT_TRUE(pinNeedsRehash(stored));
    EXPECT_TRUE(checkPin(QStringLiteral("4711"), stored));
    EXPECT_FALSE(checkPin(QStringLiteral("4712"), stored));
    // A clear PIN is due for hashing as well, but an empty value is not, as there is no PIN to
    // hash.
    EXPECT_TRUE(pinNeedsRehash(QStringLiteral("4711")));
    EXPECT_FALSE(pinNeedsRehash(QString()));
}

TEST(PinHash, LegacyClearValueStillChecks) {
    EXPECT_FALSE(isPinHash(QStringLiteral("1234")));
    // A value that is no hash is compared as text and has to match in full, so "123" fails against
    // "1234".
    EXPECT_TRUE(checkPin(QStringLiteral("1234"), QStringLiteral("1234")));
    EXPECT_FALSE(checkPin(QStringLiteral("1235"), QStringLiteral("1234")));
    EXPECT_FALSE(checkPin(QStringLiteral("123"), QStringLiteral("1234")));
    // No stored PIN matches nothing, also not an empty entry.
    EXPECT_FALSE(checkPin(QString(), QString()));
}

TEST(PinHash, DamagedHashMatchesNothing) {
    const QString good = hashPin(QStringLiteral("4711"), kQuick);
    // The parts are scrypt, 512, the salt and the hash, so parts[2] and parts[3] lend the entries
    // below real base64. Those entries cover missing and surplus fields, counts that are zero or
    // too large for 32 bits, scrypt costs of 1, 1000 and 2 to the power 30, a salt that is not
    // base64 and a hash of three bytes.
    const QStringList parts = good.split(QLatin1Char('$'));
    const QString damaged[] = {
        QStringLiteral("pbkdf2-sha256$"),
        QStringLiteral("pbkdf2-sha256$0$") + parts[2] + QLatin1Char('$') + parts[3],
        QStringLiteral("pbkdf2-sha256$99999999999$") + parts[2] + QLatin1Char('$') + parts[3],
        QStringLiteral("pbkdf2-sha256$1000$!!$") + parts[3],
        QStringLiteral("scrypt$1000$") + parts[2] + QLatin1Char('$') + parts[3],
        QStringLiteral("scrypt$1073741824$") + parts[2] + QLatin1Char('$') + parts[3],
        QStringLiteral("scrypt$1$") + parts[2] + QLatin1Char('$') + parts[3],
        parts[0] + QLatin1Char('$') + parts[1] + QLatin1Char('$') + parts[2] + QStringLiteral("$AAAA"),
        good + QStringLiteral("$extra"),
    };
    for (const QString &stored : damaged) {
        // Not even the stored text itself is taken as a clear PIN.
        EXPECT_FALSE(checkPin(stored, stored)) << stored.toStdString();
        EXPECT_FALSE(checkPin(QStringLiteral("4711"), stored)) << stored.toStdString();
    }
}

TEST(PinHash, NothingIsLogged) {
    // The capture has to exist before the first PIN is handled, or lines logged while reading the
    // JSON would be missed.
    test::LogCapture log;
    const auto user = User::fromJson(Json::parse(R"({"password": "hunter2", "login_pin": "4711"})"));
    user->checkPin(QStringLiteral("4711"));
    user->checkPin(QStringLiteral("9999"));
    UserPins pins(1000);
    auto fetched = User::fromJson(Json::parse(R"({"login_pin": "8080"})"));
    test::runTask(pins.takeFetchedPin(fetched, nullptr));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
}

// Checked side by side, the first stored value the PIN matches is found wherever it stands.
TEST(PinHash, FirstMatchingPinAmongMany) {
    // Position 3 and position 5 hold the same PIN under different salts, and the lower index must
    // win even if the other check ends first. The clear "6666" at index 6 shows that hashed and
    // clear values may share a list; no match and an empty list both give -1.
    QList<QString> stored;
    for (const char *pin : {"1111", "2222", "3333", "4444", "5555", "4444"})
        stored.append(hashPin(QString::fromLatin1(pin), kQuick));
    stored.append(QStringLiteral("6666"));
    EXPECT_EQ(firstMatchingPin(QStringLiteral("4444"), stored), 3);
    EXPECT_EQ(firstMatchingPin(QStringLiteral("1111"), stored), 0);
    EXPECT_EQ(firstMatchingPin(QStringLiteral("6666"), stored), 6);
    EXPECT_EQ(firstMatchingPin(QStringLiteral("7777"), stored), -1);
    EXPECT_EQ(firstMatchingPin(QStringLiteral("1111"), {}), -1);
}
