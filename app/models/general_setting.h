// One setting of a site: a key and a text value. Stored in generalSettingBox under type number 43.
// A flag setting is on when the first record of its key with active 1 holds the value "1".
#pragma once

#include "models/record.h"

namespace vantro {

struct GeneralSettingFields {
    OptionalText guid{};
    OptionalText cguid{};
    OptionalText sguid{};
    OptionalText setting{}; // the key, such as "auto_print_receipts"
    OptionalText value{};
    OptionalInteger active{}; // 1 in force; switching off on the till sets 0 and an empty value
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{}; // a setting fetched with this set is removed from the till
    bool isUploaded = false;              // the back end holds the record
    bool isSynced = false;                // ... and its current value and active flag

    bool operator==(const GeneralSettingFields &) const = default;
};

struct GeneralSetting : db::BoxObject, GeneralSettingFields {
    using Fields = GeneralSettingFields;

    GeneralSetting() = default;
    explicit GeneralSetting(GeneralSettingFields fields)
        : GeneralSettingFields(std::move(fields)) {}

    static std::span<const RecordField<GeneralSetting>> table();

    static std::shared_ptr<GeneralSetting> fromJson(const Json &json);
    // The dates go out under the back end's snake-case keys; the sync flags stay on the till.
    Json toJson() const;
};

class GeneralSettingAdapter final : public RecordAdapter<GeneralSetting, 43> {};

} // namespace vantro
