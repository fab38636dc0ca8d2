/*
 * Maps the header of a stock document to its stored fields and its back-end JSON with a table of
 * 31 rows, which the shared record reader and writer follow. Member names and JSON keys differ in
 * places, so the key in the row is what counts: state is read from "states", supplierGuid from
 * "supplierguid" and taxTypeGuid from "taxtype". That last key holds a number although the member
 * is a text, which is why it goes through a converter of its own. The document's lines are not
 * touched here.
 */
#include "models/supplier_order.h"

namespace vantro {

namespace supplier_order_fields {

// The back end sends "taxtype" as a number and the till keeps it as the text that number prints as,
// so 15 and 15.0 stay apart ("15", "15.0"). A text in its place is refused.
OptionalText textOfNumber(const Json &value) {
    // No tax type is an accepted state and stays none, which keeps it apart from the number 0,
    // kept as the text "0".
    if (value.is_null())
        return std::nullopt;
    // Integers and fractional numbers both pass. A quoted "15" throws, so a change of type on the
    // back end shows up as an error and is not stored unnoticed.
    if (!value.is_number())
        throw TypeError(QStringLiteral("Expected a number"));
    // dump() prints the parsed value, not the characters that were received: 15.50 arrives as a
    // double and becomes "15.5". Code that compares these texts has to expect the printed form.
    return QString::fromStdString(value.dump());
}

using Self = SupplierOrder;

// clang-format off
constexpr auto kFields = std::to_array<RecordField<SupplierOrder>>({
    VANTRO_FIELD(0,  id)                   .json<intFromNumber>("id"),
    VANTRO_FIELD(1,  guid)                 .json<textFromText>("guid"),
    VANTRO_FIELD(2,  sguid)                .json<textFromText>("sguid"),
    VANTRO_FIELD(3,  supplierGuid)         .json<textFromText>("supplierguid"),
    VANTRO_FIELD(4,  type)                 .json<intFromNumber>("type"),
    VANTRO_FIELD(5,  excl)                 .json<amountFromText, NumberKind::SignedMoney>("excl"),
    VANTRO_FIELD(6,  incl)                 .json<amountFromText, NumberKind::SignedMoney>("incl"),
    VANTRO_FIELD(7,  taxTypeGuid)          .json<textOfNumber>("taxtype"),
    VANTRO_FIELD(8,  vat)                  .json<amountFromText, NumberKind::SignedMoney>("vat"),
    VANTRO_FIELD(9,  status)               .json<intFromNumber>("status"),
    VANTRO_FIELD(10, docNumber)            .json<textFromText>("doc_number"),
    VANTRO_FIELD(11, note)                 .json<textFromText>("note"),
    VANTRO_FIELD(12, parentGuid)           .json<textFromText>("parent_guid"),
    VANTRO_FIELD(13, name)                 .json<textFromText>("name"),
    VANTRO_FIELD(14, address1)             .json<textFromText>("address1"),
    VANTRO_FIELD(15, address2)             .json<textFromText>("address2"),
    VANTRO_FIELD(16, address3)             .json<textFromText>("address3"),
    VANTRO_FIELD(17, latitude)             .json<textFromText>("latitude"),
    VANTRO_FIELD(18, longitude)            .json<textFromText>("longitude"),
    VANTRO_FIELD(19, state)                .json<textFromText>("states"),
    VANTRO_FIELD(20, zip)                  .json<textFromText>("zip"),
    VANTRO_FIELD(21, countryCode)          .json<textFromText>("country_code"),
    VANTRO_FIELD(22, city)                 .json<textFromText>("city"),
    VANTRO_FIELD(23, deliveryDate)         .json<dateFromRfc1123>("delivery_date"),
    VANTRO_FIELD(24, createdAt)            .json<dateFromRfc1123>("created_at"),
    VANTRO_FIELD(25, updatedAt)            .json<dateFromRfc1123>("updated_at"),
    VANTRO_FIELD(26, deletedAt)            .json<dateFromRfc1123>("deleted_at"),
    VANTRO_FIELD(27, sendingLocationGuid)  .json<textFromText>("sending_location_guid"),
    VANTRO_FIELD(28, receivingLocationGuid).json<textFromText>("receiving_location_guid"),
    VANTRO_FIELD(29, isUploaded)           .setTrue().assigned().leftOut(),
    VANTRO_FIELD(30, isSynced)             .setTrue().assigned().leftOut(),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 31);

} // namespace

// The numbers in the rows run from 0 to 30 and belong to the stored form, whereas the keys belong
// to the JSON, so a key can change without touching stored records but a number cannot.
std::span<const RecordField<SupplierOrder>> SupplierOrder::table() {
    return supplier_order_fields::kFields;
}

// excl, incl and vat each come from their own key. Nothing here checks that excl plus vat equals
// incl.
std::shared_ptr<SupplierOrder> SupplierOrder::fromJson(const Json &json) {
    return readRecordJson<SupplierOrder>(json);
}

// The rows of isUploaded and isSynced are marked leftOut, so the till's sync state does not travel
// with the document.
Json SupplierOrder::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
