// The detail of one earlier transaction, opened from the sales history.
#pragma once

#include <memory>

namespace vantro {

struct Basket;
struct ScreenContext;

// Opens the sale detail of the basket in a modal dialog and returns at once.
void showSaleDetailModal(ScreenContext &context, std::shared_ptr<Basket> basket);

} // namespace vantro
