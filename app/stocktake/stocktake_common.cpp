/*
 * Answers small questions for the stock-take screens and hands their documents what they print.
 * StockTakeProductLook copies the category list when it is made and the much larger variant
 * catalogue at the first variant it names, then works from those copies, so one object suits one
 * table fill and not a long life. The document functions are independent of it: one snapshots
 * three boxes, the other turns a caught exception into a log line and a toast.
 */
#include "stocktake/stocktake_common.h"

#include "blocs/attribute_line_bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "components/display_helpers.h"
#include "components/theme/theme.h"
#include "components/toast_service.h"
#include "models/attribute_line.h"
#include "models/local_config.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "models/v_category.h"
#include "pdfs/document_sources.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QPainter>

namespace vantro {

bool stockTakeTillOnline(StoreRegistry &registry) {
    const auto configs = registry.get<LocalConfigBloc>().localConfigBox().values();
    // An empty box and a null first entry both count as offline, so front() is reached only when
    // there is something in the list.
    return !configs.empty() && configs.front() && configs.front()->isOnline;
}

StockTakeProductLook::StockTakeProductLook(StoreRegistry &registry)
    : m_registry(registry)
    , m_categories(registry.get<CategoryBloc>().categoryBox().values()) {}

StockTakeProductLook::~StockTakeProductLook() = default;

QString StockTakeProductLook::nameOf(const Product *product) {
    if (product && product->type == kVariantChild) {
        // Three whole boxes are read here, once per object. The flag is set after the last read,
        // so if one of them throws, the next variant starts the reading again.
        if (!m_variantsRead) {
            m_allProducts = m_registry.get<ProductBloc>().productBox().values();
            m_joins =
                m_registry.get<ProductVariantAttributeJoinBloc>().productVariantAttributeJoinBox().values();
            m_attributeLines = m_registry.get<AttributeLineBloc>().attributeLineBox().values();
            m_variantsRead = true;
        }
        return getVariantProductName(*product, m_allProducts, m_joins, m_attributeLines);
    }
    return product && product->name ? *product->name : QStringLiteral("Unknown Product");
}

QPixmap StockTakeProductLook::pictureOf(const Product *product) {
    if (product && product->imagePath && !product->imagePath->isEmpty()) {
        QPixmap image(*product->imagePath);
        // An image that cannot be loaded falls through to the drawn tile below, as if the product
        // had no path.
        if (!image.isNull())
            return image.scaled(40, 40, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }
    const QColor tile = product ? categoryColor(*product, m_categories) : QColor(kGrey);
    QPixmap pixmap(40, 40);
    // A new pixmap's contents are undefined, and the corners outside the rounded square are not
    // painted, so it is cleared first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(0, 0, 40, 40), 6, 6);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(11);
    painter.setFont(font);
    painter.setPen(inkOn(tile));
    painter.drawText(QRect(0, 0, 40, 40), Qt::AlignCenter, tileTextOf(product));
    return pixmap;
}

QString StockTakeProductLook::tileTextOf(const Product *product) {
    return product ? productTileText(product->name) : QString();
}

std::unique_ptr<DocumentListSources> stockTakeDocumentSources(StoreRegistry &registry) {
    DocumentListSources::Lists lists;
    lists.records.sites = registry.get<SiteBloc>().siteBox().values();
    lists.records.products = registry.get<ProductBloc>().productBox().values();
    lists.records.generalSettings = registry.get<GeneralSettingBloc>().generalSettingBox().values();
    // The lists hold their own vectors and are moved into the sources, so boxes that gain or lose
    // records later do not change which ones the document lists.
    return std::make_unique<DocumentListSources>(std::move(lists));
}

void reportStockTakeDocumentError(ToastPresenter &toasts, std::exception_ptr error) {
    const QString text = errorText(error);
    debugLog(QStringLiteral("Error showing stocktake document: ") + text);
    VToastError::showToast(toasts, QStringLiteral("The document could not be shown: ") + text,
                           QStringLiteral("Document Not Shown"),
                           ToastOptions{Qt::AlignTop | Qt::AlignRight, {}, ToastType::Error});
}

} // namespace vantro
