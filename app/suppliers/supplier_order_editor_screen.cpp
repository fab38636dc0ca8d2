/*
 * Supplies what a stock order adds to the stock-document frame: its wording, a supplier chooser
 * and the header field that chooser fills. The constructor copies the supplier out of the document
 * into m_supplierGuid, the dropdown starts from that copy, and a choice overwrites the copy alone.
 * kindFieldsFilled and fillHeader then read the copy, so the document itself is not touched by
 * choosing.
 */
#include "suppliers/supplier_order_editor_screen.h"

#include "blocs/supplier_order_bloc.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "models/supplier_order.h"
#include "pdfs/supplier_document_data.h"
#include "platform/log.h"
#include "suppliers/stock_document_choosers.h"

namespace vantro {

namespace supplier_order_editor_detail {

StockDocumentTexts orderTexts() {
    StockDocumentTexts texts;
    texts.name = QStringLiteral("order");
    texts.newTitle = QStringLiteral("New Stock Order");
    texts.storedTitle = QStringLiteral("Stock Order");
    texts.addHeading = QStringLiteral("Add Products to Order");
    texts.shownHeading = QStringLiteral("Products Ordered");
    texts.discardTitle = QStringLiteral("Discard Stock Order?");
    texts.discardText =
        QStringLiteral("Are you sure you want to discard this Stock Order? This action cannot be undone.");
    texts.delivery = true;
    texts.document = SupplierDocumentKind::Order;
    return texts;
}

} // namespace supplier_order_editor_detail

SupplierOrderEditorScreen::SupplierOrderEditorScreen(const ScreenContext &context,
                                                     std::shared_ptr<SupplierOrder> document,
                                                     std::function<void()> onToggleSidebar,
                                                     std::function<void()> onBack, QWidget *parent)
    : StockDocumentFrame(context, document, supplier_order_editor_detail::orderTexts(),
                         std::move(onToggleSidebar), std::move(onBack), parent) {
    setObjectName(QStringLiteral("SupplierOrderEditorScreen"));
    // The frame was given a copy of the pointer, not a moved one, so document can still be read
    // here. A document without a supplier gives the empty text, which kindFieldsFilled counts as
    // not chosen.
    m_supplierGuid = document->supplierGuid.value_or(QString());
    // Comes after the guid is set, because addGeneralFields hands that guid to the chooser as its
    // starting value. It is called from this constructor since virtual calls made while the base
    // is being constructed would not reach the overrides below.
    build();
}

void SupplierOrderEditorScreen::addGeneralFields() {
    m_supplierDropdown = newSupplierChooser(context().registry, m_supplierGuid,
                                            [this](const QString &guid) { chooseSupplier(guid); });
    m_supplierDropdown->setObjectName(QStringLiteral("orderSupplier"));
    addGeneralField(QStringLiteral("Choose a Supplier *"), m_supplierDropdown);
}

void SupplierOrderEditorScreen::chooseSupplier(const QString &guid) {
    m_supplierGuid = guid;
    debugLog(guid);
    giveKeysBack();
}

void SupplierOrderEditorScreen::applyKindMode(bool editable) {
    // Needs addGeneralFields to have run: the pointer is null until then.
    m_supplierDropdown->setEnabledFlag(editable);
}

bool SupplierOrderEditorScreen::kindFieldsFilled() const {
    return !m_supplierGuid.isEmpty();
}

void SupplierOrderEditorScreen::fillHeader(SupplierOrderHeader &header) const {
    header.supplierGuid = m_supplierGuid;
}

} // namespace vantro
