// One component row of a composite product: which product goes into it, how many, and the
// component's own prices within the composite. Stored in compositeBox under type number 13.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order (the encoder's order). Every field but the two flags is an
// optional constructor parameter that is none unless given. Unlike a product's prices, the amounts
// arrive from the back end as numbers and stay none when absent.
struct CompositeFields {
    OptionalInteger id{}; // the product store gives new rows a random number below 100
    OptionalText guid{};
    OptionalText parentGuid{}; // the composite product the row belongs to
    OptionalReal qty{};         // how many of the component go into one composite
    OptionalReal cost{};        // excluding tax
    OptionalReal sell{};        // including tax at vat
    OptionalReal markup{};      // per cent of sell without tax over the component's cost
    OptionalReal vat{};         // per cent
    OptionalReal discount{};    // an amount, as the back end gives it
    OptionalReal discountPercentage{};
    OptionalText productGuid{}; // the component product
    OptionalText live{};        // "1" active, "0" inactive
    bool isSynced = false;
    std::optional<QDateTime> createdAt{}; // none: never accepted by the back end
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    bool isUploaded = false;

    bool operator==(const CompositeFields &) const = default;
};

struct Composite : db::BoxObject, CompositeFields {
    using Fields = CompositeFields;

    Composite() = default;
    explicit Composite(CompositeFields fields)
        : CompositeFields(std::move(fields)) {}

    static std::span<const RecordField<Composite>> table();

    // Reads one row of the back end; both sync flags end up true.
    static std::shared_ptr<Composite> fromJson(const Json &json);
    Json toJson() const;
};

class CompositeAdapter final : public RecordAdapter<Composite, 13> {};

} // namespace vantro
