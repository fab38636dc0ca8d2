// A free label given to products through ProductTagJoin links. Stored in productTagBox under type number 7.
#pragma once

#include "models/record.h"

namespace vantro {

// The stored fields in declared order (the encoder's order). Every field but the two flags is an
// optional constructor parameter that is none unless given.
struct ProductTagFields {
    std::optional<qint64> id; // none on tags made on the till
    std::optional<QString> guid;
    std::optional<QString> cguid;
    std::optional<QString> name;
    std::optional<QString> live; // "1" active, "0" inactive or deleted
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QDateTime> deletedAt;
    bool isUploaded = false;
    bool isSynced = false;

    bool operator==(const ProductTagFields &) const = default;
};

struct ProductTag : db::BoxObject, ProductTagFields {
    ProductTag() = default;
    explicit ProductTag(ProductTagFields fields)
        : ProductTagFields(std::move(fields)) {}

    static std::span<const RecordField<ProductTag>> table();

    // Reads one tag of the back end; both sync flags end up true.
    static std::shared_ptr<ProductTag> fromJson(const Json &json);
    Json toJson() const;
};

class ProductTagAdapter final : public RecordAdapter<ProductTag, 7> {};

} // namespace vantro
