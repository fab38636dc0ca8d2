/*
 * Keeps brands in the local box and carries them to the back end. The editor path creates a blank
 * brand, stores it again once it is filled in, and notifies listeners both times. The sending path
 * first obtains a claim, then builds the form, sends it, and marks the brand synced if the answer
 * is accepted. Brands fetched from the back end are added or overwritten locally without a
 * notification.
 */
#include "blocs/brand_bloc.h"

#include "blocs/send_claim.h"

namespace vantro {

namespace brand_bloc_detail {
const QString kBrandsPath = QStringLiteral("/brands");

// Create and update both use this table, which is built on the first call, so a field added here
// goes out with both.
const FormTable<Brand> &brandForm() {
    static const FormTable<Brand> form{
        {QStringLiteral("guid"), &Brand::guid},
        {QStringLiteral("cguid"), &Brand::cguid},
        {QStringLiteral("name"), &Brand::name},
        {QStringLiteral("live"), &Brand::live},
    };
    return form;
}
} // namespace brand_bloc_detail

BrandBloc::BrandBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_brandBox(lookUpBox<Brand>(QStringLiteral("brandBox"))) {
    notifyListeners();
}

QCoro::Task<std::shared_ptr<Brand>> BrandBloc::createAndRetrieveBrand() {
    try {
        auto brand = std::make_shared<Brand>();
        m_brandBox.add(brand);
        notifyListeners();
        logEvent(QStringLiteral("brand_created"));
        co_return brand;
    } catch (...) {
        logFailure(QStringLiteral("Error creating brand: "), std::current_exception());
        throw;
    }
}

QCoro::Task<> BrandBloc::updateBrand(std::shared_ptr<Brand> brand) {
    try {
        // The box is compared as well as the key, because a brand from another box could carry a
        // key that belongs to a different brand here.
        if (!brand || brand->box() != &m_brandBox.base() || !brand->key())
            throw DbError(QStringLiteral("This brand is not in the brand box."));
        // Copied out first: reading the key and moving the brand within one call would leave their
        // order open.
        const db::Key key = *brand->key();
        m_brandBox.put(key, std::move(brand));
        notifyListeners();
        logEvent(QStringLiteral("brand_updated"));
    } catch (...) {
        // Unlike in createAndRetrieveBrand the error ends here, so the caller cannot tell a failed
        // update from a stored one.
        logFailure(QStringLiteral("Error updating brand: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> BrandBloc::insertBrandTransporter(std::shared_ptr<Brand> brand) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("brandBox");
    // The claim is a local of this coroutine and so lasts through the request and the sync
    // marking. Without one, nothing is sent.
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, m_brandBox, brand, SendOf::create);
    if (!claim)
        co_return;
    auto fields = brand_bloc_detail::brandForm().fields(*brand);
    const BackEndAnswer answer = co_await sendCreate(brand_bloc_detail::kBrandsPath, std::move(fields));
    if (answer.success)
        co_await updateBrandSync(brand);
}

QCoro::Task<> BrandBloc::updateBrandTransporter(std::shared_ptr<Brand> brand) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("brandBox");
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, m_brandBox, brand, SendOf::update);
    if (!claim)
        co_return;
    // Built after the wait for the claim, so edits made to the brand meanwhile are sent too.
    auto fields = brand_bloc_detail::brandForm().fields(*brand);
    const BackEndAnswer answer = co_await sendUpdate(brand_bloc_detail::kBrandsPath, std::move(fields));
    if (answer.success)
        co_await updateBrandSync(brand);
}

QCoro::Task<> BrandBloc::updateBrandSync(std::shared_ptr<Brand> brand) {
    const QString prefix = QStringLiteral("Error updating brand after cloud sync: ");
    co_await markSynced<SyncMarking::flagsAndCreatedAt>(brand, prefix);
}

QCoro::Task<> BrandBloc::deleteBrandTransporter(std::shared_ptr<Brand> brand) {
    FormBuilder form;
    form.add(QStringLiteral("guid"), brand->guid);
    const FormFields &fields = form.fields();
    // The answer is dropped: a refused delete shows up in the log alone, while a request without
    // an answer throws to the caller.
    co_await sendDelete(brand_bloc_detail::kBrandsPath, fields);
}

QCoro::Task<> BrandBloc::createBrandFromDB(std::shared_ptr<Brand> brand) {
    try {
        m_brandBox.add(std::move(brand));
    } catch (...) {
        logFailure(QStringLiteral("Error creating brand from DB: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> BrandBloc::updateBrandFromDB(std::shared_ptr<Brand> brand, std::optional<QString> live,
                                           std::optional<QString> name) {
    try {
        // The fetched values replace the old ones even when they are empty, so an absent name
        // clears the stored one. The brand must not be null.
        brand->name = std::move(name);
        brand->live = std::move(live);
        // The save runs in its own task, so the catch below does not see its failure; that goes to
        // the uncaught-error handler.
        startSave(brand);
    } catch (...) {
        logFailure(QStringLiteral("Error updating brand from DB: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
