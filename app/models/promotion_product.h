// One product taken into a promotion, with a discount percentage of its own. A product is in a
// promotion at most once: the pair of guids identifies the entry. Stored in promotionProductBox
// under type number 46.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order (the encoder's order). Callers give promotionGuid,
// productGuid, discountPercentage and updatedAt (each may be none); guid, discountValue and
// createdAt are none unless given.
struct PromotionProductFields {
    OptionalText guid{}; // given by the back end; none on entries made on the till
    OptionalText promotionGuid{};
    OptionalText productGuid{};
    OptionalReal discountPercentage{};
    OptionalReal discountValue{}; // kept and sent back unchanged
    std::optional<QDateTime> createdAt{};  // none until the back end holds the entry
    std::optional<QDateTime> updatedAt{};
    bool isUploaded = false;
    bool isSynced = false;

    bool operator==(const PromotionProductFields &) const = default;
};

struct PromotionProduct : db::BoxObject, PromotionProductFields {
    using Fields = PromotionProductFields;

    PromotionProduct() = default;
    explicit PromotionProduct(PromotionProductFields fields)
        : PromotionProductFields(std::move(fields)) {}

    static std::span<const RecordField<PromotionProduct>> table();

    // Reads one entry of the back end; both sync flags end up true. A date text that cannot be read
    // leaves the field none and is named in unreadTexts.
    static std::shared_ptr<PromotionProduct> fromJson(const Json &json);
    Json toJson() const;

    // Not stored: the answer's date keys ("created_at", "updated_at") whose text could not be
    // read, with that text. A refresh keeps the till's own value of these.
    QList<std::pair<QString, QString>> unreadTexts;
};

class PromotionProductAdapter final : public RecordAdapter<PromotionProduct, 46> {};

} // namespace vantro
