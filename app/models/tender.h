// One payment taken against a basket: an amount of one tender type, or a negative change tender.
// A card-terminal tender also keeps the terminal's reply fields (mid to eftuuid) that receipts,
// documents and reversals need. Stored in tenderBox under type number 8.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order (the encoder's order). sguid is declared third but carries
// number 11, and isUploaded (12) comes before isSynced (13): the encoder writes 0, 1, 11, 2..10,
// 12..33. Every field but the two flags is an optional constructor parameter, none unless given.
struct TenderFields {
    OptionalInteger id{}; // the tender store draws 0-99; not unique
    OptionalText guid{};
    OptionalText sguid{};
    OptionalText basketGuid{};
    OptionalText tenderTypeGuid{};
    OptionalText category{};    // the tender kind's number as decimal text
    OptionalText title{};       // the tender type's name; "Change" on a change tender
    OptionalReal amount{};       // negative on a change tender
    OptionalInteger checked{};      // 0 when the till creates a tender
    std::optional<QDateTime> createdAt{}; // none: never accepted by the back end
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    bool isUploaded = false;
    bool isSynced = false;
    // The card terminal's reply, one element each ("MerchantID", "TerminalID", ...).
    OptionalText mid{};
    OptionalText tid{};
    OptionalText rrn{};
    OptionalText authId{};
    OptionalText cardMasked{};
    OptionalText resCode{};
    OptionalText resDesc{};
    OptionalText posEntryCode{};
    OptionalText cvr{};
    OptionalText identifier{};
    OptionalText tvr{};
    OptionalText statusinfo{};
    OptionalText certificate{};
    OptionalText cvmresults{};
    OptionalText budgetperiod{};
    OptionalText transactionType{}; // "00" for an amount above 0, else "20"
    OptionalText eftuuid{};
    // The till's own, never sent: the terminal's approved reply document, what the terminal is owed
    // for it (TenderAdvice) and the guid its one advice (finalising or reversing) is queued under. A
    // card tender is stored with all three the moment the terminal approves.
    OptionalText approval{};
    OptionalInteger advice{};
    OptionalText adviceGuid{};
    // An account tender's charge to its customer: 0 while it is still to be made (written with the
    // tender, so that a kill or a full disk between the two writes leaves it owed, never lost), 1
    // once the customer's balance holds it. Absent on other tenders, and on an older till's, whose
    // charge was made. Never sent.
    OptionalInteger accountCharge{};

    bool operator==(const TenderFields &) const = default;
};

struct Tender : db::BoxObject, TenderFields {
    using Fields = TenderFields;

    Tender() = default;
    explicit Tender(TenderFields fields)
        : TenderFields(std::move(fields)) {}

    static std::span<const RecordField<Tender>> table();

    // Reads one tender of the back end; both sync flags end up true.
    static std::shared_ptr<Tender> fromJson(const Json &json);
    Json toJson() const;
};

// What the card terminal is owed for an approved card tender, in its advice field.
enum class TenderAdvice : qint64 {
    none = 0,      // no approval, or nothing owed
    held = 1,      // approved: finalised once its sale is finished, reversed if it never is
    reverseDue = 2, // the payment was given up: a reversal is owed
    finalised = 3, // its finalising advice is queued
    reversed = 4,  // its reversing advice is queued
    authorising = 5, // its authorisation went to the terminal (the request is kept, the amount is
                     // 0 until approved): a till that dies before the reply reverses it
};

class TenderAdapter final : public RecordAdapter<Tender, 8> {};

} // namespace vantro
