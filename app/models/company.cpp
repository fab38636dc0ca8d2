/*
 * Ties the stored fields of a company to their JSON keys through one constexpr table, which
 * table() hands to the generic record code behind fromJson and toJson. Dates are read with the ISO
 * reader, which throws FormatError on a text outside its grammar instead of giving none. lastSale
 * has no JSON key and is marked as not read.
 */
#include "models/company.h"

#include <limits>

namespace vantro {

namespace company_fields {

using Self = Company;

// "OnBoarded" must be a JSON integer as it stands: a real, even 1.0, is a TypeError.
std::optional<qint64> intFromInteger(const Json &value) {
    if (value.is_null())
        return std::nullopt;
    // Has to come before the signed test: the JSON library counts an unsigned number as an integer
    // too, so 9223372036854775808 (2^63) would pass there and turn negative in get<qint64>.
    if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        throw TypeError(QStringLiteral("Expected an integer, got one out of range"));
    if (!value.is_number_integer())
        throw TypeError(QStringLiteral("Expected an integer"));
    return value.get<qint64>();
}

// clang-format off
constexpr auto kFields = std::to_array<RecordField<Company>>({
    VANTRO_FIELD(0,  id)         .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)       .json<textFromText>("guid"),
    VANTRO_FIELD(2,  name)       .json<textFromText>("name"),
    VANTRO_FIELD(3,  tradingAs)  .json<textFromText>("trading_as"),
    VANTRO_FIELD(4,  live)       .json<intFromNumber>("live"),
    VANTRO_FIELD(5,  lastSale)   .notRead(),
    VANTRO_FIELD(6,  countryCode).json<textFromText>("country_code"),
    VANTRO_FIELD(7,  createdAt)  .json<dateFromIso>("created_at"),
    VANTRO_FIELD(8,  updatedAt)  .json<dateFromIso>("updated_at"),
    VANTRO_FIELD(9,  deletedAt)  .json<dateFromIso>("deleted_at"),
    VANTRO_FIELD(10, isSignedIn) .json<flagFromBool>("isSignedIn"),
    VANTRO_FIELD(11, OnBoarded)  .json<intFromInteger>("OnBoarded"),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 12);

} // namespace

std::span<const RecordField<Company>> Company::table() {
    return company_fields::kFields;
}

std::shared_ptr<Company> Company::fromJson(const Json &json) {
    return readRecordJson<Company>(json);
}

Json Company::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
