// The brands table: "Brand Name" (bold, the name or empty text) and "Status" ("Active" or
// "Inactive"); a row tap reaches the list only with "Allow Edit or Delete Brands".
#pragma once

#include "manage/manage_table.h"

#include <memory>

namespace vantro {

struct Brand;

class VTableBrands : public ManageTable {
    Q_OBJECT
public:
    using OnTap = std::function<void(const std::shared_ptr<Brand> &)>;

    VTableBrands(StoreRegistry &registry, OnTap onTap, QWidget *parent = nullptr);

    // The brands of the current page, in the order given.
    void setBrands(std::vector<std::shared_ptr<Brand>> brands);
    const std::vector<std::shared_ptr<Brand>> &brands() const { return m_brands; }

private:
    std::vector<std::shared_ptr<Brand>> m_brands;
};

} // namespace vantro
