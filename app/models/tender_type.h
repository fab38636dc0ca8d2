// A payment method set up for a company: a button of the payment screen and a row of a cash-up.
// Its kind (category) decides the icon and the payment path. Stored in tenderTypeBox under type
// number 18.
#pragma once

#include "models/record.h"
#include "models/tender_type_enum.h"

namespace vantro {

// The stored fields in declared order (the encoder's order). Every field but the two flags is an
// optional constructor parameter that is none unless given.
struct TenderTypeFields {
    OptionalInteger id{}; // a random number from 0 to 99 on the types the till creates
    OptionalText guid{};
    OptionalText cguid{}; // "0000" when the till has no company stored
    OptionalText name{};
    OptionalInteger category{}; // a TenderTypeEnum value
    OptionalInteger index{};    // the built-in types carry their kind's value
    OptionalText live{};    // "1" on the types the till creates
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    bool isUploaded = false;
    bool isSynced = false;

    bool operator==(const TenderTypeFields &) const = default;
};

struct TenderType : db::BoxObject, TenderTypeFields {
    using Fields = TenderTypeFields;

    TenderType() = default;
    explicit TenderType(TenderTypeFields fields)
        : TenderTypeFields(std::move(fields)) {}

    static std::span<const RecordField<TenderType>> table();

    // Reads one tender type of the back end, its category text through fromString; both sync flags
    // end up true. An unknown category text throws ArgumentError.
    static std::shared_ptr<TenderType> fromJson(const Json &json);
    // Fields 0 to 9 and "tenderType", the kind's member name; no flags. Throws ArgumentError when
    // the stored category is no kind.
    Json toJson() const;

    // The kind of category; a type without a category counts as cash. Throws ArgumentError for a
    // category outside 0 to 13.
    TenderTypeEnum tenderType() const { return TenderTypeEnumExtension::fromValue(category.value_or(0)); }
};

class TenderTypeAdapter final : public RecordAdapter<TenderType, 18> {};

} // namespace vantro
