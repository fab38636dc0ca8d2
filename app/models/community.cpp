/*
 * Maps trading partners, customers and suppliers alike, to their stored numbers and JSON keys
 * through one constant table of 43 rows. Reading and writing are left to the shared record
 * templates; the one local converter handles type and live, which arrive as integers but are kept
 * as text. Balance and limits are accepted as text or as number. The two directions differ on
 * purpose-marked rows: some fields are not read, some are left out when writing.
 */
#include "models/community.h"

namespace vantro {

namespace community_fields {

// "type" and "live" come as JSON integers. A partner the back end sent without one keeps the text
// "null", which the pickers that take every type but suppliers count as a customer.
OptionalText integerTextOrNull(const Json &value) {
    // The result is a text of four letters and not none, so a test for a missing value does not
    // catch such a partner. Code that compares type or live has to expect "null" beside the
    // digits.
    if (value.is_null())
        return QStringLiteral("null");
    // Reached with a value present, so null never gets to the shared converter and the special
    // text above stays limited to these two fields.
    return textFromInteger(value);
}

using Self = Community;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<Community>>({
    VANTRO_FIELD(0,  id)                .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)              .json<textFromText>("guid"),
    VANTRO_FIELD(2,  cguid)             .json<textFromText>("cguid"),
    VANTRO_FIELD(3,  name)              .json<textFromText>("name"),
    VANTRO_FIELD(4,  description)       .json<textFromText>("description"),
    VANTRO_FIELD(5,  fname)             .json<textFromText>("fname"),
    VANTRO_FIELD(6,  sname)             .json<textFromText>("sname"),
    VANTRO_FIELD(7,  email)             .json<textFromText>("email"),
    VANTRO_FIELD(8,  number)            .json<textFromText>("number"),
    VANTRO_FIELD(9,  type)              .json<integerTextOrNull>("type"),
    VANTRO_FIELD(10, live)              .json<integerTextOrNull>("live"),
    VANTRO_FIELD(11, currentBalance)    .json<amountFromTextOrNumber, NumberKind::SignedMoney>("current_balance"),
    VANTRO_FIELD(12, dailyLimit)        .json<amountFromTextOrNumber, NumberKind::Money>("daily_limit"),
    VANTRO_FIELD(13, creditLimit)       .json<amountFromTextOrNumber, NumberKind::Money>("credit_limit"),
    VANTRO_FIELD(14, taxReference)      .json<textFromText>("tax_reference"),
    VANTRO_FIELD(15, address1)          .json<textFromText>("address1"),
    VANTRO_FIELD(16, address2)          .json<textFromText>("address2"),
    VANTRO_FIELD(17, address3)          .json<textFromText>("address3"),
    VANTRO_FIELD(18, city)              .json<textFromText>("city"),
    VANTRO_FIELD(19, states)            .json<textFromText>("states"),
    VANTRO_FIELD(20, zip)               .json<textFromText>("zip"),
    VANTRO_FIELD(21, countryCode)       .json<textFromText>("country_code"),
    VANTRO_FIELD(22, lat)               .json<textFromText>("latitude"),
    VANTRO_FIELD(23, long_)             .json<textFromText>("longitude").writtenAs("long"),
    VANTRO_FIELD(24, billingFName)      .json<textFromText>("billing_fname"),
    VANTRO_FIELD(25, billingSName)      .json<textFromText>("billing_sname"),
    VANTRO_FIELD(26, billingEmail)      .json<textFromText>("billingEmail"),
    VANTRO_FIELD(27, billingAddress1)   .json<textFromText>("billing_address1"),
    VANTRO_FIELD(28, billingAddress2)   .json<textFromText>("billing_address2"),
    VANTRO_FIELD(29, billingAddress3)   .json<textFromText>("billing_address3"),
    VANTRO_FIELD(30, billingCity)       .json<textFromText>("billing_city"),
    VANTRO_FIELD(31, billingStates)     .json<textFromText>("billing_states"),
    VANTRO_FIELD(32, billingZip)        .json<textFromText>("billing_zip"),
    VANTRO_FIELD(33, billingCountryCode).json<textFromText>("billing_country_code"),
    VANTRO_FIELD(34, billingLat)        .json<textFromText>("billing_latitude"),
    VANTRO_FIELD(35, billingLong)       .json<textFromText>("billing_longitude"),
    VANTRO_FIELD(36, createdAt)         .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(37, updatedAt)         .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(38, deletedAt)         .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(39, imagePath)         .notRead(),
    VANTRO_FIELD(40, isUploaded)        .setTrue().assigned().leftOut(),
    VANTRO_FIELD(41, isSynced)          .setTrue().assigned().leftOut(),
    VANTRO_FIELD(42, appliedCharges)    .notRead().leftOut(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 43);

} // namespace

// The span points at a constant that lives for the whole run. Its rows must keep their numbers,
// since stored partners are read back by them; a new field takes 43 and raises the asserted count
// to 44.
std::span<const RecordField<Community>> Community::table() {
    return community_fields::kFields;
}

// imagePath and appliedCharges are marked notRead, so the JSON does not supply them. Code that
// replaces a stored partner with the result has to carry these two over itself if they are to
// survive. Both sync flags come out true.
std::shared_ptr<Community> Community::fromJson(const Json &json) {
    return readRecordJson<Community>(json);
}

// The output does not hold the full record: the sync flags and appliedCharges are left out. The
// partner's own longitude goes out as "long" although it is read from "longitude", so this text is
// no substitute for the stored form when a partner has to be restored.
Json Community::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
