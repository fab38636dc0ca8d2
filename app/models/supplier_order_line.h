// One product line of a stock document. Stored in supplierOrderLineBox under type number 23; it
// belongs to the SupplierOrder whose guid is its orderGuid.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order. Every field but the two flags is an optional constructor
// parameter that is none unless given.
struct SupplierOrderLineFields {
    std::optional<qint64> id{};
    OptionalText guid{};
    OptionalText orderGuid{}; // the owning SupplierOrder
    OptionalText parentGuid{};
    std::optional<qint64> lineNumber{}; // from 1, in the document's order
    std::optional<qint64> status{};
    OptionalText productGuid{};
    std::optional<double> qty{};
    OptionalText serial{};
    std::optional<double> cost{}; // unit price times quantity
    std::optional<double> sell{}; // unit price
    std::optional<double> discount{};
    std::optional<double> discountPercentage{};
    std::optional<double> vat{};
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
