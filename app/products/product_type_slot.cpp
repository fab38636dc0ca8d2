/*
 * Builds the closing section of a product form from plain widgets: a thin divider, a heading and
 * one bordered card with a title and a subtitle. The card looks the same for whatever product is
 * passed in; nothing is read from the record or written to it. Colours are taken from the theme
 * once, while the widgets are built.
 */
#include "products/product_type_slot.h"

#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "manage/manage_label.h"
#include "models/product.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace vantro {

// Until the type tabs are built, the chosen card of a standard product stands in their place.
QWidget *productTypeTabs(const ScreenContext &, std::shared_ptr<Product>, QWidget *parent) {
    const Theme &theme = ThemeService::current();
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("productTypeTabs"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The #id selector confines the border and fill to the card; without it the labels inside
    // would take them too. HexArgb keeps the alpha channel, so 0.5 and 0.1 show as tints, where a
    // plain name() would give solid colours.
    card->setStyleSheet(
        QStringLiteral("#productTypeTabs { border: 2px solid %1; border-radius: 11px; background: %2; }")
            .arg(withOpacity(theme.primary, 0.5).name(QColor::HexArgb),
                 withOpacity(theme.primary, 0.1).name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(5);
    auto *title = manageLabel(QStringLiteral("Standard"), 14, QFont::DemiBold, card);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *subtitle = manageLabel(QStringLiteral("Single item that has its own SKU and inventory"), 12,
                                 QFont::Normal, card);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    return card;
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
    // The fill of the one-pixel frame is the line itself, so the frame's own border is switched
    // off.
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;")
                               .arg(ThemeService::current().divider.name(QColor::HexArgb)));
    column->addWidget(divider);
    column->addWidget(manageLabel(QStringLiteral("Inventory Management"), 18, QFont::DemiBold, section));
    column->addWidget(productTypeTabs(context, std::move(product), section));
    return section;
}

} // namespace vantro
