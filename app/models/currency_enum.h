// The currencies the card terminal can be set to, with the code it expects for each (the ISO 4217
// numeric code as three digits). The enumeration is CurrencyCode and its routines live in
// namespace currency, so that the name Currency stays with the currency record (models/currency.h).
#pragma once

#include <QString>
#include <array>

namespace vantro {

enum class CurrencyCode { ZAR, NAM, BWP };

namespace currency {

// Every member, in index order.
inline constexpr std::array<CurrencyCode, 3> kAll{CurrencyCode::ZAR, CurrencyCode::NAM, CurrencyCode::BWP};

QString name(CurrencyCode currency); // "ZAR"
QString code(CurrencyCode currency); // "710"
QString text(CurrencyCode currency); // "Currency.ZAR"

// The code of the member whose name equals the given text exactly (case-sensitive); any other text
// gives the code of ZAR, so a missing or odd setting still sends rand.
QString codeFromName(const QString &name);

} // namespace currency

} // namespace vantro
