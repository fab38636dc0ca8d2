// The product search field across the top of the till's product panel: a searchable dropdown over
// the products its loader delivers, searched through the shell's product filter (name, SKU,
// category, brand, tags, barcodes). Each row shows the product's initials tile, name, SKU and price
// (or "Select Option"). A search that finds nothing offers to add the typed text as a product.
#pragma once

#include "components/searchable_dropdown/record_loader.h"

#include <QWidget>
#include <functional>

namespace vantro {

class SearchableDropdown;
class StoreRegistry;
struct Product;

class VDropdownProducts : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kHint = "Search Products by Name, SKU, Category, Brand, Tags...";
    using Chosen = std::function<void(const QString &productGuid)>;
    using Add = std::function<void(const QString &text)>;

    // The registry runs the searches and gives the category colours; it must outlive the field.
    VDropdownProducts(StoreRegistry &registry, RecordLoader<Product> loadItems, Chosen onChosen, Add onAdd,
                      QWidget *parent = nullptr);

    SearchableDropdown &dropdown() const { return *m_dropdown; }

private:
    SearchableDropdown *m_dropdown;
};

} // namespace vantro
