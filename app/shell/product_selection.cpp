#include "shell/product_selection.h"

#include "blocs/basket_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/doc_numbers.h"
#include "blocs/product_bloc.h"
#include "blocs/promotion_bloc.h"
#include "blocs/sale_snapshot.h"
#include "blocs/store_registry.h"
#include "components/number_rule.h"
#include "components/toast_service.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/cents.h"
#include "models/composite.h"
#include "models/product.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "shell/permissions.h"
#include "shell/router.h"
#include "shell/sale_write_failure.h"
#include "shell/screen_context.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <cmath>

namespace vantro {

namespace product_selection_detail {

using Rows = std::vector<std::shared_ptr<Composite>>;

VariantChooser &variantChooser() {
    static VariantChooser chooser;
    return chooser;
}

DocNumberGenerator docNumbersOf(StoreRegistry &registry) {
    return [&registry](const QString &kind) { return generateDocNumber(registry, kind); };
}

// The rows that make up the composite now: not deleted, in box order.
Rows activeRows(ProductBloc &products, const QString &compositeGuid) {
    Rows rows;
    for (auto &row : products.compositeRows(compositeGuid))
        if (row && !row->deletedAt)
            rows.push_back(std::move(row));
    return rows;
}

// Whether the product may become a line of the sale: a selling price at all (none where the back
// end's was refused and the till held none), one a price field takes (a record from the back end
// or an older till may hold a negative or huge one) and a quantity above 0. Otherwise the cashier
// is told and nothing is added: never a line at 0.00 for a price the till does not know.
bool sellable(ScreenContext &context, const Product &product, double quantity) {
    const QString name = product.name.value_or(QStringLiteral("This product"));
    if (!product.sell) {
        debugLog(QStringLiteral("Not added to the sale: %1 (%2) has no selling price")
                     .arg(name, product.guid.value_or(QString())));
        VToastError::showToast(context.toasts,
                               name + QStringLiteral(" has no selling price and cannot be sold. Set its price "
                                                     "in Inventory and try again."),
                               QStringLiteral("Cannot add to the sale"));
        return false;
    }
    // The price first: a scanned weight of a product without a positive price comes as quantity 0.
    const bool priceFits = numberFits(*product.sell, NumberKind::Money);
    if (priceFits && numberFits(quantity, NumberKind::Quantity))
        return true;
    const QString message = !priceFits
                                ? name + QStringLiteral(" has a selling price of ") +
                                      storedAmountText(product.sell.value_or(0.0)) +
                                      QStringLiteral(". Correct its price in Inventory and try again.")
                                : QStringLiteral("The quantity must be above 0, up to 999,999,999.");
    VToastError::showToast(context.toasts, message, QStringLiteral("Cannot add to the sale"));
    return false;
}

// A product that could not be added (its line or the basket not stored: a full disk, say) is not
// on the sale: what the add had written is put back, and the cashier is told why it does not appear.
void tellNotAdded(ScreenContext &context, std::exception_ptr error, std::optional<SaleSnapshot> &before) {
    if (before)
        before->restore();
    tellSaleNotStored(context.toasts, sale_write_titles::add, QStringLiteral("The product was not added"), error);
}

double rowQuantity(const Composite &row) {
    return row.qty && std::isfinite(*row.qty) ? *row.qty : 1.0;
}

QCoro::Task<> addChosenVariant(ScreenContext &context, std::shared_ptr<Product> child, double quantity) {
    if (!sellable(context, *child, quantity))
        co_return;
    std::optional<SaleSnapshot> before;
    std::shared_ptr<Basket> basket;
    try {
        auto &baskets = context.registry.get<BasketBloc>();
        auto docNumbers = docNumbersOf(context.registry);
        basket = co_await baskets.getMostRecentBasket(std::move(docNumbers));
        before.emplace(baskets, std::vector{basket});
        co_await baskets.addOrUpdateBasketLine(basket, child, quantity);
    } catch (...) {
        tellNotAdded(context, std::current_exception(), before);
        co_return;
    }
    const QString guid = child->guid.value_or(QString());
    co_await applyPromotion(basket, context, guid);
}

QCoro::Task<> addChosenComponent(ScreenContext &context, std::shared_ptr<Basket> basket,
                                 std::shared_ptr<BasketLine> parentLine, std::shared_ptr<Product> child,
                                 double quantity) {
    auto &baskets = context.registry.get<BasketBloc>();
    std::optional<SaleSnapshot> before(std::in_place, baskets, std::vector{basket});
    try {
        co_await baskets.addOrUpdateCompositeBasketLine(basket, child, parentLine, quantity);
        // Written through the store, which keeps its indexes current.
        baskets.storeLineAndBasket(parentLine, basket);
    } catch (...) {
        tellNotAdded(context, std::current_exception(), before);
    }
}

QCoro::Task<> addComposite(ScreenContext &context, std::shared_ptr<Product> composite,
                           RetrievalUtility &retrieval, double quantity, std::optional<SaleSnapshot> &before) {
    StoreRegistry &registry = context.registry;
    auto &products = registry.get<ProductBloc>();
    auto &baskets = registry.get<BasketBloc>();
    const QString guid = composite->guid.value_or(QString());
    Rows rows = activeRows(products, guid);
    // Known offline, a composite without stored components is not waited on: the back end that
    // would give them is away.
    if (rows.empty() && registry.get<LocalConfigBloc>().knownOffline()) {
        debugLog(QStringLiteral("Device offline: the composite has no stored components"));
        co_return;
    }
    if (rows.empty()) {
        auto hooks = sessionHooksFor(context.router);
        co_await checkConnection(registry, nullptr, std::move(hooks));
        const SyncContext sync(registry);
        co_await retrieval.fetchUpsertCompositeProducts(sync, guid);
        rows = activeRows(products, guid);
        if (rows.empty())
            co_return;
    }
    // Asked of the rows as stored now (deleted ones included), so that rows just fetched count.
    const bool withVariant = baskets.compositeContainsVariant(products.compositeRows(guid));

    auto docNumbers = docNumbersOf(registry);
    auto basket = co_await baskets.getMostRecentBasket(std::move(docNumbers));
    before.emplace(baskets, std::vector{basket});
    std::shared_ptr<BasketLine> parentLine;
    if (withVariant) {
        // The parent line sells at the composite's price and its components' added: refused
        // whole, before any line is added, when that would pass what money holds.
        double sell = composite->sell.value_or(0.0);
        for (const auto &row : rows)
            if (auto component = products.productByGuid(row->productGuid.value_or(QString())))
                if (component->type.value_or(0) == 1 || component->type.value_or(0) == 4)
                    sell += component->sell.value_or(0.0);
        const QString refusal = baskets.amountRefusal(*basket, nullptr, quantity, sell);
        if (!refusal.isEmpty())
            throw BoundError(refusal);
    }
    if (withVariant)
        parentLine = co_await baskets.addAndRetreiveCompositeBasketLine(basket, composite, quantity);
    else
        parentLine = co_await baskets.addAndRetreiveBasketLine(basket, composite, quantity);
    for (const auto &row : rows) {
        auto component = products.productByGuid(row->productGuid.value_or(QString()));
        if (!component)
            continue;
        const double rowQty = rowQuantity(*row);
        if (!withVariant) {
            co_await baskets.addOrUpdateStandardCompositeBasketLine(basket, component, parentLine, rowQty);
            continue;
        }
        const qint64 type = component->type.value_or(0);
        if (type == 1 || type == 4) {
            co_await baskets.addOrUpdateCompositeBasketLine(basket, component, parentLine, rowQty);
        } else if (type == 3) {
            showVariantSelectionModal(
                context, component, products,
                [&context, basket, parentLine, rowQty](std::shared_ptr<Product> child) {
                    fireAndForget(addChosenComponent(context, basket, parentLine, std::move(child), rowQty));
                });
        }
    }
    co_await applyPromotion(basket, context, guid);
    // The parent line and the basket are written as they stand once the components are in,
    // through the store, which keeps its indexes current.
    baskets.storeLineAndBasket(parentLine, basket);
}

} // namespace product_selection_detail

void setVariantChooser(VariantChooser chooser) {
    product_selection_detail::variantChooser() = std::move(chooser);
}

void showVariantSelectionModal(ScreenContext &context, std::shared_ptr<Product> parent, ProductBloc &products,
                               VariantChosen chosen) {
    if (auto &chooser = product_selection_detail::variantChooser())
        chooser(context, std::move(parent), products, std::move(chosen));
    else
        debugLog(QStringLiteral("No variant chooser is installed"));
}

QCoro::Task<> handleProductSelection(ScreenContext &context, QString productGuid, RetrievalUtility &retrieval,
                                     double quantity) {
    StoreRegistry &registry = context.registry;
    std::optional<SaleSnapshot> before;
    try {
        auto product = registry.get<ProductBloc>().productByGuid(productGuid);
        if (!product || !checkPermission(registry, QStringLiteral("Allow Sale")))
            co_return;
        // A variant parent's own price is not sold: its chosen child is checked instead.
        if (product->type.value_or(0) != 3 && !product_selection_detail::sellable(context, *product, quantity))
            co_return;
        auto &baskets = registry.get<BasketBloc>();
        const qint64 type = product->type.value_or(0);
        if (type == 1 || type == 4) {
            auto docNumbers = product_selection_detail::docNumbersOf(registry);
            auto basket = co_await baskets.getMostRecentBasket(std::move(docNumbers));
            before.emplace(baskets, std::vector{basket});
            co_await baskets.addOrUpdateBasketLine(basket, product, quantity);
            // Added: the promotion's own failure is its own (the line stays).
            before.reset();
            co_await applyPromotion(basket, context, productGuid);
        } else if (type == 2) {
            co_await product_selection_detail::addComposite(context, product, retrieval, quantity, before);
        } else if (type == 3) {
            showVariantSelectionModal(context, product, registry.get<ProductBloc>(),
                                      [&context, quantity](std::shared_ptr<Product> child) {
                                          fireAndForget(product_selection_detail::addChosenVariant(
                                              context, std::move(child), quantity));
                                      });
        }
    } catch (...) {
        product_selection_detail::tellNotAdded(context, std::current_exception(), before);
    }
}

QCoro::Task<> applyPromotion(std::shared_ptr<Basket> basket, ScreenContext &context, QString productGuid) {
    StoreRegistry &registry = context.registry;
    auto &promotions = registry.get<PromotionBloc>();
    if (!basket || promotions.promotionBox().isEmpty())
        co_return;
    // Known offline: the back end that prices promotions is away, and a request would only wait
    // out its time limit; the line keeps the discount it has.
    if (registry.get<LocalConfigBloc>().knownOffline())
        co_return;
    const QString coupon =
        basket->coupon && !basket->coupon->isEmpty() ? *basket->coupon : QStringLiteral("null");
    const QString customer = basket->communityGuid && !basket->communityGuid->isEmpty()
                                 ? *basket->communityGuid
                                 : QStringLiteral("null");
    const std::optional<double> discount =
        co_await promotions.getPromotionDiscount(coupon, customer, productGuid);
    // No valid answer: the line keeps the discount it has (one set by hand included).
    if (!discount)
        co_return;
    // An answer that comes after the sale was completed or voided (the till went on without it)
    // changes none of its lines: a sale stands as it was paid.
    if (basket->status && *basket->status != 1 && *basket->status != 2)
        co_return;
    auto &baskets = registry.get<BasketBloc>();
    std::shared_ptr<BasketLine> line;
    for (const auto &candidate : baskets.basketLines(basket->guid.value_or(QString()))) {
        if (candidate && candidate->productGuid == productGuid &&
            candidate->parent.value_or(QString()).isEmpty()) {
            line = candidate;
            break;
        }
    }
    if (!line)
        co_return;
    BasketLineChange change;
    change.withDiscount(*discount, DiscountMode::percentage);
    SaleSnapshot before(baskets, {basket});
    try {
        co_await baskets.updateBasketLine(basket, line, change);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        debugLog(QStringLiteral("Error applying promotion: ") + errorText(error));
        // Only a refused write is told: the line keeps the discount it has, as stored.
        try {
            std::rethrow_exception(error);
        } catch (const DbError &) {
            before.restore();
            tellSaleNotStored(context.toasts, sale_write_titles::change,
                              QStringLiteral("The promotion was not applied"), error);
        } catch (...) {
        }
    }
}

} // namespace vantro
