// The text forms of values and the form encoding the back end reads.
#include "net/form_encoder.h"
#include "net/text_form.h"
#include "support/qt_printers.h"

#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace vantro {
namespace {

// A number and the exact text it must produce.
struct RealCase {
    double value;
    const char *text;
};

// The text has the fewest digits that read back as the same double, and a whole number gets ".0".
// Very large and very small values switch to an exponent: 1e20 is written out but 1e21 is not, and
// 0.000001 is written out but 1e-7 is not.
TEST(TextForm, RealsAreShortestRoundTripWithPointZeroAndExponentThresholds) {
    // 0.1 + 0.2 is not the same double as 0.3, so it needs all its 17 digits. Negative zero keeps
    // its sign although it compares equal to 0.0.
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

// Whole numbers of any width keep every digit, and an empty optional of any type reads "null".
TEST(TextForm, WholeNumbersTruthValuesAndNulls) {
    EXPECT_EQ(textForm(qint64(-42)), "-42");
    EXPECT_EQ(textForm(quint32(4000000000u)), "4000000000");
    EXPECT_EQ(textForm(short(-7)), "-7");
    // This is beyond the range of qint64, so unsigned values must not pass through a signed type.
    EXPECT_EQ(textForm(std::numeric_limits<quint64>::max()), "18446744073709551615");
    // quint8 is a character type in C++, yet it has to come out as a number.
    EXPECT_EQ(textForm(std::optional<quint8>(200)), "200");
    // This is 2^53 + 1, which no double can hold; a detour through double would end in 992.
    EXPECT_EQ(textForm(qint64(9007199254740993)), "9007199254740993");
    EXPECT_EQ(textForm(7), "7");
    EXPECT_EQ(textForm(true), "true");
    EXPECT_EQ(textForm(false), "false");
    EXPECT_EQ(textForm(std::optional<qint64>()), "null");
    EXPECT_EQ(textForm(std::optional<QString>()), "null");
    // An optional that holds a null string is present, so it gives empty text and not "null".
    EXPECT_EQ(textForm(std::optional<QString>(QString())), "");
    EXPECT_EQ(textForm(std::optional<double>(5)), "5.0");
    EXPECT_EQ(textForm(std::optional<bool>(false)), "false");
    EXPECT_EQ(textForm(QStringLiteral("as is: a&b")), "as is: a&b");
}

// What counts is how the value was made, not its offset. A local time is written unshifted and
// without "Z", while the same clock time with the zone Africa/Johannesburg is converted, from
// 08:30 to 06:30, although the offsets agree.
TEST(TextForm, DateTimesAreLocalAsTheyAreAndAnyZonedTimeIsItsUtcWithZ) {
    const QDate date(2024, 5, 1);
    // The 7 milliseconds show that the fraction is padded to three digits, as ".007".
    const QTime time(8, 30, 0, 7);
    // The tests run in Africa/Johannesburg (UTC+2 all year).
    const std::pair<QDateTime, const char *> cases[] = {
        {QDateTime(date, time), "2024-05-01 08:30:00.007"},
        {QDateTime(date, time, Qt::UTC), "2024-05-01 08:30:00.007Z"},
        {QDateTime(date, time, QTimeZone::utc()), "2024-05-01 08:30:00.007Z"},
        {QDateTime(date, time, QTimeZone("UTC")), "2024-05-01 08:30:00.007Z"},
        {QDateTime(date, time, Qt::OffsetFromUTC, 3600), "2024-05-01 07:30:00.007Z"},
        {QDateTime(date, time, QTimeZone("Europe/Berlin")), "2024-05-01 06:30:00.007Z"},
        {QDateTime(date, time, QTimeZone("Africa/Johannesburg")), "2024-05-01 06:30:00.007Z"},
        {QDateTime(QDate(999, 12, 31), QTime(23, 59, 59, 999)), "0999-12-31 23:59:59.999"},
        {QDateTime(), "null"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(textForm(value), QString::fromLatin1(text)) << text;
    EXPECT_EQ(textForm(std::optional<QDateTime>()), "null");
}

// Elements are neither quoted nor escaped, so a comma inside one looks like a separator.
TEST(TextForm, ListsJoinTheirElementsTextForms) {
    EXPECT_EQ(textForm(QStringList{"a", "b c"}), "[a, b c]");
    EXPECT_EQ(textForm(QStringList{}), "[]");
    EXPECT_EQ(textForm(std::vector<double>{1, 2.5}), "[1.0, 2.5]");
    EXPECT_EQ(textForm(QList<std::optional<QString>>{QStringLiteral("x"), std::nullopt}), "[x, null]");
    // std::vector<bool> hands out proxy objects instead of bools, so its elements need to be read
    // as truth values.
    EXPECT_EQ(textForm(std::vector<bool>{true, false}), "[true, false]");
}

// Letters, digits and "-._~" stay as they are. Anything else becomes the percent codes of its
// UTF-8 bytes, so "é" takes two and the emoji four. "*" is encoded here, although browsers leave
// it alone in forms. A real plus must become %2B, because a bare "+" stands for a blank.
TEST(FormEncoder, PercentEncodesExactlyTheUnreservedSetAndBlankAsPlus) {
    EXPECT_EQ(formEncodeComponent(QStringLiteral("a b&é~*")), "a+b%26%C3%A9~%2A");
    EXPECT_EQ(formEncodeComponent(QStringLiteral("AZaz09-._~")), "AZaz09-._~");
    EXPECT_EQ(formEncodeComponent(QStringLiteral("=+/?#%!'()\n")), "%3D%2B%2F%3F%23%25%21%27%28%29%0A");
    EXPECT_EQ(formEncodeComponent(QStringLiteral("€😀")), "%E2%82%AC%F0%9F%98%80");
}

// Values first take their text form and are then encoded, so the blank in the date-time turns into
// "+" and its colons into %3A.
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

// A record with a field of every kind the forms send, and one of each missing.
struct FormSample {
    std::optional<QString> guid;
    std::optional<QString> note;
    std::optional<QString> blank;
    std::optional<QStringList> sguids;
    std::optional<QStringList> noSites;
    std::optional<qint64> lineQty;
    // Not optional, so it always has a value to send; the same goes for `active`.
    quint32 index = 0;
    std::optional<int> missingNumber;
    std::optional<double> cost;
    std::optional<double> noCost;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> deletedAt;
    bool active = false;
};

// By default a key is always sent, with "null" for a missing value. leaveOut drops the key and
// send puts a fixed text in its place. Both also apply to a value that is present but empty, such
// as a blank string or an empty list.
TEST(FormTable, SendsEachKeyByItsRuleInTableOrder) {
    // One field may feed several keys, which lets the same value be tried under each rule. The
    // last row computes its text with a function instead of naming a field.
    const FormTable<FormSample> form{
        {"guid", &FormSample::guid},
        {"note", &FormSample::note, WhenEmpty::leaveOut()},
        {"blank_as_is", &FormSample::blank},
        {"blank_left_out", &FormSample::blank, WhenEmpty::leaveOut()},
        {"blank_given", &FormSample::blank, WhenEmpty::send("0000")},
        {"sguids", &FormSample::sguids},
        {"no_sites", &FormSample::noSites},
        {"no_sites_left_out", &FormSample::noSites, WhenEmpty::leaveOut()},
        {"lineqty", &FormSample::lineQty},
        {"index", &FormSample::index},
        {"missing", &FormSample::missingNumber},
        {"missing_left_out", &FormSample::missingNumber, WhenEmpty::leaveOut()},
        {"cost", &FormSample::cost, WhenEmpty::send("0.00")},
        {"no_cost", &FormSample::noCost, WhenEmpty::send("0.00")},
        {"created_at", &FormSample::createdAt},
        {"deleted_at", &FormSample::deletedAt},
        {"active", &FormSample::active},
        {"live", [](const FormSample &s) { return s.active ? QStringLiteral("1") : QStringLiteral("0"); }},
    };
    FormSample sample;
    sample.guid = QStringLiteral("g-1");
    // Present but blank: sent as "" by default, left out by leaveOut, replaced by "0000" under
    // send.
    sample.blank = QString();
    sample.sguids = QStringList{"s-1", "s-2"};
    sample.noSites = QStringList{};
    sample.lineQty = -3;
    // Above the largest signed 32-bit number, so a conversion to int would change it.
    sample.index = 4000000000u;
    // A real value wins over the fallback, so "cost" is "12.0" while the unset "no_cost" is
    // "0.00".
    sample.cost = 12.0;
    sample.createdAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6));
    sample.deletedAt = QDateTime(); // holds no date-time: missing
    sample.active = true;

    // Of the 18 rows 14 remain: "note" and the three "_left_out" keys are gone. The values are
    // still plain text here, since percent encoding comes later in formEncode.
    EXPECT_EQ(form.fields(sample), (FormFields{{"guid", "g-1"},
                                               {"blank_as_is", ""},
                                               {"blank_given", "0000"},
                                               {"sguids", "[s-1, s-2]"},
                                               {"no_sites", "[]"},
                                               {"lineqty", "-3"},
                                               {"index", "4000000000"},
                                               {"missing", "null"},
                                               {"cost", "12.0"},
                                               {"no_cost", "0.00"},
                                               {"created_at", "2024-01-02 03:04:05.006"},
                                               {"deleted_at", "null"},
                                               {"active", "true"},
                                               {"live", "1"}}));
}

// The rule given first applies to the keys without one of their own. So "note" and "sguids"
// vanish, while "qty" sends its "0" and "deleted_at" its "null".
TEST(FormTable, ATableWideRuleGivesWayToAKeysOwn) {
    const FormTable<FormSample> form{WhenEmpty::leaveOut(),
                                     {
                                         {"guid", &FormSample::guid},
                                         {"note", &FormSample::note},
                                         {"sguids", &FormSample::noSites},
                                         {"qty", &FormSample::missingNumber, WhenEmpty::send("0")},
                                         {"deleted_at", &FormSample::deletedAt, WhenEmpty::sendNull()},
                                     }};
    FormSample sample;
    sample.guid = QStringLiteral("g 1");
    // An empty list counts as empty under the table's rule too, so "sguids" is dropped and not
    // sent as "[]".
    sample.noSites = QStringList{};
    EXPECT_EQ(formEncode(form.fields(sample)), "guid=g+1&qty=0&deleted_at=null");
}

} // namespace
} // namespace vantro
