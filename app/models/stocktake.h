// The header of one stock count of a site, full or partial. Stored in stockTakeBox under type
// number 20; its counted products are StockTakeLine records (stocktake_line.h).
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order. Every field but the two flags is an optional constructor
// parameter that is none unless given.
struct StockTakeFields {
    OptionalInteger id{};
    OptionalText guid{};
    OptionalText sguid{};       // "0000" when the till has no site stored
    OptionalInteger type{};         // 1 partial; any other value is a full count
    OptionalReal expected{};     // on finalising: the counted products' on-hand before the count
    OptionalReal actual{};       // the counted total
    OptionalReal difference{};   // actual minus expected
    OptionalReal total{};        // 0.0 on the till's own stocktakes
    OptionalInteger status{};       // 0 in progress, 2 paused, any other value complete
    OptionalText deviceId{};    // "0000" on the till's own stocktakes
    std::optional<QDateTime> createdAt{}; // when the count was started
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    OptionalText supplierGuid{};
    OptionalText brandGuid{};    // what a partial count covers
    OptionalText categoryGuid{}; // what a partial count covers
    bool isUploaded = false;
    bool isSynced = false;

    bool operator==(const StockTakeFields &) const = default;
};

struct StockTake : db::BoxObject, StockTakeFields {
    using Fields = StockTakeFields;

    StockTake() = default;
    explicit StockTake(StockTakeFields fields)
        : StockTakeFields(std::move(fields)) {}

    static std::span<const RecordField<StockTake>> table();

    // Reads one stocktake of the back end; both sync flags end up true.
    static std::shared_ptr<StockTake> fromJson(const Json &json);
    Json toJson() const;
};

class StockTakeAdapter final : public RecordAdapter<StockTake, 20> {};

} // namespace vantro
