/*
 * Shows attributes together with the names of their options, in one of two layouts. setAttributes
 * keeps the page's records and makeRows turns them into cells; a window width that crosses the
 * limit runs makeRows again on the same records. Options are looked up anew each time rows are
 * made, so a change in the option store appears with the next makeRows.
 */
#include "catalogue/v_table_attributes.h"

#include "blocs/attribute_line_bloc.h"
#include "blocs/store_registry.h"
#include "models/attribute.h"
#include "models/attribute_line.h"

#include <QStringList>

namespace vantro {

namespace attributes_table_detail {

// The stacked row is taller because the option names stand under the attribute's name.
constexpr int kStackedRowHeight = 76;
constexpr int kRowHeight = 50;

} // namespace attributes_table_detail

VTableAttributes::VTableAttributes(StoreRegistry &registry, OnTap onTap, QWidget *parent)
    : ManageTable(registry, QString(),
                  {{QStringLiteral("Attribute Name"), CellStyle::name},
                   {QStringLiteral("Options"), CellStyle::lines, kOptionsColumnWidth}},
                  parent)
    , m_registry(registry) {
    setObjectName(QStringLiteral("VTableAttributes"));
    setOnRowTap([this, onTap = std::move(onTap)](int row) {
        // A negative row becomes a huge number in the cast, so this one comparison refuses both
        // ends.
        if (onTap && size_t(row) < m_attributes.size())
            onTap(m_attributes[size_t(row)]);
    });
}

QString VTableAttributes::optionNames(StoreRegistry &registry, const Attribute &attribute,
                                      const QString &separator) {
    QStringList names;
    if (!attribute.guid)
        return {};
    // Options that are deleted or whose live flag is not "1" are passed over. One without a name
    // still takes its place as empty text.
    for (const auto &line : registry.get<AttributeLineBloc>().linesOfAttribute(*attribute.guid))
        if (!line->deletedAt && line->live == QLatin1String("1"))
            names << line->name.value_or(QString());
    return names.join(separator);
}

void VTableAttributes::setAttributes(std::vector<std::shared_ptr<Attribute>> attributes) {
    m_attributes = std::move(attributes);
    makeRows();
}

void VTableAttributes::windowWidthChanged(int width) {
    const bool optionsColumn = width >= kOptionsColumnWidth;
    // Only crossing the limit of 800 rebuilds the rows: going from 900 to 850 does nothing, going
    // from 850 to 799 does.
    if (optionsColumn == m_optionsColumn)
        return;
    m_optionsColumn = optionsColumn;
    makeRows();
}

void VTableAttributes::makeRows() {
    namespace detail = attributes_table_detail;
    setDefaultRowHeight(m_optionsColumn ? detail::kRowHeight : detail::kStackedRowHeight);
    std::vector<ManageRow> rows;
    rows.reserve(m_attributes.size());
    for (const auto &attribute : m_attributes) {
        ManageCell name{attribute->name.value_or(QString())};
        ManageCell options;
        if (m_optionsColumn)
            options.text = optionNames(m_registry, *attribute, QStringLiteral("  /  "));
        else
            name.subText = optionNames(m_registry, *attribute, QStringLiteral(", "));
        // Both cells are pushed in either layout, the second one empty when narrow, so that each
        // row matches the two columns declared in the constructor.
        rows.push_back({std::move(name), std::move(options)});
    }
    setRows(std::move(rows));
}

} // namespace vantro
