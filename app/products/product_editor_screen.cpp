/*
 * Puts the product editor together and connects its parts: the frame's buttons call the screen's
 * actions, the actions hand over to the save flow, and the flow's signals come back to refresh the
 * header or close the screen. Form, type tabs and flow work on the same product record. The header
 * is worked out anew from that record and the flow at each change, so `m_flow` and `m_frame` must
 * exist before `updateHeader` runs.
 */
#include "products/product_editor_screen.h"

#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "manage/editor_frame.h"
#include "models/product.h"
#include "platform/uncaught.h"
#include "products/panel_parts.h"
#include "products/product_general_form.h"
#include "products/product_type_slot.h"
#include "products/product_type_tabs.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

ProductsEditorScreen::ProductsEditorScreen(const ScreenContext &context, std::shared_ptr<Product> product,
                                           std::function<void()> onToggleSidebar,
                                           std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_product(std::move(product))
    , m_onClose(std::move(onClose)) {
    using SaveControl = ProductSaveFlow::SaveControl;
    setObjectName(QStringLiteral("ProductsEditorScreen"));
    // The stores' toasts: a save may end after the screen has gone.
    m_flow = new ProductSaveFlow(context.registry, context.registry.services().toasts, m_product,
                                 ProductSaveFlow::Mode::inventory, this);
    EditorActions actions{[this] { save(SaveControl::wideButton); }, [this] { cancel(); },
                          [this] { askToDelete(); }, [this] { save(SaveControl::narrowIcon); }};
    m_frame = new EditorFrame(QStringLiteral("product"), std::move(actions), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));

    m_form = new ProductGeneralForm(context, m_product, kStackBelow);
    m_frame->addBlock(m_form);
    m_form->startRefresh();

    m_frame->addBlock(inventoryManagementSection(context, m_product));
    // The fields of the form and of the type's panel now on show (not one fading out).
    m_flow->setRefusedFields([this] {
        // Evaluated when the flow asks, not here: the panel on show changes with the product type,
        // and without tabs the form's fields stand alone.
        std::vector<QWidget *> roots{m_form};
        if (auto *tabs = findChild<ProductTypeTabs *>())
            roots.push_back(tabs->panel());
        return refusedFieldNames(roots);
    });

    connect(m_flow, &ProductSaveFlow::changed, this, [this] { updateHeader(); });
    connect(m_flow, &ProductSaveFlow::closeRequested, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    // The save marks the product synced through the store, which tells its listeners.
    connect(&context.registry.get<ProductBloc>(), &Bloc::changed, this, [this] { updateHeader(); });
    updateHeader();
}

ProductsEditorScreen::~ProductsEditorScreen() = default;

// The title accepts the synced flag or a creation time, the record actions need the creation time.
// A product synced but without `createdAt` is titled "Update Product" and still gets no record
// actions.
void ProductsEditorScreen::updateHeader() {
    const bool stored = m_product->createdAt.has_value();
    const bool update = m_product->isSynced || stored;
    m_frame->setNew(!update, update ? QStringLiteral("Update Product") : QStringLiteral("Add Product"));
    m_frame->setRecordActions(stored);
    m_frame->setBusy(m_flow->isSaving());
}

void ProductsEditorScreen::save(ProductSaveFlow::SaveControl control) {
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine's frame, while captures would go with the temporary lambda at the first
    // suspension. A click during a running save does nothing.
    if (!m_flow->isSaving())
        fireAndForget(
            [](QPointer<ProductsEditorScreen> self, ProductSaveFlow::SaveControl control) -> QCoro::Task<> {
                QString sku = self->m_product->sku.value_or(QString());
                co_await self->m_flow->save(std::move(sku), control);
            }(this, control));
}

void ProductsEditorScreen::cancel() {
    fireAndForget(m_flow->cancel());
}

void ProductsEditorScreen::askToDelete() {
    // The creation time is the same test that gives the header its record actions.
    if (!m_flow->isSaving() && m_product->createdAt)
        fireAndForget(m_flow->showDeleteConfirmationDialog(this));
}

bool ProductsEditorScreen::isRefreshing() const {
    return m_form->isRefreshing();
}

} // namespace vantro
