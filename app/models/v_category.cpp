/*
 * Maps a category's fields to the back end's keys and defines when two categories count as the
 * same. Reading turns the numeric "live" into text and sets both sync flags, which toJson leaves
 * out. Equality and hash both rest on guid alone and must change together.
 */
#include "models/v_category.h"

#include <QHash>

namespace vantro {

namespace v_category_fields {

using Self = VCategory;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<VCategory>>({
    VANTRO_FIELD(0,  id)        .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)      .json<textFromText>("guid"),
    VANTRO_FIELD(2,  cguid)     .json<textFromText>("cguid"),
    VANTRO_FIELD(3,  name)      .json<textFromText>("name"),
    VANTRO_FIELD(4,  color)     .json<textFromText>("color"),
    VANTRO_FIELD(5,  live)      .json<textFromInteger>("live"),
    VANTRO_FIELD(6,  createdAt) .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(7,  updatedAt) .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(8,  deletedAt) .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(9,  isUploaded).setTrue().assigned().leftOut(),
    VANTRO_FIELD(10, isSynced)  .setTrue().assigned().leftOut(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 11);

} // namespace

std::span<const RecordField<VCategory>> VCategory::table() {
    return v_category_fields::kFields;
}

std::shared_ptr<VCategory> VCategory::fromJson(const Json &json) {
    return readRecordJson<VCategory>(json);
}

Json VCategory::toJson() const {
    return writeRecordJson(*this);
}

bool VCategory::equals(const db::Record &other) const {
    if (&other == this)
        return true;
    const auto *category = dynamic_cast<const VCategory *>(&other);
    // The cast gives null for another kind of record. Two absent guids compare equal, but an
    // absent guid differs from an empty one.
    return category && category->guid == guid;
}

std::size_t VCategory::hashCode() const {
    // An absent guid hashes like an empty text; the two merely collide, as equals still tells them
    // apart.
    return guid ? qHash(*guid) : qHash(QString());
}

} // namespace vantro
