// The header of one cash-up of a store or a cashier. Stored in cashUpBox under type number 17; its
// lines are CashUpLine records (cashup_line.h).
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order. Every field but the last three is an optional constructor
// parameter that is none unless given.
struct CashUpFields {
    OptionalInteger id{};
    OptionalText guid{};
    OptionalText sguid{};     // "0000" when the till has no site stored
    OptionalText userGuid{};  // the user doing it; for a cashier cash-up, the cashier covered
    OptionalInteger cashupType{}; // 0 store cash-up, 1 cashier cash-up
    OptionalReal difference{}; // on completion: declared minus calculated over the lines
    OptionalReal total{};      // on completion: declared cash
    OptionalInteger checked{};
    OptionalText deviceName{};
    OptionalText deviceGuid{};
    OptionalText note{};
    std::optional<QDateTime> createdAt{}; // when the cash-up was started
    std::optional<QDateTime> updatedAt{}; // the completion time
    std::optional<QDateTime> deletedAt{};
    // Not a constructor parameter by intent: every new cash-up starts at step 1 (started); 2 is
    // cash counted, 3 completed. The upload pass only sends cash-ups at step 3.
    qint64 step = 1;
    bool isUploaded = false;
    bool isSynced = false;

    bool operator==(const CashUpFields &) const = default;
};

struct CashUp : db::BoxObject, CashUpFields {
    using Fields = CashUpFields;

    CashUp() = default;
    // Step and flags are not the caller's to choose: a new cash-up is always at step 1, unsent.
    explicit CashUp(CashUpFields fields)
        : CashUpFields(std::move(fields)) {
        step = 1;
        isUploaded = false;
        isSynced = false;
    }

    static std::span<const RecordField<CashUp>> table();

    // Reads one cash-up of the back end; an entry without "step" is a completed one (step 3). Both
    // sync flags end up true.
    static std::shared_ptr<CashUp> fromJson(const Json &json);
    Json toJson() const;
};

class CashUpAdapter final : public RecordAdapter<CashUp, 17> {};

} // namespace vantro
