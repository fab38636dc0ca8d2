// The company's brands: blank brands for the brand editors, saving an edited brand, its back-end
// writes, and the brands the synchronisation fetched.
#pragma once

#include "blocs/bloc.h"
#include "models/brand.h"

#include <optional>

namespace vantro {

class BrandBloc : public Bloc {
    Q_OBJECT
public:
    explicit BrandBloc(const StoreServices &services);

    db::Box<Brand> brandBox() const { return m_brandBox; }

    // A brand with no values at all, stored, notified, "brand_created" logged; the editor fills it
    // in and stores it with updateBrand. Failures are logged ("Error creating brand: ") and rethrown.
    QCoro::Task<std::shared_ptr<Brand>> createAndRetrieveBrand();
    // Writes the brand under its own key of brandBox, notifies, logs "brand_updated". It goes by
    // the key, not by a position read before the caller's awaits: a fetch in between may have
    // moved the brands. A brand that is not in brandBox is logged ("Error updating brand: ") and
    // changes nothing.
    QCoro::Task<> updateBrand(std::shared_ptr<Brand> brand);

    // POST / PATCH /brands ("null" for a missing value); an accepted write marks the brand synced
    // with createdAt now, on every acceptance. DELETE /brands with the guid; the local brand stays.
    // A request without an answer fails to the caller.
    QCoro::Task<> insertBrandTransporter(std::shared_ptr<Brand> brand);
    QCoro::Task<> updateBrandTransporter(std::shared_ptr<Brand> brand);
    QCoro::Task<> updateBrandSync(std::shared_ptr<Brand> brand);
    QCoro::Task<> deleteBrandTransporter(std::shared_ptr<Brand> brand);

    // Fetched brands: added, or their name and live copied and a save started (stamps and flags
    // kept). Listeners are not told.
    QCoro::Task<> createBrandFromDB(std::shared_ptr<Brand> brand);
    QCoro::Task<> updateBrandFromDB(std::shared_ptr<Brand> brand, std::optional<QString> live,
                                    std::optional<QString> name);

private:
    db::Box<Brand> m_brandBox;
};

} // namespace vantro
