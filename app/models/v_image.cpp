/*
 * Maps an image's fields to the back end's keys for the shared record functions; unlike
 * categories, its dates are read as ISO texts and "live" stays a number.
 */
#include "models/v_image.h"

namespace vantro {

namespace v_image_fields {

using Self = VImage;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<VImage>>({
    VANTRO_FIELD(0, id)       .json<intFromNumber>("id"),
    VANTRO_FIELD(1, guid)     .json<textFromText>("guid"),
    VANTRO_FIELD(2, cguid)    .json<textFromText>("cguid"),
    VANTRO_FIELD(3, url)      .json<textFromText>("url"),
    VANTRO_FIELD(4, size)     .json<textFromText>("size"),
    VANTRO_FIELD(5, live)     .json<intFromNumber>("live"),
    VANTRO_FIELD(6, type)     .json<textFromText>("type"),
    VANTRO_FIELD(7, createdAt).json<dateFromIso>("created_at"),
    VANTRO_FIELD(8, updatedAt).json<dateFromIso>("updated_at"),
    VANTRO_FIELD(9, deletedAt).json<dateFromIso>("deleted_at"),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 10);

} // namespace

// The span does not own the rows; it stays valid because the table is a namespace constant that
// lives for the whole run.
std::span<const RecordField<VImage>> VImage::table() {
    return v_image_fields::kFields;
}

std::shared_ptr<VImage> VImage::fromJson(const Json &json) {
    return readRecordJson<VImage>(json);
}

Json VImage::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
