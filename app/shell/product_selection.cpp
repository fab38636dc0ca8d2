#include "shell/product_selection.h"

#include "blocs/basket_bloc.h"
#include "blocs/doc_numbers.h"
#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "models/basket.h"
#include "models/product.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/permissions.h"
#include "shell/screen_context.h"

namespace vantro {

namespace product_selection_detail {

VariantChooser &variantChooser() {
    static VariantChooser chooser;
    return chooser;
}

DocNumberGenerator docNumbersOf(StoreRegistry &registry) {
    return [&registry](const QString &kind) { return generateDocNumber(registry, kind); };
}

} // namespace product_selection_detail

void setVariantChooser(VariantChooser chooser) { product_selection_detail::variantChooser() = std::move(chooser); }

void showVariantSelectionModal(ScreenContext &context, std::shared_ptr<Product> parent, ProductBloc &products,
                               VariantChosen chosen) {
    if (auto &chooser = product_selection_detail::variantChooser())
        chooser(context, std::move(parent), products, std::move(chosen));
    else
        debugLog(QStringLiteral("No variant chooser is installed"));
}

// The plain and variant paths; composites and promotions follow with the shell's selection rules.
QCoro::Task<> handleProductSelection(ScreenContext &context, QString productGuid, RetrievalUtility &retrieval,
                                     double quantity) {
    Q_UNUSED(retrieval);
    StoreRegistry &registry = context.registry;
    auto product = registry.get<ProductBloc>().productByGuid(productGuid);
    if (!product || !checkPermission(registry, QStringLiteral("Allow Sale")))
        co_return;
    auto &baskets = registry.get<BasketBloc>();
    const qint64 type = product->type.value_or(0);
    if (type == 1 || type == 4) {
        auto basket = co_await baskets.getMostRecentBasket(product_selection_detail::docNumbersOf(registry));
        co_await baskets.addOrUpdateBasketLine(basket, product, quantity);
        co_await applyPromotion(basket, context, productGuid);
    } else if (type == 3) {
        showVariantSelectionModal(context, product, registry.get<ProductBloc>(),
                                  [&context, &registry, quantity](std::shared_ptr<Product> child) {
                                      fireAndForget([](ScreenContext &context, StoreRegistry &registry,
                                                     std::shared_ptr<Product> child, double quantity) -> QCoro::Task<> {
                                          auto &baskets = registry.get<BasketBloc>();
                                          auto basket = co_await baskets.getMostRecentBasket(
                                              product_selection_detail::docNumbersOf(registry));
                                          co_await baskets.addOrUpdateBasketLine(basket, child, quantity);
                                          co_await applyPromotion(basket, context, child->guid.value_or(QString()));
                                      }(context, registry, std::move(child), quantity));
                                  });
    }
}

QCoro::Task<> applyPromotion(std::shared_ptr<Basket> basket, ScreenContext &context, QString productGuid) {
    Q_UNUSED(basket);
    Q_UNUSED(context);
    Q_UNUSED(productGuid);
    co_return;
}

} // namespace vantro
