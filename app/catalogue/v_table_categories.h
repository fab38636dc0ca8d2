// The categories table: "Category Name" (bold, the name or empty text) and "Status" ("Active" or
// "Inactive"); the colour is not shown. A row tap reaches the list only with "Allow Edit or Delete
// Categories".
#pragma once

#include "manage/manage_table.h"

#include <memory>

namespace vantro {

struct VCategory;

class VTableCategories : public ManageTable {
    Q_OBJECT
public:
    using OnTap = std::function<void(const std::shared_ptr<VCategory> &)>;

    VTableCategories(StoreRegistry &registry, OnTap onTap, QWidget *parent = nullptr);

    // The categories of the current page, in the order given.
    void setCategories(std::vector<std::shared_ptr<VCategory>> categories);
    const std::vector<std::shared_ptr<VCategory>> &categories() const { return m_categories; }

private:
    std::vector<std::shared_ptr<VCategory>> m_categories;
};

} // namespace vantro
