/*
 * Maps basket lines to their stored numbers and JSON keys through one constant table, which the
 * shared record templates use for reading and writing. Numbers run from 0 to 22 without a gap, but
 * the rows follow the declaration, so number 20 stands third. The assertion ties the table to 23
 * rows.
 */
#include "models/basket_line.h"

namespace vantro {

namespace basket_line_fields {

using Self = BasketLine;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<BasketLine>>({
    VANTRO_FIELD(0,  id)                .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)              .json<textFromText>("guid"),
    VANTRO_FIELD(20, basketGuid)        .json<textFromText>("basket_guid"),
    VANTRO_FIELD(2,  lineNumber)        .json<intFromNumber>("line_no"),
    VANTRO_FIELD(3,  productGuid)       .json<textFromText>("product_guid"),
    VANTRO_FIELD(4,  sku)               .json<textFromText>("sku"),
    VANTRO_FIELD(5,  qty)               .json<amountFromText, NumberKind::SignedNumber>("qty"),
    VANTRO_FIELD(6,  serial)            .json<textFromText>("serial"),
    VANTRO_FIELD(7,  cost)              .json<amountFromText, NumberKind::SignedMoney>("cost"),
    VANTRO_FIELD(8,  sell)              .json<amountFromText, NumberKind::SignedMoney>("sell"),
    VANTRO_FIELD(9,  discount)          .json<amountFromText, NumberKind::SignedMoney>("discount"),
    VANTRO_FIELD(10, discountPercentage).json<amountFromText, NumberKind::SignedNumber>("discount_percentage"),
    VANTRO_FIELD(11, vat)               .json<amountFromText, NumberKind::Percent>("vat"),
    VANTRO_FIELD(12, movementGuid)      .json<textFromText>("movementguid"),
    VANTRO_FIELD(13, note)              .json<textFromText>("note"),
    VANTRO_FIELD(14, taxTypeId)         .json<textFromText>("tax_type_id"),
    VANTRO_FIELD(15, createdAt)         .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(16, updatedAt)         .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(17, deletedAt)         .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(18, parent)            .json<textFromText>("parent_guid"),
    VANTRO_FIELD(19, isSynced)          .setTrue().assigned(),
    VANTRO_FIELD(21, isUploaded)        .setTrue().assigned(),
    VANTRO_FIELD(22, isWeighted)        .json<flagFromBool>("isWeighted"),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 23);

} // namespace

// Do not sort the rows by number: their order is the encoder's writing order, and moving number 20
// behind 19 would change how a line is laid out when stored.
std::span<const RecordField<BasketLine>> BasketLine::table() {
    return basket_line_fields::kFields;
}

// Both sync flags are set to true without a look at the JSON, whereas isWeighted is read from it
// and can stay none.
std::shared_ptr<BasketLine> BasketLine::fromJson(const Json &json) {
    return readRecordJson<BasketLine>(json);
}

// JSON keys are matched exactly, and their style is mixed: "movementguid" and "isWeighted" stand
// beside "basket_guid".
Json BasketLine::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
