/*
 * Turns a page of brands into rows of name and status, and keeps the same list so that a tapped
 * row number finds its brand by position.
 */
#include "catalogue/v_table_brands.h"

#include "models/brand.h"

namespace vantro {

VTableBrands::VTableBrands(StoreRegistry &registry, OnTap onTap, QWidget *parent)
    : ManageTable(
          registry, QStringLiteral("Allow Edit or Delete Brands"),
          {{QStringLiteral("Brand Name"), CellStyle::name}, {QStringLiteral("Status"), CellStyle::pill}},
          parent) {
    setObjectName(QStringLiteral("VTableBrands"));
    setOnRowTap([this, onTap = std::move(onTap)](int row) {
        if (onTap && size_t(row) < m_brands.size())
            onTap(m_brands[size_t(row)]);
    });
}

void VTableBrands::setBrands(std::vector<std::shared_ptr<Brand>> brands) {
    m_brands = std::move(brands);
    std::vector<ManageRow> rows;
    rows.reserve(m_brands.size());
    // The cells follow the column order given in the constructor, and no brand is skipped, as that
    // would shift the tap positions.
    for (const auto &brand : m_brands)
        rows.push_back({{brand->name.value_or(QString())}, livePill(brand->live)});
    setRows(std::move(rows));
}

} // namespace vantro
