// The attributes table: "Attribute Name" (bold, the name or empty text) and, in windows at least
// 800 wide, "Options": the names of the attribute's live options joined by "  /  ". Narrower
// windows show them joined by ", " under the name instead. A row tap goes to the list (attributes
// ask for no permission). The options are read through the option store's index by attribute, so
// a redraw asks it once per row.
#pragma once

#include "manage/manage_table.h"

#include <memory>

namespace vantro {

struct Attribute;

class VTableAttributes : public ManageTable {
    Q_OBJECT
public:
    static constexpr int kOptionsColumnWidth = 800;
    using OnTap = std::function<void(const std::shared_ptr<Attribute> &)>;

    VTableAttributes(StoreRegistry &registry, OnTap onTap, QWidget *parent = nullptr);

    // The attributes of the current page, in the order given; their options are read now.
    void setAttributes(std::vector<std::shared_ptr<Attribute>> attributes);
    const std::vector<std::shared_ptr<Attribute>> &attributes() const { return m_attributes; }

    // The live options' names of an attribute in the option box's order, joined by `separator`.
    static QString optionNames(StoreRegistry &registry, const Attribute &attribute, const QString &separator);

protected:
    void windowWidthChanged(int width) override;

private:
    void makeRows();

    StoreRegistry &m_registry;
    std::vector<std::shared_ptr<Attribute>> m_attributes;
    bool m_optionsColumn = true;
};

} // namespace vantro
