// The attributes list: the company's attributes that are not deleted, sorted by name in code-unit
// order (capitals first), searched by name, 50 to a page, with "Create Attribute" for every user
// (it stores a new attribute and opens the editor on it). Opening it removes the abandoned blank
// attributes and options, lists the box and starts the refresh (health check, 2 s, the attribute
// fetch, then the option fetch). What the fetch adds is listed at the next search or opening;
// the options column follows the option store at once.
#pragma once

#include "manage/list_screen.h"

namespace vantro {

struct Attribute;
class VTableAttributes;

class AttributesManageScreen : public NamedListScreen<Attribute, VTableAttributes> {
    Q_OBJECT
public:
    AttributesManageScreen(const ScreenContext &context, OnSelect onSelect,
                           std::function<void()> onToggleSidebar, QWidget *parent = nullptr);
    ~AttributesManageScreen() override;

    const std::vector<std::shared_ptr<Attribute>> &shownAttributes() const { return m_shown; }

    // The filter of the search text, now.
    void filterAttributes(const QString &search);
    // Stores a new attribute and hands it to onSelect.
    void createAttribute();
};

} // namespace vantro
