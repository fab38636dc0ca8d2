/*
 * Ties the members of an advice to their stored index and JSON key in one constant table, and
 * leaves the conversion both ways to the shared record templates. The indexes follow the declared
 * order of AdviseFields. A new field needs its own row and a higher count in the static_assert, or
 * the build stops.
 */
#include "models/advise.h"

namespace vantro {

namespace advise_fields {

using Self = Advise;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<Advise>>({
    VANTRO_FIELD(0,  id)        .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)      .json<textFromText>("guid"),
    VANTRO_FIELD(2,  cguid)     .json<textFromText>("cguid"),
    VANTRO_FIELD(3,  sguid)     .json<textFromText>("sguid"),
    VANTRO_FIELD(4,  createdAt) .json<dateFromIso>("createdAt"),
    VANTRO_FIELD(5,  updatedAt) .json<dateFromIso>("updatedAt"),
    VANTRO_FIELD(6,  deletedAt) .json<dateFromIso>("deletedAt"),
    VANTRO_FIELD(7,  xml)       .json<requiredTextFromText>("xml"),
    VANTRO_FIELD(8,  isSynced)  .json<requiredFlagFromBool>("isSynced").assigned(),
    VANTRO_FIELD(9,  isUploaded).json<requiredFlagFromBool>("isUploaded").assigned(),
    VANTRO_FIELD(10, status)    .json<intFromNumber>("status"),
    VANTRO_FIELD(11, mid)       .json<textFromText>("mid"),
    VANTRO_FIELD(12, tid)       .json<textFromText>("tid"),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 13);

} // namespace

// The span refers to a constant array of static lifetime, so callers may keep it.
std::span<const RecordField<Advise>> Advise::table() {
    return advise_fields::kFields;
}

std::shared_ptr<Advise> Advise::fromJson(const Json &json) {
    return readRecordJson<Advise>(json);
}

Json Advise::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
