// The header of one stock document of a site: a supplier order, received stock, a return, a
// transfer between sites, or received stock made by the back end (see SupplierOrderFields::type).
// Stored in supplierOrderBox under type number 22. The header lists no lines: its lines are the
// SupplierOrderLine records whose orderGuid is its guid.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order. Every field but the two flags is a constructor parameter
// that is none unless given; the store always passes guid, sguid, type, status, name, createdAt and
// updatedAt (createdAt as none on a new document).
struct SupplierOrderFields {
    OptionalInteger id{};
    OptionalText guid{};
    OptionalText sguid{};        // "0000" when the signed-in site has no guid
    OptionalText supplierGuid{}; // a Community of type "1"; "null" and "" mean no supplier
    // 1 order ("SO-"), 2 received ("IN-"), 3 return ("RE-"), 4 transfer ("TR-"), 5 received stock
    // made by the back end
    OptionalInteger type{};
    OptionalReal excl{};
    OptionalReal incl{};
    OptionalText taxTypeGuid{}; // the back end's number, kept as the text it printed as
    OptionalReal vat{};
    OptionalInteger status{};     // 0 draft, 1 processed
    OptionalText docNumber{}; // the reference the user types
    OptionalText note{};
    OptionalText parentGuid{};
    OptionalText name{}; // the document number the store made
    OptionalText address1{};
    OptionalText address2{};
    OptionalText address3{};
    OptionalText latitude{};
    OptionalText longitude{};
    OptionalText state{};
    OptionalText zip{};
    OptionalText countryCode{};
    OptionalText city{};
    std::optional<QDateTime> deliveryDate{};
    std::optional<QDateTime> createdAt{}; // the document's date as the editor sets it
    std::optional<QDateTime> updatedAt{}; // when the store created the document
    std::optional<QDateTime> deletedAt{};
    OptionalText sendingLocationGuid{};
    OptionalText receivingLocationGuid{};
    bool isUploaded = false;
    bool isSynced = false;

    bool operator==(const SupplierOrderFields &) const = default;
};

struct SupplierOrder : db::BoxObject, SupplierOrderFields {
    using Fields = SupplierOrderFields;

    SupplierOrder() = default;
    explicit SupplierOrder(SupplierOrderFields fields)
        : SupplierOrderFields(std::move(fields)) {}

    static std::span<const RecordField<SupplierOrder>> table();

    // Reads one document header of the back end; both sync flags end up true.
    static std::shared_ptr<SupplierOrder> fromJson(const Json &json);
    Json toJson() const;
};

class SupplierOrderAdapter final : public RecordAdapter<SupplierOrder, 22> {};

} // namespace vantro
