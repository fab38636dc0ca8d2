/*
 * Ties each stored field of a basket to its number, its JSON key and the converter that reads it.
 * One constant table serves both directions: fromJson and toJson leave the work to the shared
 * record templates, and table() hands out the rows. The assertion holds the count at 31, which is
 * numbers 0 to 31 without 23, so adding or dropping a row without changing the count stops the
 * build. A new field must not take 23, or a value stored by an older till would be read into it.
 */
#include "models/basket.h"

namespace vantro {

namespace basket_fields {

using Self = Basket;

// Number 23 belongs to no field: older tills may have stored it, and reading ignores it.
// clang-format off
constexpr auto kFields = std::to_array<RecordField<Basket>>({
    VANTRO_FIELD(0,  id)                .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)              .json<textFromText>("guid"),
    VANTRO_FIELD(2,  sguid)             .json<textFromText>("sguid"),
    VANTRO_FIELD(3,  status)            .json<intFromNumber>("status"),
    VANTRO_FIELD(4,  documentNumber)    .json<textFromText>("document_number"),
    VANTRO_FIELD(5,  excl)              .json<amountFromText, NumberKind::SignedMoney>("excl"),
    VANTRO_FIELD(6,  vat)               .json<amountFromText, NumberKind::SignedMoney>("vat"),
    VANTRO_FIELD(7,  incl)              .json<amountFromText, NumberKind::SignedMoney>("incl"),
    VANTRO_FIELD(8,  tenderTotal)       .json<amountFromText, NumberKind::SignedMoney>("tender_total"),
    VANTRO_FIELD(9,  tenderChange)      .json<amountFromText, NumberKind::SignedMoney>("tender_change"),
    VANTRO_FIELD(10, deviceGuid)        .json<textFromText>("deviceguid"),
    VANTRO_FIELD(11, lat)               .json<textFromText>("latitude"),
    VANTRO_FIELD(12, long_)             .json<textFromText>("longitude").writtenAs("long"),
    VANTRO_FIELD(13, customerTaxNumber) .json<textFromText>("customertaxnumber"),
    VANTRO_FIELD(14, lineQty)           .json<intFromNumber>("lineqty"),
    VANTRO_FIELD(15, note)              .json<textFromText>("note"),
    VANTRO_FIELD(16, communityGuid)     .json<textFromText>("community_guid"),
    VANTRO_FIELD(17, cashierGuid)       .json<textFromText>("cashier"),
    VANTRO_FIELD(18, ecommerce)         .json<intFromNumber>("ecommerce"),
    VANTRO_FIELD(19, createdAt)         .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(20, updatedAt)         .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(21, deletedAt)         .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(22, tillGuid)          .json<textFromText>("tillguid"),
    VANTRO_FIELD(24, discount)          .json<amountFromText, NumberKind::SignedMoney>("discount"),
    VANTRO_FIELD(25, discountPercentage).json<amountFromText, NumberKind::Count>("discount_percent"),
    VANTRO_FIELD(26, tip)               .json<amountFromText, NumberKind::SignedMoney>("tip"),
    VANTRO_FIELD(27, tipPercentage)     .json<amountFromText, NumberKind::Money>("tip_percent"),
    VANTRO_FIELD(28, originalGuid)      .json<textFromText>("original_guid"),
    VANTRO_FIELD(29, isSynced)          .setTrue().assigned(),
    VANTRO_FIELD(30, isUploaded)        .setTrue().assigned(),
    VANTRO_FIELD(31, coupon)            .json<textFromText>("coupon"),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 31);

} // namespace

// The array is a constant at namespace scope, so the span stays valid for the whole run and
// callers may keep it.
std::span<const RecordField<Basket>> Basket::table() {
    return basket_fields::kFields;
}

// The two sync flags are not looked up in the JSON. Their rows carry setTrue, because a basket
// that comes from the back end is already held there and has no change waiting to be sent.
std::shared_ptr<Basket> Basket::fromJson(const Json &json) {
    return readRecordJson<Basket>(json);
}

// Not an exact mirror of fromJson: the longitude is read from "longitude" but written as "long",
// so reading this output back would not find it.
Json Basket::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
