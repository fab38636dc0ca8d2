// The free-text searches over the local stores. Each filter hands its sorted result to the
// receiver exactly once, before it returns, and changes nothing. The text and the values are
// compared in lower case, otherwise unchanged (no trimming, no folding of accents); a missing
// value is the empty text, so the empty text matches everything not excluded.
//
// Product searches also look at the names of a product's category, brand and tags (by
// containment) and at its extra barcodes (whole codes only). Their lookup tables are kept beside
// the product store: a write of products, barcodes or tag links updates them for the records it
// wrote; one of categories, brands or tags builds them again.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace vantro {

class StoreRegistry;
struct Community;
struct Product;
struct StockTakeLine;
struct SupplierOrder;

template <class R> using Receiver = std::function<void(std::vector<std::shared_ptr<R>>)>;

// The products a search lists, in the order the product search's tables keep: its size at once,
// its products a page at a time, without a reference to each one made up front. It shows the
// products as they were when it was made, whatever is written later: a record that a write
// replaces in the tables is kept for it first (all of them when the tables are made again or go).
class ProductListing {
public:
    struct State;
    ProductListing() = default;
    explicit ProductListing(std::shared_ptr<State> state)
        : m_state(std::move(state)) {}
    size_t size() const;
    bool empty() const { return size() == 0; }
    // The products at positions [from, to) (to clamped to the size).
    std::vector<std::shared_ptr<Product>> slice(size_t from, size_t to) const;
    std::vector<std::shared_ptr<Product>> all() const { return slice(0, size()); }

private:
    std::shared_ptr<State> m_state;
};

// Products that are not variant children and not deleted (inactive ones included), by name in
// character-code order (upper case first).
void filterProducts(StoreRegistry &registry, const Receiver<Product> &receiver, const QString &text);
// The same, leaving out variant parents instead of variant children.
void filterProductsWithVariants(StoreRegistry &registry, const Receiver<Product> &receiver, const QString &text);
// The given lines whose stored product is live, not deleted and matches, by the product's name
// in lower case. A line whose product is not stored is left out.
void filterStockTakeLines(StoreRegistry &registry, const Receiver<StockTakeLine> &receiver, const QString &text,
                          const std::vector<std::shared_ptr<StockTakeLine>> &lines);
// Customers (type "0" and "2") or suppliers (type "1") that are not deleted and whose name, first
// name, surname, e-mail or number contains the text, by name in character-code order.
void filterCustomers(StoreRegistry &registry, const Receiver<Community> &receiver, const QString &text);
void filterSuppliers(StoreRegistry &registry, const Receiver<Community> &receiver, const QString &text);
// The given documents whose name, reference, note, date text ("2024-05-01 at 13:45:10", from
// updatedAt) or supplier's name contains the text, newest first (undated ones last).
void filterSupplierOrders(StoreRegistry &registry, const Receiver<SupplierOrder> &receiver,
                          const std::vector<std::shared_ptr<SupplierOrder>> &documents, const QString &text);

// What filterProducts hands over, as a listing read from the product search's tables (made first
// when they are not current).
ProductListing listProducts(StoreRegistry &registry, const QString &text);
// Whether the product search's tables are made (and follow the writes), so that listing the empty
// search from them reads no record of the box.
bool productOrderKept(StoreRegistry &registry);

// Makes the product search's tables now, if they are not current, so that the next search does
// not wait for them. An empty search never needs them: until the first other search, it lists
// the products straight from the box.
void prepareProductSearch(StoreRegistry &registry);

// For tests and benchmarks: how often the product tables were built from all the boxes, and
// forgetting the texts searched lately so that the next search looks at the whole catalogue.
int productSearchBuilds(StoreRegistry &registry);
void forgetRecentProductSearches(StoreRegistry &registry);

} // namespace vantro
