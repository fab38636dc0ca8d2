// The business that every company-scoped record belongs to through its cguid. Stored in companyBox
// under type number 4; the one whose isSignedIn is true is the company the till works for.
#pragma once

#include "models/record.h"

namespace vantro {

struct CompanyFields {
    OptionalInteger id{};
    OptionalText guid{};
    OptionalText name{};
    OptionalText tradingAs{};
    OptionalInteger live{};
    OptionalInteger lastSale{}; // never set by the till
    OptionalText countryCode{};
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    std::optional<bool> isSignedIn{};
    OptionalInteger OnBoarded{}; // 0 until onboarding is finished, then 1

    bool operator==(const CompanyFields &) const = default;
};

struct Company : db::BoxObject, CompanyFields {
    using Fields = CompanyFields;

    Company() = default;
    explicit Company(CompanyFields fields)
        : CompanyFields(std::move(fields)) {}

    static std::span<const RecordField<Company>> table();

    // The back end sends a company's dates as ISO 8601 texts, not RFC 1123 ones.
    static std::shared_ptr<Company> fromJson(const Json &json);
    Json toJson() const;
};

class CompanyAdapter final : public RecordAdapter<Company, 4> {};

} // namespace vantro
