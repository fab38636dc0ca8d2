// One line of a basket: a product sold with its quantity, prices, discount and VAT rate as they were
// when it was rung up. A component line of a composite names the composite's line in parent.
// Stored in basketLineBox under type number 10.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order (the encoder's order). basketGuid is declared third but
// carries number 20, and the two flags sit apart (19 and 21): the encoder writes 0, 1, 20, 2..19,
// 21, 22.
//
// Callers pass every field from id to taxTypeId except serial, movementGuid and note (each may
// be none); the rest are optional and none unless given.
struct BasketLineFields {
    OptionalInteger id{}; // the basket store draws 0-99; not unique
    OptionalText guid{};
    OptionalText basketGuid{};
    OptionalInteger lineNumber{}; // from 1
    OptionalText productGuid{};
    OptionalText sku{};
    OptionalReal qty{};     // a real, so that weighed quantities fit
    OptionalText serial{}; // held as received
    OptionalReal cost{};
    OptionalReal sell{};     // per unit including VAT, after the line's discount
    OptionalReal discount{}; // per unit
    OptionalReal discountPercentage{};
    OptionalReal vat{};           // rate in per cent
    OptionalText movementGuid{}; // held as received
    OptionalText note{};
    OptionalText taxTypeId{};   // the product's tax
    std::optional<QDateTime> createdAt{}; // none: never accepted by the back end
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    OptionalText parent{}; // a component line's composite line guid
    bool isSynced = false;
    bool isUploaded = false;
    std::optional<bool> isWeighted{}; // held as received

    bool operator==(const BasketLineFields &) const = default;
};

struct BasketLine : db::BoxObject, BasketLineFields {
    using Fields = BasketLineFields;

    BasketLine() = default;
    explicit BasketLine(BasketLineFields fields)
        : BasketLineFields(std::move(fields)) {}

    static std::span<const RecordField<BasketLine>> table();

    // Reads one line of the back end; both sync flags end up true.
    static std::shared_ptr<BasketLine> fromJson(const Json &json);
    Json toJson() const;
};

class BasketLineAdapter final : public RecordAdapter<BasketLine, 10> {};

} // namespace vantro
