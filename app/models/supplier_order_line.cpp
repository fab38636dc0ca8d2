/*
 * Maps one line of a stock document to its stored fields and its back-end JSON with a table of 22
 * rows, which the shared record reader and writer follow. The amounts do not share one number
 * kind: qty is a signed number, cost, sell and vat are signed money, discount is plain money and
 * discountPercentage is a percentage. Choose the kind with care when adding an amount, as it is
 * part of how the row is read.
 */
#include "models/supplier_order_line.h"

namespace vantro {

namespace supplier_order_line_fields {

using Self = SupplierOrderLine;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<SupplierOrderLine>>({
    VANTRO_FIELD(0,  id)                .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)              .json<textFromText>("guid"),
    VANTRO_FIELD(2,  orderGuid)         .json<textFromText>("order_guid"),
    VANTRO_FIELD(3,  parentGuid)        .json<textFromText>("parent_guid"),
    VANTRO_FIELD(4,  lineNumber)        .json<intFromNumber>("line_no"),
    VANTRO_FIELD(5,  status)            .json<intFromNumber>("status"),
    VANTRO_FIELD(6,  productGuid)       .json<textFromText>("product_guid"),
    VANTRO_FIELD(7,  qty)               .json<amountFromText, NumberKind::SignedNumber>("qty"),
    VANTRO_FIELD(8,  serial)            .json<textFromText>("serial"),
    VANTRO_FIELD(9,  cost)              .json<amountFromText, NumberKind::SignedMoney>("cost"),
    VANTRO_FIELD(10, sell)              .json<amountFromText, NumberKind::SignedMoney>("sell"),
    VANTRO_FIELD(11, discount)          .json<amountFromText, NumberKind::Money>("discount"),
    VANTRO_FIELD(12, discountPercentage).json<amountFromText, NumberKind::Percent>("discount_percentage"),
    VANTRO_FIELD(13, vat)               .json<amountFromText, NumberKind::SignedMoney>("vat"),
    VANTRO_FIELD(14, taxTypeGuid)       .json<textFromText>("tax_type_id"),
    VANTRO_FIELD(15, movementGuid)      .json<textFromText>("movementguid"),
    VANTRO_FIELD(16, note)              .json<textFromText>("note"),
    VANTRO_FIELD(17, createdAt)         .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(18, updatedAt)         .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(19, deletedAt)         .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(20, isUploaded)        .setTrue().assigned().leftOut(),
    VANTRO_FIELD(21, isSynced)          .setTrue().assigned().leftOut(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 22);

} // namespace

// Rows name members directly, so renaming a member means editing its row, while the quoted JSON
// key must stay as the back end spells it, such as "line_no" for lineNumber.
std::span<const RecordField<SupplierOrderLine>> SupplierOrderLine::table() {
    return supplier_order_line_fields::kFields;
}

// The tax type is read as text from "tax_type_id", so the number converter of the document header
// does not fit here. cost is taken as sent and not recomputed from sell and qty.
std::shared_ptr<SupplierOrderLine> SupplierOrderLine::fromJson(const Json &json) {
    return readRecordJson<SupplierOrderLine>(json);
}

Json SupplierOrderLine::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
