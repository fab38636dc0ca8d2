// A product category with its colour; products name it by guid. Stored in categoryBox under type
// number 5.
#pragma once

#include "models/record.h"

#include <cstddef>
#include <functional>

namespace vantro {

// The stored fields in declared order (the encoder's order). Every field but the two flags is an
// optional constructor parameter that is none unless given.
struct VCategoryFields {
    OptionalInteger id{}; // none on categories made on the till
    OptionalText guid{};
    OptionalText cguid{};
    OptionalText name{};
    OptionalText color{}; // hexadecimal digits
    OptionalText live{};  // "1" active, "0" inactive or deleted
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{}; // a deleted category stays in its box
    bool isUploaded = false;
    bool isSynced = false;

    bool operator==(const VCategoryFields &) const = default;
};

// Unlike other records, categories are the same category when their guids are equal (two without a
// guid included), whatever else they hold: dropdowns and filters match them that way. sameFields
// compares whole records.
struct VCategory : db::BoxObject, VCategoryFields {
    using Fields = VCategoryFields;

    VCategory() = default;
    explicit VCategory(VCategoryFields fields)
        : VCategoryFields(std::move(fields)) {}

    static std::span<const RecordField<VCategory>> table();

    // Reads one category of the back end; both sync flags end up true.
    static std::shared_ptr<VCategory> fromJson(const Json &json);
    Json toJson() const;

    // True for the same object or another VCategory with an equal guid; false for any other kind.
    bool equals(const db::Record &other) const override;
    // The hash of guid, so equal categories hash alike.
    std::size_t hashCode() const;
};

class VCategoryAdapter final : public RecordAdapter<VCategory, 5> {};

} // namespace vantro

template <> struct std::hash<vantro::VCategory> {
    std::size_t operator()(const vantro::VCategory &category) const { return category.hashCode(); }
};
