// The suppliers list: the company's suppliers (communities of type "1") that are not deleted,
// sorted by name in code-unit order (capitals first), searched by name, contact, e-mail and phone,
// 50 to a page. "Add Supplier" for users holding "Allow Add Suppliers"; Import and Export of the
// suppliers' file for users holding "Allow Supplier Import and Export" while the till is online.
// Opening it removes nameless customers and suppliers never accepted, lists the box, and starts the
// refresh (health check, 2 s, the community fetch, their pictures). What the refresh adds is listed
// at the next search or opening.
#pragma once

#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

struct Community;
class ManageListFrame;
class RetrievalUtility;
class VTableSuppliers;

class SuppliersManageScreen : public QWidget {
    Q_OBJECT
public:
    // Called with the tapped supplier, or with none for a new one.
    using OnSelect = std::function<void(const std::shared_ptr<Community> &)>;

    SuppliersManageScreen(const ScreenContext &context, OnSelect onSelect,
                          std::function<void()> onToggleSidebar, QWidget *parent = nullptr);
    ~SuppliersManageScreen() override;

    const std::vector<std::shared_ptr<Community>> &shownSuppliers() const { return m_shown; }
    ManageListFrame &frame() const { return *m_frame; }
    VTableSuppliers &table() const { return *m_table; }
    // From the opening until the refresh has ended (or was left for a closed screen).
    bool isRefreshing() const { return m_refreshing; }
    // An import or export is running (a second one is not started meanwhile).
    bool isExchanging() const { return m_exchanging; }

    // The filter of the search text, now.
    void filter(const QString &search);
    // The header's Import and Export: the health check first, then the exchange while online.
    void importSuppliers();
    void exportSuppliers();

private:
    QCoro::Task<> refresh();
    QCoro::Task<> exchange(bool import);
    void showPage(qsizetype from, qsizetype to);
    void updateHeaderActions();

    ScreenContext m_context;
    OnSelect m_onSelect;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    std::vector<std::shared_ptr<Community>> m_shown;
    ManageListFrame *m_frame = nullptr;
    VTableSuppliers *m_table = nullptr;
    bool m_refreshing = true;
    bool m_exchanging = false;
};

} // namespace vantro
