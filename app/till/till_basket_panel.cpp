/*
 * Registers the basket widget with the till screen as two callbacks, one building it and one
 * handing it a basket and the loading state.
 */
#include "till/till_basket.h"
#include "till/till_screen.h"

namespace vantro {

// The print service is captured as a plain pointer, so it must outlive the registered panel.
void installTillBasketPanel(PrintService *printService) {
    TillBasketPanel panel;
    panel.create = [printService](ScreenContext &context, QWidget *parent) -> QWidget * {
        auto *basket = new VTillBasket(context, nullptr, parent);
        basket->setPrintService(printService);
        return basket;
    };
    panel.update = [](QWidget *widget, std::shared_ptr<Basket> basket, bool isLoading) {
        if (auto *panel = qobject_cast<VTillBasket *>(widget)) {
            panel->setLoading(isLoading);
            panel->setBasket(std::move(basket));
        }
    };
    setTillBasketPanel(std::move(panel));
}

} // namespace vantro
