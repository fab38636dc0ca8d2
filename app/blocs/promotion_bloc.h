// The company's promotions: the promotions list and editor make and send them, the
// synchronisation brings them from the back end, and the till asks the back end what discount a
// product being sold gets.
#pragma once

#include "blocs/bloc.h"
#include "models/company.h"
#include "models/promotion.h"
#include "models/site.h"

#include <QStringList>
#include <optional>

namespace vantro {

class PromotionBloc : public Bloc {
    Q_OBJECT
public:
    explicit PromotionBloc(const StoreServices &services);

    db::Box<Promotion> promotionBox() const { return m_promotionBox; }

    // GET /apply-promotions for the signed-in site: the percentage discount of the first entry
    // for the product whose first promotion has a discount_value, 0.0 when the back end answers
    // that none applies. None when there is no valid answer (no connection, a status other than
    // 200, a "code" other than "ok", a body of another shape): the caller then keeps the line's
    // discount as it is rather than wiping it.
    QCoro::Task<std::optional<double>> getPromotionDiscount(QString couponCode, QString customerGuid,
                                                            QString productGuid);

    // A blank promotion of the signed-in company (new guid, active 1), added, listeners told,
    // "promotion_created" logged. Failures are logged ("Error creating promotion: ") and rethrown.
    QCoro::Task<std::shared_ptr<Promotion>> createAndRetrievePromotion();

    // Replace the sites or customers, save and notify.
    QCoro::Task<> updatePromotionSites(std::shared_ptr<Promotion> promotion, QStringList siteGuids);
    QCoro::Task<> updatePromotionCustomers(std::shared_ptr<Promotion> promotion, QStringList customerGuids);

    // POST / PATCH /promotions; an accepted write marks the promotion synced, and gives true.
    // DELETE /promotions with the guid; the local record stays; true when the back end holds the
    // promotion no more (deleted, or 404: it never held it). No answer: fails to the caller.
    QCoro::Task<bool> insertPromotionTransporter(std::shared_ptr<Promotion> promotion);
    QCoro::Task<bool> updatePromotionTransporter(std::shared_ptr<Promotion> promotion);
    QCoro::Task<> updatePromotionSync(std::shared_ptr<Promotion> promotion);
    QCoro::Task<bool> deletePromotionTransporter(std::shared_ptr<Promotion> promotion);

    // Fetched promotions: added, or their fields overwritten (active set to 1; live, the stamps and
    // the flags kept) and a save started. Listeners are not told.
    QCoro::Task<> createPromotionFromDB(std::shared_ptr<Promotion> promotion);
    QCoro::Task<> updatePromotionFromDB(std::shared_ptr<Promotion> promotion, std::optional<QString> cguid,
                                        std::optional<QString> name, std::optional<QString> type,
                                        std::optional<QStringList> sguids,
                                        std::optional<QStringList> internalLinks,
                                        std::optional<double> discountValue,
                                        std::optional<QDateTime> startDate, std::optional<QDateTime> endDate,
                                        std::optional<qint64> priority, std::optional<qint64> stackable,
                                        std::optional<QString> couponCode);

private:
    QCoro::Task<> updateGuidList(std::shared_ptr<Promotion> promotion,
                                 std::optional<QStringList> PromotionFields::*list, QStringList guids,
                                 QString failureText);
    QCoro::Task<bool> sendPromotion(bool create, std::shared_ptr<Promotion> promotion);

    db::Box<Promotion> m_promotionBox;
    db::Box<Site> m_siteBox;
    db::Box<Company> m_companyBox;
};

} // namespace vantro
