/*
 * Holds the field table of a site, which gives each member its number, its JSON key and the
 * converter for its value, and exposes it through Site::table. Numbers run from 0 to 22, and the
 * static_assert expects 23 entries, so a new field needs both a row and a new count.
 */
#include "models/site.h"

namespace vantro {

namespace site_fields {

using Self = Site;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<Site>>({
    VANTRO_FIELD(0,  id)                .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)              .json<textFromText>("guid"),
    VANTRO_FIELD(2,  cguid)             .json<textFromText>("cguid"),
    VANTRO_FIELD(3,  name)              .json<textFromText>("name"),
    VANTRO_FIELD(4,  live)              .json<intFromNumber>("live"),
    VANTRO_FIELD(5,  address1)          .json<textFromText>("address1"),
    VANTRO_FIELD(6,  address2)          .json<textFromText>("address2"),
    VANTRO_FIELD(7,  address3)          .json<textFromText>("address3"),
    VANTRO_FIELD(8,  city)              .json<textFromText>("city"),
    VANTRO_FIELD(9,  states)            .json<textFromText>("states"),
    VANTRO_FIELD(10, zip)               .json<textFromText>("zip"),
    VANTRO_FIELD(11, countryCode)       .json<textFromText>("country_code"),
    VANTRO_FIELD(12, lat)               .json<textFromText>("latitude"),
    VANTRO_FIELD(13, long_)             .json<textFromText>("longitude").writtenAs("long"),
    VANTRO_FIELD(14, createdAt)         .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(15, updatedAt)         .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(16, deletedAt)         .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(17, isSignedIn)        .json<flagFromBool>("isSignedIn"),
    VANTRO_FIELD(18, imagePath)         .notRead(),
    VANTRO_FIELD(19, phoneNumber)       .json<textFromText>("phone_number"),
    VANTRO_FIELD(20, email)             .json<textFromText>("email"),
    VANTRO_FIELD(21, taxNumber)         .json<textFromText>("tax_number"),
    VANTRO_FIELD(22, registrationNumber).json<textFromText>("registration_number"),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 23);

} // namespace

std::span<const RecordField<Site>> Site::table() {
    return site_fields::kFields;
}

// The imagePath field is marked notRead, so a site built here does not get its logo path from the
// JSON. Latitude and longitude are taken as text, not as numbers.
std::shared_ptr<Site> Site::fromJson(const Json &json) {
    return readRecordJson<Site>(json);
}

// The writtenAs entry supplies "long" as the key, since the member itself has to carry a trailing
// underscore.
Json Site::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
