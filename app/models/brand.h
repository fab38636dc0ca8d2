// A product brand; products name it by guid. Stored in brandBox under type number 6.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order (the encoder's order). Every field but the two flags is an
// optional constructor parameter that is none unless given.
struct BrandFields {
    OptionalInteger id{}; // none on brands (and tags) made on the till
    OptionalText guid{};
    OptionalText cguid{};
    OptionalText name{};
    OptionalText live{}; // "1" active, "0" inactive or deleted
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    bool isUploaded = false;
    bool isSynced = false;

    bool operator==(const BrandFields &) const = default;
};

struct Brand : db::BoxObject, BrandFields {
    using Fields = BrandFields;

    Brand() = default;
    explicit Brand(BrandFields fields)
        : BrandFields(std::move(fields)) {}

    static std::span<const RecordField<Brand>> table();

    // Reads one brand of the back end; both sync flags end up true.
    static std::shared_ptr<Brand> fromJson(const Json &json);
    Json toJson() const;
};

class BrandAdapter final : public RecordAdapter<Brand, 6> {};

} // namespace vantro
