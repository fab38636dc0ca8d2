// The formatting shared by every slip: amounts, quantities, dates, receipt lines.
#include "models/receipt_line.h"
#include "models/receipt_printer.h"
#include "printing/receipt_sources.h"
#include "printing/slip_format.h"
#include "support/qt_printers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vantro;

// Halves are rounded away from zero: 0.125, which a double holds exactly, becomes 0.13 and its
// negative -0.13. A negative value that rounds to zero loses its sign, so -0.001 prints 0.00.
// Large amounts have neither grouping nor an exponent.
TEST(SlipFormat, AmountsHaveTwoDecimals) {
    struct {
        std::optional<double> value;
        const char *expected;
    } const cases[] = {
        {std::nullopt, "0.00"},   {0.0, "0.00"},       {25.0, "25.00"},   {12.5, "12.50"},
        {123.45, "123.45"},       {-5.0, "-5.00"},     {-0.25, "-0.25"},  {1234567.891, "1234567.89"},
        {0.1 + 0.2, "0.30"},      {0.125, "0.13"},     {-0.125, "-0.13"}, {-0.001, "0.00"},
        {115.0 - 100.0, "15.00"}, {1e6, "1000000.00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(slip::amount(c.value), c.expected) << (c.value ? *c.value : -999);
}

// Prints the fewest digits that still give back the same double, with at least one decimal and no
// exponent. Quantities are not rounded, so 0.1 + 0.2 shows its full binary remainder where an
// amount would show 0.30.
TEST(SlipFormat, QuantityIsShortestWithOneDecimal) {
    struct {
        double value;
        const char *expected;
    } const cases[] = {
        {2.0, "2.0"},     {0.5, "0.5"},         {1.25, "1.25"},
        {-1.0, "-1.0"},   {0.00005, "0.00005"}, {0.1 + 0.2, "0.30000000000000004"},
        {100.0, "100.0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(slip::quantity(c.value), c.expected) << c.value;
}

TEST(SlipFormat, DatesAsHeldAndTheirFallbacks) {
    const QDateTime local(QDate(2024, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(slip::dateText(local), "05-03-2024");
    EXPECT_EQ(slip::timeText(local), "14:07:09");
    // A stamp held in UTC prints its own wall time, not the till's.
    const QDateTime utc(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC);
    EXPECT_EQ(slip::dateText(utc), "31-12-2024");
    EXPECT_EQ(slip::timeText(utc), "23:59:59");
    EXPECT_EQ(slip::dateText(std::nullopt), "00-00-0000");
    EXPECT_EQ(slip::timeText(std::nullopt), "00:00:00");
    // A value that is present but not a valid date takes the same fallback as no value.
    EXPECT_EQ(slip::dateText(QDateTime()), "00-00-0000");
}

TEST(SlipFormat, LineWidthDefaultsTo42) {
    EXPECT_EQ(slip::lineWidth(ReceiptPrinter()), 42);
    EXPECT_EQ(slip::lineWidth(ReceiptPrinter(ReceiptPrinterFields{.charactersPerLine = 48})), 48);
}

// A top of 1 goes to the header and 0 to the footer; other values and a missing top are dropped,
// as are deleted records and null pointers. The order of the list is kept within each part.
TEST(SlipFormat, ReceiptLinesSplitIntoHeaderAndFooter) {
    // A record counts as deleted once deletedAt has a value, so the current time serves as well as
    // any other.
    const auto line = [](std::optional<qint64> top, std::optional<QString> content, bool deleted = false) {
        return std::make_shared<ReceiptLine>(ReceiptLineFields{
            .content = content,
            .top = top,
            .deletedAt = deleted ? std::optional(QDateTime::currentDateTime()) : std::nullopt});
    };
    // Only the receipt lines are named; the other lists stay empty.
    const RecordListSources sources({.receiptLines = {
                                         line(0, "Footer one"),
                                         line(1, "Welcome"),
                                         line(1, "null"),
                                         line(1, "Gone", true),
                                         nullptr,
                                         line(2, "Nowhere"),
                                         line(std::nullopt, "Nowhere either"),
                                         line(0, std::nullopt),
                                         line(1, ""),
                                         line(1, "Last"),
                                     }});
    const auto texts = slip::receiptTexts(sources);
    // Content that is missing, empty or the text "null" is not dropped but becomes an empty
    // string, which holds a blank row. Hence two empty entries stand between "Welcome" and "Last",
    // while the deleted line leaves none.
    EXPECT_EQ(texts.header, QStringList({"Welcome", "", "", "Last"}));
    EXPECT_EQ(texts.footer, QStringList({"Footer one", ""}));
}
