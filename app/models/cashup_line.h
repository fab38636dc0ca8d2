// One row of a cash-up, one per tender type: what the user declared against what the till
// calculated from the covered tenders. Stored in cashUpLineBox under type number 19.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order. Every field but the two flags is an optional constructor
// parameter that is none unless given.
struct CashUpLineFields {
    OptionalInteger id{};
    OptionalText guid{};
    OptionalText cashupGuid{}; // the owning CashUp
    OptionalText tenderTypeGuid{};
    OptionalText tenderName{}; // the tender type's name at the time; "Cash" marks the cash line
    OptionalReal declared{};    // lines other than cash start equal to calculated
    OptionalReal calculated{};  // sum of the covered tenders of this tender type
    OptionalInteger index{};       // the tender type's index
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    bool isUploaded = false;
    bool isSynced = false;

    bool operator==(const CashUpLineFields &) const = default;
};

struct CashUpLine : db::BoxObject, CashUpLineFields {
    using Fields = CashUpLineFields;

    CashUpLine() = default;
    explicit CashUpLine(CashUpLineFields fields)
        : CashUpLineFields(std::move(fields)) {}

    static std::span<const RecordField<CashUpLine>> table();

    // Reads one cash-up line of the back end; both sync flags end up true.
    static std::shared_ptr<CashUpLine> fromJson(const Json &json);
    Json toJson() const;
};

class CashUpLineAdapter final : public RecordAdapter<CashUpLine, 19> {};

} // namespace vantro
