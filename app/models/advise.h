// A message the till owes the card terminal after a card payment (a finalising advice or a
// reversal), queued until the terminal approves it. Unlike the other trade records its JSON keys
// are its field names both ways, its dates ISO 8601 texts, and its reader takes the sync flags from
// the JSON. Stored in adviseBox under type number 44.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order (the encoder's order). The card-terminal queue passes guid,
// cguid, sguid, xml, mid and tid (all but xml may be none); the rest are none unless given.
struct AdviseFields {
    OptionalInteger id{};
    OptionalText guid{};
    OptionalText cguid{}; // "0000" when the till has no company stored
    OptionalText sguid{}; // "0000" when the till has no site stored
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{}; // set once the terminal approved it: never sent again
    QString xml{};                        // the complete SOAP request, sent unchanged on every attempt
    bool isSynced = false;
    bool isUploaded = false;        // false: the upload pass posts it
    OptionalInteger status{}; // set only from the back end's copy
    OptionalText mid{};   // empty when the terminal's response had none
    OptionalText tid{};

    bool operator==(const AdviseFields &) const = default;
};

struct Advise : db::BoxObject, AdviseFields {
    using Fields = AdviseFields;

    Advise() = default;
    explicit Advise(AdviseFields fields)
        : AdviseFields(std::move(fields)) {}

    static std::span<const RecordField<Advise>> table();

    // Reads one advice of the back end, or a map from toJson. "xml", "isSynced" and "isUploaded"
    // must be present (TypeError otherwise); a date text outside ISO 8601 is a FormatError.
    static std::shared_ptr<Advise> fromJson(const Json &json);
    Json toJson() const;
};

class AdviseAdapter final : public RecordAdapter<Advise, 44> {};

} // namespace vantro
