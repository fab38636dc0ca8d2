// The text forms of values and the form encoding the back end reads.
#include "support/qt_printers.h"
#include "sync/form_encoder.h"
#include "sync/text_form.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace vantro {
namespace {

// Pins the exact text the back end receives: first how single values, dates and lists turn into
// text, then how a form joins and percent-encodes those texts. The form tests build on the text
// forms, so a change to a number's or a date's text also shows in the encoded form.
struct RealCase {
    double value;
    const char *text;
};

// The cases sit on both sides of each switch of notation: 0.000001 is written out but 1e-7 is not,
// and 1e20 is written out but 1e21 is not. Whole values keep a ".0", and negative zero keeps its
// sign.
TEST(TextForm, RealsAreShortestRoundTripWithPointZeroAndExponentThresholds) {
    const RealCase cases[] = {
        {5, "5.0"},
        {12.5, "12.5"},
        {-3, "-3.0"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {99.99, "99.99"},
        {1234567, "1234567.0"},
        {123456789.125, "123456789.125"},
        {0.000001, "0.000001"},
        {0.0000025, "0.0000025"},
        {1e-7, "1e-7"},
        {-1.5e-7, "-1.5e-7"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.5e21, "1.5e+21"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {std::nan(""), "NaN"},
    };
    for (const RealCase &c : cases)
        EXPECT_EQ(textForm(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(TextForm, WholeNumbersTruthValuesAndNulls) {
    EXPECT_EQ(textForm(qint64(-42)), "-42");
    // One more than 2 to the power 53, which a double cannot hold: going through one would give
    // 9007199254740992.
    EXPECT_EQ(textForm(qint64(9007199254740993)), "9007199254740993");
    EXPECT_EQ(textForm(7), "7");
    EXPECT_EQ(textForm(true), "true");
    EXPECT_EQ(textForm(false), "false");
    EXPECT_EQ(textForm(std::optional<qint64>()), "null");
    EXPECT_EQ(textForm(std::optional<QString>()), "null");
    // An optional that holds a null QString counts as present, so it gives empty text and not
    // "null".
    EXPECT_EQ(textForm(std::optional<QString>(QString())), "");
    EXPECT_EQ(textForm(std::optional<double>(5)), "5.0");
    EXPECT_EQ(textForm(std::optional<bool>(false)), "false");
    EXPECT_EQ(textForm(QStringLiteral("as is: a&b")), "as is: a&b");
}

// The offset case shows the conversion: 08:30 at UTC+1 is 07:30 UTC, which is 09:30 at UTC+2.
// Milliseconds and years are padded with zeros, so 7 ms gives .007 and the year 999 gives 0999.
TEST(TextForm, DateTimesCarryMillisecondsInTheirOwnTimeAndZForUtc) {
    const QDate date(2024, 5, 1);
    const QTime time(8, 30, 0, 7);
    EXPECT_EQ(textForm(QDateTime(date, time)), "2024-05-01 08:30:00.007");
    EXPECT_EQ(textForm(QDateTime(date, time, Qt::UTC)), "2024-05-01 08:30:00.007Z");
    // Any other zone is written as the till's local time (Africa/Johannesburg, UTC+2, in tests).
    EXPECT_EQ(textForm(QDateTime(date, time, Qt::OffsetFromUTC, 3600)), "2024-05-01 09:30:00.007");
    EXPECT_EQ(textForm(QDateTime(QDate(999, 12, 31), QTime(23, 59, 59, 999))), "0999-12-31 23:59:59.999");
    EXPECT_EQ(textForm(std::optional<QDateTime>()), "null");
    EXPECT_EQ(textForm(QDateTime()), "null");
}

TEST(TextForm, ListsJoinTheirElementsTextForms) {
    EXPECT_EQ(textForm(QStringList{"a", "b c"}), "[a, b c]");
    EXPECT_EQ(textForm(QStringList{}), "[]");
    EXPECT_EQ(textForm(std::vector<double>{1, 2.5}), "[1.0, 2.5]");
    EXPECT_EQ(textForm(QList<std::optional<QString>>{QStringLiteral("x"), std::nullopt}), "[x, null]");
    EXPECT_EQ(textForm(std::vector<bool>{true, false}), "[true, false]");
}

// Characters outside ASCII are encoded byte by byte from their UTF-8 form, so the euro sign gives
// three escapes and the emoji four.
TEST(FormEncoder, PercentEncodesExactlyTheUnreservedSetAndBlankAsPlus) {
    EXPECT_EQ(formEncodeComponent(QStringLiteral("a b&é~*")), "a+b%26%C3%A9~%2A");
    EXPECT_EQ(formEncodeComponent(QStringLiteral("AZaz09-._~")), "AZaz09-._~");
    EXPECT_EQ(formEncodeComponent(QStringLiteral("=+/?#%!'()\n")), "%3D%2B%2F%3F%23%25%21%27%28%29%0A");
    EXPECT_EQ(formEncodeComponent(QStringLiteral("€😀")), "%E2%82%AC%F0%9F%98%80");
}

// Text forms are made first and encoded after, so the colons of the time become %3A and its blank
// a plus, while an absent value is sent as the word null.
TEST(FormEncoder, KeepsFieldOrderAndTextForms) {
    FormBuilder form;
    form.add("guid", QStringLiteral("g 1"))
        .add("sell", 5.0)
        .add("qty", qint64(3))
        .add("tradingAs", std::optional<QString>())
        .add("is_kitchen", true)
        .add("created_at", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6)));
    EXPECT_EQ(
        formEncode(form),
        "guid=g+1&sell=5.0&qty=3&tradingAs=null&is_kitchen=true&created_at=2024-01-02+03%3A04%3A05.006");
    EXPECT_EQ(formEncode({}), "");
}

} // namespace
} // namespace vantro
