/*
 * Builds the dropdowns with which screens pick products, sales and customers. Each constructor
 * turns a record loader into a dropdown loader, which awaits the records and converts them to
 * entries whenever it is called. Pickers with a record search pass it to the store filters, which
 * answer with guids. A pick arrives as an optional guid, empty when there is no choice. Registry
 * and screen context are held by reference and must outlive the pickers; loaders and callbacks go
 * by value, so that a running coroutine owns its copies.
 */
#include "shell/product_pickers.h"

#include "components/searchable_dropdown/picker_rows.h"
#include "models/basket.h"
#include "models/community.h"
#include "models/product.h"
#include "platform/uncaught.h"
#include "shell/permissions.h"
#include "shell/product_selection.h"
#include "shell/screen_context.h"
#include "shell/search_filters.h"
#include "sync/retrieval_utility.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

namespace product_pickers_detail {

// Keeps the order of the records but leaves out null ones and those without a guid, so the result
// can be shorter than the input: four records of which one is null and one has no guid give two
// guids.
template <class R> QStringList guidsOf(const std::vector<std::shared_ptr<R>> &records) {
    QStringList guids;
    guids.reserve(qsizetype(records.size()));
    for (const auto &record : records)
        if (record && record->guid)
            guids.append(*record->guid);
    return guids;
}

// Adapts the store filters, which find whole records, to the dropdown's search interface, which
// deals in guids.
class StoreRecordSearch final : public DropdownRecordSearch {
public:
    explicit StoreRecordSearch(StoreRegistry &registry)
        : m_registry(registry) {}

    void filterProducts(const QString &text, const Receiver &receiver) const override {
        // The namespace has to be spelled out: inside the class the plain name finds the member
        // function, which hides the free one. The receiver is captured by reference and so has to
        // be alive when the filter calls back.
        vantro::filterProducts(
            m_registry, [&receiver](std::vector<std::shared_ptr<Product>> found) { receiver(guidsOf(found)); }, text);
    }
    void filterProductsWithVariants(const QString &text, const Receiver &receiver) const override {
        vantro::filterProductsWithVariants(
            m_registry, [&receiver](std::vector<std::shared_ptr<Product>> found) { receiver(guidsOf(found)); }, text);
    }
    void filterCustomers(const QString &text, const Receiver &receiver) const override {
        vantro::filterCustomers(
            m_registry, [&receiver](std::vector<std::shared_ptr<Community>> found) { receiver(guidsOf(found)); },
            text);
    }

private:
    StoreRegistry &m_registry;
};

// Both parameters are taken by value and live in the coroutine frame, so the load can finish even
// if the loader it came from is replaced meanwhile. A missing loader gives no value at all, which
// differs from a loader that finds no records and gives whatever the converter makes of an empty
// list.
template <class R, class Convert>
QCoro::Task<std::optional<DropdownItems>> loadPickerEntries(RecordLoader<R> load, Convert convert) {
    if (!load)
        co_return std::nullopt;
    std::vector<std::shared_ptr<R>> records = co_await load();
    co_return convert(records);
}

template <class R, class Convert> SearchableDropdown::Loader pickerLoader(RecordLoader<R> load, Convert convert) {
    // The lambda hands out copies of load and convert and keeps its own, so the dropdown can call
    // it again for a fresh load.
    return [load = std::move(load), convert]() { return loadPickerEntries<R, Convert>(load, convert); };
}

// Product entries of one kind, named with the catalogue as it is at loading time.
using ProductEntries = DropdownItems (*)(const std::vector<std::shared_ptr<Product>> &, const PickerCatalog &);
SearchableDropdown::Loader productLoader(StoreRegistry &registry, RecordLoader<Product> load, ProductEntries make) {
    // The catalogue is built after the records have arrived, and again for each load, so that
    // entries do not carry names from the time the picker was made.
    return pickerLoader<Product>(std::move(load), [&registry, make](std::vector<std::shared_ptr<Product>> &products) {
        return make(products, PickerCatalog::fromStores(registry));
    });
}

// The guid and the shared retrieval object are held by this coroutine because
// handleProductSelection gets the latter by reference. A picker closed during the selection
// therefore does not take it away. The context is a plain reference and must last until the
// selection ends.
QCoro::Task<> selectIntoSale(ScreenContext &context, QString guid, std::shared_ptr<RetrievalUtility> retrieval) {
    co_await handleProductSelection(context, guid, *retrieval, 1.0);
}

// The dropdown reports a guid while the callback wants the record, so the products are loaded once
// more and searched. The caller has to make sure that load is set, as it is called here unchecked.
QCoro::Task<> pickComponent(QPointer<QWidget> picker, RecordLoader<Product> load, QString guid,
                            VDropdownProductComposite::PickCallback onChanged) {
    std::vector<std::shared_ptr<Product>> products = co_await load();
    // The picker can be closed during the load; its owner is then not called back.
    if (!picker || !onChanged)
        co_return;
    for (const auto &product : products) {
        // The first match is reported. A product that has dropped out of the list since it was
        // shown causes no callback.
        if (product && product->guid == guid) {
            onChanged({product, product->name.value_or(QStringLiteral("Unknown Product"))});
            co_return;
        }
    }
}

} // namespace product_pickers_detail

std::shared_ptr<const DropdownRecordSearch> storeRecordSearch(StoreRegistry &registry) {
    return std::make_shared<product_pickers_detail::StoreRecordSearch>(registry);
}

// Sets up what the pickers share: a dropdown that fills the widget without margins, a fixed
// height, the hint text and the row delegate. Derived constructors run afterwards and can replace
// any of it.
VPickerDropdown::VPickerDropdown(SearchableDropdownVariant variant, SearchableDropdown::Loader loader,
                                 const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_dropdown(new SearchableDropdown(SearchableDropdownSettings::of(variant), std::move(loader), this)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_dropdown);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_dropdown->setHint(text);
    // The button variant keeps its own look, as it is not drawn as an input field.
    if (variant != SearchableDropdownVariant::button)
        m_dropdown->setFieldLook(DropdownFieldLook::filled);
    m_dropdown->setItemDelegateFactory([](QObject *parent) { return new PickerRowDelegate(parent); });
}

VDropdownProducts::VDropdownProducts(ScreenContext &context, RecordLoader<Product> loadItems, AddCallback onAdd,
                                     QWidget *parent)
    : VPickerDropdown(SearchableDropdownVariant::clearableProduct,
                      product_pickers_detail::productLoader(context.registry, std::move(loadItems),
                                                            picker_entries::tillProducts),
                      QStringLiteral("Search Products by Name, SKU, Category, Brand, Tags..."), parent)
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    setObjectName(QStringLiteral("dropdownProducts"));
    dropdown().setRecordSearch(storeRecordSearch(context.registry));
    dropdown().setAllowAdd(true);
    dropdown().setOnAdd(std::move(onAdd));
    // The callback shares ownership of the retrieval object, so each pick from this picker works
    // with the same one.
    dropdown().setOnChanged([&context, retrieval = m_retrieval](const std::optional<QString> &guid) {
        // The permission is looked up at each pick rather than when the picker is made, so a right
        // granted or withdrawn meanwhile counts at once. A cleared field arrives without a guid
        // and does nothing.
        if (!guid || !checkPermission(context.registry, QStringLiteral("Allow Sale")))
            return;
        fireAndForget(product_pickers_detail::selectIntoSale(context, *guid, retrieval));
    });
}

VDropdownProducts::~VDropdownProducts() = default;

// Passes the chosen guid to the caller unchanged and, unlike the till's product picker, neither
// checks a permission nor touches the sale.
VDropdownProductSelect::VDropdownProductSelect(StoreRegistry &registry, RecordLoader<Product> loadItems,
                                               SearchableDropdown::ValueCallback onChanged, QWidget *parent)
    : VPickerDropdown(SearchableDropdownVariant::product,
                      product_pickers_detail::productLoader(registry, std::move(loadItems),
                                                            picker_entries::productTexts),
                      QStringLiteral("All Products"), parent) {
    setObjectName(QStringLiteral("dropdownProductSelect"));
    dropdown().setRecordSearch(storeRecordSearch(registry));
    // Plain text rows: the kit's own delegate.
    dropdown().setItemDelegateFactory({});
    dropdown().setOnChanged(std::move(onChanged));
}

VDropdownProductCost::VDropdownProductCost(StoreRegistry &registry, RecordLoader<Product> loadItems,
                                           SearchableDropdown::ValueCallback onChanged, QWidget *parent)
    : VPickerDropdown(SearchableDropdownVariant::openProduct,
                      product_pickers_detail::productLoader(registry, std::move(loadItems),
                                                            picker_entries::costProducts),
                      QStringLiteral("Search Products..."), parent) {
    setObjectName(QStringLiteral("dropdownProductCost"));
    dropdown().setRecordSearch(storeRecordSearch(registry));
    dropdown().setOnChanged(std::move(onChanged));
}

VDropdownProductPromo::VDropdownProductPromo(StoreRegistry &registry, RecordLoader<Product> loadItems,
                                             SearchableDropdown::ValueCallback onChanged, QWidget *parent)
    : VPickerDropdown(SearchableDropdownVariant::productPromo,
                      product_pickers_detail::productLoader(registry, std::move(loadItems),
                                                            picker_entries::promoProducts),
                      QStringLiteral("Search Products..."), parent) {
    setObjectName(QStringLiteral("dropdownProductPromo"));
    dropdown().setRecordSearch(storeRecordSearch(registry));
    // A pick changes what the loader offers: the next opening loads again.
    QPointer<VDropdownProductPromo> self(this);
    // The caller's callback runs first, so that it has recorded the pick before the items are
    // dropped and the next load can take it into account. Clearing the field brings no guid and
    // keeps the loaded items.
    dropdown().setOnChanged([self, onChanged = std::move(onChanged)](const std::optional<QString> &guid) {
        if (onChanged)
            onChanged(guid);
        if (self && guid)
            self->dropdown().controller().clearItems();
    });
}

// The loader is used twice, for the entries and for finding the picked record, so the base class
// gets a copy and the move waits until the callback below. Moving it in the base call would leave
// that callback without a usable loader.
VDropdownProductComposite::VDropdownProductComposite(StoreRegistry &registry, RecordLoader<Product> loadItems,
                                                     PickCallback onChanged, QWidget *parent)
    : VPickerDropdown(SearchableDropdownVariant::clearableProduct,
                      product_pickers_detail::productLoader(registry, loadItems, picker_entries::compositeProducts),
                      QStringLiteral("Select..."), parent) {
    setObjectName(QStringLiteral("dropdownProductComposite"));
    dropdown().setRecordSearch(storeRecordSearch(registry));
    dropdown().setAllowAdd(false);
    QPointer<QWidget> self(this);
    dropdown().setOnChanged([self, loadItems = std::move(loadItems),
                             onChanged = std::move(onChanged)](const std::optional<QString> &guid) {
        // This check covers pickComponent, which calls the loader without testing it. Clearing the
        // field is not reported to the owner.
        if (!guid || !loadItems)
            return;
        fireAndForget(product_pickers_detail::pickComponent(self, loadItems, *guid, onChanged));
    });
}

// Takes no registry because it sets no record search and its entries are made from the baskets
// alone.
VDropdownSalesButton::VDropdownSalesButton(RecordLoader<Basket> loadItems,
                                           SearchableDropdown::ValueCallback onChanged, QWidget *parent)
    : VPickerDropdown(SearchableDropdownVariant::button,
                      product_pickers_detail::pickerLoader<Basket>(
                          std::move(loadItems),
                          [](std::vector<std::shared_ptr<Basket>> &baskets) { return picker_entries::sales(baskets); }),
                      QStringLiteral("Retrieve Sale"), parent) {
    setObjectName(QStringLiteral("dropdownSalesButton"));
    dropdown().setOnChanged(std::move(onChanged));
}

// Uses the same record search object type as the product pickers. The add callback is passed on as
// given, and the customer entries need no catalogue, so the plain pickerLoader is enough.
VDropdownCustomerDetailed::VDropdownCustomerDetailed(StoreRegistry &registry, RecordLoader<Community> loadItems,
                                                     SearchableDropdown::ValueCallback onChanged,
                                                     SearchableDropdown::AddCallback onAdd, QWidget *parent)
    : VPickerDropdown(SearchableDropdownVariant::customerClearable,
                      product_pickers_detail::pickerLoader<Community>(std::move(loadItems),
                                                                      [](std::vector<std::shared_ptr<Community>> &records) {
                                                                          return picker_entries::customers(records);
                                                                      }),
                      QStringLiteral("Search Customers by Name, Email, Phone Number..."), parent) {
    setObjectName(QStringLiteral("dropdownCustomerDetailed"));
    dropdown().setRecordSearch(storeRecordSearch(registry));
    dropdown().setOnChanged(std::move(onChanged));
    dropdown().setOnAdd(std::move(onAdd));
}

} // namespace vantro
