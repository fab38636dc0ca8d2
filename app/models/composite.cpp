/*
 * Maps each stored field of a composite row to its JSON key and reader in one table, from which
 * readRecordJson and writeRecordJson work. Some keys differ from the field names: parentGuid
 * travels as main_product_id, productGuid as product_id and discount as disc. The numeric kind
 * given beside realFromNumber belongs to the field, so a new amount needs both. The sync flags
 * have no JSON reader and are set to true on reading.
 */
#include "models/composite.h"

namespace vantro {

namespace composite_fields {

using Self = Composite;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<Composite>>({
    VANTRO_FIELD(0,  id)                .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)              .json<textFromText>("guid"),
    VANTRO_FIELD(2,  parentGuid)        .json<textFromText>("main_product_id"),
    VANTRO_FIELD(3,  qty)               .json<realFromNumber, NumberKind::Count>("qty"),
    VANTRO_FIELD(4,  cost)              .json<realFromNumber, NumberKind::SignedMoney>("cost"),
    VANTRO_FIELD(5,  sell)              .json<realFromNumber, NumberKind::SignedMoney>("sell"),
    VANTRO_FIELD(6,  markup)            .json<realFromNumber, NumberKind::SignedNumber>("markup"),
    VANTRO_FIELD(7,  vat)               .json<realFromNumber, NumberKind::Percent>("vat"),
    VANTRO_FIELD(8,  discount)          .json<realFromNumber, NumberKind::Money>("disc"),
    VANTRO_FIELD(9,  discountPercentage).json<realFromNumber, NumberKind::Percent>("discount_percentage"),
    VANTRO_FIELD(10, productGuid)       .json<textFromText>("product_id"),
    VANTRO_FIELD(11, live)              .json<textFromInteger>("live"),
    VANTRO_FIELD(12, isSynced)          .setTrue().assigned(),
    VANTRO_FIELD(13, createdAt)         .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(14, updatedAt)         .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(15, deletedAt)         .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(16, isUploaded)        .setTrue().assigned().leftOut(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 17);

} // namespace

std::span<const RecordField<Composite>> Composite::table() {
    return composite_fields::kFields;
}

// The field mapping lives in the table alone, so a changed key or reader belongs there and not
// here.
std::shared_ptr<Composite> Composite::fromJson(const Json &json) {
    return readRecordJson<Composite>(json);
}

Json Composite::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
