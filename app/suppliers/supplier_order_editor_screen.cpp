#include "suppliers/supplier_order_editor_screen.h"

#include "blocs/community_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/supplier_order_bloc.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "models/community.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "pdfs/document_sources.h"
#include "pdfs/pdf_viewer.h"
#include "pdfs/supplier_documents.h"
#include "platform/log.h"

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
    m_supplierGuid = document->supplierGuid.value_or(QString());
    build();
}

void SupplierOrderEditorScreen::addGeneralFields() {
    StoreRegistry *registry = &context().registry;
    QString supplierName;
    if (!m_supplierGuid.isEmpty() && m_supplierGuid != QLatin1String("null"))
        for (const auto &community : registry->get<CommunityBloc>().communityBox().values())
            if (community->guid == m_supplierGuid) {
                supplierName = community->name.value_or(QString());
                break;
            }
    RecordLoader<Community> suppliers = [registry]() -> QCoro::Task<std::vector<std::shared_ptr<Community>>> {
        std::vector<std::shared_ptr<Community>> offered;
        for (auto &community : registry->get<CommunityBloc>().communityBox().values())
            if (community->type == QLatin1String("1") && community->live == QLatin1String("1"))
                offered.push_back(std::move(community));
        co_return offered;
    };
    m_supplierDropdown = new VDropdownCommunities(
        supplierName.isEmpty() ? QStringLiteral("Select...") : supplierName, std::move(suppliers),
        [this](const std::optional<QString> &guid) { chooseSupplier(guid.value_or(QString())); });
    m_supplierDropdown->setObjectName(QStringLiteral("orderSupplier"));
    addGeneralField(QStringLiteral("Choose a Supplier *"), m_supplierDropdown);
}

void SupplierOrderEditorScreen::chooseSupplier(const QString &guid) {
    m_supplierGuid = guid;
    debugLog(guid);
    giveKeysBack();
}

void SupplierOrderEditorScreen::applyKindMode(bool editable) {
    m_supplierDropdown->setEnabledFlag(editable);
}

bool SupplierOrderEditorScreen::kindFieldsFilled() const {
    return !m_supplierGuid.isEmpty();
}

void SupplierOrderEditorScreen::fillHeader(SupplierOrderHeader &header) const {
    header.supplierGuid = m_supplierGuid;
}

QCoro::Task<> SupplierOrderEditorScreen::showDocument(std::vector<std::shared_ptr<SupplierOrderLine>> lines) {
    // Everything the preparation reads is taken before the wait: the screen may go meanwhile.
    const ScreenContext screen = context();
    const std::shared_ptr<const DocumentListSources> sources = stockDocumentSources(screen.registry);
    SupplierOrderDTO data = co_await prepareSupplierOrderData(
        static_cast<const SupplierOrderFields &>(*document()), std::move(lines), sources->stores());
    PdfViewer viewer(screen.platform.documentsFolder, screen.platform.fileOpener);
    co_await viewSupplierOrderPdf(viewer, std::move(data));
}

} // namespace vantro
