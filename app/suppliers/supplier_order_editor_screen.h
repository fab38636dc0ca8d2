// The editor of a stock order to a supplier (type 1): the stock-document frame with the supplier
// chooser in "General", the delivery section, and the stock order PDF ("order_<number>.pdf"). The order it
// is given was made and stored by the order list; Process completes it and sends it, Save Draft
// keeps it as a draft, Delete removes it from the till.
#pragma once

#include "suppliers/stock_document_frame.h"

namespace vantro {

class VDropdownCommunities;

class SupplierOrderEditorScreen : public StockDocumentFrame {
    Q_OBJECT
public:
    SupplierOrderEditorScreen(const ScreenContext &context, std::shared_ptr<SupplierOrder> document,
                              std::function<void()> onToggleSidebar, std::function<void()> onBack,
                              QWidget *parent = nullptr);

    VDropdownCommunities *supplierDropdown() const { return m_supplierDropdown; }
    QString supplierGuid() const { return m_supplierGuid; }
    // What choosing a supplier in the dropdown does (empty: none).
    void chooseSupplier(const QString &guid);

protected:
    void addGeneralFields() override;
    void applyKindMode(bool editable) override;
    bool kindFieldsFilled() const override;
    void fillHeader(SupplierOrderHeader &header) const override;

private:
    QString m_supplierGuid;
    VDropdownCommunities *m_supplierDropdown = nullptr;
};

} // namespace vantro
