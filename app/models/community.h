// One business partner of a company: a customer with an account, a customer without one, or a
// supplier, told apart by `type`. Stored in communityBox under type number 2.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order. Every field but the two flags is an optional constructor
// parameter that is none unless given.
struct CommunityFields {
    OptionalInteger id{};
    OptionalText guid{};
    OptionalText cguid{};
    OptionalText name{};
    OptionalText description{};
    OptionalText fname{};
    OptionalText sname{};
    OptionalText email{};
    OptionalText number{}; // telephone
    // "0" customer with an account, "2" customer without one, "1" supplier; "null" when the back
    // end sent none
    OptionalText type{};
    OptionalText live{}; // "1" active, "0" inactive; "null" when the back end sent none
    OptionalReal currentBalance{};
    OptionalReal dailyLimit{};
    OptionalReal creditLimit{};
    OptionalText taxReference{};
    OptionalText address1{};
    OptionalText address2{};
    OptionalText address3{};
    OptionalText city{};
    OptionalText states{};
    OptionalText zip{};
    OptionalText countryCode{};
    OptionalText lat{};
    OptionalText long_{}; // "long" in JSON; the name is taken by the language
    OptionalText billingFName{};
    OptionalText billingSName{};
    OptionalText billingEmail{};
    OptionalText billingAddress1{};
    OptionalText billingAddress2{};
    OptionalText billingAddress3{};
    OptionalText billingCity{};
    OptionalText billingStates{};
    OptionalText billingZip{};
    OptionalText billingCountryCode{};
    OptionalText billingLat{};
    OptionalText billingLong{};
    std::optional<QDateTime> createdAt{}; // stamped when the back end accepts it; none: never accepted
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    OptionalText imagePath{}; // filled from the back end's image records, never from JSON
    bool isUploaded = false;
    bool isSynced = false;
    // The till's own, never sent: the account tenders (by guid) whose charge the balance holds while
    // the tender's own mark is still to be written (Tender::accountCharge). Written with the
    // balance, so that a kill between the two writes neither loses the charge nor makes it twice.
    std::optional<QStringList> appliedCharges{};

    bool operator==(const CommunityFields &) const = default;
};

struct Community : db::BoxObject, CommunityFields {
    using Fields = CommunityFields;

    Community() = default;
    explicit Community(CommunityFields fields)
        : CommunityFields(std::move(fields)) {}

    static std::span<const RecordField<Community>> table();

    // Reads one customer or supplier of the back end; imagePath stays none and both sync flags end
    // up true.
    static std::shared_ptr<Community> fromJson(const Json &json);
    Json toJson() const;
};

class CommunityAdapter final : public RecordAdapter<Community, 2> {};

} // namespace vantro
