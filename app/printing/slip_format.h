// The formatting that every paper slip shares, so that receipts, card slips and the later slips
// print dates, amounts, quantities, addresses and receipt lines the same way.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantro {

class ReceiptCommandGenerator;
class ReceiptLineSource;
struct ReceiptPrinter;
struct Site;
struct User;

namespace slip {

inline constexpr int kDefaultLineWidth = 42;

// The printer's charactersPerLine, or 42 when it has none.
int lineWidth(const ReceiptPrinter &printer);

// The date as held (no time-zone conversion): 05-03-2024; none or invalid: 00-00-0000.
QString dateText(const std::optional<QDateTime> &stamp);
// 14:07:09 (hours 0 to 23); none or invalid: 00:00:00.
QString timeText(const std::optional<QDateTime> &stamp);

// Exactly two decimals from the amount rounded to whole cents (halves away from zero), "-" first
// when negative, no grouping, no currency sign; none counts as 0. A value that rounds to zero
// cents prints 0.00, never -0.00.
QString amount(std::optional<double> value);
// The shortest decimal text with at least one decimal: 2 gives 2.0, 0.5 stays 0.5.
QString quantity(double value);

// The text, or the fallback when there is none (an empty text stays empty).
QString textOr(const std::optional<QString> &text, const QString &fallback = {});
// Missing, empty, or the text "null" that the back end sends for an empty value.
bool isBlank(const std::optional<QString> &text);

// "Cashier: " + first name (or "Unkown") + " " + surname.
QString cashierText(const User &cashier);

// "Address: " + line 1, then nine blanks + line 2, nine blanks + line 3 (left out when blank),
// nine blanks + city; one printed line each.
void printAddress(ReceiptCommandGenerator &generator, const std::optional<QString> &address1,
                  const std::optional<QString> &address2, const std::optional<QString> &address3,
                  const std::optional<QString> &city);
// The same rows without the city.
void printAddressLines(ReceiptCommandGenerator &generator, const std::optional<QString> &address1,
                       const std::optional<QString> &address2, const std::optional<QString> &address3);

// The header (top 1) and footer (top 0) texts of the receipt lines that are not deleted, each in
// store order; a blank content (see isBlank) becomes an empty line; other tops print nowhere.
struct ReceiptTexts {
    QStringList header;
    QStringList footer;
};
ReceiptTexts receiptTexts(const ReceiptLineSource &receiptLines);

// The rows every receipt prints under its title: the bold "Date: " / "Time: " row, then "Store: ",
// "Email: ", "Phone: ", the site's address and the cashier. Alignment must be left.
void printStoreRows(ReceiptCommandGenerator &generator, const Site &site, const User &cashier,
                    const QString &date, const QString &time, int width);

} // namespace slip
} // namespace vantro
