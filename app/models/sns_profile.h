// A profile of a company and site with a messaging identifier. Stored in snsProfileBox under type
// number 16. A plain record: it does not know its box or key, and is stored and removed through
// the box alone. Nothing builds one from JSON.
#pragma once

#include "models/record.h"

namespace vantro {

struct SNSProfileFields {
    OptionalInteger id{};
    OptionalText guid{};
    OptionalText cguid{}; // set on the built record, not a constructor parameter
    OptionalText sguid{}; // likewise
    OptionalText fcmGuid{};
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};

    bool operator==(const SNSProfileFields &) const = default;
};

struct SNSProfile : db::Record, SNSProfileFields {
    using Fields = SNSProfileFields;

    SNSProfile() = default;
    explicit SNSProfile(SNSProfileFields fields)
        : SNSProfileFields(std::move(fields)) {}

    static std::span<const RecordField<SNSProfile>> table();

    Json toJson() const;
};

class SNSProfileAdapter final : public RecordAdapter<SNSProfile, 16> {};

} // namespace vantro
