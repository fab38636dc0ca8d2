#include "models/promotion.h"

namespace vantro {

namespace promotion_fields {

using Self = Promotion;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<Promotion>>({
    VANTRO_FIELD(0,  guid)         .json<textFromText>("guid"),
    VANTRO_FIELD(1,  cguid)        .json<textFromText>("cguid"),
    VANTRO_FIELD(2,  name)         .json<textFromText>("name"),
    VANTRO_FIELD(3,  type)         .json<textFromText>("type"),
    VANTRO_FIELD(4,  sguids)       .json<textListFromArray>("sites"),
    VANTRO_FIELD(5,  internalLinks).json<textListFromArray>("customers"),
    VANTRO_FIELD(6,  discountValue).json<amountFromText>("discount_value"),
    VANTRO_FIELD(7,  startDate)    .json<dateFromRfc1123>("start_date"),
    VANTRO_FIELD(8,  endDate)      .json<dateFromRfc1123>("end_date"),
    VANTRO_FIELD(9,  priority)     .json<intFromNumber>("priority"),
    VANTRO_FIELD(10, stackable)    .json<intFromNumber>("stackable"),
    VANTRO_FIELD(11, couponCode)   .json<textFromText>("coupon_code"),
    VANTRO_FIELD(12, active)       .json<intFromNumber>("active"),
    VANTRO_FIELD(13, live)         .notRead(), // set to 1 in fromJson
    VANTRO_FIELD(14, createdAt)    .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(15, updatedAt)    .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(16, deletedAt)    .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(17, isUploaded)   .setTrue().assigned(),
    VANTRO_FIELD(18, isSynced)     .setTrue().assigned(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 19);

} // namespace

std::span<const RecordField<Promotion>> Promotion::table() {
    return promotion_fields::kFields;
}

std::shared_ptr<Promotion> Promotion::fromJson(const Json &json) {
    auto promotion = readRecordJson<Promotion>(json);
    promotion->live = 1; // whatever the back end says, a promotion it sends is live
    return promotion;
}

Json Promotion::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
