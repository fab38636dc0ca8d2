// The Inventory tab until its home screen arrives: the products list, swapped for the product editor
// while a product is open in it, and a fresh list once the editor has closed.
#pragma once

#include "shell/screen_context.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QStackedLayout;

namespace vantro {

struct Product;

class InventoryPage : public QWidget {
    Q_OBJECT
public:
    explicit InventoryPage(const ScreenContext &context, QWidget *parent = nullptr);

    QWidget *current() const;
    void openEditor(const std::shared_ptr<Product> &product);

private:
    void showList();

    ScreenContext m_context;
    QStackedLayout *m_pages = nullptr;
    QPointer<QWidget> m_shown;
};

} // namespace vantro
