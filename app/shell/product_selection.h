// Every way a product reaches the open sale (a tile, the product search, a scanned code) goes
// through handleProductSelection: the sale permission, the variant choice, composites expanded
// into their components, and the basket store adding the lines.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>

namespace vantro {

class ProductBloc;
class RetrievalUtility;
struct Basket;
struct Product;
struct ScreenContext;

using VariantChosen = std::function<void(std::shared_ptr<Product>)>;

// Shows the variant choice for `parent` and returns as soon as it is shown; `chosen` runs with the
// child the cashier picks, never when the choice is left without one.
using VariantChooser = std::function<void(ScreenContext &context, std::shared_ptr<Product> parent,
                                          ProductBloc &products, VariantChosen chosen)>;

// The chooser the till uses; the variant selection screen installs itself here.
void setVariantChooser(VariantChooser chooser);
void showVariantSelectionModal(ScreenContext &context, std::shared_ptr<Product> parent, ProductBloc &products,
                               VariantChosen chosen);

// Not awaited by callers. `retrieval` fetches the rows of a composite that has none stored.
QCoro::Task<> handleProductSelection(ScreenContext &context, QString productGuid, RetrievalUtility &retrieval,
                                     double quantity);

// Applies the back end's promotion percentage to the product's top-level line of `basket`.
QCoro::Task<> applyPromotion(std::shared_ptr<Basket> basket, ScreenContext &context, QString productGuid);

} // namespace vantro
