/*
 * Keeps the site records in their local box and sends them to the back end as forms. Storing and
 * sending are separate calls: the methods that edit a record send nothing, and the Transporter
 * methods build their form from the record as it stands when they start, so an edit has to come
 * before its send. Among the sends, only an accepted create writes back to the record, by setting
 * createdAt.
 */
#include "blocs/site_bloc.h"

namespace vantro {

namespace site_bloc_detail {

const QString kSitesPath = QStringLiteral("/sites");

// The coordinates go as "latitude" and "longitude"; a missing value is "null".
const FormTable<Site> &siteForm() {
    // Built on the first call and shared from then on. Each row ties a form name to a member of
    // Site, so one more row is enough to send another field to both create and update. Fields
    // without a row, such as imagePath, isSignedIn and deletedAt, are not sent.
    static const FormTable<Site> form{
        {QStringLiteral("guid"), &Site::guid},
        {QStringLiteral("cguid"), &Site::cguid},
        {QStringLiteral("name"), &Site::name},
        {QStringLiteral("phone_number"), &Site::phoneNumber},
        {QStringLiteral("email"), &Site::email},
        {QStringLiteral("tax_number"), &Site::taxNumber},
        {QStringLiteral("registration_number"), &Site::registrationNumber},
        {QStringLiteral("address1"), &Site::address1},
        {QStringLiteral("address2"), &Site::address2},
        {QStringLiteral("address3"), &Site::address3},
        {QStringLiteral("latitude"), &Site::lat},
        {QStringLiteral("longitude"), &Site::long_},
        {QStringLiteral("states"), &Site::states},
        {QStringLiteral("zip"), &Site::zip},
        {QStringLiteral("country_code"), &Site::countryCode},
        {QStringLiteral("city"), &Site::city},
        {QStringLiteral("live"), &Site::live},
    };
    return form;
}

} // namespace site_bloc_detail

SiteBloc::SiteBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_siteBox(lookUpBox<Site>(QStringLiteral("siteBox")))
    , m_companyBox(lookUpBox<Company>(QStringLiteral("companyBox"))) {}

QCoro::Task<> SiteBloc::createSite(std::shared_ptr<Site> site) {
    try {
        // Set before the add so that one write stores both, and it replaces any createdAt the site
        // came with.
        site->createdAt = storeNow();
        m_siteBox.add(std::move(site));
    } catch (...) {
        logFailure(QStringLiteral("Error creating site: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<std::shared_ptr<Site>> SiteBloc::createAndRetreiveSite() {
    try {
        auto site = std::make_shared<Site>();
        site->guid = newGuid();
        // The new site belongs to the current company. Its createdAt stays unset here, unlike in
        // createSite(), until insertSiteTransporter() has had the site accepted.
        site->cguid = currentCompanyGuid(m_companyBox);
        site->live = 1;
        m_siteBox.add(site);
        logEvent(QStringLiteral("site_created"));
        co_return site;
    } catch (...) {
        logFailure(QStringLiteral("Error creating site: "), std::current_exception());
        // Thrown on after logging, unlike in the other methods, because the caller waits for a
        // site and there is none to return.
        throw;
    }
}

QCoro::Task<> SiteBloc::updateSite(std::shared_ptr<Site> site, SiteEdit values) {
    try {
        Site &record = *site;
        // Each field is overwritten with what the edit carries, so the caller has to fill in the
        // values that should stay as well.
        record.name = std::move(values.name);
        record.phoneNumber = std::move(values.phoneNumber);
        record.email = std::move(values.email);
        record.taxNumber = std::move(values.taxNumber);
        record.registrationNumber = std::move(values.registrationNumber);
        record.live = values.live;
        moveAddressInto(record, values);
        startSave(site);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error updating site: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> SiteBloc::logoutSite(std::shared_ptr<Site> site) {
    try {
        site->isSignedIn = false;
        startSave(site);
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error signing site out: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> SiteBloc::updateSiteLogoImage(QString imagePath, std::shared_ptr<Site> site) {
    try {
        site->imagePath = std::move(imagePath);
        site->updatedAt = storeNow();
        startSave(site);
    } catch (...) {
        logFailure(QStringLiteral("Error updating site logo image: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> SiteBloc::updateSiteFromDB(std::shared_ptr<Site> site, FetchedSite values) {
    try {
        Site &record = *site;
        // Phone number, email, tax number and registration number are not assigned here, so this
        // method does not replace them with fetched values.
        record.name = std::move(values.name);
        record.live = values.live;
        moveAddressInto(record, values);
        record.deletedAt = std::move(values.deletedAt);
        startSave(site);
    } catch (...) {
        logFailure(QStringLiteral("Error updating site: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> SiteBloc::insertSiteTransporter(std::shared_ptr<Site> site) {
    // Filled before the wait: an edit made while the request is under way is not part of it and
    // needs a send of its own.
    auto fields = site_bloc_detail::siteForm().fields(*site);
    const BackEndAnswer answer = co_await sendCreate(site_bloc_detail::kSitesPath, std::move(fields));
    // After a refusal createdAt stays as it was, so the site is not marked as known to the back
    // end.
    if (!answer.success)
        co_return;
    // The back end knows the site now: the location editor sends its next save as a PATCH.
    try {
        site->createdAt = storeNow();
        site->save();
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error updating site after cloud sync: "), std::current_exception());
    }
}

QCoro::Task<> SiteBloc::updateSiteTransporter(std::shared_ptr<Site> site) {
    // The same form as for a create, so an update carries the whole record and not just what
    // changed. The answer is not used, and the stored site stays as it is whatever comes back.
    auto fields = site_bloc_detail::siteForm().fields(*site);
    co_await sendUpdate(site_bloc_detail::kSitesPath, std::move(fields));
}

QCoro::Task<> SiteBloc::deleteSiteTransporter(std::shared_ptr<Site> site) {
    FormBuilder form;
    // The guid alone names the site to delete; the local record is neither changed nor removed
    // here.
    form.add(QStringLiteral("guid"), site->guid);
    // The form lives in the coroutine's frame until the request has ended, so this reference stays
    // valid across the wait.
    const FormFields &fields = form.fields();
    co_await sendDelete(site_bloc_detail::kSitesPath, fields);
}

} // namespace vantro
