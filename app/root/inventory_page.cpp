/*
 * Keeps one page on show, swapping a products list and an editor through callbacks each hands back
 * to this widget; every swap builds a new page.
 */
#include "root/inventory_page.h"

#include "products/product_editor_screen.h"
#include "products/products_manage_screen.h"

#include <QStackedLayout>

namespace vantro {

InventoryPage::InventoryPage(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("InventoryScreen"));
    m_pages = new QStackedLayout(this);
    showList();
}

QWidget *InventoryPage::current() const {
    return m_shown;
}

void InventoryPage::showList() {
    auto *list = new ProductsManageScreen(
        m_context, [this](const std::shared_ptr<Product> &product) { openEditor(product); }, {});
    if (m_shown)
        m_shown->deleteLater();
    m_pages->addWidget(list);
    // Adding to a layout that already holds a page leaves the old one current, so the switch is
    // explicit.
    m_pages->setCurrentWidget(list);
    m_shown = list;
}

void InventoryPage::openEditor(const std::shared_ptr<Product> &product) {
    if (!product)
        return;
    // The editor calls back from inside its own routines: it goes once they have returned.
    auto *editor = new ProductsEditorScreen(m_context, product, {}, [this] { showList(); });
    // The list's own callback may be running here, so its deletion waits for the event loop.
    if (m_shown)
        m_shown->deleteLater();
    m_pages->addWidget(editor);
    m_pages->setCurrentWidget(editor);
    m_shown = editor;
}

} // namespace vantro
