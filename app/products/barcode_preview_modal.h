// The label preview of a product's barcodes: the kit's label dialog with one tile for each code of
// the product, a "Print" button on each when there are several, and printing one label or all of
// them (one page each) from the button under the list.
#pragma once

#include "components/barcode_label_dialog.h"
#include "shell/screen_context.h"

namespace vantro {

struct Product;

class BarcodePreviewModal : public BarcodeLabelDialog {
    Q_OBJECT
public:
    // The context must outlive the dialog.
    BarcodePreviewModal(const ScreenContext &context, QString productName, QString priceText,
                        QStringList values, QWidget *parent = nullptr);

    QString productName() const { return m_productName; }
    QString priceText() const { return m_priceText; }
    QStringList values() const { return m_values; }

    // Prints one value (a tile's button) or the whole list (the bottom button).
    QCoro::Task<> printOne(QString value);
    QCoro::Task<> printAll();

protected:
    void fillTiles() override;

private:
    QString m_productName;
    QString m_priceText;
    QStringList m_values;
};

// Slides the preview up over the host's window for the product's name and price and these values;
// an empty list opens nothing (null).
DialogLayer *showBarcodePreviewModal(QWidget *host, const ScreenContext &context, const Product &product,
                                     QStringList values);

} // namespace vantro
