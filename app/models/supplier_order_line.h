// One product line of a stock document. Stored in supplierOrderLineBox under type number 23; it
// belongs to the SupplierOrder whose guid is its orderGuid.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order. Every field but the two flags is an optional constructor
// parameter that is none unless given.
struct SupplierOrderLineFields {
    OptionalInteger id{};
    OptionalText guid{};
    OptionalText orderGuid{}; // the owning SupplierOrder
    OptionalText parentGuid{};
    OptionalInteger lineNumber{}; // from 1, in the document's order
    OptionalInteger status{};
    OptionalText productGuid{};
    OptionalReal qty{};
    OptionalText serial{};
    OptionalReal cost{}; // unit price times quantity
    OptionalReal sell{}; // unit price
    OptionalReal discount{};
    OptionalReal discountPercentage{};
    OptionalReal vat{};
    OptionalText taxTypeGuid{}; // unlike the header's, the back end sends it as text
    OptionalText movementGuid{};
    OptionalText note{};
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    bool isUploaded = false;
    bool isSynced = false;

    bool operator==(const SupplierOrderLineFields &) const = default;
};

struct SupplierOrderLine : db::BoxObject, SupplierOrderLineFields {
    using Fields = SupplierOrderLineFields;

    SupplierOrderLine() = default;
    explicit SupplierOrderLine(SupplierOrderLineFields fields)
        : SupplierOrderLineFields(std::move(fields)) {}

    static std::span<const RecordField<SupplierOrderLine>> table();

    // Reads one document line of the back end; both sync flags end up true.
    static std::shared_ptr<SupplierOrderLine> fromJson(const Json &json);
    Json toJson() const;
};

class SupplierOrderLineAdapter final : public RecordAdapter<SupplierOrderLine, 23> {};

} // namespace vantro
