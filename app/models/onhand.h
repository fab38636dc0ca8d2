// The stock of one product at one site, with its selling price and cost there. A row has no guid:
// its site and product identify it, and the box holds the signed-in site's rows. Stored in
// onhandBox under type number 30.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order (the encoder's order): the prices come after the flags, in
// field number and in order. Every field but the two flags is none unless given.
struct OnhandFields {
    OptionalInteger id{};
    OptionalText sguid{};
    OptionalText productGuid{};
    OptionalReal onhandQty{};
    OptionalInteger checked{}; // kept by the back end; sent back unchanged with on-hand updates
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{}; // never filled from JSON
    bool isUploaded = false;
    bool isSynced = false;
    OptionalReal sell{};
    OptionalReal cost{};

    bool operator==(const OnhandFields &) const = default;
};

struct Onhand : db::BoxObject, OnhandFields {
    using Fields = OnhandFields;

    Onhand() = default;
    explicit Onhand(OnhandFields fields)
        : OnhandFields(std::move(fields)) {}

    static std::span<const RecordField<Onhand>> table();

    // Reads one row of the back end: the amounts arrive as texts and are 0.0 when absent;
    // "deleted_at" is not read. Both sync flags end up true.
    static std::shared_ptr<Onhand> fromJson(const Json &json);
    // With both flags, the amounts as numbers.
    Json toJson() const;
};

class OnhandAdapter final : public RecordAdapter<Onhand, 30> {};

} // namespace vantro
