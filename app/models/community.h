// One business partner of a company: a customer with an account, a customer without one, or a
// supplier, told apart by `type`. Stored in communityBox under type number 2.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order. Every field but the two flags is an optional constructor
// parameter that is none unless given.
struct CommunityFields {
    std::optional<qint64> id{};
    std::optional<QString> guid{};
    std::optional<QString> cguid{};
    std::optional<QString> name{};
    std::optional<QString> description{};
    std::optional<QString> fname{};
    std::optional<QString> sname{};
    std::optional<QString> email{};
    std::optional<QString> number{}; // telephone
    // "0" customer with an account, "2" customer without one, "1" supplier; "null" when the back
    // end sent none
    std::optional<QString> type{};
    std::optional<QString> live{}; // "1" active, "0" inactive; "null" when the back end sent none
    std::optional<double> currentBalance{};
    std::optional<double> dailyLimit{};
    std::optional<double> creditLimit{};
    std::optional<QString> taxReference{};
    std::optional<QString> address1{};
    std::optional<QString> address2{};
    std::optional<QString> address3{};
    std::optional<QString> city{};
    std::optional<QString> states{};
    std::optional<QString> zip{};
    std::optional<QString> countryCode{};
    std::optional<QString> lat{};
    std::optional<QString> long_{}; // "long" in JSON; the name is taken by the language
    std::optional<QString> billingFName{};
    std::optional<QString> billingSName{};
    std::optional<QString> billingEmail{};
    std::optional<QString> billingAddress1{};
    std::optional<QString> billingAddress2{};
    std::optional<QString> billingAddress3{};
    std::optional<QString> billingCity{};
    std::optional<QString> billingStates{};
    std::optional<QString> billingZip{};
    std::optional<QString> billingCountryCode{};
    std::optional<QString> billingLat{};
    std::optional<QString> billingLong{};
    std::optional<QDateTime> createdAt{}; // stamped when the back end accepts it; none: never accepted
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    std::optional<QString> imagePath{}; // filled from the back end's image records, never from JSON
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
