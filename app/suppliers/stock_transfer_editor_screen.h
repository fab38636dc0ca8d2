// The editor of a stock transfer between two of the company's sites (type 4): the stock-document
// frame with "Transferring From *" and "Transferring To *" leading "General" (the same site may
// stand on both sides), no supplier and no delivery section, the header kept through the store's
// transfer update (which empties the delivery date and address), and the stock transfer PDF
// ("stock_transfer_<number>.pdf"). The transfer it is given was made and stored by the transfers list.
#pragma once

#include "suppliers/stock_document_frame.h"

namespace vantro {

class VDropdownStores;

class StockTransferEditorScreen : public StockDocumentFrame {
    Q_OBJECT
public:
    StockTransferEditorScreen(const ScreenContext &context, std::shared_ptr<SupplierOrder> document,
                              std::function<void()> onToggleSidebar, std::function<void()> onBack,
                              QWidget *parent = nullptr);

    VDropdownStores *fromDropdown() const { return m_fromDropdown; }
    VDropdownStores *toDropdown() const { return m_toDropdown; }
    QString sendingGuid() const { return m_sendingGuid; }
    QString receivingGuid() const { return m_receivingGuid; }
    // What choosing in the dropdowns does (empty: none).
    void chooseSending(const QString &guid);
    void chooseReceiving(const QString &guid);

protected:
    void addLeadingGeneralFields() override;
    void applyKindMode(bool editable) override;
    bool kindFieldsFilled() const override;
    QCoro::Task<> writeHeader(qint64 status, std::optional<QDateTime> date, double vat) override;

private:
    QString m_sendingGuid;
    QString m_receivingGuid;
    VDropdownStores *m_fromDropdown = nullptr;
    VDropdownStores *m_toDropdown = nullptr;
};

} // namespace vantro
