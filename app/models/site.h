// One location (store) of the company; site-scoped records name it through their sguid. Stored in
// siteBox under type number 0; the one whose isSignedIn is true is the site in use on this till.
#pragma once

#include "models/record.h"

namespace vantro {

struct SiteFields {
    std::optional<qint64> id{};
    std::optional<QString> guid{};
    std::optional<QString> cguid{};
    std::optional<QString> name{}; // a site without one is deleted at loading
    std::optional<qint64> live{};  // 1 on sites made on the till
    std::optional<QString> address1{};
    std::optional<QString> address2{};
    std::optional<QString> address3{};
    std::optional<QString> city{};
    std::optional<QString> states{}; // state or province
    std::optional<QString> zip{};
    std::optional<QString> countryCode{};
    std::optional<QString> lat{};
    std::optional<QString> long_{}; // "long" in JSON and in the field table; the word is taken in C++
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    std::optional<bool> isSignedIn{};
    std::optional<QString> imagePath{}; // the site's logo
    std::optional<QString> phoneNumber{};
    std::optional<QString> email{};
    std::optional<QString> taxNumber{};
    std::optional<QString> registrationNumber{};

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
