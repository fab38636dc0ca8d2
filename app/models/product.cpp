/*
 * Describes a product's stored fields once, in a table of field numbers, JSON keys and converters,
 * and has the shared record functions read and write JSON from it. The numbers run from 0 to 33
 * with 25, 27 and 29 unused, which makes 31 entries. The static_assert stops the build when that
 * count or validTable fails, so a new entry needs the count raised with it. live and printLabel go
 * through textFromInteger because they are kept as text here.
 */
#include "models/product.h"

namespace vantro {

namespace product_fields {

using Self = Product;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<Product>>({
    VANTRO_FIELD(0,  id)                   .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)                 .json<textFromText>("guid"),
    VANTRO_FIELD(2,  cguid)                .json<textFromText>("cguid"),
    VANTRO_FIELD(3,  name)                 .json<textFromText>("name"),
    VANTRO_FIELD(4,  description)          .json<textFromText>("description"),
    VANTRO_FIELD(5,  live)                 .json<textFromInteger>("live"),
    VANTRO_FIELD(6,  sku)                  .json<textFromText>("sku"),
    VANTRO_FIELD(7,  categoryGuid)         .json<textFromText>("category_id"),
    VANTRO_FIELD(8,  brandGuid)            .json<textFromText>("brand_id"),
    VANTRO_FIELD(9,  cost)                 .json<amountFromText, NumberKind::SignedMoney>("cost"),
    VANTRO_FIELD(10, sell)                 .json<amountFromText, NumberKind::SignedMoney>("sell"),
    VANTRO_FIELD(11, markup)               .json<amountFromText, NumberKind::SignedNumber>("markup"),
    VANTRO_FIELD(12, vat)                  .json<amountFromText, NumberKind::Percent>("vat"),
    VANTRO_FIELD(13, tax)                  .json<textFromText>("tax_id"),
    VANTRO_FIELD(14, weight)               .json<realFromNumber, NumberKind::Count>("weight"),
    VANTRO_FIELD(15, parent)               .json<textFromText>("parent"),
    VANTRO_FIELD(16, type)                 .json<intFromNumber>("type"),
    VANTRO_FIELD(17, favourite)            .json<intFromNumber>("favourite"),
    VANTRO_FIELD(18, printLabel)           .json<textFromInteger>("print_label"),
    VANTRO_FIELD(19, unit)                 .json<textFromText>("unit"),
    VANTRO_FIELD(20, isPhysical)           .json<intFromNumber>("is_physical"),
    VANTRO_FIELD(21, qty)                  .json<realFromNumber, NumberKind::SignedNumber>("qty"),
    VANTRO_FIELD(22, lowStockWarningAmount).json<intFromNumber>("low_stock_warning_amount"),
    VANTRO_FIELD(23, ecommerceManageStock) .json<intFromNumber>("ecommerce_manage_stock"),
    VANTRO_FIELD(24, ecommerce)            .json<intFromNumber>("ecommerce"),
    VANTRO_FIELD(26, imagePath)            .notRead(),
    VANTRO_FIELD(28, isSynced)             .setTrue().assigned(),
    VANTRO_FIELD(30, createdAt)            .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(31, updatedAt)            .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(32, deletedAt)            .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(33, isUploaded)           .setTrue().assigned().leftOut(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 31);

} // namespace

// The span refers to a constexpr array at namespace scope, so it stays valid for the whole run and
// the caller owns nothing.
std::span<const RecordField<Product>> Product::table() {
    return product_fields::kFields;
}

// The flags and the image path get their values from the table's markings, setTrue and notRead,
// not from code here. A product just received thus starts with nothing to send.
std::shared_ptr<Product> Product::fromJson(const Json &json) {
    return readRecordJson<Product>(json);
}

// The table marks isUploaded as leftOut but not isSynced, so the two flags are not treated alike
// in the written JSON.
Json Product::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
