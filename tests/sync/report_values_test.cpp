// The report screens' number forms: fixed decimals, "as sent", percentages, document-number keys.
#include "platform/json.h"
#include "reports/report_values.h"

#include <gtest/gtest.h>
#include <limits>

using namespace vantro;

namespace {

// Checks how report values turn into the text on screen, using tables of JSON text and expected
// strings. Values are parsed from text rather than built in C++, so that 12, 12.0 and "12.50"
// reach the formatters as the different kinds the back end can send. The formatters take a
// pointer, where a null pointer stands for an absent key. Document-number keys are tested last and
// work on plain strings.
struct ValueCase {
    const char *json; // nullptr: the key is absent
    const char *two;
    const char *three;
};

// clang-format off
const ValueCase kValueCases[] = {
    {nullptr,        "0.00",   "0.00"},
    {"null",         "0.00",   "0.00"},
    {"5",            "5.00",   "5.000"},
    {"-7",           "-7.00",  "-7.000"},
    {"12.5",         "12.50",  "12.500"},
    {"0.125",        "0.13",   "0.125"},   // an exact half: away from zero
    {"-0.125",       "-0.13",  "-0.125"},
    {"2.675",        "2.67",   "2.675"},   // stored just below the half
    {"1.0005",       "1.00",   "1.000"},   // stored just below as well
    {"0.0625",       "0.06",   "0.063"},
    {"-0.001",       "-0.00",  "-0.001"},  // rounds to zero, keeps its sign
    {"-0.0004",      "-0.00",  "-0.000"},
    {"99.995",       "100.00", "99.995"},  // carry into the whole part (stored above the half)
    {"9.9999",       "10.00",  "10.000"},
    {"1e-300",       "0.00",   "0.000"},
    {"123456789012345678", "123456789012345678.00", "123456789012345678.000"}, // no trip through a double
    {"\"\"",         "0.00",   "0.00"},
    {"\" 1.5 \"",    "1.50",   "1.500"},
    {"\"+2\"",       "2.00",   "2.000"},
    {"\"-3.14159\"", "-3.14",  "-3.142"},
    {"\"abc\"",      "abc",    "abc"},
    {"\"12abc\"",    "12abc",  "12abc"},
    {"\"nan\"",      "nan",    "nan"},
    {"\"1e3\"",      "1000.00", "1000.000"},
    {"true",         "true",   "true"},
    {"[1]",          "[1]",    "[1]"},
};
// clang-format on

TEST(ReportValues, FixedDecimalsTable) {
    // Runs each row through both formatters. Rounding goes by the stored value, halves away from
    // zero: 0.0625 gives 0.06 but 0.063, while 2.675 is stored below the half and gives 2.67. Text
    // that is no number comes back unchanged.
    for (const ValueCase &c : kValueCases) {
        const Json value = c.json ? Json::parse(c.json) : Json();
        // Only a missing key gives a null pointer; a JSON null is passed as a real value and must
        // read the same. Absent, null and empty text show "0.00" even with three decimals.
        const Json *given = c.json ? &value : nullptr;
        EXPECT_EQ(formatToTwoDecimals(given), QString::fromUtf8(c.two)) << (c.json ? c.json : "(absent)");
        EXPECT_EQ(formatToThreeDecimals(given), QString::fromUtf8(c.three)) << (c.json ? c.json : "(absent)");
    }
}

// Checks that no rounding or padding is applied: 12 must not gain a decimal and 12.0 must not lose
// its own. The last row is the largest unsigned 64-bit number, which a signed integer or a double
// could not hold exactly.
TEST(ReportValues, ShownAsSentKeepsIntegersAndRealsApart) {
    struct Case {
        const char *json;
        const char *text;
    };
    const Case cases[] = {{"12", "12"},
                          {"12.0", "12.0"},
                          {"12.5", "12.5"},
                          {"-3", "-3"},
                          {"0.1", "0.1"},
                          {"1234.5", "1234.5"},
                          {"\"abc\"", "abc"},
                          {"\"\"", ""},
                          {"\"12.50\"", "12.50"},
                          {"true", "true"},
                          {"18446744073709551615", "18446744073709551615"}};
    for (const Case &c : cases) {
        const Json value = Json::parse(c.json);
        EXPECT_EQ(shownAsSent(&value), QString::fromUtf8(c.text)) << c.json;
    }
    EXPECT_EQ(shownAsSent(nullptr), QString());
    EXPECT_EQ(shownAsSent(nullptr, QStringLiteral("0.00")), QStringLiteral("0.00"));
    // A default-built Json is null, and it takes the fallback text just as a null pointer does.
    const Json null;
    EXPECT_EQ(shownAsSent(&null, QStringLiteral("0.00")), QStringLiteral("0.00"));
}

TEST(ReportValues, PercentForms) {
    const Json third = Json::parse("33.333");
    const Json whole = Json::parse("25");
    const Json real = Json::parse("25.0");
    EXPECT_EQ(formatPercentTwoDecimals(&third), QStringLiteral("33.33%"));
    EXPECT_EQ(formatPercentTwoDecimals(&whole), QStringLiteral("25.00%"));
    EXPECT_EQ(formatPercentTwoDecimals(nullptr), QStringLiteral("0.00%"));
    EXPECT_EQ(formatPercentAsSent(&third), QStringLiteral("33.333%"));
    EXPECT_EQ(formatPercentAsSent(&real), QStringLiteral("25.0%"));
    // The fallback differs by form: one decimal here, two in the fixed form above.
    EXPECT_EQ(formatPercentAsSent(nullptr), QStringLiteral("0.0%"));
}

// The key joins every ASCII digit in the number, wherever it stands: S2-9 gives 29, not 9. Zero
// stands both for no digits and for a value too large for qint64, so it does not tell these two
// apart.
TEST(ReportValues, DocumentNumberKeys) {
    struct Case {
        const char *number;
        qint64 key;
    };
    const Case cases[] = {
        {"S-ABCM-100", 100},
        {"S2-9", 29},
        {"S-10", 10},
        {"S-ABCM", 0},
        {"", 0},
        {"S-007", 7},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"S-9223372036854775808", 0}, // one beyond the signed range
        {"99999999999999999999999", 0},
        {"\xd9\xa3-5", 5}, // only ASCII digits count (an Arabic-Indic three is not one)
    };
    // Read as UTF-8, so the two escaped bytes become one character; a test that took any Unicode
    // digit would give 35 there instead of 5.
    for (const Case &c : cases)
        EXPECT_EQ(documentNumberKey(QString::fromUtf8(c.number)), c.key) << c.number;
}

} // namespace
