/*
 * Builds a label dialog from a list of products and their codes, and prints one label per button
 * press. The list is moved into the dialog at construction, and fillTiles() then turns it into
 * headings and tiles. Each tile's button starts printOne(), which works out the name and price
 * again with the same helpers as the tile, so both follow the same fallbacks.
 */
#include "suppliers/barcode_preview_received_modal.h"

#include "components/v_button.h"
#include "models/barcode.h"
#include "models/product.h"
#include "platform/uncaught.h"
#include "shell/label_dialog_services.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vantro {

namespace barcode_preview_received_detail {

QString receivedLabelName(const Product &product) {
    // Only a missing name is replaced; one that is present but empty stays empty.
    return product.name.value_or(QStringLiteral("Unknown Product"));
}

QString receivedLabelPrice(const Product &product) {
    // Two decimals at all times: 2.5 gives "2.50", and no price gives "0.00".
    return QString::number(product.sell.value_or(0.0), 'f', 2);
}

QString receivedDialogTitle(const std::vector<ProductWithBarcodes> &products) {
    // One product with one code gives the singular, while two products or one with two codes give
    // the plural. The size test comes before products[0], so an empty list is never indexed.
    const bool several = products.size() > 1 || (products.size() == 1 && products[0].barcodes.size() > 1);
    return several ? QStringLiteral("Print Barcodes") : QStringLiteral("Print Barcode");
}

} // namespace barcode_preview_received_detail

namespace bprd = barcode_preview_received_detail;

BarcodePreviewReceivedModal::BarcodePreviewReceivedModal(const ScreenContext &context,
                                                         std::vector<ProductWithBarcodes> products,
                                                         QWidget *parent)
    : BarcodeLabelDialog(labelDialogServices(context), bprd::receivedDialogTitle(products), parent)
    , m_products(std::move(products)) {
    setObjectName(QStringLiteral("BarcodePreviewReceivedModal"));
    // This has to wait until m_products is filled, and a virtual call from the base constructor
    // would not reach this class's fillTiles().
    rebuildTiles();
}

void BarcodePreviewReceivedModal::fillTiles() {
    for (const ProductWithBarcodes &entry : m_products) {
        if (!entry.product || entry.barcodes.empty())
            continue;
        const Product &product = *entry.product;
        QLabel *name = addHeading(bprd::receivedLabelName(product));
        name->setObjectName(QStringLiteral("barcodeProductName"));
        // The header row needs something to show: a name, or a price of its own.
        const bool header = !product.name.value_or(QString()).isEmpty() || product.sell.has_value();
        for (const auto &barcode : entry.barcodes) {
            // A null barcode and one without a value both become empty text, and are skipped
            // before the divider so that none is left without a tile.
            const QString value = barcode ? barcode->barcode.value_or(QString()) : QString();
            if (value.isEmpty())
                continue;
            addDivider();
            QHBoxLayout *row = addRow();
            addTile(row, value, bprd::receivedLabelName(product), bprd::receivedLabelPrice(product), header);
            row->addStretch(1);
            // The button holds its own share of the product and a copy of the code, since the
            // loop's references are gone by the time it is pressed.
            auto *print = new VSecondaryButton(
                QStringLiteral("Print"),
                [this, product = entry.product, value] { fireAndForget(printOne(product, value)); },
                row->parentWidget());
            print->setObjectName(QStringLiteral("barcodeTilePrint"));
            row->addWidget(print, 0, Qt::AlignVCenter);
        }
    }
}

// Both parameters are taken by value so that they live in the coroutine across the co_await. The
// product must not be null; fillTiles() has already passed over entries without one.
QCoro::Task<> BarcodePreviewReceivedModal::printOne(std::shared_ptr<const Product> product, QString value) {
    const QStringList values{value};
    auto receivedLabelName = bprd::receivedLabelName(*product);
    auto receivedLabelPrice = bprd::receivedLabelPrice(*product);
    co_await printLabels(values, std::move(receivedLabelName), std::move(receivedLabelPrice), true);
}

DialogLayer *showBarcodePreviewModal(QWidget *host, const ScreenContext &context,
                                     std::vector<ProductWithBarcodes> products) {
    // Callers must be ready for a null result, which also comes back when there is no host.
    if (products.empty() || !host)
        return nullptr;
    return BarcodeLabelDialog::present(host, new BarcodePreviewReceivedModal(context, std::move(products)));
}

} // namespace vantro
