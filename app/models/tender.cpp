/*
 * Maps one payment to its stored fields and its back-end JSON with a table of 35 rows, which the
 * shared record reader and writer follow. Row order and field number are separate things: sguid
 * stands third but has number 11, so sorting the rows by number would change the order in which
 * fields are written. The last four rows, approval to accountCharge, are marked both notRead and
 * leftOut, which keeps the till's own bookkeeping out of the JSON in both directions.
 */
#include "models/tender.h"

namespace vantro {

namespace tender_fields {

using Self = Tender;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<Tender>>({
    VANTRO_FIELD(0,  id)             .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)           .json<textFromText>("guid"),
    VANTRO_FIELD(11, sguid)          .json<textFromText>("sguid"),
    VANTRO_FIELD(2,  basketGuid)     .json<textFromText>("basket_guid"),
    VANTRO_FIELD(3,  tenderTypeGuid) .json<textFromText>("tender_type_id"),
    VANTRO_FIELD(4,  category)       .json<textFromText>("category"),
    VANTRO_FIELD(5,  title)          .json<textFromText>("title"),
    VANTRO_FIELD(6,  amount)         .json<amountFromText, NumberKind::SignedMoney>("amount"),
    VANTRO_FIELD(7,  checked)        .json<intFromNumber>("checked"),
    VANTRO_FIELD(8,  createdAt)      .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(9,  updatedAt)      .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(10, deletedAt)      .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(12, isUploaded)     .setTrue().assigned(),
    VANTRO_FIELD(13, isSynced)       .setTrue().assigned(),
    VANTRO_FIELD(14, mid)            .json<textFromText>("mid"),
    VANTRO_FIELD(15, tid)            .json<textFromText>("tid"),
    VANTRO_FIELD(16, rrn)            .json<textFromText>("rrn"),
    VANTRO_FIELD(17, authId)         .json<textFromText>("auth_id"),
    VANTRO_FIELD(18, cardMasked)     .json<textFromText>("card_masked"),
    VANTRO_FIELD(19, resCode)        .json<textFromText>("res_code"),
    VANTRO_FIELD(20, resDesc)        .json<textFromText>("res_desc"),
    VANTRO_FIELD(21, posEntryCode)   .json<textFromText>("pos_entry_code"),
    VANTRO_FIELD(22, cvr)            .json<textFromText>("cvr"),
    VANTRO_FIELD(23, identifier)     .json<textFromText>("identifier"),
    VANTRO_FIELD(24, tvr)            .json<textFromText>("tvr"),
    VANTRO_FIELD(25, statusinfo)     .json<textFromText>("statusinfo"),
    VANTRO_FIELD(26, certificate)    .json<textFromText>("certificate"),
    VANTRO_FIELD(27, cvmresults)     .json<textFromText>("cvmresults"),
    VANTRO_FIELD(28, budgetperiod)   .json<textFromText>("budgetperiod"),
    VANTRO_FIELD(29, transactionType).json<textFromText>("transaction_type"),
    VANTRO_FIELD(30, eftuuid)        .json<textFromText>("eftuuid"),
    VANTRO_FIELD(31, approval)       .notRead().leftOut(),
    VANTRO_FIELD(32, advice)         .notRead().leftOut(),
    VANTRO_FIELD(33, adviceGuid)     .notRead().leftOut(),
    VANTRO_FIELD(34, accountCharge)  .notRead().leftOut(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 35);

} // namespace

// The static_assert beside the table stops the build when the row count is no longer 35, a
// reminder to give a new field a free number, the next being 35, and not to reuse one that stored
// tenders already carry.
std::span<const RecordField<Tender>> Tender::table() {
    return tender_fields::kFields;
}

// A tender read this way has no approval, advice, adviceGuid or accountCharge, even if the JSON
// holds such keys. Replacing a stored tender with it would lose what the terminal is owed and
// whether the customer was charged.
std::shared_ptr<Tender> Tender::fromJson(const Json &json) {
    return readRecordJson<Tender>(json);
}

// The flag rows here lack the leftOut mark that the other synced records put on theirs, so do not
// assume the same set of fields is written.
Json Tender::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
