// The pickers with rich rows: products with their picture, code and price, parked sales with date
// and total, customers with contact details and balance. Each wraps one searchable dropdown
// variant, turns what the screen's loader delivers into entries and passes the choice back; the
// till's product search instead puts the product straight into the sale. Their closed-field texts
// are fixed.
#pragma once

#include "components/searchable_dropdown/record_loader.h"
#include "components/searchable_dropdown/searchable_dropdown.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace vantro {

class RetrievalUtility;
class StoreRegistry;
struct Basket;
struct Community;
struct Product;
struct ScreenContext;

// The record filters of the shell over the stores, for the store-backed searches of the
// dropdowns. The registry must outlive the search.
std::shared_ptr<const DropdownRecordSearch> storeRecordSearch(StoreRegistry &registry);

// What every picker shares: the wrapped dropdown with its fixed text and the standard filled look.
class VPickerDropdown : public QWidget {
    Q_OBJECT
public:
    SearchableDropdown &dropdown() const { return *m_dropdown; }

protected:
    VPickerDropdown(SearchableDropdownVariant variant, SearchableDropdown::Loader loader, const QString &text,
                    QWidget *parent);

private:
    SearchableDropdown *m_dropdown;
};

// The till's product search: a pick needs "Allow Sale" and goes into the open sale through the
// product selection; the add tile hands the search text to onAdd.
class VDropdownProducts : public VPickerDropdown {
    Q_OBJECT
public:
    using AddCallback = SearchableDropdown::AddCallback;
    VDropdownProducts(ScreenContext &context, RecordLoader<Product> loadItems, AddCallback onAdd,
                      QWidget *parent = nullptr);
    ~VDropdownProducts() override;

private:
    // Shared with the selections that are still running when the picker goes.
    std::shared_ptr<RetrievalUtility> m_retrieval;
};

// The reports' product filter: keeps the choice until it is cleared (onChanged gets none then).
class VDropdownProductSelect : public VPickerDropdown {
    Q_OBJECT
public:
    VDropdownProductSelect(StoreRegistry &registry, RecordLoader<Product> loadItems,
                           SearchableDropdown::ValueCallback onChanged, QWidget *parent = nullptr);
};

// The supplier documents' product search, by cost; stays open for several picks.
class VDropdownProductCost : public VPickerDropdown {
    Q_OBJECT
public:
    VDropdownProductCost(StoreRegistry &registry, RecordLoader<Product> loadItems,
                         SearchableDropdown::ValueCallback onChanged, QWidget *parent = nullptr);
};

// The promotion editor's product search; closes after a pick.
class VDropdownProductPromo : public VPickerDropdown {
    Q_OBJECT
public:
    VDropdownProductPromo(StoreRegistry &registry, RecordLoader<Product> loadItems,
                          SearchableDropdown::ValueCallback onChanged, QWidget *parent = nullptr);
};

// What the composite editor receives for a picked component.
struct CompositePick {
    std::shared_ptr<Product> product;
    QString productNameWithAttributes; // the product's own name, or "Unknown Product"
};

// The composite editor's component search: the pick is looked up again in a fresh load, and one
// that left the list in between is dropped.
class VDropdownProductComposite : public VPickerDropdown {
    Q_OBJECT
public:
    using PickCallback = std::function<void(const CompositePick &pick)>;
    VDropdownProductComposite(StoreRegistry &registry, RecordLoader<Product> loadItems, PickCallback onChanged,
                              QWidget *parent = nullptr);
};

// "Retrieve Sale": the parked sales; onChanged gets the guid of the one to bring back.
class VDropdownSalesButton : public VPickerDropdown {
    Q_OBJECT
public:
    VDropdownSalesButton(RecordLoader<Basket> loadItems, SearchableDropdown::ValueCallback onChanged,
                         QWidget *parent = nullptr);
};

// The customer search of the till, payment and account screens; its add tile is always offered.
class VDropdownCustomerDetailed : public VPickerDropdown {
    Q_OBJECT
public:
    VDropdownCustomerDetailed(StoreRegistry &registry, RecordLoader<Community> loadItems,
                              SearchableDropdown::ValueCallback onChanged, SearchableDropdown::AddCallback onAdd,
                              QWidget *parent = nullptr);
};

} // namespace vantro
