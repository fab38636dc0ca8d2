// The locations table: "Location" (the location's logo in an 80 x 40 box, or its letters on a
// blue-grey tile while it has none, and the name) and "Status" ("Active" in green for live 1, else
// "Inactive" in orange). Every user may tap a row: the settings offer the section only to users who
// hold "Allow Locations".
#pragma once

#include "manage/manage_table.h"

#include <memory>
#include <optional>

namespace vantro {

struct Site;

class VTableLocations : public ManageTable {
    Q_OBJECT
public:
    using OnTap = std::function<void(const std::shared_ptr<Site> &)>;

    VTableLocations(StoreRegistry &registry, OnTap onTap, QWidget *parent = nullptr);

    // The locations in the order given.
    void setLocations(std::vector<std::shared_ptr<Site>> locations);
    const std::vector<std::shared_ptr<Site>> &locations() const { return m_locations; }

    // The tile's letters: none for no name, a name shorter than two characters whole and upper-cased,
    // else its initials.
    static QString tileLetters(const std::optional<QString> &name);

private:
    std::vector<std::shared_ptr<Site>> m_locations;
};

} // namespace vantro
