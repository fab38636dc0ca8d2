/*
 * Adds the two sites of a stock transfer to the shared stock-document frame. The chosen guids live
 * in two members: the constructor fills them from the document, the dropdowns change them and
 * writeHeader() copies them into the header it hands to the store. The overrides supply what
 * differs for this kind, namely the leading fields, their enabled state, the check that they are
 * filled and the header's update.
 */
#include "suppliers/stock_transfer_editor_screen.h"

#include "blocs/store_registry.h"
#include "blocs/supplier_order_bloc.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/v_text_fields.h"
#include "models/supplier_order.h"
#include "pdfs/supplier_document_data.h"
#include "platform/log.h"
#include "suppliers/stock_document_choosers.h"

namespace vantro {

namespace stock_transfer_editor_detail {

StockDocumentTexts transferTexts() {
    StockDocumentTexts texts;
    texts.name = QStringLiteral("transfer");
    texts.newTitle = QStringLiteral("New Stock Transfer");
    texts.storedTitle = QStringLiteral("Stock Transfer");
    texts.addHeading = QStringLiteral("Add Products to Transfer");
    texts.shownHeading = QStringLiteral("Products Transferred");
    texts.discardTitle = QStringLiteral("Discard Stock Transfer?");
    texts.discardText =
        QStringLiteral("Are you sure you want to discard this Stock Transfer? This action cannot be undone.");
    texts.delivery = false;
    texts.document = SupplierDocumentKind::Transfer;
    return texts;
}

} // namespace stock_transfer_editor_detail

// The document is copied into the frame, not moved, because its guids are still read below. They
// are set before build(), since the dropdowns start from them. build() runs here because virtual
// calls made in the base constructor would not reach this class's overrides.
StockTransferEditorScreen::StockTransferEditorScreen(const ScreenContext &context,
                                                     std::shared_ptr<SupplierOrder> document,
                                                     std::function<void()> onToggleSidebar,
                                                     std::function<void()> onBack, QWidget *parent)
    : StockDocumentFrame(context, document, stock_transfer_editor_detail::transferTexts(),
                         std::move(onToggleSidebar), std::move(onBack), parent) {
    setObjectName(QStringLiteral("StockTransferEditorScreen"));
    m_sendingGuid = document->sendingLocationGuid.value_or(QString());
    m_receivingGuid = document->receivingLocationGuid.value_or(QString());
    build();
}

void StockTransferEditorScreen::addLeadingGeneralFields() {
    // The names are read once, here; a choice only changes the guid the dropdown reports.
    m_fromDropdown = newSiteChooser(context().registry, m_sendingGuid,
                                    [this](const QString &guid) { chooseSending(guid); });
    m_fromDropdown->setObjectName(QStringLiteral("transferFrom"));
    addGeneralField(QStringLiteral("Transferring From *"), m_fromDropdown);
    m_toDropdown = newSiteChooser(context().registry, m_receivingGuid,
                                  [this](const QString &guid) { chooseReceiving(guid); });
    m_toDropdown->setObjectName(QStringLiteral("transferTo"));
    addGeneralField(QStringLiteral("Transferring To *"), m_toDropdown);
}

// An empty guid clears the site, after which kindFieldsFilled() answers false.
void StockTransferEditorScreen::chooseSending(const QString &guid) {
    m_sendingGuid = guid;
    debugLog(guid);
    giveKeysBack();
}

void StockTransferEditorScreen::chooseReceiving(const QString &guid) {
    m_receivingGuid = guid;
    debugLog(guid);
    giveKeysBack();
}

// Both dropdown pointers are null until addLeadingGeneralFields() has run, so this must come after
// it.
void StockTransferEditorScreen::applyKindMode(bool editable) {
    m_fromDropdown->setEnabledFlag(editable);
    m_toDropdown->setEnabledFlag(editable);
}

// Only emptiness is checked: "A" with "A" passes, "A" with an empty guid does not.
bool StockTransferEditorScreen::kindFieldsFilled() const {
    return !m_sendingGuid.isEmpty() && !m_receivingGuid.isEmpty();
}

QCoro::Task<> StockTransferEditorScreen::writeHeader(qint64 status, std::optional<QDateTime> date,
                                                     double vat) {
    // The texts, guids and total are all read before the co_await, so edits made while the store
    // works do not reach this header.
    StockTransferHeader header;
    header.note = noteField()->text();
    header.reference = referenceField()->text();
    header.status = status;
    header.sendingLocationGuid = m_sendingGuid;
    header.receivingLocationGuid = m_receivingGuid;
    header.excl = exclusiveTotal();
    header.vat = vat;
    header.date = std::move(date);
    // The move below empties this local copy and leaves the frame's own pointer in place.
    auto transfer = document();
    co_await context().registry.get<SupplierOrderBloc>().updateStockTransfer(std::move(transfer),
                                                                             std::move(header));
}

} // namespace vantro
