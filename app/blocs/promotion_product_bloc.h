// The products taken into promotions, each with its own discount; an entry is named by the pair of
// promotion and product.
#pragma once

#include "blocs/bloc.h"
#include "models/promotion_product.h"

namespace vantro {

class PromotionProductBloc : public Bloc {
    Q_OBJECT
public:
    explicit PromotionProductBloc(const StoreServices &services);

    db::Box<PromotionProduct> promotionProductBox() const { return m_promotionProductBox; }

    // Adds the entry as it is, notifies and logs "promotion_product_created".
    QCoro::Task<> createPromotionProduct(std::shared_ptr<PromotionProduct> entry);
    // Starts removing the entry, notifies and logs "promotionProduct_deleted".
    QCoro::Task<> deletePromotionProduct(std::shared_ptr<PromotionProduct> entry);

    // POST / PATCH /product_promotions; an accepted write marks the entry synced, and gives true.
    // DELETE /product_promotions names the entry by promotion_id and product_id; true when the back
    // end holds the entry no more (deleted, or 404: it never held it). No answer: fails to the
    // caller.
    QCoro::Task<bool> insertPromotionProductTransporter(std::shared_ptr<PromotionProduct> entry);
    QCoro::Task<bool> updatePromotionProductTransporter(std::shared_ptr<PromotionProduct> entry);
    QCoro::Task<> updatePromotionProductSync(std::shared_ptr<PromotionProduct> entry);
    QCoro::Task<bool> deletePromotionProductTransporter(std::shared_ptr<PromotionProduct> entry);

    // Fetched entries: added, or their fields overwritten and a save started. Listeners are not told.
    QCoro::Task<> createPromotionProductFromDB(std::shared_ptr<PromotionProduct> entry);
    QCoro::Task<> updatePromotionProductFromDB(std::shared_ptr<PromotionProduct> entry,
                                               std::optional<QString> promotionGuid,
                                               std::optional<QString> productGuid,
                                               std::optional<double> discountPercentage,
                                               std::optional<double> discountValue,
                                               std::optional<QDateTime> createdAt,
                                               std::optional<QDateTime> updatedAt);

private:
    QCoro::Task<bool> sendEntry(bool create, std::shared_ptr<PromotionProduct> entry);

    db::Box<PromotionProduct> m_promotionProductBox;
};

} // namespace vantro
