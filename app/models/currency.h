// A currency record. Its store only opens the box: nothing creates, changes or fetches currency
// records, so the kind has no JSON reader and no sync flags. The card terminal's currency choice is
// CurrencyCode (models/currency_enum.h). Stored in currencyBox under type number 37.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order (the encoder's order); all none unless given.
struct CurrencyFields {
    OptionalInteger id{};
    OptionalText guid{};
    OptionalText symbol{};
    OptionalText description{};
    OptionalInteger onStripe{};
    OptionalText sageId{};
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};

    bool operator==(const CurrencyFields &) const = default;
};

struct Currency : db::BoxObject, CurrencyFields {
    using Fields = CurrencyFields;

    Currency() = default;
    explicit Currency(CurrencyFields fields)
        : CurrencyFields(std::move(fields)) {}

    static std::span<const RecordField<Currency>> table();

    Json toJson() const;
};

class CurrencyAdapter final : public RecordAdapter<Currency, 37> {};

} // namespace vantro
