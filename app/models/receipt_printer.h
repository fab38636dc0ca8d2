// A printer that this till prints receipts or kitchen orders on. Stored in receiptPrinterBox under
// type number 40; never sent to the back end. Discovery builds unsaved records, USB queues through
// fromJson from the host's printer list; the printer store saves the one the user adds.
#pragma once

#include "models/record.h"

namespace vantro {

struct ReceiptPrinterFields {
    OptionalText guid{}; // a version-4 UUID, or the print queue's name for a USB printer
    OptionalText sguid{};
    OptionalText description{};
    OptionalText make{}; // the model chosen in the printer settings, such as "EPOS2_TM_P20"
    OptionalText model{};
    OptionalText serialNumber{};
    OptionalText type{};    // "ip", "usb" or "sunmi"
    OptionalText address{}; // of an "ip" printer
    OptionalText status{};  // "online" or "offline"
    OptionalInteger charactersPerLine{};
    OptionalText compatibilityMode{};
    std::optional<bool> isKitchenPrinter{};
    std::optional<QStringList> kitchenPrinterCategories{}; // none or empty: every category

    bool operator==(const ReceiptPrinterFields &) const = default;
};

struct ReceiptPrinter : db::BoxObject, ReceiptPrinterFields {
    using Fields = ReceiptPrinterFields;

    ReceiptPrinter() = default;
    explicit ReceiptPrinter(ReceiptPrinterFields fields)
        : ReceiptPrinterFields(std::move(fields)) {}

    static std::span<const RecordField<ReceiptPrinter>> table();

    // The JSON keys are the field names, both ways. Sets nothing the JSON does not carry.
    static std::shared_ptr<ReceiptPrinter> fromJson(const Json &json);
    Json toJson() const;
};

class ReceiptPrinterAdapter final : public RecordAdapter<ReceiptPrinter, 40> {};

} // namespace vantro
