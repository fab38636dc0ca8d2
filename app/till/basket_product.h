// One top-level line of the open sale in the basket panel, with the editing area that opens under
// it when the cashier taps the row: the quantity, the item discount (a percentage or an amount),
// the unit price and the note, and a button that deletes the line with its component lines.
//
// The row keeps only what is being typed. Every change goes through the basket store, which prices
// the line, stamps and saves it with the basket and notifies; the row then draws itself again from
// the stored line. Whenever the basket or product store notifies, the unit-price and discount texts
// go back to the stored values (the note text is left as typed).
//
// The quantity, discount and price controls are shown by the user's permissions, and for a user
// who holds "Require Manager PIN" only after a manager has authorised this row.
//
// Most lines are never opened: the editing area is made the first time the row opens (or an
// action needs its fields) and kept from then on, closed or open.
#pragma once

#include "models/discount_mode.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QMouseEvent;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QVariantAnimation;

namespace vantro {

class BasketBloc;
struct BasketLineChange;
class VButtonIcon;
class VStepper;
class VTextField;
class VTextFieldCurrency;
class VTextFieldValueDiscount;
struct Basket;
struct BasketLine;
struct ScreenContext;

class BasketProduct : public QWidget {
    Q_OBJECT
public:
    // Below this window width the unit price gets a row of its own in the editing area.
    static constexpr int kNarrowWidth = 1367;

    // The context must outlive the row.
    BasketProduct(ScreenContext &context, std::shared_ptr<Basket> basket, std::shared_ptr<BasketLine> line,
                  QWidget *parent = nullptr);
    ~BasketProduct() override;

    const std::shared_ptr<BasketLine> &basketLine() const { return m_line; }
    bool isExpanded() const { return m_isExpanded; }
    // Opens or closes the editing area (a tap on the row toggles it).
    void setExpanded(bool expanded);
    bool isAuthorised() const { return m_isAuthorised; }
    DiscountMode discountMode() const { return m_discountMode; }

    // The actions, as the controls run them.
    QCoro::Task<> updateQuantity(double qty);
    // The refusal of a quantity or unit price that takes the line's amount or the basket's total past
    // what money holds; empty while both fit.
    QString amountRefusal(double qty, double sell) const;
    QCoro::Task<> updateNote();
    QCoro::Task<> updateSellPrice();
    // Checks the discount text against the mode's bounds, then applies it.
    QCoro::Task<> submitDiscount();
    QCoro::Task<> discountModeChanged(DiscountMode mode);
    QCoro::Task<> authorise();
    // Asks for the manager PIN, then deletes the component lines and the line, each at the back end
    // and then locally. A delete the back end did not take is logged; the local one goes ahead.
    QCoro::Task<> deleteLine();

    // Whether the discount text lies within the mode's bounds: 0 to 100 for a percentage, 0 to the
    // line's price before its discount for an amount. Logs the bounds when it does not. Text that
    // is not a number is not checked here (it changes nothing either way).
    bool validateDiscountPercent(DiscountMode mode);
    // The sum of the component lines' unit prices (0 without components).
    double calculateCompositeOriginalSell() const;
    // The unit-price and discount texts from the stored line.
    void allSetState();

Q_SIGNALS:
    // After every redraw from the stores or the permissions.
    void redrawn();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    BasketBloc &baskets() const;
    bool holdsLive(const char *permission);
    bool isComposite() const;
    std::vector<std::shared_ptr<BasketLine>> componentLines() const;
    QString productName(const std::optional<QString> &productGuid);
    bool onRow(const QMouseEvent &event) const;

    void buildRow();
    void buildEditor();
    // Makes the editing area if there is none yet, fills it in and draws it.
    void ensureEditor();
    // Puts the editing area's controls after the row's own in the tab order, where they would
    // stand had the area been made with the row.
    void placeEditorInTabOrder();
    // The unit-price and discount texts from the stored line, once the editing area is made.
    void setEditorTexts();
    void scheduleRedraw();
    void storesChanged();
    void redraw();
    void drawRow();
    void drawEditor();
    void animateEditor(bool open);
    QCoro::Task<> applyDiscount(double value, DiscountMode mode);
    // The change through the basket store; `priced`: a price or discount, which a composite line
    // takes against its components. False when the store refused it (logged).
    // `notDone` is told when the boxes refuse the write (the sale is then put back as stored).
    QCoro::Task<bool> writeLine(BasketLineChange change, bool priced, QString notDone);

    ScreenContext &m_context;
    std::shared_ptr<Basket> m_basket;
    std::shared_ptr<BasketLine> m_line;

    bool m_isExpanded = false;
    bool m_isAuthorised = false;
    DiscountMode m_discountMode = DiscountMode::percentage;
    bool m_redrawPending = false;
    bool m_deleting = false;
    // The variant name, worked out again only when the boxes it is read from changed.
    QString m_variantName;
    std::array<quint64, 3> m_variantNameKey{};
    bool m_hasVariantName = false;
    // The amounts the row was last drawn with, and what their cents said.
    struct DrawnCents {
        double total, sell, catalogue;
        bool refund, repriced;
    };
    std::optional<DrawnCents> m_cents;
    // The note as the row was made, which the note field starts from when it is made.
    QString m_noteAtStart;

    // The row.
    QWidget *m_row = nullptr;
    QLabel *m_arrow = nullptr;
    // What the arrow was last drawn for; none at first.
    std::optional<bool> m_arrowExpanded;
    qreal m_arrowRatio = 0;
    QLabel *m_name = nullptr;
    QLabel *m_quantity = nullptr;
    QLabel *m_components = nullptr;
    QLabel *m_refund = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_original = nullptr;
    VButtonIcon *m_deleteButton = nullptr;

    // The editing area, inside a holder whose height the open and close animation drives; none
    // until first needed.
    QWidget *m_editorHolder = nullptr;
    QWidget *m_editor = nullptr;
    QVariantAnimation *m_animation = nullptr;
    QWidget *m_controls = nullptr;
    QHBoxLayout *m_controlsRow = nullptr;
    QWidget *m_quantityColumn = nullptr;
    QVBoxLayout *m_quantityLayout = nullptr;
    QPointer<VStepper> m_stepper;
    QWidget *m_discountColumn = nullptr;
    VTextFieldValueDiscount *m_discountField = nullptr;
    QWidget *m_priceColumn = nullptr;
    VTextFieldCurrency *m_sellField = nullptr;
    QWidget *m_narrowPriceRow = nullptr;
    QWidget *m_controlsGap = nullptr;
    QWidget *m_narrowGap = nullptr;
    QWidget *m_notAuthorised = nullptr;
    VTextField *m_noteField = nullptr;
};

// The panel's row of a top-level line (VTillBasket::setLineRowFactory).
QWidget *basketProductRow(ScreenContext &context, std::shared_ptr<Basket> basket, std::shared_ptr<BasketLine> line,
                          QWidget *parent);

} // namespace vantro
