/*
 * Supplies the field table of a currency record and writes the record as JSON from it. The rows
 * name no JSON key or reader, since nothing reads this kind from JSON.
 */
#include "models/currency.h"

namespace vantro {

namespace currency_fields {

using Self = Currency;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<Currency>>({
    VANTRO_FIELD(0, id),
    VANTRO_FIELD(1, guid),
    VANTRO_FIELD(2, symbol),
    VANTRO_FIELD(3, description),
    VANTRO_FIELD(4, onStripe),
    VANTRO_FIELD(5, sageId),
    VANTRO_FIELD(6, createdAt),
    VANTRO_FIELD(7, updatedAt),
    VANTRO_FIELD(8, deletedAt),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 9);

} // namespace

std::span<const RecordField<Currency>> Currency::table() {
    return currency_fields::kFields;
}

Json Currency::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
