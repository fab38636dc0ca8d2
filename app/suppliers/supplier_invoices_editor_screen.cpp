#include "suppliers/supplier_invoices_editor_screen.h"

#include "blocs/barcode_bloc.h"
#include "blocs/local_config_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/supplier_order_bloc.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "models/barcode.h"
#include "models/product.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "pdfs/supplier_document_data.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/manager_pin_dialog.h"
#include "suppliers/barcode_preview_received_modal.h"
#include "suppliers/stock_document_choosers.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

namespace vantro {

namespace supplier_invoices_editor_detail {

StockDocumentTexts receivedTexts() {
    StockDocumentTexts texts;
    texts.name = QStringLiteral("received");
    texts.newTitle = QStringLiteral("Receive New Stock");
    texts.storedTitle = QStringLiteral("Stock Received");
    texts.storedFallback = QStringLiteral("Stock Recieved");
    texts.addHeading = QStringLiteral("Add Products Received");
    texts.shownHeading = QStringLiteral("Products Received");
    texts.discardTitle = QStringLiteral("Discard Stock Received?");
    texts.discardText =
        QStringLiteral("Are you sure you want to discard Stock Received? This action cannot be undone.");
    texts.delivery = false;
    texts.document = SupplierDocumentKind::Receipt;
    return texts;
}

} // namespace supplier_invoices_editor_detail

SupplierInvoicesEditorScreen::SupplierInvoicesEditorScreen(const ScreenContext &context,
                                                           std::shared_ptr<SupplierOrder> document,
                                                           std::function<void()> onToggleSidebar,
                                                           std::function<void()> onBack, QWidget *parent)
    : StockDocumentFrame(context, document, supplier_invoices_editor_detail::receivedTexts(),
                         std::move(onToggleSidebar), std::move(onBack), parent) {
    setObjectName(QStringLiteral("SupplierInvoicesEditorScreen"));
    m_supplierGuid = document->supplierGuid.value_or(QString());
    m_locationGuid = document->receivingLocationGuid.value_or(QString());
    auto *labels = new VSecondaryButton(
        QStringLiteral("Print Barcodes"), [this] { printBarcodes(); }, this);
    labels->setObjectName(QStringLiteral("receivedPrintBarcodes"));
    addHeaderButton(labels);
    build();
}

bool SupplierInvoicesEditorScreen::isIncomingTransfer() const {
    return document()->type == kBackEndReceived;
}

bool SupplierInvoicesEditorScreen::isEditableDocument(const SupplierOrder &document) const {
    return document.status == kSupplierOrderDraft;
}

void SupplierInvoicesEditorScreen::addGeneralFields() {
    if (!isIncomingTransfer()) {
        m_supplierDropdown = newSupplierChooser(context().registry, m_supplierGuid,
                                                [this](const QString &guid) { chooseSupplier(guid); });
        m_supplierDropdown->setObjectName(QStringLiteral("receivedSupplier"));
        addGeneralField(QStringLiteral("Choose a Supplier *"), m_supplierDropdown);
    }
    m_locationDropdown = newSiteChooser(context().registry, m_locationGuid,
                                        [this](const QString &guid) { chooseLocation(guid); });
    m_locationDropdown->setObjectName(QStringLiteral("receivedLocation"));
    addGeneralField(QStringLiteral("Choose a Location *"), m_locationDropdown);
}

void SupplierInvoicesEditorScreen::chooseSupplier(const QString &guid) {
    m_supplierGuid = guid;
    debugLog(guid);
    giveKeysBack();
}

void SupplierInvoicesEditorScreen::chooseLocation(const QString &guid) {
    m_locationGuid = guid;
    debugLog(guid);
    giveKeysBack();
}

void SupplierInvoicesEditorScreen::applyKindMode(bool editable) {
    if (m_supplierDropdown)
        m_supplierDropdown->setEnabledFlag(editable);
    m_locationDropdown->setEnabledFlag(editable);
}

bool SupplierInvoicesEditorScreen::kindFieldsFilled() const {
    // An incoming transfer comes without a supplier and offers no field for one: it is booked
    // without.
    return !m_locationGuid.isEmpty() && (isIncomingTransfer() || !m_supplierGuid.isEmpty());
}

void SupplierInvoicesEditorScreen::fillHeader(SupplierOrderHeader &header) const {
    header.supplierGuid = m_supplierGuid;
    header.receivingLocationGuid = m_locationGuid;
}

QCoro::Task<> SupplierInvoicesEditorScreen::documentSent() {
    // The booked stock, as the back end now counts it at this site.
    StoreRegistry &registry = context().registry;
    const auto retrieval = std::make_shared<RetrievalUtility>();
    const SyncContext sync(registry, nullptr);
    co_await retrieval->fetchOnhand(sync);
}

QCoro::Task<> SupplierInvoicesEditorScreen::draftSaved() {
    // The back end may hold the draft already (an incoming transfer, a draft saved before): it gets
    // the draft's lines and header as updates. Until it has taken each, that one stays unsent here
    // (isSynced clear), so that the next upload sends it and no read lays the back end's older
    // copy over it. One not taken is told: the draft is kept here, with the back end's reason
    // when it refused it.
    StoreRegistry &registry = context().registry;
    SupplierOrderBloc &store = registry.get<SupplierOrderBloc>();
    ToastPresenter &toasts = context().toasts;
    const std::shared_ptr<SupplierOrder> header = document();
    const QDateTime started = QDateTime::currentDateTimeUtc();
    // A record the back end had keeps isUploaded: that is what makes the upload pass resend a draft
    // the back end holds (SupplierOrderBloc::isHeldDraft).
    const auto markSent = [](auto &record, bool sent) {
        if (sent)
            record.isUploaded = true;
        record.isSynced = sent;
        try {
            record.save();
        } catch (...) {
            debugLog(QStringLiteral("Error saving stock document: ") + errorText(std::current_exception()));
        }
    };
    const SupplierOrderBloc::Lines lines = store.linesOf(*header);
    markSent(*header, false);
    for (const auto &line : lines)
        markSent(*line, false);
    bool taken = true;
    for (const auto &line : lines) {
        bool accepted = false;
        try {
            accepted = co_await store.updateOrderLineTransporter(line);
        } catch (...) {
            debugLog(QStringLiteral("Error updating order line in cloud: ") +
                     errorText(std::current_exception()));
        }
        if (accepted)
            markSent(*line, true);
        taken = taken && accepted;
    }
    bool headerAccepted = false;
    try {
        headerAccepted = co_await store.updateOrderTransporter(header);
    } catch (...) {
        debugLog(QStringLiteral("Error updating order in cloud: ") + errorText(std::current_exception()));
    }
    if (headerAccepted)
        markSent(*header, true);
    if (taken && headerAccepted)
        co_return;
    const std::optional<LocalConfigBloc::Refusal> refusal = stockDocumentRefusal(registry, *header, started);
    const QString message =
        refusal ? QStringLiteral("The back end refused the draft: ") + stockRefusalReason(*refusal) +
                      QStringLiteral(". It is kept on this till.")
                : QStringLiteral("The draft is kept on this till and will be sent when the back end takes "
                                 "it.");
    VToastError::showToast(toasts, message, QStringLiteral("Draft not confirmed"));
}

QCoro::Task<bool> SupplierInvoicesEditorScreen::mayDiscard() {
    if (!isIncomingTransfer())
        co_return true;
    ScreenContext screen = context();
    co_return co_await showManagerPINDialog(screen);
}

QCoro::Task<> SupplierInvoicesEditorScreen::discardDocument() {
    // Gone from the list at once; a delete the back end has not taken waits for the upload pass,
    // and no read brings the draft back meanwhile.
    SupplierOrderBloc &store = context().registry.get<SupplierOrderBloc>();
    const std::shared_ptr<SupplierOrder> header = document();
    co_await store.removeOrder(header);
}

std::vector<ProductWithBarcodes> SupplierInvoicesEditorScreen::labelProducts() const {
    StoreRegistry &registry = context().registry;
    const ProductBloc &products = registry.get<ProductBloc>();
    const BarcodeBloc &barcodes = registry.get<BarcodeBloc>();
    std::vector<ProductWithBarcodes> out;
    for (const auto &line : lines()) {
        const QString guid = line->productGuid.value_or(QString());
        std::shared_ptr<const Product> product = products.productByGuid(guid);
        if (!product)
            continue; // no label can be made of a product the till does not hold
        ProductWithBarcodes entry{product, {}};
        for (auto &barcode : barcodes.barcodesOfProduct(guid))
            entry.barcodes.push_back(std::move(barcode));
        if (entry.barcodes.empty()) {
            BarcodeFields fields;
            fields.productGuid = guid;
            fields.barcode = product->sku.value_or(QString());
            entry.barcodes.push_back(std::make_shared<Barcode>(std::move(fields)));
        }
        out.push_back(std::move(entry));
    }
    return out;
}

DialogLayer *SupplierInvoicesEditorScreen::printBarcodes() {
    return showBarcodePreviewModal(this, context(), labelProducts());
}

} // namespace vantro
