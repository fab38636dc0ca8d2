// Where both product editors place the product-type tabs under "Inventory Management".
#pragma once

#include "shell/screen_context.h"

#include <memory>

class QWidget;

namespace vantro {

struct Product;

// The type tabs for the product (the very record the editor works on).
QWidget *productTypeTabs(const ScreenContext &context, std::shared_ptr<Product> product, QWidget *parent);

// A divider, the heading "Inventory Management" and the type tabs: the end of both editors' forms.
QWidget *inventoryManagementSection(const ScreenContext &context, std::shared_ptr<Product> product,
                                    QWidget *parent = nullptr);

} // namespace vantro
