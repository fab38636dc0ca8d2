#include "suppliers/order_line.h"

#include "blocs/attribute_line_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "blocs/supplier_order_bloc.h"
#include "components/display_helpers.h"
#include "components/elided_label.h"
#include "components/number_rule.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "components/v_stepper.h"
#include "components/v_text_fields.h"
#include "manage/manage_label.h"
#include "models/attribute_line.h"
#include "models/cents.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "pdfs/supplier_documents.h"
#include "platform/durations.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/toasts.h"
#include "platform/uncaught.h"
#include "shell/permissions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace vantro {

namespace order_line_detail {

const QString kUnknownProductName = QStringLiteral("Unknown Product");

// Two decimals of a stored amount as it is, or "0.0" for an amount that is not there.
QString storedLineAmount(const std::optional<double> &amount) {
    return amount ? storedAmountText(*amount) : QStringLiteral("0.0");
}

// The message under a field of the editing area, shown while the field refuses its text.
QLabel *lineFieldMessage(const QString &name, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeService::current().errorText);
    label->setPalette(palette);
    label->hide();
    return label;
}

// The refusal of a line whose quantity times cost price no document holds; empty when it fits.
QString lineAmountRefusal(double quantity, double cost) {
    return derivedAmountRefusal(QStringLiteral("line amount"), quantity * cost);
}

void showLineFieldMessage(QLabel *label, const QString &message) {
    label->setText(message);
    label->setVisible(!message.isEmpty());
}

// The head of the row: a tap anywhere on it runs `tapped`.
class OrderLineHead : public QWidget {
public:
    explicit OrderLineHead(std::function<void()> tapped, QWidget *parent)
        : QWidget(parent)
        , m_tapped(std::move(tapped)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_tapped)
            m_tapped();
        event->accept();
    }

private:
    std::function<void()> m_tapped;
};

// The product's name in the head: one line, cut with an ellipsis where the row is too narrow for
// it (the figures beside it keep their room); text() stays whole, and the tooltip shows it whole
// while it is cut.
class OrderLineName final : public ElidedLabel {
public:
    explicit OrderLineName(QWidget *parent)
        : ElidedLabel(parent) {
        QFont font(ThemeService::fontFamily());
        font.setPointSize(14);
        font.setWeight(QFont::DemiBold);
        setFont(font);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void showName(const QString &name) {
        setText(name);
        refreshTip();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        refreshTip();
    }

private:
    void refreshTip() { setToolTip(isCut() ? text() : QString()); }
};

// A caption above a field of the editing area.
QWidget *captionedLineField(const QString &caption, QWidget *field, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(manageLabel(caption, 13, QFont::Medium, box));
    field->setParent(box);
    column->addWidget(field);
    return box;
}

// Holds the editing area and lets its height run from 0 to the area's own.
class OrderLineEditorHolder : public QWidget {
public:
    using QWidget::QWidget;
    void setEditor(QWidget *editor) { m_editor = editor; }
    int fullHeight() const { return m_editor ? m_editor->sizeHint().height() : 0; }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        if (m_editor)
            m_editor->setGeometry(0, 0, width(), fullHeight());
    }

private:
    QWidget *m_editor = nullptr;
};

} // namespace order_line_detail

namespace oln = order_line_detail;

OrderLine::OrderLine(StoreRegistry &registry, std::shared_ptr<SupplierOrder> document,
                     std::shared_ptr<SupplierOrderLine> line, bool editable, QWidget *parent)
    : QWidget(parent)
    , m_registry(registry)
    , m_document(std::move(document))
    , m_line(std::move(line))
    , m_editable(editable) {
    setObjectName(QStringLiteral("orderLine-") + m_line->guid.value_or(QString()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *head = new oln::OrderLineHead([this] { toggleExpanded(); }, this);
    head->setObjectName(QStringLiteral("orderLineHead"));
    auto *row = new QHBoxLayout(head);
    row->setContentsMargins(4, 10, 4, 10);
    row->setSpacing(12);
    m_arrow = new QLabel(head);
    m_arrow->setObjectName(QStringLiteral("orderLineArrow"));
    m_arrow->setFixedSize(20, 20);
    row->addWidget(m_arrow);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new oln::OrderLineName(head);
    m_name->setObjectName(QStringLiteral("orderLineName"));
    texts->addWidget(m_name);
    m_quantity = manageLabel(QString(), 12, QFont::Normal, head);
    m_quantity->setObjectName(QStringLiteral("orderLineQuantity"));
    texts->addWidget(m_quantity);
    row->addLayout(texts, 1);
    auto *amounts = new QVBoxLayout;
    amounts->setSpacing(2);
    m_amount = manageLabel(QString(), 14, QFont::DemiBold, head);
    m_amount->setObjectName(QStringLiteral("orderLineAmount"));
    m_amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amounts->addWidget(m_amount);
    m_productCost = manageLabel(QString(), 12, QFont::Normal, head);
    m_productCost->setObjectName(QStringLiteral("orderLineProductCost"));
    m_productCost->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont struck = m_productCost->font();
    struck.setStrikeOut(true);
    m_productCost->setFont(struck);
    amounts->addWidget(m_productCost);
    row->addLayout(amounts);
    m_remove = new VButtonIcon(
        icons::close, [this] { removeLine(); }, head);
    m_remove->setObjectName(QStringLiteral("orderLineRemove"));
    row->addWidget(m_remove);
    layout->addWidget(head);
    // The editing area is made at the first opening: a document shows tens of rows, few opened.
    applyEditable();
    refresh();
}

OrderLine::~OrderLine() = default;

void OrderLine::buildEditor() {
    auto *holder = new oln::OrderLineEditorHolder(this);
    m_editorHolder = holder;
    m_editor = new QWidget(holder);
    holder->setEditor(m_editor);
    holder->setFixedHeight(0);
    holder->hide();
    layout()->addWidget(holder);
    m_animation = new QPropertyAnimation(holder, "maximumHeight", this);
    connect(m_animation, &QPropertyAnimation::valueChanged, holder,
            [holder](const QVariant &value) { holder->setMinimumHeight(value.toInt()); });
    connect(m_animation, &QPropertyAnimation::finished, holder, [this, holder] {
        if (!m_expanded)
            holder->hide();
    });

    const double quantity = m_line->qty.value_or(0.0);
    auto *quantityField = new QWidget;
    auto *quantityColumn = new QVBoxLayout(quantityField);
    quantityColumn->setContentsMargins(0, 0, 0, 0);
    m_stepper = new VStepper(quantity, [this](double value) {
        if (!m_editable)
            return;
        fireAndForget(m_registry.get<SupplierOrderBloc>().updateSupplierOrderLine(m_line, std::nullopt, value,
                                                                                  std::nullopt, product()));
    });
    // A quantity whose amount at the line's cost price no document holds is refused at the
    // quantity.
    m_stepper->setValueCheck([this](double value) { return amountRefusal(value, m_line->sell.value_or(0)); });
    m_stepper->setObjectName(QStringLiteral("orderLineStepper"));
    connect(m_stepper->field(), &QLineEdit::returnPressed, this, &OrderLine::fieldFinished);
    quantityColumn->addWidget(m_stepper, 0, Qt::AlignLeft);
    m_quantityMessage = oln::lineFieldMessage(QStringLiteral("orderLineQuantityMessage"), quantityField);
    quantityColumn->addWidget(m_quantityMessage);
    m_stepper->setRefusalShown(
        [this](const QString &message) { showFieldMessage(m_quantityMessage, message); });
    m_quantityText = new VTextField;
    m_quantityText->setObjectName(QStringLiteral("orderLineQuantityText"));
    m_quantityText->setText(supplierQuantity(quantity));
    m_quantityText->setEnabled(false);
    quantityColumn->addWidget(m_quantityText);
    m_quantityBox = oln::captionedLineField(QStringLiteral("Quantity *"), quantityField, m_editor);

    m_costField = new VTextFieldCurrency;
    m_costField->setNumberKind(NumberKind::Money);
    m_costField->setObjectName(QStringLiteral("orderLineCost"));
    m_costField->setText(oln::storedLineAmount(m_line->sell));
    m_costField->setPlaceholderText(m_line->sell ? storedAmountText(*m_line->sell) : QString());
    connect(m_costField, &QLineEdit::textChanged, this,
            [this](const QString &text) { handleSellChanged(text); });
    connect(m_costField, &QLineEdit::returnPressed, this, &OrderLine::fieldFinished);
    m_costBox = oln::captionedLineField(QStringLiteral("Cost Price *"), m_costField, m_editor);
    m_costMessage = oln::lineFieldMessage(QStringLiteral("orderLineCostMessage"), m_costBox);
    m_costBox->layout()->addWidget(m_costMessage);

    m_noteField = new VTextField;
    m_noteField->setObjectName(QStringLiteral("orderLineNote"));
    m_noteField->setPlaceholderText(QStringLiteral("Add a note"));
    m_noteField->setText(m_line->note.value_or(QString()));
    connect(m_noteField, &QLineEdit::textChanged, this,
            [this](const QString &text) { handleNoteChanged(text); });
    connect(m_noteField, &QLineEdit::returnPressed, this, &OrderLine::fieldFinished);
    m_noteBox = oln::captionedLineField(QStringLiteral("Note"), m_noteField, m_editor);

    m_fieldsInRow = false; // placeFields() lays them out for the first time
    auto *grid = new QBoxLayout(QBoxLayout::TopToBottom, m_editor);
    grid->setContentsMargins(36, 4, 8, 12);
    grid->setSpacing(12);
    // Side by side, the fields stay level at the top when one shows a message under it.
    grid->addWidget(m_quantityBox, 0, Qt::AlignTop);
    grid->addWidget(m_costBox, 0, Qt::AlignTop);
    grid->addWidget(m_noteBox, 0, Qt::AlignTop);
    placeFields();
    applyEditable();
}

void OrderLine::placeFields() {
    if (!m_editor)
        return;
    const QWidget *top = window();
    const bool inRow = (top ? top->width() : width()) >= kRowLayoutWidth;
    auto *grid = static_cast<QBoxLayout *>(m_editor->layout());
    if (inRow != m_fieldsInRow) {
        m_fieldsInRow = inRow;
        grid->setDirection(inRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        for (QWidget *box : {m_quantityBox, m_costBox, m_noteBox})
            grid->setStretchFactor(box, inRow ? 1 : 0);
    }
    m_costBox->setVisible(offersCostPrice());
    if (m_expanded && m_editorHolder->isVisible() && m_animation->state() != QAbstractAnimation::Running)
        m_editorHolder->setFixedHeight(
            static_cast<oln::OrderLineEditorHolder *>(m_editorHolder)->fullHeight());
}

void OrderLine::showFieldMessage(QLabel *label, const QString &message) {
    const bool wasShown = !label->isHidden();
    oln::showLineFieldMessage(label, message);
    if (wasShown == !label->isHidden())
        return;
    // The open editing area grows or shrinks with it, so that the message lies under its field
    // and over nothing.
    for (QWidget *box = label->parentWidget(); box && box != m_editorHolder; box = box->parentWidget())
        if (box->layout())
            box->layout()->activate();
    placeFields();
}

bool OrderLine::offersCostPrice() const {
    if (m_document && m_document->type == kBackEndReceived)
        return checkPermission(m_registry, QStringLiteral("Allow Transfer Cost Change"));
    return true;
}

void OrderLine::setEditable(bool editable) {
    if (editable == m_editable)
        return;
    m_editable = editable;
    applyEditable();
}

void OrderLine::applyEditable() {
    // A line of a document that is no longer edited offers no removal: no button at all, rather
    // than one that looks as if it could be pressed.
    m_remove->setEnabledFlag(m_editable);
    m_remove->setVisible(m_editable);
    if (!m_editor)
        return;
    m_stepper->setVisible(m_editable);
    m_quantityText->setVisible(!m_editable);
    m_costField->setEnabled(m_editable);
    m_noteField->setEnabled(m_editable);
    // Read-only fields invite no typing.
    m_noteField->setPlaceholderText(m_editable ? QStringLiteral("Add a note") : QString());
}

std::shared_ptr<Product> OrderLine::product() const {
    if (!m_line->productGuid)
        return std::make_shared<Product>();
    auto found = m_registry.get<ProductBloc>().productByGuid(*m_line->productGuid);
    return found ? found : std::make_shared<Product>();
}

QString OrderLine::productName(const Product &product) {
    if (product.type == 4 && product.guid) {
        auto &products = m_registry.get<ProductBloc>();
        auto joinBox = m_registry.get<ProductVariantAttributeJoinBloc>().productVariantAttributeJoinBox();
        auto lineBox = m_registry.get<AttributeLineBloc>().attributeLineBox();
        const std::array<quint64, 3> key{products.productBox().changeCount(), joinBox.changeCount(),
                                         lineBox.changeCount()};
        if (!m_hasVariantName || key != m_variantKey) {
            std::vector<std::shared_ptr<Product>> parent;
            if (product.parent)
                if (auto found = products.productByGuid(*product.parent))
                    parent.push_back(std::move(found));
            std::vector<std::shared_ptr<ProductVariantAttributeJoin>> joins;
            for (auto &join : joinBox.values())
                if (join->variantProductGuid == product.guid)
                    joins.push_back(std::move(join));
            std::vector<std::shared_ptr<AttributeLine>> attributeLines;
            for (auto &attributeLine : lineBox.values())
                for (const auto &join : joins)
                    if (attributeLine->guid && attributeLine->guid == join->attributeLineGuid) {
                        attributeLines.push_back(attributeLine);
                        break;
                    }
            m_variantName = getVariantProductName(product, parent, joins, attributeLines);
            m_variantKey = key;
            m_hasVariantName = true;
        }
        return m_variantName;
    }
    return product.name && !product.name->isEmpty() ? *product.name : oln::kUnknownProductName;
}

void OrderLine::refresh() {
    const std::shared_ptr<Product> shown = product();
    const QString sku = shown->sku && !shown->sku->isEmpty() ? *shown->sku : QStringLiteral("Unknown SKU");
    static_cast<oln::OrderLineName *>(m_name)->showName(productName(*shown) + QStringLiteral(" (") + sku +
                                                         QLatin1Char(')'));
    const double quantity = m_line->qty.value_or(0.0);
    m_quantity->setText(QStringLiteral("Quantity: ") +
                        (m_line->qty ? supplierQuantity(*m_line->qty) : QStringLiteral("0.0")));
    m_amount->setText(oln::storedLineAmount(m_line->cost));
    const bool sameCost = m_line->sell.has_value() == shown->cost.has_value() &&
                          (!m_line->sell || centsOf(*m_line->sell) == centsOf(*shown->cost));
    m_productCost->setVisible(!sameCost);
    if (!sameCost)
        m_productCost->setText(storedAmountText(shown->cost.value_or(0.0) * m_line->qty.value_or(1.0)));
    const Theme &theme = ThemeService::current();
    QPalette palette = m_productCost->palette();
    palette.setColor(QPalette::WindowText, theme.primary);
    m_productCost->setPalette(palette);
    m_arrow->setPixmap(iconPixmap(m_expanded ? icons::chevronUp : icons::chevronDown, theme.onSurface, 20,
                                  devicePixelRatioF()));
    if (!m_editor)
        return;
    // A quantity changed elsewhere (a scan, the picker) reaches the stepper unless it is being typed.
    if (m_stepper->currentValue() != quantity && !m_stepper->field()->hasFocus())
        m_stepper->field()->setText(VStepper::valueText(quantity));
    m_quantityText->setText(supplierQuantity(quantity));
    m_costBox->setVisible(offersCostPrice());
}

void OrderLine::toggleExpanded() {
    if (!m_editor)
        buildEditor();
    m_expanded = !m_expanded;
    auto *holder = static_cast<oln::OrderLineEditorHolder *>(m_editorHolder);
    const int from = holder->isVisible() ? holder->height() : 0;
    if (m_expanded) {
        placeFields();
        holder->setFixedHeight(from);
        holder->show();
        m_editor->layout()->activate();
    }
    m_animation->stop();
    m_animation->setDuration(scaledMs(durations().documentLineExpandMs));
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    m_animation->setStartValue(from);
    m_animation->setEndValue(m_expanded ? holder->fullHeight() : 0);
    m_animation->start();
    refresh();
}

void OrderLine::removeLine() {
    if (!m_editable)
        return;
    m_editable = false; // a second tap while the request runs does nothing
    SupplierOrderBloc &store = m_registry.get<SupplierOrderBloc>();
    // The line leaves the document at once; one the back end has not let go of yet waits, and is
    // removed there before the document can be processed.
    ToastService &toasts = m_registry.services().toasts;
    fireAndForget([](SupplierOrderBloc &store, ToastService &toasts,
                     std::shared_ptr<SupplierOrderLine> line) -> QCoro::Task<> {
        const bool gone = co_await store.removeOrderLine(std::move(line));
        if (!gone)
            toasts.showToast(ToastStyle::warning, QStringLiteral("Line not yet removed at the back end"),
                             QStringLiteral("It is removed there before the document is processed."));
    }(store, toasts, m_line));
}

void OrderLine::handleSellChanged(const QString &) {
    if (!m_editable)
        return;
    // An empty field or a lone point or sign is still being typed. A text that is no price, a
    // number beyond what a price takes, or one whose line amount no document holds is refused
    // under the field: the line goes back to the cost price it had before this round of typing
    // (not to a prefix typed on the way), and Process works with that.
    const std::optional<double> cost =
        m_costField->numberToStore(m_line->sell, nullptr, [this](double value) {
            return amountRefusal(m_line->qty.value_or(0), value);
        });
    showFieldMessage(m_costMessage,
                              m_costField->isMarkedRefused() ? m_costField->toolTip() : QString());
    if (!cost || cost == m_line->sell)
        return;
    fireAndForget(m_registry.get<SupplierOrderBloc>().updateSupplierOrderLine(
        m_line, std::nullopt, std::nullopt, *cost, product()));
}

QString OrderLine::amountRefusal(double quantity, double cost) const {
    const QString line = oln::lineAmountRefusal(quantity, cost);
    if (!line.isEmpty() || !m_document)
        return line;
    // The document's total with this line at the new amount.
    double total = quantity * cost;
    for (const auto &other : m_registry.get<SupplierOrderBloc>().linesOf(*m_document))
        if (other && other != m_line && !other->deletedAt)
            total += other->qty.value_or(0) * other->sell.value_or(0);
    return derivedAmountRefusal(QStringLiteral("document total"), total);
}

void OrderLine::handleNoteChanged(const QString &text) {
    if (!m_editable)
        return;
    fireAndForget(m_registry.get<SupplierOrderBloc>().updateSupplierOrderLine(m_line, text));
}

void OrderLine::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeFields();
}

void OrderLine::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    placeFields();
}

} // namespace vantro
