// One discount campaign of a company: a discount for all its products, an optional period and
// coupon code, and optional lists of the sites and customers it is limited to. Stored in
// promotionBox under type number 45.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order (the encoder's order). Callers give guid, cguid and active
// (each may be none); every other field but the two flags is none unless given.
struct PromotionFields {
    OptionalText guid{};
    OptionalText cguid{};
    OptionalText name{};
    OptionalText type{};              // kept and sent back unchanged
    std::optional<QStringList> sguids{};        // none or empty: all sites
    std::optional<QStringList> internalLinks{}; // customer guids; none or empty: all customers
    OptionalReal discountValue{};      // per cent, for every product of the promotion
    std::optional<QDateTime> startDate{};       // none: no start
    std::optional<QDateTime> endDate{};         // none: no end
    OptionalInteger priority{};           // kept and sent back unchanged
    OptionalInteger stackable{};          // kept and sent back unchanged
    OptionalText couponCode{};        // empty or none: applied without a code
    OptionalInteger active{};             // 1 on promotions made here or refreshed from the back end
    OptionalInteger live{};               // 1 on every promotion read from the back end
    std::optional<QDateTime> createdAt{};       // none until the back end holds the promotion
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    bool isUploaded = false;
    bool isSynced = false;

    bool operator==(const PromotionFields &) const = default;
};

struct Promotion : db::BoxObject, PromotionFields {
    using Fields = PromotionFields;

    Promotion() = default;
    explicit Promotion(PromotionFields fields)
        : PromotionFields(std::move(fields)) {}

    static std::span<const RecordField<Promotion>> table();

    // Reads one promotion of the back end (sites under "sites", customers under "customers"); live
    // is 1 and both sync flags true whatever the JSON holds. A date text that cannot be read, a
    // list that is no array of texts, and a list sent only under the till's own form key ("sguid",
    // "internal_link") leave the field none and are named in unreadTexts.
    static std::shared_ptr<Promotion> fromJson(const Json &json);
    Json toJson() const;

    // Not stored: the answer's keys ("start_date", "end_date", "sites", "customers") whose value
    // could not be read, with that value as text. A refresh keeps the till's own value of these.
    QList<std::pair<QString, QString>> unreadTexts;
};

class PromotionAdapter final : public RecordAdapter<Promotion, 45> {};

} // namespace vantro
