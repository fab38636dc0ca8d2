/*
 * Looks up a currency's name and numeric code in one table indexed by the enumerator's value, and
 * turns a stored name back into a code.
 */
#include "models/currency_enum.h"

namespace vantro::currency {

namespace {

struct Member {
    const char *name;
    const char *code;
};

// By index: ZAR, NAM, BWP.
constexpr Member kMembers[] = {{"ZAR", "710"}, {"NAM", "516"}, {"BWP", "072"}};
// Catches a member added to kAll without its row here; the order of the rows must still be kept by
// hand.
static_assert(std::size(kMembers) == kAll.size());

const Member &member(CurrencyCode currency) {
    return kMembers[static_cast<int>(currency)];
}

} // namespace

QString name(CurrencyCode currency) {
    return QLatin1String(member(currency).name);
}

QString code(CurrencyCode currency) {
    return QLatin1String(member(currency).code);
}

QString text(CurrencyCode currency) {
    return QLatin1String("Currency.") + name(currency);
}

QString codeFromName(const QString &name) {
    for (const CurrencyCode currency : kAll) {
        if (name == QLatin1String(member(currency).name))
            return code(currency);
    }
    // Reached for an empty text or "zar" too.
    return code(CurrencyCode::ZAR);
}

} // namespace vantro::currency
