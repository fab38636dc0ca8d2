#include "models/receipt_printer.h"

namespace vantro {

namespace receipt_printer_fields {

using Self = ReceiptPrinter;

// A category list is checked element by element when it is read, from JSON and from the box, so a
// list with something other than texts never reaches the printing code.
// clang-format off
constexpr auto kFields = std::to_array<RecordField<ReceiptPrinter>>({
    VANTRO_FIELD(0,  guid)                    .json<textFromText>("guid").assigned(),
    VANTRO_FIELD(1,  sguid)                   .json<textFromText>("sguid"),
    VANTRO_FIELD(2,  description)             .json<textFromText>("description"),
    VANTRO_FIELD(3,  make)                    .json<textFromText>("make"),
    VANTRO_FIELD(4,  model)                   .json<textFromText>("model"),
    VANTRO_FIELD(5,  serialNumber)            .json<textFromText>("serialNumber"),
    VANTRO_FIELD(6,  type)                    .json<textFromText>("type"),
    VANTRO_FIELD(7,  address)                 .json<textFromText>("address"),
    VANTRO_FIELD(8,  status)                  .json<textFromText>("status"),
    VANTRO_FIELD(9,  charactersPerLine)       .json<intFromNumber>("charactersPerLine"),
    VANTRO_FIELD(10, compatibilityMode)       .json<textFromText>("compatibilityMode"),
    VANTRO_FIELD(11, isKitchenPrinter)        .json<flagFromBool>("isKitchenPrinter"),
    VANTRO_FIELD(12, kitchenPrinterCategories).json<textListFromArray>("kitchenPrinterCategories"),
});
// clang-format on
static_assert(validTable(kFields) && kFields.size() == 13);

} // namespace

std::span<const RecordField<ReceiptPrinter>> ReceiptPrinter::table() {
    return receipt_printer_fields::kFields;
}

std::shared_ptr<ReceiptPrinter> ReceiptPrinter::fromJson(const Json &json) {
    return readRecordJson<ReceiptPrinter>(json);
}

Json ReceiptPrinter::toJson() const {
    return writeRecordJson(*this);
}

} // namespace vantro
