// One location (store) of the company; site-scoped records name it through their sguid. Stored in
// siteBox under type number 0; the one whose isSignedIn is true is the site in use on this till.
#pragma once

#include "models/record.h"

namespace vantro {

struct SiteFields {
    OptionalInteger id{};
    OptionalText guid{};
    OptionalText cguid{};
    OptionalText name{}; // a site without one is deleted at loading
    OptionalInteger live{};  // 1 on sites made on the till
    OptionalText address1{};
    OptionalText address2{};
    OptionalText address3{};
    OptionalText city{};
    OptionalText states{}; // state or province
    OptionalText zip{};
    OptionalText countryCode{};
    OptionalText lat{};
    OptionalText long_{}; // "long" in JSON and in the field table; the word is taken in C++
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    std::optional<bool> isSignedIn{};
    OptionalText imagePath{}; // the site's logo
    OptionalText phoneNumber{};
    OptionalText email{};
    OptionalText taxNumber{};
    OptionalText registrationNumber{};

    bool operator==(const SiteFields &) const = default;
};

struct Site : db::BoxObject, SiteFields {
    using Fields = SiteFields;

    Site() = default;
    explicit Site(SiteFields fields)
        : SiteFields(std::move(fields)) {}

    static std::span<const RecordField<Site>> table();

    // Reads the coordinates from "latitude" and "longitude"; toJson writes "lat" and "long".
    static std::shared_ptr<Site> fromJson(const Json &json);
    Json toJson() const;
};

class SiteAdapter final : public RecordAdapter<Site, 0> {};

} // namespace vantro
