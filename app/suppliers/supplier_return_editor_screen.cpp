/*
 * Supplies what a stock return adds to the stock-document frame: its wording, and choosers for the
 * supplier and for the location the stock leaves. Both guids are copied out of the document on
 * construction, seed the two dropdowns, and are overwritten by the choose methods.
 * kindFieldsFilled and fillHeader read these copies, so a choice reaches a header only through
 * fillHeader.
 */
#include "suppliers/supplier_return_editor_screen.h"

#include "blocs/supplier_order_bloc.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "models/supplier_order.h"
#include "pdfs/supplier_document_data.h"
#include "platform/log.h"
#include "suppliers/stock_document_choosers.h"

namespace vantro {

namespace supplier_return_editor_detail {

StockDocumentTexts returnTexts() {
    StockDocumentTexts texts;
    texts.name = QStringLiteral("return");
    texts.newTitle = QStringLiteral("New Stock Return");
    texts.storedTitle = QStringLiteral("Stock Return");
    texts.addHeading = QStringLiteral("Add Products to Return");
    texts.shownHeading = QStringLiteral("Products Returned");
    texts.discardTitle = QStringLiteral("Discard Stock Return?");
    texts.discardText =
        QStringLiteral("Are you sure you want to discard this Stock Return? This action cannot be undone.");
    texts.delivery = true;
    texts.document = SupplierDocumentKind::Return;
    return texts;
}

} // namespace supplier_return_editor_detail

SupplierReturnEditorScreen::SupplierReturnEditorScreen(const ScreenContext &context,
                                                       std::shared_ptr<SupplierOrder> document,
                                                       std::function<void()> onToggleSidebar,
                                                       std::function<void()> onBack, QWidget *parent)
    : StockDocumentFrame(context, document, supplier_return_editor_detail::returnTexts(),
                         std::move(onToggleSidebar), std::move(onBack), parent) {
    setObjectName(QStringLiteral("SupplierReturnEditorScreen"));
    m_supplierGuid = document->supplierGuid.value_or(QString());
    // The sending side is read here and written back in fillHeader; the two must name the same
    // field, or a stored return would reopen with another location than the one chosen. A missing
    // value becomes the empty text, which means not chosen.
    m_locationGuid = document->sendingLocationGuid.value_or(QString());
    // Both guids must be set by now, because addGeneralFields passes them to the choosers as
    // starting values. Calling it here rather than in the base constructor lets virtual calls
    // reach this class's overrides.
    build();
}

void SupplierReturnEditorScreen::addGeneralFields() {
    m_supplierDropdown = newSupplierChooser(context().registry, m_supplierGuid,
                                            [this](const QString &guid) { chooseSupplier(guid); });
    m_supplierDropdown->setObjectName(QStringLiteral("returnSupplier"));
    addGeneralField(QStringLiteral("Choose a Supplier *"), m_supplierDropdown);
    m_locationDropdown = newSiteChooser(context().registry, m_locationGuid,
                                        [this](const QString &guid) { chooseLocation(guid); });
    m_locationDropdown->setObjectName(QStringLiteral("returnLocation"));
    addGeneralField(QStringLiteral("Return From *"), m_locationDropdown);
}

void SupplierReturnEditorScreen::chooseSupplier(const QString &guid) {
    m_supplierGuid = guid;
    debugLog(guid);
    giveKeysBack();
}

void SupplierReturnEditorScreen::chooseLocation(const QString &guid) {
    m_locationGuid = guid;
    debugLog(guid);
    giveKeysBack();
}

void SupplierReturnEditorScreen::applyKindMode(bool editable) {
    // Both dropdowns are created in addGeneralFields and are null before it has run, so the mode
    // can be applied only after that.
    m_supplierDropdown->setEnabledFlag(editable);
    m_locationDropdown->setEnabledFlag(editable);
}

bool SupplierReturnEditorScreen::kindFieldsFilled() const {
    // Both are required: a return with a supplier but an empty location still counts as unfilled.
    return !m_locationGuid.isEmpty() && !m_supplierGuid.isEmpty();
}

void SupplierReturnEditorScreen::fillHeader(SupplierOrderHeader &header) const {
    header.supplierGuid = m_supplierGuid;
    // The stock leaves this location, so it goes into the sending field; the editor of received
    // stock fills the receiving one instead.
    header.sendingLocationGuid = m_locationGuid;
}

} // namespace vantro
