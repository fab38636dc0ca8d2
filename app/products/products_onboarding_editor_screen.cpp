/*
 * Joins a modal card, the product form and a save flow around one shared product record. The
 * card's buttons end in save(), cancel() and askToDelete(), which hand the work to the flow. The
 * flow answers with two signals: changed redraws the header and closeRequested ends the editor.
 * The header's wording is worked out anew from the product and the flow at each update, so no
 * button sets it directly.
 */
#include "products/products_onboarding_editor_screen.h"

#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "models/product.h"
#include "platform/uncaught.h"
#include "products/panel_parts.h"
#include "products/product_general_form.h"
#include "products/product_save_flow.h"
#include "products/product_type_slot.h"
#include "products/product_type_tabs.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

ProductsOnboardingEditorScreen::ProductsOnboardingEditorScreen(const ScreenContext &context,
                                                               std::shared_ptr<Product> product,
                                                               std::function<void()> close, QWidget *parent)
    : ModalEditorCard(QStringLiteral("quickProduct"), kWidth, kNarrowBelow,
                      {[this] { save(); }, [this] { cancel(); }, [this] { askToDelete(); }}, context.toasts,
                      parent)
    , m_context(context)
    , m_product(std::move(product))
    , m_close(std::move(close)) {
    setObjectName(QStringLiteral("ProductsOnboardingEditorScreen"));
    // The stores' toasts: a save may end after the editor has gone.
    m_flow = new ProductSaveFlow(context.registry, context.registry.services().toasts, m_product,
                                 ProductSaveFlow::Mode::quick, this);
    m_flow->showNoticesOn(context.toasts);

    QWidget *content = body()->parentWidget();
    m_form = new ProductGeneralForm(context, m_product, kNarrowBelow, QStringLiteral("product"), content);
    body()->addWidget(m_form);
    m_form->startRefresh();
    body()->addWidget(inventoryManagementSection(context, m_product, content));
    // The fields of the form and of the type's panel now on show (not one fading out).
    m_flow->setRefusedFields([this] {
        // Gathered when the flow asks, not while the editor is built, so the panel is the one of
        // that moment. Without tabs the form alone is searched.
        std::vector<QWidget *> roots{m_form};
        if (auto *tabs = findChild<ProductTypeTabs *>())
            roots.push_back(tabs->panel());
        return refusedFieldNames(roots);
    });
    body()->addStretch(1);

    connect(m_flow, &ProductSaveFlow::changed, this, [this] { updateHeader(); });
    connect(m_flow, &ProductSaveFlow::closeRequested, this, [this] {
        if (m_close)
            m_close();
        else
            closeEditor();
    });
    // An accepted save stamps createdAt through the store, which tells its listeners.
    connect(&context.registry.get<ProductBloc>(), &Bloc::changed, this, [this] { updateHeader(); });
    // Reads m_flow, so it can run only once the flow has been made.
    updateHeader();
}

ProductsOnboardingEditorScreen::~ProductsOnboardingEditorScreen() = default;

void ProductsOnboardingEditorScreen::updateHeader() {
    const bool stored = m_product->createdAt.has_value();
    // A product kept on the till by a save that did not reach the back end is saved all the same.
    const bool update = stored || m_flow->isKeptLocally();
    setTitle(update ? QStringLiteral("Update Product") : QStringLiteral("Add Product"));
    setPrimaryText(update ? QStringLiteral("Update") : QStringLiteral("Add"));
    // Goes by createdAt alone, the test askToDelete() repeats: a product kept locally without
    // createdAt reads "Update Product" yet shows no "Delete".
    setDeleteShown(stored);
    setBusy(m_flow->isSaving());
}

void ProductsOnboardingEditorScreen::save() {
    if (m_flow->isSaving())
        return;
    // The editor is a parameter and not a capture: a coroutine copies its parameters into its
    // frame, while captures would die with the temporary lambda at the end of this statement. The
    // task starts at once, so self is still set in both lines, and nothing after the await touches
    // it.
    fireAndForget([](QPointer<ProductsOnboardingEditorScreen> self) -> QCoro::Task<> {
        QString sku = self->m_product->sku.value_or(QString());
        co_await self->m_flow->save(std::move(sku));
    }(this));
}

void ProductsOnboardingEditorScreen::cancel() {
    fireAndForget(m_flow->cancel());
}

void ProductsOnboardingEditorScreen::askToDelete() {
    if (!m_flow->isSaving() && m_product->createdAt)
        fireAndForget(m_flow->showDeleteConfirmationDialog(this));
}

bool ProductsOnboardingEditorScreen::isRefreshing() const {
    return m_form->isRefreshing();
}

} // namespace vantro
