/*
 * Keeps the variant links in one box with an index over it, so that links can be found by parent,
 * attribute or variant without walking the box. The three look-ups read the index, and removeJoin
 * changes box and index together before it notifies. The FromDB methods write fetched links and
 * log their failures, while the delete request goes to the back end and leaves the box alone.
 */
#include "blocs/product_variant_attribute_join_bloc.h"

namespace vantro {

// The order of the three key functions fixes the numbers passed to find: 0 is the parent, 1 the
// attribute, 2 the variant. Moving one means changing the look-ups too. The index is built from
// m_joinBox, so the box has to stay declared before it in the class.
ProductVariantAttributeJoinBloc::ProductVariantAttributeJoinBloc(const StoreServices &services)
    : Bloc(services, BackEnd::none)
    , m_joinBox(lookUpBox<ProductVariantAttributeJoin>(QStringLiteral("productVariantAttributeJoinBox")))
    , m_joinsByParent(m_joinBox,
                      {[](const ProductVariantAttributeJoin &join) { return join.parentProductGuid; },
                       [](const ProductVariantAttributeJoin &join) { return join.attributeGuid; },
                       [](const ProductVariantAttributeJoin &join) { return join.variantProductGuid; }}) {
    notifyListeners();
}

std::vector<std::shared_ptr<ProductVariantAttributeJoin>>
ProductVariantAttributeJoinBloc::joinsOfParent(const QString &parentGuid) const {
    return m_joinsByParent.find(0, parentGuid);
}

void ProductVariantAttributeJoinBloc::removeJoin(const std::shared_ptr<ProductVariantAttributeJoin> &join) {
    // A null link, one already removed or one from another box ends here, without a notice to
    // listeners.
    if (!join || !join->isInBox() || join->box() != &m_joinBox.base())
        return;
    // noteRemoved needs the change count from before the removal, so it is read first. If remove
    // throws, neither the index nor the listeners are told of a removal.
    const quint64 before = m_joinsByParent.changeCount();
    join->remove();
    m_joinsByParent.noteRemoved(join.get(), before);
    notifyListeners();
}

std::vector<std::shared_ptr<ProductVariantAttributeJoin>>
ProductVariantAttributeJoinBloc::joinsOfAttribute(const QString &attributeGuid) const {
    return m_joinsByParent.find(1, attributeGuid);
}

std::vector<std::shared_ptr<ProductVariantAttributeJoin>>
ProductVariantAttributeJoinBloc::joinsOfVariant(const QString &variantGuid) const {
    return m_joinsByParent.find(2, variantGuid);
}

QCoro::Task<> ProductVariantAttributeJoinBloc::createProductVariantAttributeJoinFromDB(
    std::shared_ptr<ProductVariantAttributeJoin> join) {
    try {
        m_joinBox.add(std::move(join));
    } catch (...) {
        logFailure(QStringLiteral("Error creating variant join from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> ProductVariantAttributeJoinBloc::updateProductVariantAttributeJoinFromDB(
    std::optional<QString> attributeGuid, std::optional<QString> attributeLineGuid,
    std::optional<QDateTime> createdAt, std::optional<QString> live, std::optional<QString> parentProductGuid,
    std::optional<QString> variantProductGuid, std::optional<QDateTime> updatedAt,
    std::shared_ptr<ProductVariantAttributeJoin> join) {
    try {
        // Every value is taken over as given, so an empty optional clears what the link held.
        join->parentProductGuid = std::move(parentProductGuid);
        join->variantProductGuid = std::move(variantProductGuid);
        join->attributeGuid = std::move(attributeGuid);
        join->attributeLineGuid = std::move(attributeLineGuid);
        join->live = std::move(live);
        join->createdAt = std::move(createdAt);
        join->updatedAt = std::move(updatedAt);
        join->isSynced = true;
        join->isUploaded = true;
        join->save();
    } catch (...) {
        logFailure(QStringLiteral("Error updating variant join from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> ProductVariantAttributeJoinBloc::deleteProductVariantAttributeJoinTransport(
    std::shared_ptr<ProductVariantAttributeJoin> join) {
    // The form and its fields live in the coroutine until it ends, so they stay valid while the
    // request is awaited.
    FormBuilder form;
    form.add(QStringLiteral("guid"), join->guid);
    const QString path = QStringLiteral("/variants");
    const FormFields &fields = form.fields();
    co_await sendDelete(path, fields);
}

} // namespace vantro
