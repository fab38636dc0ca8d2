// How cost price, selling price, markup and tax rate of a product stay consistent: reading the
// editors' texts as numbers, showing prices, the markup that belongs to a price, and the three
// pricing rules the editors run when one of their four price fields changes. Pure functions: the
// editors store what they get back and put the texts into their fields.
#pragma once

#include <QString>
#include <optional>

namespace vantro::pricing {

// A field's text as a decimal number, surrounding white space ignored; anything else (the empty
// text, "abc", "1,5", an overflow) gives no value.
std::optional<double> readNumber(const QString &text);
// A field's text as a whole number: a sign and digits only, so "2.5" gives no value.
std::optional<qint64> readWholeNumber(const QString &text);

// Exactly two decimals, a value exactly halfway rounding away from zero: 12.5 → "12.50",
// 0.125 → "0.13".
QString twoDecimals(double value);
// Two decimals, or "0.0" for an absent value (how the editors open a price field).
QString twoDecimalsOr(const std::optional<double> &value);
// The plain form (shortest text reading back as the number, ".0" when whole), "0.0" when absent.
QString plainFormOr(const std::optional<double> &value);

// The markup of a selling price including tax over a cost at a tax rate in per cent: 0 without a
// cost, the price undivided when the tax factor is (about) 0, and 0 for any result that is not
// finite.
double derivedMarkup(double sell, double cost, double taxRate);
// The markup an editor shows on opening: the derived markup while the stored cost is above 0 and
// that markup lies within what a markup holds, otherwise the stored markup as it is.
std::optional<double> openingMarkup(const std::optional<double> &cost, const std::optional<double> &sell,
                                    const std::optional<double> &markup, const std::optional<double> &vat);

// The price field whose text changed.
enum class PriceField { Cost, Sell, Markup, Vat };

// The price values of a record (a product, or a component line with only sell and markup).
struct Prices {
    std::optional<double> cost{};
    std::optional<double> sell{};
    std::optional<double> markup{};
    std::optional<double> vat{};
};

// The four texts of an editor's price fields.
struct PriceTexts {
    QString cost{};
    QString sell{};
    QString markup{};
    QString tax{};
};

// What a rule gives: the values to store, and the new texts of the fields it rewrites (none for a
// field left as it is). Every change is an edit: the caller clears the record's sync flags and
// stores it.
// A price the fields refuse (a negative or too large cost or selling price, a markup beyond its
// bounds or giving such a selling price, a cost or selling price whose markup would lie beyond
// those bounds, letters in the markup field) gives a refusal instead: the
// stored values unchanged, no texts, and the message for the field that changed.
struct PriceChange {
    Prices stored{};
    std::optional<QString> sellText{};
    std::optional<QString> markupText{};
    QString refusal{};

    bool refused() const { return !refusal.isEmpty(); }
};

// The rule of the standard editor, the variant rows and the composite product: cost and tax rate
// keep the selling price and move the markup; the selling price keeps the cost and moves the
// markup; the markup keeps the cost and moves the selling price.
PriceChange keepSellingPrice(PriceField changed, const PriceTexts &texts, const Prices &stored);

// The rule of a variant parent's pricing: cost and tax rate keep the markup and move the selling
// price; the selling price moves the markup; the markup moves the selling price.
PriceChange keepMarkup(PriceField changed, const PriceTexts &texts, const Prices &stored);

// The rule of a composite's component line, for its selling price and markup fields (only sell,
// markup and tax of the texts are read): the line's prices stand on the component's own cost,
// `referenceCost`. Only `sell` and `markup` of the result are meant to be stored. A line always
// keeps a selling price: a selling price field left empty (or holding no number) is refused, the
// line keeping the price it had.
PriceChange compositeLine(PriceField changed, const PriceTexts &texts, const Prices &stored,
                          double referenceCost);

} // namespace vantro::pricing
