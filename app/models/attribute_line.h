// One option of an attribute ("Small" of "Size"). Stored in attributeLineBox under type number 12.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order (the encoder's order). Every field but the two flags is an
// optional constructor parameter that is none unless given; an option with every field none is
// the fallback of a look-up that finds nothing.
struct AttributeLineFields {
    OptionalInteger id{}; // none on options made on the till
    OptionalText guid{};
    OptionalText cguid{}; // "0000" when the company has none
    OptionalText name{};
    OptionalText live{};          // "1" active, "0" inactive
    OptionalText attributeGuid{}; // the attribute the option belongs to
    bool isSynced = false;
    std::optional<QDateTime> createdAt{}; // none: never accepted by the back end
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    bool isUploaded = false;

    bool operator==(const AttributeLineFields &) const = default;
};

struct AttributeLine : db::BoxObject, AttributeLineFields {
    using Fields = AttributeLineFields;

    AttributeLine() = default;
    explicit AttributeLine(AttributeLineFields fields)
        : AttributeLineFields(std::move(fields)) {}

    static std::span<const RecordField<AttributeLine>> table();

    // Reads one option of the back end; both sync flags end up true.
    static std::shared_ptr<AttributeLine> fromJson(const Json &json);
    Json toJson() const;
};

class AttributeLineAdapter final : public RecordAdapter<AttributeLine, 12> {};

} // namespace vantro
