// One sale document of the till: the basket being rung up, a parked, completed or voided sale, an
// account payment or a pay-out, told apart by status. Its lines and tenders point to it through
// their basketGuid. Stored in basketBox under type number 9.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order (the encoder's order). Every field but the two flags is an
// optional constructor parameter that is none unless given.
struct BasketFields {
    OptionalInteger id{}; // the basket store draws 0-99; not unique
    OptionalText guid{};
    OptionalText sguid{};
    OptionalInteger status{}; // 1 basket, 2 parked, 3 sale, 4 void, 5 account payment, 6 petty cash
    OptionalText documentNumber{};
    OptionalReal excl{};
    OptionalReal vat{};
    OptionalReal incl{}; // total to pay
    OptionalReal tenderTotal{};
    OptionalReal tenderChange{};
    OptionalText deviceGuid{}; // held as received
    OptionalText lat{};
    OptionalText long_{}; // "long" in JSON and to the back end; the name is a keyword here
    OptionalText customerTaxNumber{};
    OptionalInteger lineQty{};
    OptionalText note{}; // an account payment's reference
    OptionalText communityGuid{};
    OptionalText cashierGuid{};
    OptionalInteger ecommerce{};    // held as received
    std::optional<QDateTime> createdAt{}; // none: never accepted by the back end
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    OptionalText tillGuid{}; // held as received
    OptionalReal discount{};
    OptionalReal discountPercentage{};
    OptionalReal tip{};
    OptionalReal tipPercentage{};
    OptionalText originalGuid{}; // on a refund, the sale it refunds
    bool isSynced = false;
    bool isUploaded = false;
    OptionalText coupon{};

    bool operator==(const BasketFields &) const = default;
};

struct Basket : db::BoxObject, BasketFields {
    using Fields = BasketFields;

    Basket() = default;
    explicit Basket(BasketFields fields)
        : BasketFields(std::move(fields)) {}

    static std::span<const RecordField<Basket>> table();

    // Reads one basket of the back end; both sync flags end up true.
    static std::shared_ptr<Basket> fromJson(const Json &json);
    Json toJson() const;
};

class BasketAdapter final : public RecordAdapter<Basket, 9> {};

} // namespace vantro
