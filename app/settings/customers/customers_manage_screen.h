// The customers list of the settings: the company's customers (communities of type "0" and "2")
// that are not deleted, by name in code-unit order (capitals first), 50 to a page, searched 300 ms
// after the last change of the search field (a cursor move counts) in the name, first and last
// name, e-mail and phone. "Add Customer" for users holding "Allow Add Customers" (also offline);
// Import and Export of the customers' file while the till is online for users holding "Allow
// Customer Import and Export"; "Statements" while the till is online for users holding "Customer
// Statements Report", which opens the reports on the customer statement as a page of the current
// navigator (the reports screen is another folder's: the root registers it as the hosted screen
// kCustomerStatementsScreen).
//
// Opening it removes the nameless customers and suppliers the back end never accepted, lists the
// box and starts the refresh (health check, 2 s, the community fetch, their pictures). Customers the
// refresh adds are listed at the next search or opening; those already listed show their new values.
//
// The search runs over an index of the lower-cased fields, built when the list opens and again
// whenever the customer store notifies or the refresh ends, so a keystroke does not lower-case the
// whole box again.
#pragma once

#include "shell/screen_context.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

struct Community;
class ManageListFrame;
class RetrievalUtility;
class VTableCustomers;

// The undeleted customers of the box by name, with their searched fields lower-cased.
class CustomerSearchIndex {
public:
    void rebuild(StoreRegistry &registry);
    // The customers whose name, first or last name, e-mail or phone contains the text (any case), in
    // the index's order; every customer for an empty text.
    std::vector<std::shared_ptr<Community>> find(const QString &text) const;
    size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        std::shared_ptr<Community> customer;
        QString fields; // the lower-cased fields, joined by a character no field holds
    };
    std::vector<Entry> m_entries;
};

// The reports screen on its customer tab with "Customer Statement", built by the name the root
// registers it under (shell/hosted_screens.h).
inline const QString kCustomerStatementsScreen = QStringLiteral("reports/customerStatements");

class CustomersManageScreen : public QWidget {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const std::shared_ptr<Community> &)>;
    static constexpr int kCompactWidth = 720; // the actions go into a menu below this window width

    CustomersManageScreen(const ScreenContext &context, OnSelect onCustomerSelected,
                          std::function<void()> onToggleSidebar, QWidget *parent = nullptr);
    ~CustomersManageScreen() override;

    const std::vector<std::shared_ptr<Community>> &shownCustomers() const { return m_shown; }
    ManageListFrame &frame() const { return *m_frame; }
    VTableCustomers &table() const { return *m_table; }
    // From the opening until the refresh has ended (or was left for a closed screen).
    bool isRefreshing() const { return m_refreshing; }
    bool isExchanging() const { return m_exchanging; }

    // The search of the text, now.
    void filter(const QString &search);
    void addCustomer();
    void importCustomers();
    void exportCustomers();
    // "Statements": the statement reports on top of the current navigator.
    void openStatements();

private:
    QCoro::Task<> refresh();
    QCoro::Task<> create();
    QCoro::Task<> exchange(bool import);
    void showPage(qsizetype from, qsizetype to);
    void updateHeaderActions();

    ScreenContext m_context;
    OnSelect m_onSelect;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    CustomerSearchIndex m_index;
    std::vector<std::shared_ptr<Community>> m_shown;
    ManageListFrame *m_frame = nullptr;
    VTableCustomers *m_table = nullptr;
    bool m_refreshing = true;
    bool m_exchanging = false;
};

} // namespace vantro
