// The editor of stock received (type 2, from a supplier) and of an incoming stock transfer (type 5,
// made by the back end for this site): the stock-document frame, editable while the document is a
// draft (status 0), with the supplier (not on incoming transfers) and the receiving location in
// "General", no delivery section, "Print Barcodes" in both modes and the stock receipt PDF
// ("stock_receipt_<number>.pdf"). Process books the stock and then reads this site's on-hand stock again;
// Save Draft also sends the draft's lines and header as updates; Delete asks for the manager PIN on
// an incoming transfer and tells the back end before the document leaves the till.
#pragma once

#include "suppliers/stock_document_frame.h"

namespace vantro {

class DialogLayer;
class VDropdownCommunities;
class VDropdownStores;
class VSecondaryButton;
struct ProductWithBarcodes;

class SupplierInvoicesEditorScreen : public StockDocumentFrame {
    Q_OBJECT
public:
    SupplierInvoicesEditorScreen(const ScreenContext &context, std::shared_ptr<SupplierOrder> document,
                                 std::function<void()> onToggleSidebar, std::function<void()> onBack,
                                 QWidget *parent = nullptr);

    // None on an incoming transfer.
    VDropdownCommunities *supplierDropdown() const { return m_supplierDropdown; }
    VDropdownStores *locationDropdown() const { return m_locationDropdown; }
    QString supplierGuid() const { return m_supplierGuid; }
    QString locationGuid() const { return m_locationGuid; }
    void chooseSupplier(const QString &guid);
    void chooseLocation(const QString &guid);

    // One entry per line whose product is stored: its barcodes, or one made of its SKU.
    std::vector<ProductWithBarcodes> labelProducts() const;
    // "Print Barcodes": the label dialog, or none when no line has a stored product.
    DialogLayer *printBarcodes();

protected:
    bool isEditableDocument(const SupplierOrder &document) const override;
    void addGeneralFields() override;
    void applyKindMode(bool editable) override;
    bool kindFieldsFilled() const override;
    void fillHeader(SupplierOrderHeader &header) const override;
    QCoro::Task<> documentSent() override;
    QCoro::Task<> draftSaved() override;
    QCoro::Task<bool> mayDiscard() override;
    QCoro::Task<> discardDocument() override;

private:
    bool isIncomingTransfer() const;

    QString m_supplierGuid;
    QString m_locationGuid;
    VDropdownCommunities *m_supplierDropdown = nullptr;
    VDropdownStores *m_locationDropdown = nullptr;
};

} // namespace vantro
