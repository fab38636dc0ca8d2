// The categories list: the company's categories that are not deleted, sorted by name in code-unit
// order (capitals first), searched by name, 50 to a page, with "Create Category" for users holding
// "Allow Add Categories". Creating stores nothing: onSelect gets no category and the editor builds
// the new one. Opening the list removes abandoned blank categories, lists the box and starts the
// refresh (health check, 2 s, the category fetch); what the fetch adds is listed at the next search
// or opening, categories it changed in place show their new values at once.
#pragma once

#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

struct VCategory;
class ManageListFrame;
class RetrievalUtility;
class VTableCategories;

class CategoriesManageScreen : public QWidget {
    Q_OBJECT
public:
    // Called with a stored category, or with none for a new one.
    using OnSelect = std::function<void(const std::shared_ptr<VCategory> &)>;

    CategoriesManageScreen(const ScreenContext &context, OnSelect onSelect,
                           std::function<void()> onToggleSidebar, QWidget *parent = nullptr);
    ~CategoriesManageScreen() override;

    const std::vector<std::shared_ptr<VCategory>> &shownCategories() const { return m_shown; }
    ManageListFrame &frame() const { return *m_frame; }
    VTableCategories &table() const { return *m_table; }
    // From the opening until the refresh has ended (or was left for a closed screen).
    bool isRefreshing() const { return m_refreshing; }

    // The filter of the search text, now.
    void filterCategories(const QString &search);

private:
    QCoro::Task<> refresh();
    void showPage(qsizetype from, qsizetype to);

    ScreenContext m_context;
    OnSelect m_onSelect;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    std::vector<std::shared_ptr<VCategory>> m_shown;
    ManageListFrame *m_frame = nullptr;
    VTableCategories *m_table = nullptr;
    bool m_refreshing = true;
};

} // namespace vantro
