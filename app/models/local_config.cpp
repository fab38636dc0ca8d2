#include "models/local_config.h"

namespace vantro {

namespace local_config_fields {

using Self = VLocalConfig;

// The guid and the flag are required: a stored configuration without its guid cannot be read. The
// numbers came later: a configuration stored without them reads as none given; the whole fetches
// due came after them, and one stored without them reads as none due; the same for the refusals.
// clang-format off
constexpr auto kFields = std::to_array<RecordField<VLocalConfig>>({
    VANTRO_FIELD(0, guid)    .assigned(),
    VANTRO_FIELD(1, isOnline).assigned(),
    VANTRO_FIELD(2, numbersGiven).leftOut(),
    VANTRO_FIELD(3, reservedSaleNumbers).leftOut(),
    VANTRO_FIELD(4, wholeFetchesDue).leftOut(),
    VANTRO_FIELD(5, refusals).leftOut(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 6);

} // namespace

std::span<const RecordField<VLocalConfig>> VLocalConfig::table() {
    return local_config_fields::kFields;
}

Json VLocalConfig::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
