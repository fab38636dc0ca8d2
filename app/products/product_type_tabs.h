// The choice of a product's type under "Inventory Management" in both product editors, with the
// panel of the type below it: "Standard" (StandardEditor), "Product with Variants"
// (AttributeSelector) and "Composite Product" (CompositeEditor).
//
// While the product is new (never accepted by the back end) the three cards can be chosen freely;
// a choice writes the product's type at once and tells the product store's listeners, and the
// records made under another type stay until the save's clean-up or the cancel. Once the back end
// has the product, the one card of its type stands alone and takes no taps.
//
// The panel follows the product's type and is made afresh whenever the chosen card changes, with a
// short fade and size change; a product of any other type shows "Standard" chosen and no panel.
#pragma once

#include "shell/screen_context.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QBoxLayout;
class QGridLayout;

namespace vantro {

class CoalescedRedraw;
struct Product;

class ProductTypeTabs : public QWidget {
    Q_OBJECT
public:
    // The context must outlive the tabs; the product is the very record the editor works on.
    ProductTypeTabs(const ScreenContext &context, std::shared_ptr<Product> product,
                    QWidget *parent = nullptr);
    ~ProductTypeTabs() override;

    // 0 "Standard", 1 "Product with Variants", 2 "Composite Product".
    int selectedTab() const { return m_selectedTab; }
    void selectTab(int index);
    // The tab a product type opens on: 3 gives 1, 2 gives 2, anything else (none included) 0.
    static int tabForType(const std::optional<qint64> &type);
    // The type a tab stands for: 1, 3 or 2 (any other index: 1).
    static qint64 typeForTab(int index);

    // Whether the cards still offer a choice (the product was never accepted by the back end).
    bool isNew() const;
    // The cards on show: all three, or the chosen one alone.
    std::vector<QWidget *> shownCards() const;
    QWidget *card(int index) const;
    bool cardsInARow() const;
    // The panel of the product's type; none for a type without one.
    QWidget *panel() const { return m_panel; }

    // Brings the cards and the panel up to the product now.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void placeCards();
    void showPanel();
    QWidget *makePanel(qint64 type);

    ScreenContext m_context;
    std::shared_ptr<Product> m_product;
    CoalescedRedraw *m_redraw = nullptr;
    int m_selectedTab = 0;
    std::vector<QWidget *> m_cards;
    QWidget *m_cardsHost = nullptr;
    QBoxLayout *m_cardsLayout = nullptr;
    QWidget *m_panelHost = nullptr;
    QGridLayout *m_panelLayout = nullptr;
    QWidget *m_panel = nullptr;
    int m_panelTab = -1;
    std::optional<qint64> m_panelType;
    bool m_panelMade = false;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace vantro
