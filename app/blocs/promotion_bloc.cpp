/*
 * Finds the discount a promotion gives a product, and creates, edits, sends and deletes
 * promotions. For a discount, the back end is asked first; its answer is then searched for the
 * product, and each promotion it names is checked against the limits held in the local box. Edits
 * to the site and customer lists share one helper that saves and notifies, and both kinds of
 * upload share another that marks the promotion after an accepted answer. Fetched promotions are
 * written without notifying listeners.
 */
#include "blocs/promotion_bloc.h"

#include "models/number_bounds.h"
#include "models/product.h"
#include "net/flavor.h"
#include "net/http_client.h"
#include "net/text_form.h"
#include "platform/json.h"
#include "platform/log.h"

#include <cmath>
#include <functional>

namespace vantro {

namespace {
// Pairs each form key with the member it is read from, for creating and updating alike. Some keys
// differ from their members: sguid is read from sguids and internal_link from internalLinks. The
// active member is not listed, so it stays local. Only coupon_code is given its own rule for an
// empty value.
const FormTable<Promotion> &promotionForm() {
    static const FormTable<Promotion> form{
        {QStringLiteral("guid"), &Promotion::guid},
        {QStringLiteral("cguid"), &Promotion::cguid},
        {QStringLiteral("name"), &Promotion::name},
        {QStringLiteral("type"), &Promotion::type},
        {QStringLiteral("sguid"), &Promotion::sguids},
        {QStringLiteral("internal_link"), &Promotion::internalLinks},
        {QStringLiteral("discount_value"), &Promotion::discountValue},
        {QStringLiteral("start_date"), &Promotion::startDate},
        {QStringLiteral("end_date"), &Promotion::endDate},
        {QStringLiteral("priority"), &Promotion::priority},
        {QStringLiteral("stackable"), &Promotion::stackable},
        {QStringLiteral("coupon_code"), &Promotion::couponCode, WhenEmpty::send(QString())},
        {QStringLiteral("created_at"), &Promotion::createdAt},
        {QStringLiteral("updated_at"), &Promotion::updatedAt},
    };
    return form;
}

const QString kPromotionsPath = QStringLiteral("/promotions");

// A discount_value as a number or the text of one; anything else is no value (0.0, as before).
std::optional<double> promotionDiscountValue(const Json &value) {
    if (value.is_number())
        return value.get<double>();
    // A value that is neither number nor string is turned into its JSON text, which then goes
    // through the same conversion. The text "12.5" gives 12.5, while "abc" and the JSON value true
    // both give 0.0.
    const QString text = value.is_string() ? QString::fromStdString(value.get<std::string>())
                                           : QString::fromStdString(value.dump());
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok ? number : 0.0;
}

// Whether a promotion the answer names may apply to this sale.
using PromotionAllowed = std::function<bool(const QString &promotionGuid)>;

// The discount for the product from a 200 answer, or none when the answer is not a valid one. The
// first promotion listed for the product that may apply gives it.
std::optional<double> discountFromAnswer(const QByteArray &body, const QString &productGuid,
                                         const PromotionAllowed &allowed) {
    const Json document = parseJson(body);
    // An exception thrown here ends in the catch of getPromotionDiscount, which logs it and
    // reports no value.
    if (!document.is_object())
        throw TypeError(QStringLiteral("Expected a JSON object"));
    const auto code = document.find("code");
    // Only the exact text "ok" counts. A missing code or one of another type is handled like a
    // refusal, and the products are then not looked at.
    const bool ok = code != document.end() && code->is_string() && code->get<std::string>() == "ok";
    const auto products = document.find("products");
    // Missing or null products are a valid answer without promotions and lead to 0.0 below; any
    // other type that is not an array throws.
    if (ok && products != document.end() && !products->is_null()) {
        if (!products->is_array())
            throw TypeError(QStringLiteral("Expected a JSON array under \"products\""));
        for (const Json &entry : *products) {
            // An entry that cannot be used is passed over and does not end the search, so a later
            // entry for the same product can still give the discount.
            if (!entry.is_object())
                continue;
            const auto productId = entry.find("product_id");
            if (productId == entry.end() || !productId->is_string() ||
                QString::fromStdString(productId->get<std::string>()) != productGuid)
                continue;
            const auto promotions = entry.find("promotions");
            if (promotions == entry.end() || !promotions->is_array())
                continue;
            // Points into document, which lives unchanged until the function returns.
            const Json *chosen = nullptr;
            for (const Json &promotion : *promotions) {
                if (!promotion.is_object())
                    break;
                const auto guid = promotion.find("guid");
                // A promotion without a text guid gets an empty one, which the check in
                // getPromotionDiscount lets through.
                const QString promotionGuid = guid != promotion.end() && guid->is_string()
                                                  ? QString::fromStdString(guid->get<std::string>())
                                                  : QString();
                if (allowed(promotionGuid)) {
                    chosen = &promotion;
                    break;
                }
                debugLog(QStringLiteral("Promotion ") + promotionGuid +
                         QStringLiteral(" is limited to other locations or customers"));
            }
            if (!chosen)
                continue;
            // Only the chosen promotion is asked for its value. With A limited, B allowed but
            // lacking discount_value and C allowed at 10, B is chosen, C is not tried, and the
            // search moves on to the next product entry.
            const auto value = chosen->find("discount_value");
            if (value == chosen->end() || value->is_null())
                continue;
            // A discount outside 0-100 % (a refund, or a number no sale holds) is refused and
            // logged; the sale goes on without it.
            const std::optional<double> discount =
                checkedNumber(promotionDiscountValue(*value), NumberKind::Percent,
                              QStringLiteral("promotion discount_value"));
            if (!discount)
                continue;
            debugLog(QStringLiteral("Discount: ") + textForm(*discount) + QStringLiteral("%"));
            return discount;
        }
    }
    debugLog(QStringLiteral("No promotions found for product ") + productGuid +
             QStringLiteral(", returning discount: 0.00"));
    // Another code is the back end declining to answer, not an answer of no discount.
    if (!ok)
        return std::nullopt;
    // The back end answered properly but nothing applies. Callers can tell this 0.0 from the empty
    // result, which means that no valid answer was had.
    return 0.0;
}
} // namespace

PromotionBloc::PromotionBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_promotionBox(lookUpBox<Promotion>(QStringLiteral("promotionBox")))
    , m_siteBox(lookUpBox<Site>(QStringLiteral("siteBox")))
    , m_companyBox(lookUpBox<Company>(QStringLiteral("companyBox"))) {
    // Only checked to be open: the store reads no products.
    lookUpBox<Product>(QStringLiteral("productBox"));
}

// Gives the discount in percent, 0.0 when no promotion applies, or nothing when the request or its
// answer failed; failures inside the try are logged and not passed on. The parameters are taken by
// value because they are used again after the request has been awaited.
QCoro::Task<std::optional<double>>
PromotionBloc::getPromotionDiscount(QString couponCode, QString customerGuid, QString productGuid) {
    try {
        // Read once, before the request, so the site sent to the back end is also the one the
        // limits are checked against afterwards.
        const QString siteGuid = currentSiteGuid(m_siteBox);
        const QString address = backendAddress(QStringLiteral("/apply-promotions"),
                                               {{QStringLiteral("sguid"), siteGuid},
                                                {QStringLiteral("pguid"), productGuid},
                                                {QStringLiteral("coupon_code"), couponCode},
                                                {QStringLiteral("internal_link"), customerGuid}});
        const HttpResponse response = co_await sendGetRequest(address);
        if (response.statusCode != 200) {
            debugLog(QString::number(response.statusCode));
            debugLog(response.body());
            // Caught by this method's own catch, so another status is logged and ends in the empty
            // result.
            throw Error(QStringLiteral("Failed to load promotion products"));
        }
        // A promotion the till holds as limited to other locations or customers is not applied,
        // whatever the back end answers.
        const PromotionAllowed allowed = [this, &siteGuid, &customerGuid](const QString &promotionGuid) {
            // Without a guid there is no local record to compare with, so the back end's word
            // stands.
            if (promotionGuid.isEmpty())
                return true;
            // The first record with this guid decides; a later one with the same guid is not
            // looked at.
            for (const auto &promotion : m_promotionBox.values()) {
                if (!promotion || promotion->guid != promotionGuid)
                    continue;
                // A missing or empty list means no limit. With sites "a" and "b" listed, site "c"
                // is excluded; with an empty list it is not.
                const auto excludes = [](const std::optional<QStringList> &list, const QString &value) {
                    return list && !list->isEmpty() && !list->contains(value);
                };
                // Both limits must be met: a listed site does not help when the customer is
                // missing from a filled customer list.
                return !excludes(promotion->sguids, siteGuid) && !excludes(promotion->internalLinks, customerGuid);
            }
            // A promotion the box does not hold has no local limits, so it is allowed.
            return true;
        };
        // The check refers to siteGuid and customerGuid by reference. That holds because it is
        // used only during this call, which does not suspend.
        co_return discountFromAnswer(response.bytes, productGuid, allowed);
    } catch (...) {
        logFailure(QStringLiteral("Error applying promotion: "), std::current_exception());
    }
    co_return std::nullopt;
}

// Puts a new promotion with a fresh guid into the box and hands the same object back for editing.
// Nothing is sent here.
QCoro::Task<std::shared_ptr<Promotion>> PromotionBloc::createAndRetrievePromotion() {
    try {
        auto promotion = std::make_shared<Promotion>();
        promotion->guid = newGuid();
        promotion->cguid = currentCompanyGuid(m_companyBox);
        promotion->active = 1;
        // Added before the notice, so listeners that read the box find the new promotion.
        m_promotionBox.add(promotion);
        notifyListeners();
        logEvent(QStringLiteral("promotion_created"));
        co_return promotion;
    } catch (...) {
        logFailure(QStringLiteral("Error creating promotion: "), std::current_exception());
        // Passed on after logging, because there is no promotion to return.
        throw;
    }
}

QCoro::Task<> PromotionBloc::updatePromotionSites(std::shared_ptr<Promotion> promotion,
                                                  QStringList siteGuids) {
    const QString prefix = QStringLiteral("Error updating promotion sites: ");
    co_await updateGuidList(std::move(promotion), &Promotion::sguids, std::move(siteGuids), prefix);
}

QCoro::Task<> PromotionBloc::updatePromotionCustomers(std::shared_ptr<Promotion> promotion,
                                                      QStringList customerGuids) {
    const QString prefix = QStringLiteral("Error updating promotion customers: ");
    co_await updateGuidList(std::move(promotion), &Promotion::internalLinks, std::move(customerGuids),
                            prefix);
}

// Replaces one whole list of the promotion; the member pointer selects sites or customers, and
// failureText names the edit in the log. An empty list lifts the limit, as the check in
// getPromotionDiscount reads it. The change is local until updatePromotionTransporter sends it.
QCoro::Task<> PromotionBloc::updateGuidList(std::shared_ptr<Promotion> promotion,
                                            std::optional<QStringList> PromotionFields::*list,
                                            QStringList guids, QString failureText) {
    try {
        (*promotion).*list = std::move(guids);
        // If saving throws, listeners are not notified, but the object in memory already carries
        // the new list.
        promotion->save();
        notifyListeners();
    } catch (...) {
        logFailure(failureText, std::current_exception());
    }
    co_return;
}

// Shared by both upload methods, with create choosing the request. The result is the back end's
// acceptance alone. Exceptions are not caught here, so they reach the caller.
QCoro::Task<bool> PromotionBloc::sendPromotion(bool create, std::shared_ptr<Promotion> promotion) {
    // The fields are collected before the request is awaited, so a later edit to the promotion
    // does not alter what is being sent.
    const FormFields form = promotionForm().fields(*promotion);
    BackEndAnswer answer;
    if (create)
        answer = co_await sendCreate(kPromotionsPath, form);
    else
        answer = co_await sendUpdate(kPromotionsPath, form);
    // A refused promotion is not marked, so its sync state is left as it was.
    if (answer.success)
        co_await updatePromotionSync(promotion);
    co_return answer.success;
}

QCoro::Task<bool> PromotionBloc::insertPromotionTransporter(std::shared_ptr<Promotion> promotion) {
    const bool accepted = co_await sendPromotion(true, std::move(promotion));
    co_return accepted;
}

QCoro::Task<bool> PromotionBloc::updatePromotionTransporter(std::shared_ptr<Promotion> promotion) {
    const bool accepted = co_await sendPromotion(false, std::move(promotion));
    co_return accepted;
}

QCoro::Task<> PromotionBloc::updatePromotionSync(std::shared_ptr<Promotion> promotion) {
    const QString prefix = QStringLiteral("Error updating promotion after cloud sync: ");
    co_await markSynced<SyncMarking::flagsAndCreatedAt>(promotion, prefix);
}

QCoro::Task<bool> PromotionBloc::deletePromotionTransporter(std::shared_ptr<Promotion> promotion) {
    FormBuilder form;
    form.add(QStringLiteral("guid"), promotion->guid);
    const FormFields &fields = form.fields();
    const BackEndAnswer answer = co_await sendDelete(kPromotionsPath, fields);
    // A 404 means the back end has no such promotion, which is the state the delete was to reach,
    // so it counts as done. The local record is not removed here.
    co_return answer.success || answer.status == 404;
}

QCoro::Task<> PromotionBloc::createPromotionFromDB(std::shared_ptr<Promotion> promotion) {
    try {
        // A fetched promotion is stored as received, without a notice. A failed add is logged and
        // the coroutine still completes normally.
        m_promotionBox.add(std::move(promotion));
    } catch (...) {
        logFailure(QStringLiteral("Error creating promotion from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> PromotionBloc::updatePromotionFromDB(
    std::shared_ptr<Promotion> promotion, std::optional<QString> cguid, std::optional<QString> name,
    std::optional<QString> type, std::optional<QStringList> sguids, std::optional<QStringList> internalLinks,
    std::optional<double> discountValue, std::optional<QDateTime> startDate, std::optional<QDateTime> endDate,
    std::optional<qint64> priority, std::optional<qint64> stackable, std::optional<QString> couponCode) {
    try {
        Promotion &record = *promotion;
        // Each value overwrites the old one, and an empty optional clears it; a missing sguids
        // thus removes the site limit. The guid is not among the parameters and stays as it is.
        record.cguid = std::move(cguid);
        record.name = std::move(name);
        record.type = std::move(type);
        record.sguids = std::move(sguids);
        record.internalLinks = std::move(internalLinks);
        record.discountValue = discountValue;
        record.startDate = std::move(startDate);
        record.endDate = std::move(endDate);
        record.priority = priority;
        record.stackable = stackable;
        record.couponCode = std::move(couponCode);
        // Not a fetched value: an updated promotion is set active whatever it was before, just as
        // a newly created one is.
        record.active = 1;
        startSave(promotion);
    } catch (...) {
        logFailure(QStringLiteral("Error updating promotion from DB: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
