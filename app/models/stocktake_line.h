// One product of a stocktake: the quantity the till expected, the quantity counted and their
// difference. Stored in stockTakeLineBox under type number 21.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order. The store passes every field from guid to createdAt when it
// makes a line (each may be none); id, updatedAt and deletedAt are none unless given. counted and
// the two flags start false.
struct StockTakeLineFields {
    OptionalInteger id{};
    OptionalText guid{};
    OptionalText stocktakeGuid{}; // the owning StockTake
    OptionalText productGuid{};
    OptionalReal expected{};   // the product's on-hand quantity when the line was made
    OptionalReal actual{};     // the quantity counted
    OptionalReal difference{}; // actual minus expected
    OptionalText note{};
    OptionalInteger checked{};
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    bool counted = false; // lines never counted are dropped when the stocktake is finalised
    bool isUploaded = false;
    bool isSynced = false;

    bool operator==(const StockTakeLineFields &) const = default;
};

struct StockTakeLine : db::BoxObject, StockTakeLineFields {
    using Fields = StockTakeLineFields;

    StockTakeLine() = default;
    explicit StockTakeLine(StockTakeLineFields fields)
        : StockTakeLineFields(std::move(fields)) {}

    static std::span<const RecordField<StockTakeLine>> table();

    // Reads one stocktake line of the back end; "counted" 1 is the only counted value. Both sync
    // flags end up true.
    static std::shared_ptr<StockTakeLine> fromJson(const Json &json);
    Json toJson() const;
};

class StockTakeLineAdapter final : public RecordAdapter<StockTakeLine, 21> {};

} // namespace vantro
