// The attributes list: the company's attributes that are not deleted, sorted by name in code-unit
// order (capitals first), searched by name, 50 to a page, with "Create Attribute" for every user
// (it stores a new attribute and opens the editor on it). Opening it removes the abandoned blank
// attributes and options, lists the box and starts the refresh (health check, 2 s, the attribute
// fetch, then the option fetch). What the fetch adds is listed at the next search or opening;
// the options column follows the option store at once.
#pragma once

#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

struct Attribute;
class ManageListFrame;
class RetrievalUtility;
class VTableAttributes;

class AttributesManageScreen : public QWidget {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const std::shared_ptr<Attribute> &)>;

    AttributesManageScreen(const ScreenContext &context, OnSelect onSelect,
                           std::function<void()> onToggleSidebar, QWidget *parent = nullptr);
    ~AttributesManageScreen() override;

    const std::vector<std::shared_ptr<Attribute>> &shownAttributes() const { return m_shown; }
    ManageListFrame &frame() const { return *m_frame; }
    VTableAttributes &table() const { return *m_table; }
    // From the opening until the refresh has ended (or was left for a closed screen).
    bool isRefreshing() const { return m_refreshing; }

    // The filter of the search text, now.
    void filterAttributes(const QString &search);
    // Stores a new attribute and hands it to onSelect.
    void createAttribute();

private:
    QCoro::Task<> refresh();
    QCoro::Task<> create();
    void showPage(qsizetype from, qsizetype to);
    void redrawPage();

    ScreenContext m_context;
    OnSelect m_onSelect;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    std::vector<std::shared_ptr<Attribute>> m_shown;
    ManageListFrame *m_frame = nullptr;
    VTableAttributes *m_table = nullptr;
    bool m_refreshing = true;
};

} // namespace vantro
