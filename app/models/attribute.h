// One attribute of the company's catalogue along which the variants of a product differ (size,
// colour). Stored in attributeBox under type number 11.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order (the encoder's order). Every field but the two flags is an
// optional constructor parameter that is none unless given; an attribute with every field none is
// the fallback of a look-up that finds nothing.
struct AttributeFields {
    OptionalInteger id{}; // none on attributes made on the till
    OptionalText guid{};
    OptionalText cguid{}; // "0000" when the company has none
    OptionalText name{};
    OptionalText live{};      // "1" active, "0" inactive
    std::optional<QStringList> lines{}; // kept as the back end gives it; nothing reads it
    bool isSynced = false;
    std::optional<QDateTime> createdAt{}; // none: never accepted by the back end
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    bool isUploaded = false;

    bool operator==(const AttributeFields &) const = default;
};

struct Attribute : db::BoxObject, AttributeFields {
    using Fields = AttributeFields;

    Attribute() = default;
    explicit Attribute(AttributeFields fields)
        : AttributeFields(std::move(fields)) {}

    static std::span<const RecordField<Attribute>> table();

    // Reads one attribute of the back end; both sync flags end up true.
    static std::shared_ptr<Attribute> fromJson(const Json &json);
    Json toJson() const;
};

class AttributeAdapter final : public RecordAdapter<Attribute, 11> {};

} // namespace vantro
