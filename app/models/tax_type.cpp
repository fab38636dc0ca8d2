/*
 * Lists the ten stored fields of a tax type for the shared record code; the rows name no JSON keys
 * or converters, and percentage alone carries a bound, that of a percentage.
 */
#include "models/tax_type.h"

namespace vantro {

namespace tax_type_fields {

using Self = TaxType;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<TaxType>>({
    VANTRO_FIELD(0, id),
    VANTRO_FIELD(1, guid),
    VANTRO_FIELD(2, countryCode),
    VANTRO_FIELD(3, name),
    VANTRO_FIELD(4, abbreviation),
    VANTRO_FIELD(5, noTax),
    VANTRO_FIELD(6, percentage).bounded<NumberKind::Percent>(),
    VANTRO_FIELD(7, createdAt),
    VANTRO_FIELD(8, updatedAt),
    VANTRO_FIELD(9, deletedAt),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 10);

} // namespace

std::span<const RecordField<TaxType>> TaxType::table() {
    return tax_type_fields::kFields;
}

// Works from the same rows as the stored form, so a new row matters to both.
Json TaxType::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
