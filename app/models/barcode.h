// One extra code under which a product is found, besides its own sku. Stored in barcodeBox under
// type number 42.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order (the encoder's order). Callers give productGuid (it may be
// none); every other field but the two flags is none unless given.
struct BarcodeFields {
    OptionalText guid{};
    OptionalText cguid{};
    OptionalText sguid{};
    OptionalText productGuid{}; // the product the code finds
    OptionalText barcode{};     // compared whole with scanned text
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QDateTime> deletedAt{};
    bool isUploaded = false; // false with createdAt none: the back end does not hold it yet
    bool isSynced = false;   // false: a change still has to be sent; changing the code clears it

    bool operator==(const BarcodeFields &) const = default;
};

struct Barcode : db::BoxObject, BarcodeFields {
    using Fields = BarcodeFields;

    Barcode() = default;
    explicit Barcode(BarcodeFields fields)
        : BarcodeFields(std::move(fields)) {}

    static std::span<const RecordField<Barcode>> table();

    // Reads one barcode of the back end (the product's guid under "pguid"); both sync flags end up
    // true.
    static std::shared_ptr<Barcode> fromJson(const Json &json);
    // Unlike most kinds, with both flags.
    Json toJson() const;
};

class BarcodeAdapter final : public RecordAdapter<Barcode, 42> {};

} // namespace vantro
