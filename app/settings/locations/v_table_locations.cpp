/*
 * Turns locations into table rows with a picture cell and a status pill, and turns a tapped row
 * back into its location. Both directions rely on m_locations having the same order as the rows.
 */
#include "settings/locations/v_table_locations.h"

#include "components/theme/theme.h"
#include "models/site.h"

namespace vantro {

QString VTableLocations::tileLetters(const std::optional<QString> &name) {
    if (!name || name->isEmpty())
        return {};
    // A single character has no second letter to take: "q" gives "Q". Longer names go to
    // getInitials().
    if (name->size() < 2)
        return name->toUpper();
    return getInitials(name);
}

VTableLocations::VTableLocations(StoreRegistry &registry, OnTap onTap, QWidget *parent)
    : ManageTable(
          registry, QString(),
          {{QStringLiteral("Location"), CellStyle::picture, 0, false, PictureLook{{80, 40}, false, false}},
           {QStringLiteral("Status"), CellStyle::pill}},
          parent) {
    setObjectName(QStringLiteral("VTableLocations"));
    setOnRowTap([this, onTap = std::move(onTap)](int row) {
        // A negative row becomes a huge size_t and fails this check, as does a row past the end.
        if (onTap && size_t(row) < m_locations.size())
            onTap(m_locations[size_t(row)]);
    });
}

void VTableLocations::setLocations(std::vector<std::shared_ptr<Site>> locations) {
    m_locations = std::move(locations);
    std::vector<ManageRow> rows;
    rows.reserve(m_locations.size());
    for (const auto &location : m_locations) {
        ManageCell picture;
        picture.text = location->name.value_or(QString());
        picture.imagePath = location->imagePath.value_or(QString());
        picture.initials = tileLetters(location->name);
        // Only 1 is passed on as "1"; 0 and a missing status both become an empty optional.
        const std::optional<QString> live =
            location->live == 1 ? std::optional<QString>(QStringLiteral("1")) : std::nullopt;
        rows.push_back({picture, livePill(live)});
    }
    setRows(std::move(rows));
}

} // namespace vantro
