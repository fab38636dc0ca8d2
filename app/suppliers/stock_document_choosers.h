// The choosers of the stock-document editors' "General" fields: a supplier (the stored suppliers
// that are live) and a location (the stored sites that are live). Each shows the stored record's
// name for the guid it opens with, or "Select..." when the guid is empty or names no stored record;
// the guid itself stays the editor's until another is chosen.
#pragma once

#include <QString>
#include <functional>

namespace vantro {

class StoreRegistry;
class VDropdownCommunities;
class VDropdownStores;

// The name of the first stored supplier or customer with this guid; empty for an empty guid, the
// text "null", a missing record or one without a name.
QString storedCommunityName(StoreRegistry &registry, const QString &guid);
// The name of the first stored site with this guid; empty when there is none.
QString storedSiteName(StoreRegistry &registry, const QString &guid);

// The registry must outlive the chooser. onChosen receives the chosen guid (empty: none).
VDropdownCommunities *newSupplierChooser(StoreRegistry &registry, const QString &guid,
                                         std::function<void(const QString &)> onChosen);
VDropdownStores *newSiteChooser(StoreRegistry &registry, const QString &guid,
                                std::function<void(const QString &)> onChosen);

} // namespace vantro
