/*
 * Adds product tags to their box, sends them to the back end and takes in tags fetched from it.
 * createProductTag works on the box alone; the two transporter methods claim the send, pass the
 * same form fields to the create or update request and hand an accepted tag to updateTagSync. The
 * FromDB methods change records without notifying. The methods that only change the box or a
 * record log a failure and finish normally, so their callers do not learn of it.
 */
#include "blocs/product_tag_bloc.h"

#include "blocs/send_claim.h"

namespace vantro {

namespace product_tag_bloc_detail {
const QString kTagsPath = QStringLiteral("/tags");

// Pairs each form key with the member it is read from. Both transporter methods build their
// request from this table, so a member that is not listed is sent by neither.
const FormTable<ProductTag> &tagForm() {
    static const FormTable<ProductTag> form{
        {QStringLiteral("guid"), &ProductTag::guid},
        {QStringLiteral("cguid"), &ProductTag::cguid},
        {QStringLiteral("name"), &ProductTag::name},
        {QStringLiteral("live"), &ProductTag::live},
    };
    return form;
}
} // namespace product_tag_bloc_detail

ProductTagBloc::ProductTagBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_productTagBox(lookUpBox<ProductTag>(QStringLiteral("productTagBox"))) {
    notifyListeners();
}

QCoro::Task<> ProductTagBloc::createProductTag(std::shared_ptr<ProductTag> tag) {
    try {
        // If the add throws, the notice and the event are skipped and only the failure is logged.
        m_productTagBox.add(std::move(tag));
        notifyListeners();
        logEvent(QStringLiteral("product_tag_created"));
    } catch (...) {
        logFailure(QStringLiteral("Error creating productTag: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> ProductTagBloc::insertProductTagTransporter(std::shared_ptr<ProductTag> tag) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("productTagBox");
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, m_productTagBox, tag, SendOf::create);
    // Without a claim the method ends with nothing sent. A claim that was given lives until the
    // coroutine ends, so it is still held while updateTagSync runs.
    if (!claim)
        co_return;
    auto fields = product_tag_bloc_detail::tagForm().fields(*tag);
    const BackEndAnswer answer = co_await sendCreate(product_tag_bloc_detail::kTagsPath, std::move(fields));
    if (answer.success)
        co_await updateTagSync(tag);
}

QCoro::Task<> ProductTagBloc::updateProductTagTransporter(std::shared_ptr<ProductTag> tag) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("productTagBox");
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, m_productTagBox, tag, SendOf::update);
    if (!claim)
        co_return;
    auto fields = product_tag_bloc_detail::tagForm().fields(*tag);
    const BackEndAnswer answer = co_await sendUpdate(product_tag_bloc_detail::kTagsPath, std::move(fields));
    if (answer.success)
        co_await updateTagSync(tag);
}

QCoro::Task<> ProductTagBloc::updateTagSync(std::shared_ptr<ProductTag> tag) {
    const QString prefix = QStringLiteral("Error updating productTag after cloud sync: ");
    co_await markSynced<SyncMarking::flagsAndCreatedAt>(tag, prefix);
}

QCoro::Task<> ProductTagBloc::createProductTagFromDB(std::shared_ptr<ProductTag> tag) {
    try {
        m_productTagBox.add(std::move(tag));
    } catch (...) {
        logFailure(QStringLiteral("Error creating productTag from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> ProductTagBloc::updateProducTagFromDB(std::optional<QString> live, std::optional<QString> name,
                                                    std::shared_ptr<ProductTag> tag) {
    try {
        // Both values replace the old ones even when they are empty optionals, so a missing name
        // clears the stored one. The tag must not be null.
        tag->name = std::move(name);
        tag->live = std::move(live);
        startSave(tag);
    } catch (...) {
        logFailure(QStringLiteral("Error updating productTag from DB: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
