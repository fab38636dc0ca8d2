// The labels of the products on a received-stock document: the kit's label dialog listing, for each
// product with barcodes, its name and one tile for each of its codes that is not empty, each with a
// "Print" button that prints that one label. The quantities received do not count: each press gives
// one label.
#pragma once

#include "components/barcode_label_dialog.h"
#include "shell/screen_context.h"

#include <memory>
#include <vector>

namespace vantro {

struct Barcode;
struct Product;

// A product and the codes its labels carry (its stored barcodes, or one made of its SKU).
struct ProductWithBarcodes {
    std::shared_ptr<const Product> product;
    std::vector<std::shared_ptr<const Barcode>> barcodes;
};

class BarcodePreviewReceivedModal : public BarcodeLabelDialog {
    Q_OBJECT
public:
    // The context must outlive the dialog.
    BarcodePreviewReceivedModal(const ScreenContext &context, std::vector<ProductWithBarcodes> products,
                                QWidget *parent = nullptr);

    const std::vector<ProductWithBarcodes> &products() const { return m_products; }
    // Prints the label of one code of one of the listed products.
    QCoro::Task<> printOne(std::shared_ptr<const Product> product, QString value);

protected:
    void fillTiles() override;

private:
    std::vector<ProductWithBarcodes> m_products;
};

// The dialog for these products slid up over the host's window; none for an empty list.
DialogLayer *showBarcodePreviewModal(QWidget *host, const ScreenContext &context,
                                     std::vector<ProductWithBarcodes> products);

} // namespace vantro
