// The row of one line of a stock document (order, received stock, return, transfer). The head
// shows the product, the quantity and the line amount (and, struck through, the amount at the
// product's present cost when the line's unit cost differs from it); a tap on it opens or closes
// the editing area: the quantity stepper, the unit cost ("Cost Price *") and the note. Every change
// is written through the document store at once; the remove button sends the DELETE and then drops
// the line on the till whatever the answer. A row that is not editable changes nothing.
//
// The row reads the line and its product afresh on refresh(); the document editor calls it
// whenever the document or product store changes.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <memory>

class QLabel;
class QLineEdit;
class QPropertyAnimation;

namespace vantro {

class StoreRegistry;
class VButtonIcon;
class VStepper;
class VTextField;
class VTextFieldCurrency;
struct Product;
struct SupplierOrder;
struct SupplierOrderLine;

class OrderLine : public QWidget {
    Q_OBJECT
public:
    // The editing area's fields stand in a column below this window width.
    static constexpr int kRowLayoutWidth = 960;

    // The registry must outlive the row.
    OrderLine(StoreRegistry &registry, std::shared_ptr<SupplierOrder> document,
              std::shared_ptr<SupplierOrderLine> line, bool editable, QWidget *parent = nullptr);
    ~OrderLine() override;

    const std::shared_ptr<SupplierOrderLine> &line() const { return m_line; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    // Redraws the head (and a quantity changed elsewhere) from the line and its product.
    void refresh();

    bool isExpanded() const { return m_expanded; }
    void toggleExpanded();
    void removeLine();

    QLabel *nameLabel() const { return m_name; }
    QLabel *quantityLabel() const { return m_quantity; }
    QLabel *amountLabel() const { return m_amount; }
    QLabel *productCostLabel() const { return m_productCost; }
    VButtonIcon *removeButton() const { return m_remove; }
    VStepper *stepper() const { return m_stepper; }
    QLineEdit *quantityText() const { return m_quantityText; }
    VTextFieldCurrency *costField() const { return m_costField; }
    VTextField *noteField() const { return m_noteField; }
    QLabel *costMessage() const { return m_costMessage; }
    QLabel *quantityMessage() const { return m_quantityMessage; }
    // Whether "Cost Price *" is offered (always, but on type 5 only with "Allow Transfer Cost Change").
    bool offersCostPrice() const;
    // The editing area's fields stand side by side.
    bool fieldsInRow() const { return m_fieldsInRow; }

Q_SIGNALS:
    // A field of the row was finished with Enter: the editor takes the keys back for its scanner.
    void fieldFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The refusal of a quantity or cost price that takes the line's amount or the document's total
    // past what money holds; empty while both fit.
    QString amountRefusal(double quantity, double cost) const;
    std::shared_ptr<Product> product() const;
    QString productName(const Product &product);
    void buildEditor();
    void placeFields();
    // Shows a field's refusal message under it (an empty one hides it), resizing the editing area.
    void showFieldMessage(QLabel *label, const QString &message);
    void applyEditable();
    void handleSellChanged(const QString &text);
    void handleNoteChanged(const QString &text);

    StoreRegistry &m_registry;
    std::shared_ptr<SupplierOrder> m_document;
    std::shared_ptr<SupplierOrderLine> m_line;
    bool m_editable;
    bool m_expanded = false;
    bool m_fieldsInRow = true;
    QLabel *m_arrow = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_quantity = nullptr;
    QLabel *m_amount = nullptr;
    QLabel *m_productCost = nullptr;
    VButtonIcon *m_remove = nullptr;
    QWidget *m_editorHolder = nullptr;
    QWidget *m_editor = nullptr;
    QWidget *m_quantityBox = nullptr;
    QWidget *m_costBox = nullptr;
    QWidget *m_noteBox = nullptr;
    VStepper *m_stepper = nullptr;
    QLineEdit *m_quantityText = nullptr;
    VTextFieldCurrency *m_costField = nullptr;
    VTextField *m_noteField = nullptr;
    QLabel *m_costMessage = nullptr;     // under "Cost Price *" while it refuses its text
    QLabel *m_quantityMessage = nullptr; // under the quantity while it refuses a text or a step
    QPropertyAnimation *m_animation = nullptr;
    // The variant name, read again only when the product, join or attribute-line box changed.
    QString m_variantName;
    std::array<quint64, 3> m_variantKey{};
    bool m_hasVariantName = false;
};

} // namespace vantro
