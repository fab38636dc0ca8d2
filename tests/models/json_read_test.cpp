/*
 * Checks the converters that turn one JSON value into a C++ value, and the decimal parser behind
 * the amount texts. Most tests are a table given to one runner, which parses the JSON, calls the
 * converter and expects a value, an empty optional or one of two errors. TypeError mostly stands
 * for the wrong kind of JSON value and FormatError for a text that can't be read, though one
 * amount reader uses FormatError for both. The remaining tests cover what a table can't show:
 * length bounds, shared string storage, and bit-for-bit agreement between the amount readers and
 * the parser.
 */
#include "models/json_read.h"
#include "platform/errors.h"

#include <bit>
#include <gtest/gtest.h>
#include <variant>

using namespace vantro;

namespace {

// Names the error a row expects, so that a failure can sit in the same column as a value.
enum class Fails { Type, Format };

template <class T> struct Case {
    const char *json; // the value under the key; null stands for a missing key too
    // A row has three possible outcomes: a value, an empty optional, or an error to be thrown. A
    // plain value or nullopt lands in the optional alternative.
    std::variant<std::optional<T>, Fails> expected;
};

// Callers spell out T because it can't be deduced from the braced rows; the converter's type is
// deduced.
template <class T, class Convert> void runCases(Convert convert, std::initializer_list<Case<T>> cases) {
    for (const Case<T> &c : cases) {
        SCOPED_TRACE(c.json);
        const Json value = Json::parse(c.json);
        // get_if gives a null pointer when the row holds an optional, which sends value rows and
        // empty rows to the comparison in the else branch.
        if (const auto *fails = std::get_if<Fails>(&c.expected)) {
            if (*fails == Fails::Type)
                EXPECT_THROW(convert(value), TypeError);
            else
                EXPECT_THROW(convert(value), FormatError);
        } else {
            // Whole optionals are compared, so an empty result where a value is due, or the
            // reverse, fails without dereferencing anything.
            EXPECT_EQ(convert(value), std::get<std::optional<T>>(c.expected));
        }
    }
}

const std::nullopt_t none = std::nullopt;

} // namespace

// Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. Numbers above the range give
// the largest qint64 instead of an error. A number in quotes is still a text and is refused.
TEST(JsonRead, IntegerFromNumber) {
    runCases<qint64>(intFromNumber, {{"null", none},
                                     {"5", 5},
                                     {"-5", -5},
                                     {"2.9", 2},
                                     {"-2.9", -2},
                                     {"18446744073709551615", std::numeric_limits<qint64>::max()},
                                     {"1e300", std::numeric_limits<qint64>::max()},
                                     {"\"5\"", Fails::Type},
                                     {"true", Fails::Type},
                                     {"[1]", Fails::Type}});
}

// An empty text is a value, distinct from null. QString treats null and empty strings as equal, so
// that row proves presence but not which of the two empty forms comes back.
TEST(JsonRead, TextFromText) {
    runCases<QString>(textFromText, {{"null", none},
                                     {"\"\"", QString()},
                                     {"\"Café\"", QStringLiteral("Café")},
                                     {"1", Fails::Type},
                                     {"false", Fails::Type},
                                     {"{}", Fails::Type}});
}

// A text field takes up to its bound: a 10 MB text from a hostile answer is refused, in a record's
// field and in a list of texts, before anything holds it as a QString.
TEST(JsonRead, TextsAreBoundedInLength) {
    // The bound is inclusive: exactly kMaxFieldTextBytes is read and one byte more is refused. The
    // filler is ASCII, so the byte count and the QString's size are the same number.
    const Json longest = Json(std::string(std::size_t(kMaxFieldTextBytes), 'x'));
    EXPECT_EQ(textFromText(longest)->size(), kMaxFieldTextBytes);
    const Json tooLong = Json(std::string(std::size_t(kMaxFieldTextBytes) + 1, 'x'));
    const Json tenMegabytes = Json(std::string(std::size_t(10) << 20, 'x'));
    for (const Json *text : {&tooLong, &tenMegabytes}) {
        EXPECT_THROW(textFromText(*text), FormatError);
        EXPECT_THROW(requiredTextFromText(*text), FormatError);
        // The long text comes second, so the list reader has to apply the bound beyond its first
        // entry.
        EXPECT_THROW(textListFromArray(Json::array({"short", *text})), FormatError);
    }
}

// The digits are kept in full: 18446744073709551615 is above the qint64 range and still comes out
// unchanged, where intFromNumber would saturate. 1.0 is refused although it is whole, because JSON
// parsing makes it a real.
TEST(JsonRead, TextFromInteger) {
    runCases<QString>(textFromInteger, {{"null", none},
                                        {"1", QStringLiteral("1")},
                                        {"0", QStringLiteral("0")},
                                        {"-12", QStringLiteral("-12")},
                                        {"18446744073709551615", QStringLiteral("18446744073709551615")},
                                        {"1.0", Fails::Type},
                                        {"\"1\"", Fails::Type},
                                        {"true", Fails::Type}});
}

// Under a SharedReadTexts scope the readers give the same values, and a short ASCII text read
// again shares the storage of the first reading (the company guid of every product of a long list);
// other texts are read in full, and the sharing ends with the scope.
TEST(JsonRead, SharedTextsReadTheSameAndShareRepeatedShortTexts) {
    // Equal constData pointers mean that both strings use one implicitly shared buffer, which
    // comparing the texts could not show. Two empty optionals don't count as shared.
    const auto sameStorage = [](const std::optional<QString> &a, const std::optional<QString> &b) {
        return a && b && a->constData() == b->constData();
    };
    const Json guid = Json("1f0e9c1a-3b7d-4c55-9a20-7d51c3b2e9aa");
    const Json unit = Json("each");
    const Json accented = Json("Café");
    const Json longText = Json(std::string(200, 'n'));
    {
        // Sharing lasts as long as this object, up to the end of the block. The tables below
        // repeat rows from the plain tests to show that the values and errors stay the same under
        // it.
        const SharedReadTexts shared;
        runCases<QString>(textFromText, {{"null", none},
                                         {"\"\"", QString()},
                                         {"\"Café\"", QStringLiteral("Café")},
                                         {"1", Fails::Type}});
        runCases<QString>(textFromInteger, {{"1", QStringLiteral("1")},
                                            {"-12", QStringLiteral("-12")},
                                            {"18446744073709551615", QStringLiteral("18446744073709551615")},
                                            {"\"1\"", Fails::Type}});
        // The results are kept in variables so that their buffers stay alive. If they were freed,
        // a later string could get the same address and the pointer comparison would prove
        // nothing. Reading the unit in between shows that another text doesn't push the guid out.
        const std::optional<QString> first = textFromText(guid);
        const std::optional<QString> between = textFromText(unit);
        const std::optional<QString> again = textFromText(guid);
        EXPECT_EQ(*again, QString::fromStdString(guid.get<std::string>()));
        EXPECT_TRUE(sameStorage(first, again));
        EXPECT_TRUE(sameStorage(between, textFromText(unit)));
        // Texts made from integers are shared too. Both temporaries live until the whole
        // expression ends, so their addresses can be compared.
        EXPECT_TRUE(sameStorage(textFromInteger(Json(1)), textFromInteger(Json(1))));
        EXPECT_EQ(*textFromText(Json("")), QString());
        EXPECT_EQ(*textFromText(accented), QStringLiteral("Café"));
        EXPECT_EQ(*textFromText(longText), QString(200, QLatin1Char('n')));
        // A text of 200 characters is read correctly but gets new storage on each reading.
        EXPECT_FALSE(sameStorage(textFromText(longText), textFromText(longText)));
        {
            // Scopes may be nested. Inside the inner one only the value is checked, not whose
            // storage it uses.
            const SharedReadTexts inner;
            EXPECT_EQ(*textFromText(guid), *first);
        }
        // The end of the inner scope must leave the outer one working, with the guid still in the
        // storage of its first reading.
        EXPECT_TRUE(sameStorage(first, textFromText(guid)));
    }
    // With the scope gone, two readings of the same guid have separate buffers again.
    EXPECT_FALSE(sameStorage(textFromText(guid), textFromText(guid)));
}

// A whole JSON number is accepted as a real, but a number in quotes is not.
TEST(JsonRead, RealFromNumber) {
    runCases<double>(realFromNumber, {{"null", none},
                                      {"5", 5.0},
                                      {"2.5", 2.5},
                                      {"-0.25", -0.25},
                                      {"\"2.5\"", Fails::Type},
                                      {"[]", Fails::Type}});
}

// Unlike the other optional readers, this one turns null into 0.0 instead of none. It takes texts
// only: a bare 12.5 is a TypeError, while a text that is no decimal, the empty one included, is a
// FormatError.
TEST(JsonRead, AmountFromText) {
    runCases<double>(amountFromText, {{"null", 0.0},
                                      {"\"12.50\"", 12.5},
                                      {"\"-3\"", -3.0},
                                      {"\"1e2\"", 100.0},
                                      {"12.5", Fails::Type},
                                      {"12", Fails::Type},
                                      {"true", Fails::Type},
                                      {"\"\"", Fails::Format},
                                      {"\"abc\"", Fails::Format},
                                      {"\" 12.5\"", Fails::Format},
                                      {"\"NaN\"", Fails::Format}});
}

// Takes both forms, and null stays none. A value of the wrong kind, such as true or a list, gives
// FormatError here and not TypeError, which matters to a caller that catches only one of them.
TEST(JsonRead, AmountFromTextOrNumber) {
    runCases<double>(amountFromTextOrNumber, {{"null", none},
                                              {"\"12.50\"", 12.5},
                                              {"12.5", 12.5},
                                              {"7", 7.0},
                                              {"\"\"", Fails::Format},
                                              {"\"R12\"", Fails::Format},
                                              {"true", Fails::Format},
                                              {"[1]", Fails::Format}});
}

TEST(JsonRead, FlagFromBool) {
    runCases<bool>(
        flagFromBool,
        {{"null", none}, {"true", true}, {"false", false}, {"1", Fails::Type}, {"\"true\"", Fails::Type}});
}

// A null list is none, while [] is a list without entries. One entry that isn't a text refuses the
// whole list, and a null entry is not skipped.
TEST(JsonRead, TextListFromArray) {
    runCases<QStringList>(textListFromArray,
                          {{"null", none},
                           {"[]", QStringList()},
                           {"[\"a\",\"b\"]", QStringList{QStringLiteral("a"), QStringLiteral("b")}},
                           {"[\"a\",1]", Fails::Type},
                           {"[\"a\",null]", Fails::Type},
                           {"\"a\"", Fails::Type},
                           {"{}", Fails::Type}});
}

// The two readers treat unreadable text differently: the RFC 1123 one gives none, the ISO one
// throws FormatError. Both refuse a number with TypeError.
TEST(JsonRead, DatesFromRfc1123AndIso) {
    const QDateTime localTime(QDate(2015, 10, 21), QTime(7, 28), Qt::LocalTime);
    runCases<QDateTime>(dateFromRfc1123, {{"null", none},
                                          {"\"Wed, 21 Oct 2015 07:28:00 GMT\"", localTime},
                                          {"\"not a date\"", none},
                                          {"\"2015-10-21T07:28:00Z\"", none},
                                          {"1445412480", Fails::Type}});
    // The row with Z expects 07:28 UTC to be the same instant as 09:28 local time, so the test has
    // to run in a zone two hours ahead of UTC on that date.
    runCases<QDateTime>(dateFromIso, {{"null", none},
                                      {"\"2015-10-21T07:28:00\"", localTime},
                                      {"\"2015-10-21T07:28:00Z\"", localTime.addSecs(2 * 3600)},
                                      {"\"Wed, 21 Oct 2015 07:28:00 GMT\"", Fails::Format},
                                      {"\"\"", Fails::Format},
                                      {"1445412480", Fails::Type}});
}

// For the required readers null is an error, not none; a default-made Json is null.
TEST(JsonRead, RequiredKeys) {
    EXPECT_EQ(requiredTextFromText(Json("x")), QStringLiteral("x"));
    EXPECT_THROW(requiredTextFromText(Json()), TypeError);
    EXPECT_THROW(requiredTextFromText(Json(1)), TypeError);
    EXPECT_TRUE(requiredFlagFromBool(Json(true)));
    EXPECT_THROW(requiredFlagFromBool(Json()), TypeError);
    EXPECT_THROW(requiredFlagFromBool(Json(0)), TypeError);
}

// Leading zeros, a sign and an exponent are fine, but a decimal point needs digits on both sides.
// Spaces, commas, hexadecimal, NaN and digits outside ASCII are refused. 1e999 fits the grammar
// but overflows, and is refused instead of becoming infinity.
TEST(ParseDecimal, TakesSignDigitsFractionExponentOnly) {
    const struct {
        const char *text;
        double value;
    } accepted[] = {{"0", 0.0},     {"12.50", 12.5}, {"-1", -1.0},    {"+1.5e3", 1500.0},
                    {"1E-2", 0.01}, {"007", 7.0},    {"3e+2", 300.0}, {"-0.0", 0.0}};
    for (const auto &c : accepted)
        EXPECT_DOUBLE_EQ(parseDecimal(QString::fromUtf8(c.text)), c.value) << c.text;

    const char *rejected[] = {"",    "NaN", "Infinity", "-Infinity", " 1", "1 ",    "1.", ".5",    "1e",
                              "1e+", "1,5", "0x10",     "--1",       "+",  "1.2.3", "١",  "1e999", "12abc"};
    for (const char *text : rejected)
        EXPECT_THROW(parseDecimal(QString::fromUtf8(text)), FormatError) << text;
}

// Amount texts are read straight from the JSON text's bytes; whatever that reading leaves (texts
// outside the grammar, values that are no normal real) goes through parseDecimal as before.
TEST(JsonRead, AmountTextsGiveWhatParseDecimalGives) {
    // The rows sit at the edges of double: the smallest normal and subnormal values, one overflow,
    // one underflow, and 9007199254740993, which is 2 to the 53rd plus 1 and falls between two
    // doubles, so both paths must round it alike.
    const char *texts[] = {"15.00", "+1.5e3", "-0", "-0.0", "0.1", "1e308", "4.9e-324",
                           "2.2250738585072014e-308", "123456789012345678901234567890",
                           "9007199254740993", "1e-400", "1e999", "\u0661", " 1", "1.", "+", ""};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const Json value = std::string(text);
        std::optional<double> expected;
        QString error;
        // The parser's own answer, a value or an error message, is the reference, so no expected
        // numbers are written into this test.
        try {
            expected = parseDecimal(QString::fromUtf8(text));
        } catch (const FormatError &e) {
            error = e.message();
        }
        // Both readers must keep the same signature, since the braced list needs a single type.
        for (const auto read : {amountFromText, amountFromTextOrNumber}) {
            if (!expected) {
                // EXPECT_THROW would check only the error's type; catching it by hand lets the
                // message be compared as well.
                try {
                    read(value);
                    ADD_FAILURE() << "read without an error";
                } catch (const FormatError &e) {
                    EXPECT_EQ(e.message(), error);
                }
                continue;
            }
            const std::optional<double> got = read(value);
            ASSERT_TRUE(got);
            // Comparing bits tells -0.0 from 0.0 and shows a difference in the last binary digit,
            // which a tolerant comparison would let pass.
            EXPECT_EQ(std::bit_cast<quint64>(*got), std::bit_cast<quint64>(*expected)) << *got;
        }
    }
}
