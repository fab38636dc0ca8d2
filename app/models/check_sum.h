// The change stamps of one company and site: per shared record kind, the time of the last change
// that the back end knows. Stored in checkSumBox under type number 24. Comparing the back end's
// stamp of a kind with this one tells whether the kind has to be fetched again.
#pragma once

#include "models/record.h"

namespace vantro {

// "company" stamps are refreshed from the company's record, "site" ones from the site's record
// and cleared when the till leaves the site; "compared" ones decide whether their kind is fetched
// by change.
struct CheckSumFields {
    OptionalInteger id{};
    OptionalText cguid{};
    OptionalText sguid{};             // none after signing out of the site
    std::optional<QDateTime> products{};        // company, compared
    std::optional<QDateTime> sites{};           // company
    std::optional<QDateTime> community{};       // company, compared
    std::optional<QDateTime> users{};           // company
    std::optional<QDateTime> categories{};      // company, compared
    std::optional<QDateTime> brands{};          // company, compared
    std::optional<QDateTime> tenderTypes{};     // company
    std::optional<QDateTime> baskets{};         // site, compared
    std::optional<QDateTime> tags{};            // company, compared
    std::optional<QDateTime> attributes{};      // company, compared
    std::optional<QDateTime> cashups{};         // site, compared
    std::optional<QDateTime> images{};          // company
    std::optional<QDateTime> movements{};       // site
    std::optional<QDateTime> roles{};           // kept as it arrived
    std::optional<QDateTime> stocktakes{};      // site, compared
    std::optional<QDateTime> supplierOrders{};  // site, compared
    std::optional<QDateTime> userPermissions{}; // company
    std::optional<QDateTime> variants{};        // company, compared
    std::optional<QDateTime> tenders{};         // site, compared
    std::optional<QDateTime> attributeLines{};  // company, compared
    std::optional<QDateTime> onhand{};          // site, compared

    bool operator==(const CheckSumFields &) const = default;
};

struct CheckSum : db::BoxObject, CheckSumFields {
    using Fields = CheckSumFields;

    CheckSum() = default;
    explicit CheckSum(CheckSumFields fields)
        : CheckSumFields(std::move(fields)) {}

    static std::span<const RecordField<CheckSum>> table();

    // The stamps arrive as RFC 1123 texts; one that cannot be read is none, so its kind is fetched
    // as if it had never been stamped.
    static std::shared_ptr<CheckSum> fromJson(const Json &json);
    // Written under the reader's keys ("supplier_orders", "user_permissions", "attribute_lines").
    Json toJson() const;
};

class CheckSumAdapter final : public RecordAdapter<CheckSum, 24> {};

} // namespace vantro
