#include "products/pricing.h"

#include "components/number_rule.h"
#include "net/text_form.h"

#include <QLocale>
#include <charconv>
#include <cmath>

namespace vantro::pricing {

namespace {

// A sign, digits with at most one decimal point (at least one digit), and an optional exponent.
bool pricingLooksDecimal(QStringView text) {
    qsizetype at = 0;
    const qsizetype size = text.size();
    if (at < size && (text[at] == u'+' || text[at] == u'-'))
        ++at;
    qsizetype digits = 0;
    bool point = false;
    for (; at < size; ++at) {
        const QChar c = text[at];
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'.' && !point)
            point = true;
        else
            break;
    }
    if (digits == 0)
        return false;
    if (at < size && (text[at] == u'e' || text[at] == u'E')) {
        ++at;
        if (at < size && (text[at] == u'+' || text[at] == u'-'))
            ++at;
        qsizetype exponentDigits = 0;
        for (; at < size && text[at] >= u'0' && text[at] <= u'9'; ++at)
            ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    return at == size;
}

double pricingTaxFactor(const PriceTexts &texts) {
    return readNumber(texts.tax).value_or(0) / 100 + 1;
}

// The selling price of a cost with a markup at a tax factor, in the order the editors compute it.
double pricingSellFromMarkup(double cost, double markup, double factor) {
    return (cost + markup / 100 * cost) * factor;
}

// A markup text that reads as no number resets the markup to 0 and the selling price to the cost
// with tax.
PriceChange pricingMarkupReset(const Prices &stored, double cost, double factor) {
    PriceChange change{stored};
    change.stored.markup = 0.0;
    change.stored.sell = cost * factor;
    change.markupText = QStringLiteral("0");
    change.sellText = twoDecimals(*change.stored.sell);
    return change;
}

} // namespace

std::optional<double> readNumber(const QString &text) {
    const QString trimmed = text.trimmed();
    if (!pricingLooksDecimal(trimmed))
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> readWholeNumber(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    for (qsizetype at = 0; at < trimmed.size(); ++at) {
        const QChar c = trimmed[at];
        const bool sign = at == 0 && (c == u'+' || c == u'-') && trimmed.size() > 1;
        if (!sign && !(c >= u'0' && c <= u'9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QString twoDecimals(double value) {
    if (!std::isfinite(value))
        return textForm(value);
    // Shown from the exact value of the double. The only values exactly halfway between two
    // hundredths are the odd eighths (x.125, x.375, ...); the library breaks those ties to even,
    // so they are rounded here, away from zero.
    const double eighths = value * 8;
    if (std::abs(value) < 1e12 && eighths == std::trunc(eighths) && std::fmod(eighths, 2) != 0) {
        const double hundredths = std::round(value * 100);
        const auto whole = static_cast<qint64>(std::abs(hundredths));
        return QStringLiteral("%1%2.%3")
            .arg(hundredths < 0 ? QStringLiteral("-") : QString())
            .arg(whole / 100)
            .arg(whole % 100, 2, 10, QChar(u'0'));
    }
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString twoDecimalsOr(const std::optional<double> &value) {
    return value ? twoDecimals(*value) : QStringLiteral("0.0");
}

QString plainFormOr(const std::optional<double> &value) {
    return value ? textForm(*value) : QStringLiteral("0.0");
}

double derivedMarkup(double sell, double cost, double taxRate) {
    const double factor = taxRate / 100 + 1;
    const double withoutTax = (std::abs(factor) >= 0.000001 || std::isnan(factor)) ? sell / factor : sell;
    const double markup = cost > 0 ? (withoutTax - cost) / cost * 100 : 0;
    return std::isfinite(markup) ? markup : 0;
}

std::optional<double> openingMarkup(const std::optional<double> &cost, const std::optional<double> &sell,
                                    const std::optional<double> &markup, const std::optional<double> &vat) {
    // With a tax rate of -100 % the plain quotient would be infinite; the derived markup keeps
    // the field readable.
    // A derived markup past what a markup holds is not placed: saved, the box's reader would
    // refuse it; the stored one stays.
    if (cost.value_or(0) > 0) {
        const double derived = derivedMarkup(sell.value_or(0), *cost, vat.value_or(0));
        if (numberFits(derived, NumberKind::SignedNumber))
            return derived;
    }
    return markup;
}

namespace {

// What follows a change of the cost or the tax rate: the markup (the selling price is kept), the
// selling price (the markup is kept), or nothing (a composite's line prices on its reference cost).
enum class PricingFollower { markup, sell, nothing };

PriceChange pricingChange(PriceField changed, const PriceTexts &texts, const Prices &stored,
                          PricingFollower onCostOrTax, std::optional<double> referenceCost = {}) {
    const double taxRate = readNumber(texts.tax).value_or(0);
    const double factor = pricingTaxFactor(texts);
    std::optional<double> markup = readNumber(texts.markup);
    const auto refusal = [&](NumberKind kind) {
        PriceChange refused{stored};
        refused.refusal = numberRuleMessage(kind);
        return refused;
    };
    // A typed text that the number rule reads as no number is no price or markup, however this
    // reading takes it ("1e2" is never 100.00, "1e400" never an empty price); a lone sign or point
    // is the start of one.
    const auto noNumber = [](const QString &text) {
        const QString trimmed = text.trimmed();
        return !trimmed.isEmpty() && trimmed != QStringLiteral(".") && trimmed != QStringLiteral("+") &&
               trimmed != QStringLiteral("-") &&
               vantro::readNumber(trimmed, NumberKind::SignedNumber).state == TypedNumber::State::NotNumber;
    };
    if (noNumber(texts.markup))
        markup = std::nullopt;
    // A price field's number is refused when it is negative or beyond what a price holds; so is a
    // text that is no number, and a minus sign alone, the start of no price. The empty field (no
    // value) stays allowed.
    const auto priceRefused = [&](const QString &text) {
        const std::optional<double> value = readNumber(text);
        return (value && !numberFits(*value, NumberKind::Money)) ||
               (!value && text.trimmed().startsWith(QLatin1Char('-'))) || noNumber(text);
    };
    if (changed == PriceField::Cost && priceRefused(texts.cost))
        return refusal(NumberKind::Money);
    if (changed == PriceField::Sell && priceRefused(texts.sell))
        return refusal(NumberKind::Money);
    if (!markup && !texts.markup.trimmed().isEmpty()) {
        // Letters in the markup field leave every price alone; another field's change then works
        // with the markup as stored.
        if (changed == PriceField::Markup)
            return refusal(NumberKind::SignedNumber);
        markup = stored.markup.value_or(0);
    }
    if (changed == PriceField::Markup && markup && !numberFits(*markup, NumberKind::SignedNumber))
        return refusal(NumberKind::SignedNumber);
    // A selling price moved to one that no price field takes (below 0, or too large) is refused;
    // so is a markup that follows the prices past what a markup holds (a selling price of 200000
    // over a cost of 0.01): stored, the box's reader would refuse it.
    const auto sellChecked = [&](PriceChange change) {
        if (change.markupText && change.stored.markup &&
            !numberFits(*change.stored.markup, NumberKind::SignedNumber)) {
            PriceChange refused{stored};
            refused.refusal = QStringLiteral("The markup would be ") + twoDecimals(*change.stored.markup) +
                              QStringLiteral(": ") + numberRuleMessage(NumberKind::SignedNumber);
            return refused;
        }
        if (!change.sellText || !change.stored.sell || numberFits(*change.stored.sell, NumberKind::Money))
            return change;
        PriceChange refused{stored};
        refused.refusal = QStringLiteral("The selling price would be ") + twoDecimals(*change.stored.sell) +
                          QStringLiteral(": ") + numberRuleMessage(NumberKind::Money);
        return refused;
    };
    if (!markup)
        return sellChecked(pricingMarkupReset(stored, referenceCost.value_or(stored.cost.value_or(0)), factor));

    PriceChange change{stored};
    Prices &next = change.stored;
    const auto cost = [&] { return referenceCost.value_or(next.cost.value_or(0)); };
    const auto markupFollows = [&] {
        next.markup = derivedMarkup(next.sell.value_or(0), cost(), taxRate);
        change.markupText = twoDecimals(*next.markup);
    };
    const auto sellFollows = [&](double fromMarkup) {
        next.sell = pricingSellFromMarkup(cost(), fromMarkup, factor);
        change.sellText = twoDecimals(*next.sell);
    };
    const auto costOrTaxFollows = [&] {
        if (onCostOrTax == PricingFollower::markup)
            markupFollows();
        else if (onCostOrTax == PricingFollower::sell)
            sellFollows(stored.markup.value_or(0));
    };
    switch (changed) {
    case PriceField::Cost:
        if (onCostOrTax != PricingFollower::nothing)
            next.cost = readNumber(texts.cost);
        costOrTaxFollows();
        break;
    case PriceField::Sell:
        next.sell = readNumber(texts.sell);
        markupFollows();
        break;
    case PriceField::Markup:
        next.markup = *markup;
        sellFollows(*markup);
        break;
    case PriceField::Vat:
        if (onCostOrTax != PricingFollower::nothing)
            next.vat = readNumber(texts.tax);
        costOrTaxFollows();
        break;
    }
    return sellChecked(change);
}

} // namespace

PriceChange keepSellingPrice(PriceField changed, const PriceTexts &texts, const Prices &stored) {
    return pricingChange(changed, texts, stored, PricingFollower::markup);
}

PriceChange keepMarkup(PriceField changed, const PriceTexts &texts, const Prices &stored) {
    return pricingChange(changed, texts, stored, PricingFollower::sell);
}

PriceChange compositeLine(PriceField changed, const PriceTexts &texts, const Prices &stored,
                          double referenceCost) {
    PriceChange change = pricingChange(changed, texts, stored, PricingFollower::nothing, referenceCost);
    if (change.refused() || changed != PriceField::Sell || change.stored.sell)
        return change;
    PriceChange refused{stored};
    refused.refusal =
        QStringLiteral("The selling price needs a value: ") + numberRuleMessage(NumberKind::Money);
    return refused;
}

} // namespace vantro::pricing
