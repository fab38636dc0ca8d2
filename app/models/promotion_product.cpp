/*
 * Maps a promotion entry to and from its box record and the back end's JSON through one table of
 * nine rows. The field number is the key of values already stored, so it must stay with its
 * member. The JSON key of a row serves reading only.
 */
#include "models/promotion_product.h"

namespace vantro {

namespace promotion_product_fields {

using Self = PromotionProduct;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<PromotionProduct>>({
    VANTRO_FIELD(0, guid)              .json<textFromText>("guid"),
    VANTRO_FIELD(1, promotionGuid)     .json<textFromText>("promotion_id"),
    VANTRO_FIELD(2, productGuid)       .json<textFromText>("product_id"),
    VANTRO_FIELD(3, discountPercentage).json<amountFromText, NumberKind::Percent>("discount_percentage"),
    VANTRO_FIELD(4, discountValue)     .json<amountFromText, NumberKind::Money>("discount_value"),
    VANTRO_FIELD(5, createdAt)         .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(6, updatedAt)         .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(7, isUploaded)        .setTrue().assigned(),
    VANTRO_FIELD(8, isSynced)          .setTrue().assigned(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 9);

} // namespace

std::span<const RecordField<PromotionProduct>> PromotionProduct::table() {
    return promotion_product_fields::kFields;
}

std::shared_ptr<PromotionProduct> PromotionProduct::fromJson(const Json &json) {
    auto entry = readRecordJson<PromotionProduct>(json);
    // Runs after the table's reading, because each check takes the field as read beside the JSON.
    // The two keys must match those in the createdAt and updatedAt rows.
    for (const auto &[key, field] : {std::pair{"created_at", &PromotionProduct::createdAt},
                                     std::pair{"updated_at", &PromotionProduct::updatedAt}})
        if (const std::optional<QString> text = unreadDateText(json, key, (*entry).*field))
            entry->unreadTexts.append({QString::fromLatin1(key), *text});
    return entry;
}

// Writes under the member names: promotionGuid, read from "promotion_id", goes out as
// "promotionGuid".
Json PromotionProduct::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
