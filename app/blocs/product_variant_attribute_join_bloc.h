// The variant links: which option a variant takes for each attribute of its parent. The variant
// store makes them and the product store sends them; this store takes the links the
// synchronisation fetched and deletes one link at the back end.
#pragma once

#include "blocs/bloc.h"
#include "blocs/record_index.h"
#include "models/product_variant_attribute_join.h"

#include <optional>
#include <vector>

namespace vantro {

class ProductVariantAttributeJoinBloc : public Bloc {
    Q_OBJECT
public:
    explicit ProductVariantAttributeJoinBloc(const StoreServices &services);

    db::Box<ProductVariantAttributeJoin> productVariantAttributeJoinBox() const { return m_joinBox; }

    // The links of a product with variants (parentProductGuid its guid), in box order, whatever
    // their live flag or deletedAt. A hash look-up.
    std::vector<std::shared_ptr<ProductVariantAttributeJoin>> joinsOfParent(const QString &parentGuid) const;
    // The links to an attribute (attributeGuid its guid), in box order, whatever their live flag or
    // deletedAt. A hash look-up.
    std::vector<std::shared_ptr<ProductVariantAttributeJoin>>
    joinsOfAttribute(const QString &attributeGuid) const;
    // The links of one variant (variantProductGuid its guid), in box order, whatever their state.
    // A hash look-up, so each row of a long variant list may ask at every redraw.
    std::vector<std::shared_ptr<ProductVariantAttributeJoin>> joinsOfVariant(const QString &variantGuid) const;

    // Takes that very link out of its box (locally only) and notifies; a link no longer in the box
    // removes nothing. A failed write fails to the caller.
    void removeJoin(const std::shared_ptr<ProductVariantAttributeJoin> &join);

    // Fetched links: added as received, or the guids, live, createdAt and updatedAt copied, both
    // flags set and saved (a local deletedAt kept). Listeners are not told.
    QCoro::Task<> createProductVariantAttributeJoinFromDB(std::shared_ptr<ProductVariantAttributeJoin> join);
    QCoro::Task<> updateProductVariantAttributeJoinFromDB(
        std::optional<QString> attributeGuid, std::optional<QString> attributeLineGuid,
        std::optional<QDateTime> createdAt, std::optional<QString> live,
        std::optional<QString> parentProductGuid, std::optional<QString> variantProductGuid,
        std::optional<QDateTime> updatedAt, std::shared_ptr<ProductVariantAttributeJoin> join);

    // DELETE /variants with the link's own guid, through a client made for it; only 200 counts.
    // The local link stays. A request without an answer fails to the caller.
    QCoro::Task<>
    deleteProductVariantAttributeJoinTransport(std::shared_ptr<ProductVariantAttributeJoin> join);

private:
    db::Box<ProductVariantAttributeJoin> m_joinBox;
    RecordIndex<ProductVariantAttributeJoin> m_joinsByParent; // parentProductGuid, attributeGuid, variantProductGuid
};

} // namespace vantro
