/*
 * Fills the label dialog with tiles for a list of codes and sends one code or the whole list to
 * printLabels(). The opening function turns the product into plain texts first, so the dialog
 * keeps no link to the record and later edits do not reach it.
 */
#include "products/barcode_preview_modal.h"

#include "components/v_button.h"
#include "models/product.h"
#include "platform/uncaught.h"
#include "products/pricing.h"
#include "shell/label_dialog_services.h"

#include <QHBoxLayout>

namespace vantro {

// The title is chosen from the parameter, because the base class is set up before m_values takes
// the list over.
BarcodePreviewModal::BarcodePreviewModal(const ScreenContext &context, QString productName, QString priceText,
                                         QStringList values, QWidget *parent)
    : BarcodeLabelDialog(
          labelDialogServices(context),
          values.size() > 1 ? QStringLiteral("Print Barcodes") : QStringLiteral("Print Barcode"), parent)
    , m_productName(std::move(productName))
    , m_priceText(std::move(priceText))
    , m_values(std::move(values)) {
    setObjectName(QStringLiteral("BarcodePreviewModal"));
    auto *printAllButton = new VButtonPrimaryLarge(
        m_values.size() > 1 ? QStringLiteral("Print All") : QStringLiteral("Print"),
        [this] { fireAndForget(printAll()); }, this);
    printAllButton->setObjectName(QStringLiteral("barcodePrintAll"));
    addFooter(printAllButton);
    // Done here and not in the base constructor, where a call to fillTiles() would not reach this
    // class's version.
    rebuildTiles();
}

// Empty values get no tile but still count for the form: "123" and an empty value give one tile,
// with its own print button.
void BarcodePreviewModal::fillTiles() {
    const bool several = m_values.size() > 1;
    // The caller's name and price always fill the header row of a 29 mm label.
    const bool header = !m_productName.isEmpty() || !m_priceText.isEmpty();
    for (const QString &value : m_values) {
        if (value.isEmpty())
            continue;
        addDivider();
        QHBoxLayout *row = addRow();
        if (several) {
            addTile(row, value, m_productName, m_priceText, header);
            row->addStretch(1);
            auto *print = new VSecondaryButton(
                QStringLiteral("Print"), [this, value] { fireAndForget(printOne(value)); },
                row->parentWidget());
            print->setObjectName(QStringLiteral("barcodeTilePrint"));
            row->addWidget(print, 0, Qt::AlignVCenter);
        } else {
            row->addStretch(1);
            addTile(row, value, m_productName, m_priceText, header);
            row->addStretch(1);
        }
    }
}

QCoro::Task<> BarcodePreviewModal::printOne(QString value) {
    // The list lives in the coroutine's frame, so it lasts until printing has ended.
    const QStringList values{value};
    co_await printLabels(values, m_productName, m_priceText, true);
}

QCoro::Task<> BarcodePreviewModal::printAll() {
    co_await printLabels(m_values, m_productName, m_priceText, false);
}

DialogLayer *showBarcodePreviewModal(QWidget *host, const ScreenContext &context, const Product &product,
                                     QStringList values) {
    if (values.isEmpty() || !host)
        return nullptr;
    auto *modal = new BarcodePreviewModal(
        context, product.name.value_or(QStringLiteral("Unknown Product")),
        product.sell ? pricing::twoDecimals(*product.sell) : QStringLiteral("0.00"), std::move(values));
    return BarcodeLabelDialog::present(host, modal);
}

} // namespace vantro
