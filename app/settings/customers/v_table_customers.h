// The customers table: "Customer" (the customer's picture, or the initials of the first and last
// name on a blue circle, and the name), "Status" ("Active" in green or "Inactive" in grey) and
// "Balance" (two decimals for a customer with an account, empty for one without). A row opens only
// for a user holding "Allow Edit or Delete Customers".
#pragma once

#include "manage/manage_table.h"

#include <memory>

namespace vantro {

struct Community;

class VTableCustomers : public ManageTable {
    Q_OBJECT
public:
    using OnTap = std::function<void(const std::shared_ptr<Community> &)>;

    VTableCustomers(StoreRegistry &registry, OnTap onTap, QWidget *parent = nullptr);

    // The customers of the current page, in the order given.
    void setCustomers(std::vector<std::shared_ptr<Community>> customers);
    const std::vector<std::shared_ptr<Community>> &customers() const { return m_customers; }

    // The Balance cell: type "0" shows the balance with two decimals (none counts as 0), any other
    // type nothing.
    static QString balanceText(const Community &customer);

private:
    std::vector<std::shared_ptr<Community>> m_customers;
};

} // namespace vantro
