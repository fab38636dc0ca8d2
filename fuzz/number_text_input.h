// One fuzz input: arbitrary bytes as the texts a person types into number fields, and as the raw
// doubles a stored record can hold. The texts go through the number fields' readers, the money
// field's filter and the pricing rules; the doubles through every cents helper. A finding is a
// crash, undefined behaviour, or a reading that breaks the fields' rule (a refused number taken,
// cents beyond their limit, an amount text that does not read back). Shared by the fuzz target
// and the test that replays its seeds.
#pragma once

#include "components/number_rule.h"
#include "components/text_input_formatters.h"
#include "models/cents.h"
#include "products/pricing.h"

#include <QByteArray>
#include <QStringList>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vantro::fuzz {

inline void numberFinding(bool holds) {
    if (!holds)
        std::abort();
}

inline void checkCents(double a, double b) {
    const qint64 ca = centsOf(a);
    const qint64 cb = centsOf(b);
    for (qint64 c : {ca, cb, addCents(ca, cb), subtractCents(ca, cb), lineCentsOf(a, b),
                     addCents(std::numeric_limits<qint64>::min(), ca), subtractCents(ca, std::numeric_limits<qint64>::min())})
        numberFinding(c >= -kCentsLimit && c <= kCentsLimit);
    numberFinding(!centsHold(a) || (ca > -kCentsLimit && ca < kCentsLimit) || std::abs(a * 100.0) >= double(kCentsLimit) - 1);
    // The text of any cents reads back as them.
    const QString text = centsAmountText(ca);
    numberFinding(QString(text).remove(QLatin1Char('.')).toLongLong() == ca);
    (void)centsAmountText(std::numeric_limits<qint64>::min());
    (void)storedAmountText(a);
    (void)pricing::twoDecimals(a);
    (void)pricing::derivedMarkup(a, b, a);
}

inline void checkNumberText(const QString &text) {
    for (NumberKind kind : {NumberKind::Money, NumberKind::SignedMoney, NumberKind::Count, NumberKind::Quantity,
                            NumberKind::SignedNumber}) {
        const TypedNumber number = readNumber(text, kind);
        if (number.fine()) {
            numberFinding(std::isfinite(number.value) && numberFits(number.value, kind));
            if (kind == NumberKind::Money)
                numberFinding(centsOf(number.value) >= 0 && centsOf(number.value) <= kMaxMoneyCents);
        } else {
            numberFinding(number.value == 0.0);
            numberFinding(number.state == TypedNumber::State::Empty || !number.message.isEmpty());
        }
    }
    const std::optional<double> typed = readTypedNumber(text);
    numberFinding(!typed || !std::isnan(*typed));
    (void)twoDecimalRewrite(text);
    const EditValue filtered = CurrencyInputFormatter().formatEditUpdate({}, {text, int(text.size())});
    numberFinding(filtered.cursor >= 0 && filtered.cursor <= filtered.text.size());
    numberFinding(filtered.text.count(QLatin1Char('.')) <= 1);
}

inline void checkPriceTexts(const QStringList &parts, double storedCost, double storedSell) {
    const pricing::PriceTexts texts{parts.value(0), parts.value(1), parts.value(2), parts.value(3)};
    const pricing::Prices stored{storedCost, storedSell, storedSell, std::nullopt};
    for (pricing::PriceField field : {pricing::PriceField::Cost, pricing::PriceField::Sell,
                                      pricing::PriceField::Markup, pricing::PriceField::Vat}) {
        for (const pricing::PriceChange &change :
             {pricing::keepSellingPrice(field, texts, stored), pricing::keepMarkup(field, texts, stored),
              pricing::compositeLine(field, texts, stored, storedCost)}) {
            if (change.refused()) {
                numberFinding(!change.sellText && !change.markupText);
                continue;
            }
            // A selling price the rule moved is one a price field takes.
            if (change.sellText && change.stored.sell)
                numberFinding(numberFits(*change.stored.sell, NumberKind::Money));
        }
    }
}

// The bytes: 16 of two doubles when there are so many, then the texts, split at new lines.
inline void checkNumberInput(const QByteArray &bytes) {
    double a = 0.0;
    double b = 0.0;
    if (bytes.size() >= 16) {
        std::memcpy(&a, bytes.constData(), sizeof a);
        std::memcpy(&b, bytes.constData() + 8, sizeof b);
    }
    checkCents(a, b);
    const QString text = QString::fromUtf8(bytes);
    checkNumberText(text);
    const QStringList parts = text.split(QLatin1Char('\n'));
    for (const QString &part : parts)
        checkNumberText(part);
    checkPriceTexts(parts, a, b);
}

} // namespace vantro::fuzz
