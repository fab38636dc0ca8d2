// One text line of the block printed at the top of a receipt (top 1) or at its bottom (top 0).
// Stored in receiptLineBox under type number 41; the lines live at the back end per site.
#pragma once

#include "models/record.h"

namespace vantro {

struct ReceiptLineFields {
    OptionalText guid{};
    OptionalText cguid{};
    OptionalText sguid{};
    OptionalInteger index{}; // place in its block, given when the line is first saved
    OptionalText content{};
    OptionalInteger top{}; // 1 top block, 0 bottom block, none: neither
    OptionalInteger active{};
    std::optional<QDateTime> createdAt{}; // stamped by the first successful send when empty
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{}; // not printed; a line fetched with it set is removed

    bool operator==(const ReceiptLineFields &) const = default;
};

struct ReceiptLine : db::BoxObject, ReceiptLineFields {
    using Fields = ReceiptLineFields;

    ReceiptLine() = default;
    explicit ReceiptLine(ReceiptLineFields fields)
        : ReceiptLineFields(std::move(fields)) {}

    static std::span<const RecordField<ReceiptLine>> table();

    static std::shared_ptr<ReceiptLine> fromJson(const Json &json);
    Json toJson() const;
};

class ReceiptLineAdapter final : public RecordAdapter<ReceiptLine, 41> {};

} // namespace vantro
