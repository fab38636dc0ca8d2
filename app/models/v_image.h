// Which picture belongs to which record: its guid is that of the owning user, customer or
// supplier, product or site. Only ever written from back-end data, so it has no sync flags.
// Stored in imageBox under type number 38.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order (the encoder's order); all none unless given.
struct VImageFields {
    OptionalInteger id{};
    OptionalText guid{}; // the owning record's guid; one image per record
    OptionalText cguid{};
    OptionalText url{};  // copied into the owner's image field
    OptionalText size{}; // as the back end gives it, not interpreted
    OptionalInteger live{};
    OptionalText type{}; // "User", "Product", "Community" or "Site", either case first
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};

    bool operator==(const VImageFields &) const = default;
};

struct VImage : db::BoxObject, VImageFields {
    using Fields = VImageFields;

    VImage() = default;
    explicit VImage(VImageFields fields)
        : VImageFields(std::move(fields)) {}

    static std::span<const RecordField<VImage>> table();

    // Reads one image of the back end, whose dates are ISO 8601 texts (FormatError otherwise).
    static std::shared_ptr<VImage> fromJson(const Json &json);
    Json toJson() const;
};

class VImageAdapter final : public RecordAdapter<VImage, 38> {};

} // namespace vantro
