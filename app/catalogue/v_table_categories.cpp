/*
 * Fills a two-column table from a page of categories and answers a tap by using the row number as
 * an index into the list kept from the last setCategories.
 */
#include "catalogue/v_table_categories.h"

#include "models/v_category.h"

namespace vantro {

VTableCategories::VTableCategories(StoreRegistry &registry, OnTap onTap, QWidget *parent)
    : ManageTable(
          registry, QStringLiteral("Allow Edit or Delete Categories"),
          {{QStringLiteral("Category Name"), CellStyle::name}, {QStringLiteral("Status"), CellStyle::pill}},
          parent) {
    setObjectName(QStringLiteral("VTableCategories"));
    setOnRowTap([this, onTap = std::move(onTap)](int row) {
        // The cast turns a negative row into a number past the end, so it is ignored like a row
        // too many.
        if (onTap && size_t(row) < m_categories.size())
            onTap(m_categories[size_t(row)]);
    });
}

void VTableCategories::setCategories(std::vector<std::shared_ptr<VCategory>> categories) {
    m_categories = std::move(categories);
    std::vector<ManageRow> rows;
    rows.reserve(m_categories.size());
    // One row per category in list order, since the tap handler relies on equal positions; a null
    // entry is not allowed.
    for (const auto &category : m_categories)
        rows.push_back({{category->name.value_or(QString())}, livePill(category->live)});
    setRows(std::move(rows));
}

} // namespace vantro
