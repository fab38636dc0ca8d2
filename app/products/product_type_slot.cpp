#include "products/product_type_slot.h"

#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "manage/manage_label.h"
#include "models/product.h"
#include "products/product_type_tabs.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace vantro {

QWidget *productTypeTabs(const ScreenContext &context, std::shared_ptr<Product> product, QWidget *parent) {
    return new ProductTypeTabs(context, std::move(product), parent);
}

QWidget *inventoryManagementSection(const ScreenContext &context, std::shared_ptr<Product> product,
                                    QWidget *parent) {
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("inventoryManagement"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(14);
    auto *divider = new QFrame(section);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;")
                               .arg(ThemeService::current().divider.name(QColor::HexArgb)));
    column->addWidget(divider);
    column->addWidget(manageLabel(QStringLiteral("Inventory Management"), 18, QFont::DemiBold, section));
    column->addWidget(productTypeTabs(context, std::move(product), section));
    return section;
}

} // namespace vantro
