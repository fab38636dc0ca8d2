// The suppliers table: "Supplier" (the round picture or the contact's initials on blue, then the
// name in bold over at most two lines), and from a table width of 600 "Contact Person" and
// "Status"; narrower, the contact and the status stand under the name. A row tap reaches the list
// only with "Allow Edit or Delete Suppliers".
#pragma once

#include "manage/manage_table.h"

#include <memory>

namespace vantro {

struct Community;

class VTableSuppliers : public ManageTable {
    Q_OBJECT
public:
    static constexpr int kWideTableWidth = 600; // the contact and status columns show from here
    static constexpr int kPictureSize = 40;

    using OnTap = std::function<void(const std::shared_ptr<Community> &)>;

    VTableSuppliers(StoreRegistry &registry, OnTap onTap, QWidget *parent = nullptr);

    // The suppliers of the current page, in the order given.
    void setSuppliers(std::vector<std::shared_ptr<Community>> suppliers);
    const std::vector<std::shared_ptr<Community>> &suppliers() const { return m_suppliers; }
    // The contact and status stand under the name (the table is narrower than 600).
    bool isStacked() const { return m_stacked; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyWidth();

    std::vector<std::shared_ptr<Community>> m_suppliers;
    bool m_stacked = false;
};

// The upper-case first letters of the first name and the last name (each none when missing or
// empty).
QString supplierInitials(const Community &supplier);
// The first name, a blank and the last name (a missing part counts as empty).
QString supplierContact(const Community &supplier);

} // namespace vantro
