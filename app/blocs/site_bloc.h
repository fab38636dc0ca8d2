// The company's sites (locations, shown as stores). The one whose isSignedIn is true is the current
// site; sign-in stores the sites and signs one in, the location editor makes, changes and sends
// them, and the synchronisation brings the company's sites from the back end.
#pragma once

#include "blocs/address_values.h"
#include "blocs/bloc.h"
#include "models/company.h"
#include "models/site.h"

namespace vantro {

// What the location editor writes into a site (updateSite).
struct SiteEdit : AddressValues {
    std::optional<QString> name{};
    std::optional<QString> phoneNumber{};
    std::optional<QString> email{};
    std::optional<QString> taxNumber{};
    std::optional<QString> registrationNumber{};
    std::optional<qint64> live{};
};

// The values of a fetched site that overwrite the stored one (updateSiteFromDB).
struct FetchedSite : AddressValues {
    std::optional<QString> name{};
    std::optional<qint64> live{};
    std::optional<QDateTime> deletedAt{};
};

class SiteBloc : public Bloc {
    Q_OBJECT
public:
    explicit SiteBloc(const StoreServices &services);

    db::Box<Site> siteBox() const { return m_siteBox; }

    // Stamps createdAt now (the back end knows the site) and adds it; nobody is told.
    QCoro::Task<> createSite(std::shared_ptr<Site> site);
    // A blank site of the signed-in company (new guid, cguid or "0000", live 1, nothing else),
    // added and returned; "site_created" is logged and nobody is told. Failures are logged ("Error
    // creating site: ") and rethrown.
    QCoro::Task<std::shared_ptr<Site>> createAndRetreiveSite();
    // Writes the editor's values, starts the save and notifies; updatedAt stays.
    QCoro::Task<> updateSite(std::shared_ptr<Site> site, SiteEdit values);
    // Signs the site out (nothing else changes), starts the save and notifies.
    QCoro::Task<> logoutSite(std::shared_ptr<Site> site);
    // Sets the logo path, stamps updatedAt and starts the save; nobody is told.
    QCoro::Task<> updateSiteLogoImage(QString imagePath, std::shared_ptr<Site> site);
    // Overwrites the fetched fields and starts the save; coordinates, contact texts, logo,
    // isSignedIn and the stamps stay. Nobody is told.
    QCoro::Task<> updateSiteFromDB(std::shared_ptr<Site> site, FetchedSite values);

    // POST /sites; an accepted create stamps createdAt, so the next save is a PATCH. PATCH /sites
    // changes nothing locally. DELETE /sites with the guid (only 200 counts); the local record stays.
    // No answer: fails to the caller.
    QCoro::Task<> insertSiteTransporter(std::shared_ptr<Site> site);
    QCoro::Task<> updateSiteTransporter(std::shared_ptr<Site> site);
    QCoro::Task<> deleteSiteTransporter(std::shared_ptr<Site> site);

private:
    db::Box<Site> m_siteBox;
    db::Box<Company> m_companyBox;
};

} // namespace vantro
