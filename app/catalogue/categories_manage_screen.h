// The categories list: the company's categories that are not deleted, sorted by name in code-unit
// order (capitals first), searched by name, 50 to a page, with "Create Category" for users holding
// "Allow Add Categories". Creating stores nothing: onSelect gets no category and the editor builds
// the new one. Opening the list removes abandoned blank categories, lists the box and starts the
// refresh (health check, 2 s, the category fetch); what the fetch adds is listed at the next search
// or opening, categories it changed in place show their new values at once.
#pragma once

#include "manage/list_screen.h"

namespace vantro {

struct VCategory;
class VTableCategories;

// onSelect is called with a stored category, or with none for a new one.
class CategoriesManageScreen : public NamedListScreen<VCategory, VTableCategories> {
    Q_OBJECT
public:
    CategoriesManageScreen(const ScreenContext &context, OnSelect onSelect,
                           std::function<void()> onToggleSidebar, QWidget *parent = nullptr);
    ~CategoriesManageScreen() override;

    const std::vector<std::shared_ptr<VCategory>> &shownCategories() const { return m_shown; }

    // The filter of the search text, now.
    void filterCategories(const QString &search);
};

} // namespace vantro
