// The editor of a return of stock to a supplier (type 3): the stock-document frame with the
// supplier and the location the stock leaves ("Return From *", kept in sendingLocationGuid) in
// "General", the delivery section, and the stock return PDF ("stock_return_<number>.pdf"). The return it is
// given was made and stored by the return list.
#pragma once

#include "suppliers/stock_document_frame.h"

namespace vantro {

class VDropdownCommunities;
class VDropdownStores;

class SupplierReturnEditorScreen : public StockDocumentFrame {
    Q_OBJECT
public:
    SupplierReturnEditorScreen(const ScreenContext &context, std::shared_ptr<SupplierOrder> document,
                               std::function<void()> onToggleSidebar, std::function<void()> onBack,
                               QWidget *parent = nullptr);

    VDropdownCommunities *supplierDropdown() const { return m_supplierDropdown; }
    VDropdownStores *locationDropdown() const { return m_locationDropdown; }
    QString supplierGuid() const { return m_supplierGuid; }
    QString locationGuid() const { return m_locationGuid; }
    // What choosing in the dropdowns does (empty: none).
    void chooseSupplier(const QString &guid);
    void chooseLocation(const QString &guid);

protected:
    void addGeneralFields() override;
    void applyKindMode(bool editable) override;
    bool kindFieldsFilled() const override;
    void fillHeader(SupplierOrderHeader &header) const override;

private:
    QString m_supplierGuid;
    QString m_locationGuid;
    VDropdownCommunities *m_supplierDropdown = nullptr;
    VDropdownStores *m_locationDropdown = nullptr;
};

} // namespace vantro
