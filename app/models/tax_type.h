// One tax rate of one country. Tax types stay on the till: they are seeded by the tax-type store,
// never fetched or sent, and so have no JSON reader and no sync flags. A plain record: it does not
// know its box, which stores and removes it by key. Stored in taxTypeBox under type number 15.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order (the encoder's order). Callers give id to createdAt (each
// may be none); updatedAt and deletedAt are none unless given.
struct TaxTypeFields {
    OptionalInteger id{};
    OptionalText guid{};         // fixed UUID texts for the built-in types
    OptionalText countryCode{};  // two letters, lower case
    OptionalText name{};         // "Standard VAT", "Zero Rated VAT"
    OptionalText abbreviation{}; // "VAT"
    OptionalInteger noTax{};         // 1: no tax applies at all; a zero rate is 0 with percentage 0.0
    OptionalReal percentage{};
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};

    bool operator==(const TaxTypeFields &) const = default;
};

struct TaxType : db::Record, TaxTypeFields {
    using Fields = TaxTypeFields;

    TaxType() = default;
    explicit TaxType(TaxTypeFields fields)
        : TaxTypeFields(std::move(fields)) {}

    static std::span<const RecordField<TaxType>> table();

    Json toJson() const;
};

class TaxTypeAdapter final : public RecordAdapter<TaxType, 15> {};

} // namespace vantro
