/*
 * Keeps the box of promotion entries and carries single entries to and from the back end. Local
 * creation and deletion change the box, tell listeners and log an event, while the transporters
 * only talk to the back end, so a caller that wants both makes both calls. Creating and updating
 * share one path: the entry becomes a form, the form is sent, and an accepted answer leads on to
 * the sync marking. Failures in the box work are caught and logged here, whereas those of a
 * request pass through to whoever awaits the task.
 */
#include "blocs/promotion_product_bloc.h"

namespace vantro {

namespace {
// Pairs each form name with the member it is read from. The table is built at the first call and
// shared by create and update, so a field added here goes out with both.
const FormTable<PromotionProduct> &promotionProductForm() {
    static const FormTable<PromotionProduct> form{
        {QStringLiteral("guid"), &PromotionProduct::guid},
        {QStringLiteral("promotion_id"), &PromotionProduct::promotionGuid},
        {QStringLiteral("product_id"), &PromotionProduct::productGuid},
        {QStringLiteral("discount_percentage"), &PromotionProduct::discountPercentage},
        {QStringLiteral("discount_value"), &PromotionProduct::discountValue},
        {QStringLiteral("created_at"), &PromotionProduct::createdAt},
        {QStringLiteral("updated_at"), &PromotionProduct::updatedAt},
    };
    return form;
}

const QString kPromotionProductsPath = QStringLiteral("/product_promotions");
} // namespace

PromotionProductBloc::PromotionProductBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_promotionProductBox(lookUpBox<PromotionProduct>(QStringLiteral("promotionProductBox"))) {}

QCoro::Task<> PromotionProductBloc::createPromotionProduct(std::shared_ptr<PromotionProduct> entry) {
    try {
        // The entry is handed over by move, so nothing below may use it. If the add throws,
        // listeners are not told and no event is logged.
        m_promotionProductBox.add(std::move(entry));
        notifyListeners();
        logEvent(QStringLiteral("promotion_product_created"));
    } catch (...) {
        logFailure(QStringLiteral("Error creating promotion_product: "), std::current_exception());
    }
    // Nothing is awaited in this body; the co_return is what makes it a coroutine and lets it give
    // a task.
    co_return;
}

QCoro::Task<> PromotionProductBloc::deletePromotionProduct(std::shared_ptr<PromotionProduct> entry) {
    try {
        // The removal is started but not awaited, so listeners hear of it before its outcome is
        // known here. The catch covers only what is thrown while starting it.
        startRemove(std::move(entry));
        notifyListeners();
        logEvent(QStringLiteral("promotionProduct_deleted"));
    } catch (...) {
        logFailure(QStringLiteral("Error deleting promotionProduct: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<bool> PromotionProductBloc::sendEntry(bool create, std::shared_ptr<PromotionProduct> entry) {
    // The form is filled before the first co_await: an edit made to the entry while the request is
    // under way is not in what was sent.
    const FormFields form = promotionProductForm().fields(*entry);
    BackEndAnswer answer;
    if (create)
        answer = co_await sendCreate(kPromotionProductsPath, form);
    else
        answer = co_await sendUpdate(kPromotionProductsPath, form);
    // A refused write leaves the entry unmarked and gives false; a request that throws reaches
    // neither this check nor the result.
    if (answer.success)
        co_await updatePromotionProductSync(entry);
    co_return answer.success;
}

QCoro::Task<bool>
PromotionProductBloc::insertPromotionProductTransporter(std::shared_ptr<PromotionProduct> entry) {
    const bool accepted = co_await sendEntry(true, std::move(entry));
    co_return accepted;
}

QCoro::Task<bool>
PromotionProductBloc::updatePromotionProductTransporter(std::shared_ptr<PromotionProduct> entry) {
    const bool accepted = co_await sendEntry(false, std::move(entry));
    co_return accepted;
}

QCoro::Task<> PromotionProductBloc::updatePromotionProductSync(std::shared_ptr<PromotionProduct> entry) {
    const QString prefix = QStringLiteral("Error updating promotionProduct after cloud sync: ");
    // Awaited, so sendEntry gives its true only after the marking has ended.
    co_await markSynced<SyncMarking::flagsAndCreatedAt>(entry, prefix);
}

QCoro::Task<bool>
PromotionProductBloc::deletePromotionProductTransporter(std::shared_ptr<PromotionProduct> entry) {
    FormBuilder form;
    form.add(QStringLiteral("promotion_id"), entry->promotionGuid);
    form.add(QStringLiteral("product_id"), entry->productGuid);
    // The form builder stays in the coroutine's frame until the answer is there, so the fields may
    // safely refer into it.
    const FormFields &fields = form.fields();
    const BackEndAnswer answer = co_await sendDelete(kPromotionProductsPath, fields);
    // An answer of 404 gives true even though the request did not succeed; an unsuccessful 500
    // gives false. The box is not touched in either case.
    co_return answer.success || answer.status == 404;
}

QCoro::Task<> PromotionProductBloc::createPromotionProductFromDB(std::shared_ptr<PromotionProduct> entry) {
    try {
        m_promotionProductBox.add(std::move(entry));
    } catch (...) {
        logFailure(QStringLiteral("Error creating promotion_product from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> PromotionProductBloc::updatePromotionProductFromDB(std::shared_ptr<PromotionProduct> entry,
                                                                 std::optional<QString> promotionGuid,
                                                                 std::optional<QString> productGuid,
                                                                 std::optional<double> discountPercentage,
                                                                 std::optional<double> discountValue,
                                                                 std::optional<QDateTime> createdAt,
                                                                 std::optional<QDateTime> updatedAt) {
    try {
        // Every one of these six fields is overwritten, also by an absent value: an entry with a
        // discountPercentage of 10 ends with none when none is passed. The entry's own guid stays.
        entry->promotionGuid = std::move(promotionGuid);
        entry->productGuid = std::move(productGuid);
        entry->discountPercentage = discountPercentage;
        entry->discountValue = discountValue;
        entry->createdAt = std::move(createdAt);
        entry->updatedAt = std::move(updatedAt);
        startSave(entry);
    } catch (...) {
        logFailure(QStringLiteral("Error updating promotionProduct from DB: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
