/*
 * Draws one line of a sale as a clickable row and, once it is first opened, an editing area under
 * it for quantity, discount, unit price and note. A control starts a coroutine that checks the
 * input and passes a change to the basket store through writeLine; the stores' change signals then
 * lead back to a redraw. Drawing reads from the shared line object, not from the controls, so a
 * refused write shows the stored values again. The editing widgets do not exist until ensureEditor
 * has run, so code that touches them calls it first or tests m_editor. A row can be destroyed
 * while a coroutine waits, hence the QPointer checks after the awaits.
 */
#include "till/basket_product.h"

#include "blocs/attribute_line_bloc.h"
#include "blocs/basket_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/sale_snapshot.h"
#include "blocs/store_registry.h"
#include "components/display_helpers.h"
#include "components/elided_label.h"
#include "components/text_input_formatters.h"
#include "components/theme/font_scale.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "components/v_stepper.h"
#include "components/v_text_fields.h"
#include "models/attribute_line.h"
#include "models/basket_line_rules.h"
#include "models/product_variant_attribute_join.h"
#include "platform/durations.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/manager_pin_dialog.h"
#include "shell/permissions.h"
#include "shell/sale_write_failure.h"
#include "shell/screen_context.h"
#include "till/till_basket.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace vantro {

namespace basket_product_detail {

const QString kUnknownProduct = QStringLiteral("Unknown Product");
const QString kNotAuthorised = QStringLiteral("Not authorised to edit quantity, discount, or unit price");
// These texts are the keys that holdsLive looks the permissions up by, so they are not free
// wording: a changed letter asks for a different permission.
constexpr char kAllowQuantity[] = "Allow Change Quantity in Till";
constexpr char kAllowDiscount[] = "Allow Item Discount in Till";
constexpr char kAllowUnitPrice[] = "Allow Unit Price Change";
constexpr char kAllowDelete[] = "Allow Delete Sale Item in Till";
constexpr double kPercentLimit = 100.0;

// A number typed into a field by the kit's rule, or none for text that is no number ("12abc",
// "0x10", "1e5") or one beyond what money holds.
std::optional<double> typedNumber(const QString &text) {
    // Being a number is the only question here. The range, and with it the refusal of a discount
    // below zero, is left to validateDiscountPercent.
    const TypedNumber number = readNumber(text, NumberKind::SignedMoney);
    if (!number.fine())
        return std::nullopt;
    return number.value;
}

// The scale works on the font the label takes from its parent, and the weight is set after
// scaling, on the scaled copy. An invalid colour, which is the default, leaves the palette alone,
// so the label goes on following its parent's text colour.
QLabel *styledLabel(const QString &text, QWidget *parent, const char *name, qreal scale, int weight,
                    const QColor &color = {}) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont font = label->font();
    font = scaledFont(font, scale);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    if (color.isValid()) {
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, color);
        label->setPalette(colours);
    }
    return label;
}

QLabel *fieldLabel(const QString &text, QWidget *parent) {
    return styledLabel(text, parent, "", 0.9, QFont::Normal, ThemeService::current().mutedText);
}

// The editing area is drawn at its full height inside this holder; the open and close animation
// changes the holder's height, which shows more or less of it from the top down.
class EditorHolder : public QWidget {
public:
    explicit EditorHolder(QWidget *parent)
        : QWidget(parent) {}
    // Keeps a plain pointer. The editor must be a child widget of this holder, because placeEditor
    // sets its geometry in the holder's coordinates and the holder's edges are what cut it off.
    void setEditor(QWidget *editor) { m_editor = editor; }
    int fullHeight() const {
        if (!m_editor)
            return 0;
        // Before the first layout the holder may have no width, and a height worked out for width
        // 0 would be useless for wrapped text, so the editor's preferred width stands in.
        const int width = this->width() > 0 ? this->width() : m_editor->sizeHint().width();
        // The wrapped notice for users without authorisation makes the height depend on the width:
        // the narrower the row, the more lines it takes. The plain size hint serves when the
        // layout has no such dependence.
        return m_editor->hasHeightForWidth() ? m_editor->heightForWidth(width) : m_editor->sizeHint().height();
    }
    // Gives the editor its full height whatever height the holder has at the moment. With a holder
    // of 80 pixels and an editor of 200, the lower 120 are simply cut off, and nothing inside is
    // squeezed.
    void placeEditor() {
        if (m_editor)
            m_editor->setGeometry(0, 0, width(), fullHeight());
    }

protected:
    // Each animation step changes the holder's height and so arrives here. Placing the editor
    // changes the child alone, not the holder, so this does not set off another resize.
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        placeEditor();
    }

private:
    QWidget *m_editor = nullptr;
};

// The line leaves the sale at once; a DELETE the back end does not take is sent again by the
// upload passes (the store logs it).
QCoro::Task<> loggedDelete(BasketBloc &store, std::shared_ptr<BasketLine> line) {
    // The line is taken by value, so the coroutine keeps it alive until the store is done. An
    // exception passes through to deleteLine, which puts the sale back.
    co_await store.removeBasketLine(std::move(line));
}

} // namespace basket_product_detail

// The row shares the basket and the line with its caller and reads them at each draw, so a change
// the store makes on the line object shows without the row being handed a new one.
BasketProduct::BasketProduct(ScreenContext &context, std::shared_ptr<Basket> basket,
                             std::shared_ptr<BasketLine> line, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_basket(std::move(basket))
    , m_line(std::move(line)) {
    setObjectName(QStringLiteral("basketProduct"));
    // The sense is turned round: a user for whom this permission is set starts without
    // authorisation and sees the Authorise notice in place of the controls. It is read once;
    // authorise() can lift it later for this row.
    m_isAuthorised = !checkPermission(m_context.registry, QLatin1String(kRequireManagerPin));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The row has to enter the layout before the rule, which gives them positions 0 and 1.
    // buildEditor relies on that when it inserts the editing area at position 1.
    buildRow();
    auto *rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("basketProductRule"));
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette ruleColours = rule->palette();
    ruleColours.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    rule->setPalette(ruleColours);
    outer->addWidget(rule);

    // The editing area may be built much later or not at all, so the note is kept here until
    // ensureEditor puts it into its field.
    m_noteAtStart = m_line->note.value_or(QString());
    allSetState();

    auto &registry = m_context.registry;
    // The slot does not ask which record changed, so a write to another line or product redraws
    // this row too. That is needed: names, components and the catalogue price come from other
    // records. Qt drops both connections when the row is destroyed.
    connect(&registry.get<BasketBloc>(), &Bloc::changed, this, &BasketProduct::storesChanged);
    connect(&registry.get<ProductBloc>(), &Bloc::changed, this, &BasketProduct::storesChanged);
    // Draws at once, so that the row has its texts before it is first shown and does not wait for
    // the redraw that allSetState put off to the event loop.
    redraw();
}

BasketProduct::~BasketProduct() = default;

BasketBloc &BasketProduct::baskets() const {
    return m_context.registry.get<BasketBloc>();
}

// Answers for the draw at hand and leaves a callback that asks for another draw. The callback may
// come after the row is gone, so it holds a QPointer and does nothing then.
bool BasketProduct::holdsLive(const char *permission) {
    QPointer<BasketProduct> self(this);
    return checkPermissionUpdateLive(m_context.registry, QLatin1String(permission), this, [self] {
        if (self)
            self->scheduleRedraw();
    });
}

bool BasketProduct::isComposite() const {
    if (!m_line->productGuid)
        return false;
    const auto product = m_context.registry.get<ProductBloc>().productByGuid(*m_line->productGuid);
    // Type 2 marks a composite. A product that is not in the store counts as no composite, so the
    // line is then drawn and priced as a plain one, even if other lines name it as their parent.
    return product && product->type == 2;
}

std::vector<std::shared_ptr<BasketLine>> BasketProduct::componentLines() const {
    std::vector<std::shared_ptr<BasketLine>> components;
    // Without this test a line with no guid would be compared as an empty optional, and two empty
    // optionals are equal. The parent test in the loop guards against the same match from the
    // other side.
    if (!m_line->basketGuid || !m_line->guid)
        return components;
    for (const auto &line : baskets().basketLines(*m_line->basketGuid))
        if (line->parent && line->parent == m_line->guid)
            components.push_back(line);
    return components;
}

// Names the line's own product as well as its components' products. The variant name is cached for
// the line's own product alone, so a component goes by its plain name.
QString BasketProduct::productName(const std::optional<QString> &productGuid) {
    using namespace basket_product_detail;
    if (!productGuid)
        return kUnknownProduct;
    auto &products = m_context.registry.get<ProductBloc>();
    const auto product = products.productByGuid(*productGuid);
    if (!product)
        return kUnknownProduct;
    // Type 4 is a variant, whose name is put together from its parent, its joins and their
    // attribute lines. There is one cache slot, so the guid must be the line's own: a component's
    // variant would overwrite it.
    if (product->type == 4 && productGuid == m_line->productGuid) {
        // The joins have no index of their own: read them again only when a box changed.
        auto joinBox = m_context.registry.get<ProductVariantAttributeJoinBloc>().productVariantAttributeJoinBox();
        auto lineBox = m_context.registry.get<AttributeLineBloc>().attributeLineBox();
        // The three change counts together tell whether the cached name still holds. If it was
        // made at {5, 2, 7} and a join is written, the key becomes {5, 3, 7} and the name is built
        // again; otherwise both full box scans are skipped.
        const std::array<quint64, 3> key{products.productBox().changeCount(), joinBox.changeCount(),
                                         lineBox.changeCount()};
        // The flag covers the first call, when there is no cached name yet and the stored key
        // means nothing.
        if (!m_hasVariantName || key != m_variantNameKey) {
            // Holds one product or none: a variant without a parent, or with one that is not in
            // the store, passes an empty list on.
            std::vector<std::shared_ptr<Product>> parent;
            if (product->parent)
                if (auto found = products.productByGuid(*product->parent))
                    parent.push_back(std::move(found));
            std::vector<std::shared_ptr<ProductVariantAttributeJoin>> joins;
            for (auto &join : joinBox.values())
                if (join->variantProductGuid == product->guid)
                    joins.push_back(std::move(join));
            std::vector<std::shared_ptr<AttributeLine>> attributeLines;
            for (auto &attributeLine : lineBox.values())
                for (const auto &join : joins)
                    if (attributeLine->guid && attributeLine->guid == join->attributeLineGuid) {
                        attributeLines.push_back(attributeLine);
                        // Leaves the search at the first matching join, so an attribute line that
                        // two joins point to goes in once and does not appear twice in the name.
                        break;
                    }
            m_variantName = getVariantProductName(*product, parent, joins, attributeLines);
            m_variantNameKey = key;
            m_hasVariantName = true;
        }
        return m_variantName;
    }
    // A missing name and an empty one are treated alike, so the row never shows a blank where the
    // name belongs.
    return product->name && !product->name->isEmpty() ? *product->name : kUnknownProduct;
}

// ---- Building ----

void BasketProduct::buildRow() {
    using namespace basket_product_detail;
    auto *row = new QWidget(this);
    m_row = row;
    row->setObjectName(QStringLiteral("basketProductRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 4, 8);
    layout->setSpacing(8);
    m_arrow = new QLabel(row);
    m_arrow->setObjectName(QStringLiteral("basketProductArrow"));
    m_arrow->setFixedSize(20, 20);
    layout->addWidget(m_arrow, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new ElidedLabel(row);
    m_name->setObjectName(QStringLiteral("basketProductName"));
    QFont nameFont = m_name->font();
    nameFont.setWeight(QFont::DemiBold);
    m_name->setFont(nameFont);
    // Ignoring the preferred width lets the name shrink below its full length. Otherwise a long
    // product name would force the row wider and push the amounts and the delete button aside.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QColor muted = ThemeService::current().mutedText;
    m_quantity = styledLabel(QString(), row, "basketProductQuantity", 0.85, QFont::Normal, muted);
    m_components =
        styledLabel(QString(), row, "basketProductComponents", 0.85, QFont::Normal, muted);
    m_components->setWordWrap(true);
    texts->addWidget(m_name);
    texts->addWidget(m_quantity);
    texts->addWidget(m_components);
    layout->addLayout(texts, 1);

    // Ink on the orange, which white does not read on.
    m_refund = styledLabel(QStringLiteral("REFUND"), row, "basketProductRefund", 0.8, QFont::DemiBold,
                           lightTheme().onSurface);
    m_refund->setAutoFillBackground(true);
    QPalette chip = m_refund->palette();
    chip.setColor(QPalette::Window, QColor(0xFF, 0x98, 0x00));
    m_refund->setPalette(chip);
    m_refund->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(m_refund, 0, Qt::AlignVCenter);

    auto *amounts = new QVBoxLayout;
    amounts->setSpacing(2);
    m_total = styledLabel(QString(), row, "basketProductTotal", 1.0, QFont::DemiBold);
    m_original = styledLabel(QString(), row, "basketProductOriginal", 0.85, QFont::Normal,
                             ThemeService::current().primary);
    // Struck through because this is the catalogue amount, which drawRow shows under the total
    // when the line was sold at another price.
    QFont struck = m_original->font();
    struck.setStrikeOut(true);
    m_original->setFont(struck);
    amounts->addWidget(m_total, 0, Qt::AlignRight);
    amounts->addWidget(m_original, 0, Qt::AlignRight);
    layout->addLayout(amounts);

    m_deleteButton = new VButtonIcon(icons::close, [this] { fireAndForget(deleteLine()); }, row);
    m_deleteButton->setObjectName(QStringLiteral("basketProductDelete"));
    m_deleteButton->setBackgroundColor(Qt::transparent);
    m_deleteButton->setForegroundColor(ThemeService::current().error);
    layout->addWidget(m_deleteButton, 0, Qt::AlignVCenter);
    // The cast holds because the constructor has already installed a QVBoxLayout. buildRow must
    // therefore not run before that layout exists.
    static_cast<QVBoxLayout *>(this->layout())->addWidget(row);
}

// Builds the area closed and without values. It sets m_editor, which the other methods test for,
// but leaves the texts, the stepper and the visibility of the parts to setEditorTexts and
// drawEditor, so it is called through ensureEditor.
void BasketProduct::buildEditor() {
    using namespace basket_product_detail;
    auto *holder = new EditorHolder(this);
    holder->setObjectName(QStringLiteral("basketProductEditorHolder"));
    m_editorHolder = holder;
    m_editor = new QWidget(holder);
    m_editor->setObjectName(QStringLiteral("basketProductEditor"));
    holder->setEditor(m_editor);
    auto *layout = new QVBoxLayout(m_editor);
    layout->setContentsMargins(12, 4, 12, 12);
    layout->setSpacing(0);

    // Quantity, discount and (wide) unit price side by side.
    m_controls = new QWidget(m_editor);
    m_controls->setObjectName(QStringLiteral("basketProductControls"));
    m_controlsRow = new QHBoxLayout(m_controls);
    m_controlsRow->setContentsMargins(0, 0, 0, 0);
    m_controlsRow->setSpacing(12);

    m_quantityColumn = new QWidget(m_controls);
    m_quantityLayout = new QVBoxLayout(m_quantityColumn);
    m_quantityLayout->setContentsMargins(0, 0, 0, 0);
    m_quantityLayout->setSpacing(4);
    m_quantityLayout->addWidget(fieldLabel(QStringLiteral("Quantity"), m_quantityColumn));
    m_controlsRow->addWidget(m_quantityColumn);

    m_discountColumn = new QWidget(m_controls);
    auto *discount = new QVBoxLayout(m_discountColumn);
    discount->setContentsMargins(0, 0, 0, 0);
    discount->setSpacing(4);
    discount->addWidget(fieldLabel(QStringLiteral("Discount"), m_discountColumn));
    m_discountField = new VTextFieldValueDiscount(
        [this](DiscountMode mode) { fireAndForget(discountModeChanged(mode)); }, m_discountColumn);
    m_discountField->setNumberKind(NumberKind::Percent);
    m_discountField->setObjectName(QStringLiteral("basketProductDiscountField"));
    m_discountField->setMinimumWidth(180);
    m_discountField->setOnSubmitted([this](const QString &) { fireAndForget(submitDiscount()); });
    discount->addWidget(m_discountField);
    m_controlsRow->addWidget(m_discountColumn, 1);

    // The price column starts beside the others, in the wide arrangement. drawEditor moves this
    // same widget into the narrow row and back, so there is one price field and what is typed in
    // it survives the move.
    m_priceColumn = new QWidget(m_controls);
    auto *price = new QVBoxLayout(m_priceColumn);
    price->setContentsMargins(0, 0, 0, 0);
    price->setSpacing(4);
    price->addWidget(fieldLabel(QStringLiteral("Unit Price"), m_priceColumn));
    m_sellField = new VTextFieldCurrency(m_priceColumn);
    m_sellField->setNumberKind(NumberKind::Money);
    m_sellField->setObjectName(QStringLiteral("basketProductSellField"));
    m_sellField->setOnSubmitted([this](const QString &) { fireAndForget(updateSellPrice()); });
    price->addWidget(m_sellField);
    m_controlsRow->addWidget(m_priceColumn, 1);
    layout->addWidget(m_controls);

    // The gap is a widget and not layout spacing, so that it can be hidden together with the
    // controls above it.
    m_controlsGap = new QWidget(m_editor);
    m_controlsGap->setFixedHeight(12);
    layout->addWidget(m_controlsGap);

    // The narrow layout's own row for the unit price.
    m_narrowPriceRow = new QWidget(m_editor);
    m_narrowPriceRow->setObjectName(QStringLiteral("basketProductNarrowPrice"));
    (new QVBoxLayout(m_narrowPriceRow))->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_narrowPriceRow);
    m_narrowGap = new QWidget(m_editor);
    m_narrowGap->setFixedHeight(12);
    layout->addWidget(m_narrowGap);

    // What a user who still needs a manager sees instead.
    m_notAuthorised = new QFrame(m_editor);
    m_notAuthorised->setObjectName(QStringLiteral("basketProductNotAuthorised"));
    m_notAuthorised->setAutoFillBackground(true);
    QPalette box = m_notAuthorised->palette();
    box.setColor(QPalette::Window, QColor(0xEE, 0xEE, 0xEE));
    m_notAuthorised->setPalette(box);
    auto *gate = new QHBoxLayout(m_notAuthorised);
    gate->setContentsMargins(10, 8, 10, 8);
    auto *gateText = new QLabel(kNotAuthorised, m_notAuthorised);
    gateText->setObjectName(QStringLiteral("basketProductNotAuthorisedText"));
    gateText->setWordWrap(true);
    QPalette gateColours = gateText->palette();
    gateColours.setColor(QPalette::WindowText, QColor(0x61, 0x61, 0x61));
    gateText->setPalette(gateColours);
    gate->addWidget(gateText, 1);
    auto *authoriseButton =
        new VSecondaryButton(QStringLiteral("Authorise"), [this] { fireAndForget(authorise()); }, m_notAuthorised);
    authoriseButton->setObjectName(QStringLiteral("basketProductAuthorise"));
    authoriseButton->setIconName(icons::personLock);
    gate->addWidget(authoriseButton);
    layout->addWidget(m_notAuthorised);
    layout->addSpacing(12);

    layout->addWidget(fieldLabel(QStringLiteral("Note"), m_editor));
    layout->addSpacing(4);
    m_noteField = new VTextField(m_editor);
    m_noteField->setObjectName(QStringLiteral("basketProductNoteField"));
    m_noteField->setPlaceholderText(QStringLiteral("Add a note..."));
    m_noteField->setOnSubmitted([this](const QString &) { fireAndForget(updateNote()); });
    layout->addWidget(m_noteField);

    m_animation = new QVariantAnimation(this);
    // Changing the fixed height makes the row's layout give the area more or less room at each
    // step, and the holder's resizeEvent keeps the editor in place meanwhile.
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_editorHolder->setFixedHeight(value.toInt()); });
    // Once open, the height is measured again, because drawEditor leaves the size alone while the
    // animation runs and the width or the visible parts may have changed since it began. Once
    // closed, the holder is hidden, which also takes its fields out of the Tab order.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_isExpanded)
            m_editorHolder->setFixedHeight(static_cast<EditorHolder *>(m_editorHolder)->fullHeight());
        else
            m_editorHolder->hide();
    });
    m_editorHolder->setFixedHeight(0);
    m_editorHolder->hide();
    // Between the row and the rule under it.
    static_cast<QVBoxLayout *>(this->layout())->insertWidget(1, m_editorHolder);
}

// The order matters. buildEditor sets m_editor, without which setEditorTexts would return at once;
// drawEditor then makes the stepper; the Tab order comes last, so that the stepper is there to be
// placed. A second call changes nothing.
void BasketProduct::ensureEditor() {
    if (m_editor)
        return;
    buildEditor();
    // The note field is filled here and not in setEditorTexts, so a store change that sets the
    // price and discount texts again leaves a half-typed note alone.
    m_noteField->setText(m_noteAtStart);
    setEditorTexts();
    drawEditor();
    placeEditorInTabOrder();
}

void BasketProduct::placeEditorInTabOrder() {
    // What was made just now stands at the end of the window's chain: the area's controls, then
    // the stepper that drawing it made.
    std::vector<QWidget *> controls;
    // Walks the focus chain from the holder for as long as it stays inside it. The controls are
    // collected first and linked afterwards, because setTabOrder rearranges the very chain that is
    // being walked.
    for (QWidget *widget = m_editorHolder->nextInFocusChain();
         widget && widget != m_editorHolder && m_editorHolder->isAncestorOf(widget);
         widget = widget->nextInFocusChain())
        if (widget->focusPolicy() & Qt::TabFocus)
            controls.push_back(widget);
    // The area follows this row's delete button. Linking each control to the one before it keeps
    // their own order, and Tab then leads on to whatever came after the button.
    QWidget *before = m_deleteButton;
    for (QWidget *widget : controls) {
        setTabOrder(before, widget);
        before = widget;
    }
}

// ---- Drawing ----

void BasketProduct::scheduleRedraw() {
    // One pending redraw serves all requests made before it runs: three change signals in the same
    // turn of the event loop give one draw.
    if (m_redrawPending)
        return;
    m_redrawPending = true;
    // The row is the timer's context object, so Qt drops the call if the row is destroyed first.
    QTimer::singleShot(0, this, &BasketProduct::redraw);
}

void BasketProduct::storesChanged() {
    allSetState();
    scheduleRedraw();
}

// The flag is cleared before drawing, so that a request made during the draw, such as one from a
// permission callback, schedules a new redraw and is not lost. The signal goes out last, when the
// row already shows its new state.
void BasketProduct::redraw() {
    m_redrawPending = false;
    drawRow();
    if (m_editor)
        drawEditor();
    Q_EMIT redrawn();
}

void BasketProduct::drawRow() {
    using namespace basket_product_detail;
    const Theme &theme = ThemeService::current();
    // A line without a quantity counts as one piece and a line without a price as 0, the same
    // defaults that the editing code uses.
    const double qty = m_line->qty.value_or(1);
    const double sell = m_line->sell.value_or(0);
    const double total = sell * qty;
    const bool composite = isComposite();

    // Set again only when it changes: every setPixmap asks the whole list to lay itself out anew.
    const qreal ratio = devicePixelRatioF();
    // The ratio is part of the test because a window moved to a screen with another pixel density
    // needs the icon drawn anew.
    if (m_arrowExpanded != m_isExpanded || m_arrowRatio != ratio) {
        m_arrow->setPixmap(iconPixmap(m_isExpanded ? icons::chevronUp : icons::arrowDropDown,
                                      QColor::fromRgba(kGrey), 20, ratio));
        m_arrowExpanded = m_isExpanded;
        m_arrowRatio = ratio;
    }
    const QString name = productName(m_line->productGuid);
    m_name->setText(name);
    m_quantity->setText(QStringLiteral("Quantity: ") + basket_totals::plainNumber(qty));
    m_components->setVisible(composite);
    if (composite) {
        QStringList names;
        for (const auto &component : componentLines())
            names << productName(component->productGuid);
        m_components->setText(QStringLiteral("Components: ") + names.join(QStringLiteral(", ")));
    }
    std::shared_ptr<Product> product;
    if (m_line->productGuid)
        product = m_context.registry.get<ProductBloc>().productByGuid(*m_line->productGuid);
    // A product that is not in the store gives 0 here, but the struck-through amount also requires
    // a product, so the 0 is not shown as an old price.
    const double catalogue = product ? product->sell.value_or(0) : 0.0;
    // Cents are worked out through text: again only for amounts other than the last ones.
    if (!m_cents || m_cents->total != total || m_cents->sell != sell || m_cents->catalogue != catalogue)
        m_cents = DrawnCents{total, sell, catalogue, basket_totals::toCents(total) < 0,
                             basket_totals::toCents(sell) != basket_totals::toCents(catalogue)};

    // The chip goes by the sign of the total in whole cents: a quantity of -2 at 1.50 gives -3.00,
    // which is below zero, so REFUND shows.
    m_refund->setVisible(m_cents->refund);
    m_total->setText(basket_totals::money(total));
    // With a catalogue price of 10.00, a line price of 8.00 and a quantity of 3, 800 and 1000
    // cents differ, so 24.00 appears with 30.00 struck through under it. A composite is left out
    // of this.
    const bool repriced = !composite && product && m_cents->repriced;
    m_original->setVisible(repriced);
    if (repriced) {
        m_original->setText(basket_totals::money(catalogue * qty));
        // The colour is set at each draw, so that a theme changed since the row was built takes
        // effect.
        QPalette colours = m_original->palette();
        colours.setColor(QPalette::WindowText, theme.primary);
        m_original->setPalette(colours);
    }
    m_deleteButton->setVisible(holdsLive(kAllowDelete));

    // A closed row stops filling its background and shows what lies behind it, so the tinted
    // palette need not be taken back.
    setAutoFillBackground(m_isExpanded);
    if (m_isExpanded) {
        QPalette colours = palette();
        colours.setColor(QPalette::Window, withOpacity(QColor::fromRgba(kGrey), 0.08));
        setPalette(colours);
    }
}

// Two gates work together here: authorisation decides whether the controls or the notice appear,
// and the three permissions decide which of the controls do. The note field stands outside both.
// The method may run at any time once the editor exists, and it sets every part anew from the
// line.
void BasketProduct::drawEditor() {
    using namespace basket_product_detail;
    const bool quantity = holdsLive(kAllowQuantity);
    const bool discount = holdsLive(kAllowDiscount);
    const bool unitPrice = holdsLive(kAllowUnitPrice);
    QWidget *window = this->window();
    // Measured by the window and not by the row, so the rows of one window switch arrangement
    // together.
    const bool narrow = (window ? window->width() : width()) < kNarrowWidth;
    const bool authorised = m_isAuthorised;

    // The stepper shows what it reported last; a quantity changed elsewhere gives it a new start.
    const double stored = m_line->qty.value_or(1);
    if (!m_stepper || m_stepper->currentValue() != stored) {
        // If the user steps from 2 to 3 and the line takes 3, the values match and the stepper
        // stays, focus included. If the write is refused, the line still holds 2 and a new stepper
        // starts there. At the first draw the pointer is null, and deleting null does nothing.
        delete m_stepper;
        m_stepper = new VStepper(
            stored, [this](double value) { fireAndForget(updateQuantity(value)); }, m_quantityColumn);
        // A quantity that takes the line's amount or the basket's total past what money holds is
        // refused at the quantity.
        m_stepper->setValueCheck(
            [this](double value) { return amountRefusal(value, m_line->sell.value_or(0)); });
        m_stepper->setRefusalShown([this](const QString &message) {
            // An empty message means there is no refusal to show, so no toast is raised for it.
            if (!message.isEmpty())
                m_context.toasts.showRefusal(message, durations().snackBarMs, m_stepper);
        });
        m_stepper->setObjectName(QStringLiteral("basketProductStepper"));
        m_quantityLayout->addWidget(m_stepper);
    }
    m_discountField->setPlaceholderText(QString::number(m_line->discountPercentage.value_or(0), 'f', 3));
    m_sellField->setPlaceholderText(m_line->sell ? QString::number(*m_line->sell, 'f', 2) : QStringLiteral("0.0"));

    m_quantityColumn->setVisible(quantity);
    m_discountColumn->setVisible(discount);
    QWidget *priceHome = narrow ? m_narrowPriceRow : m_controls;
    // Adding the column to a layout gives it a new parent, so it is done only when the arrangement
    // has changed and not at each draw.
    if (m_priceColumn->parentWidget() != priceHome) {
        if (narrow)
            m_narrowPriceRow->layout()->addWidget(m_priceColumn);
        else
            m_controlsRow->addWidget(m_priceColumn, 1);
    }
    // Has to come after the move above, because Qt hides a widget that gets a new parent.
    m_priceColumn->setVisible(unitPrice);
    // A user who may change just the price sees this row in a wide window. In a narrow one the
    // price has its own row, so this one would be empty and is hidden.
    m_controls->setVisible(authorised && (quantity || discount || (unitPrice && !narrow)));
    m_controlsGap->setVisible(authorised && (quantity || discount));
    m_narrowPriceRow->setVisible(authorised && narrow && unitPrice);
    m_narrowGap->setVisible(authorised && narrow && unitPrice);
    m_notAuthorised->setVisible(!authorised);

    // While the animation runs it owns the holder's height. Setting the full height here would
    // make the area jump, so the animation's finished handler does it instead.
    if (m_isExpanded && m_animation->state() != QAbstractAnimation::Running) {
        // Parts were shown or hidden just above. Activating the layout brings its measures up to
        // date before fullHeight asks for them.
        m_editor->layout()->activate();
        auto *holder = static_cast<basket_product_detail::EditorHolder *>(m_editorHolder);
        holder->setFixedHeight(holder->fullHeight());
        // Needed besides the line above: if the height stays the same, no resize event comes and
        // the editor would keep its old geometry.
        holder->placeEditor();
    }
}

void BasketProduct::setExpanded(bool expanded) {
    if (expanded == m_isExpanded)
        return;
    // Set before anything is drawn, because drawRow and drawEditor read it, and so does the
    // handler that runs when the animation ends.
    m_isExpanded = expanded;
    if (expanded) {
        if (m_editor)
            drawEditor();
        else
            ensureEditor();
    }
    // Comes after the editor was made or redrawn, since the animation object and the height it
    // runs to both belong to the editor.
    animateEditor(expanded);
    drawRow();
}

void BasketProduct::animateEditor(bool open) {
    auto *holder = static_cast<basket_product_detail::EditorHolder *>(m_editorHolder);
    // An animation that is interrupted goes on from where it stands. Reopened while closing at 80
    // of 200 pixels, it runs from 80 to 200 and does not start from 0; a hidden holder starts from
    // 0 whatever height it last had.
    const int from = holder->isVisible() ? holder->height() : 0;
    if (open) {
        // The height is set before showing because drawEditor may have left the hidden holder at
        // full height, which would flash up for a moment.
        holder->setFixedHeight(from);
        holder->show();
        m_editor->layout()->activate();
        holder->placeEditor();
    }
    // Qt does not emit finished for an animation that is stopped, so breaking off a closing one
    // does not hide the holder that is being opened.
    m_animation->stop();
    m_animation->setDuration(scaledMs(durations().lineEditorExpandMs));
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    m_animation->setStartValue(from);
    m_animation->setEndValue(open ? holder->fullHeight() : 0);
    m_animation->start();
}

void BasketProduct::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Only the editing area is drawn by the width; a row without one is left as it is.
    if (m_editor)
        scheduleRedraw();
}

// The event position and the row's geometry are both in this widget's coordinates. A click in the
// editing area lies outside the row's rectangle, so it does not close the area.
bool BasketProduct::onRow(const QMouseEvent &event) const {
    return event.button() == Qt::LeftButton && m_row->geometry().contains(event.position().toPoint());
}

void BasketProduct::mousePressEvent(QMouseEvent *event) {
    if (onRow(*event)) {
        // The press must be accepted: Qt sends the release to the widget that took the press, and
        // the release is what opens the row.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void BasketProduct::mouseReleaseEvent(QMouseEvent *event) {
    // The position is tested again, so a press that is dragged off the row before letting go does
    // nothing.
    if (onRow(*event)) {
        event->accept();
        setExpanded(!m_isExpanded);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- Texts ----

void BasketProduct::allSetState() {
    // Replaces what stands in the price and discount fields with the line's values, which is how a
    // refused entry is taken back. Before the editor exists, just the redraw below has an effect.
    setEditorTexts();
    scheduleRedraw();
}

void BasketProduct::setEditorTexts() {
    if (!m_editor)
        return;
    m_sellField->setText(m_line->sell ? QString::number(*m_line->sell, 'f', 2) : QStringLiteral("0.00"));
    // The field holds the one discount in the unit of the present mode: a percentage of 12.5 reads
    // 12.500, while in the other mode the line's discount amount is shown as money.
    if (m_discountMode == DiscountMode::percentage)
        m_discountField->setText(QString::number(m_line->discountPercentage.value_or(0), 'f', 3));
    else
        m_discountField->setText(basket_totals::money(m_line->discount.value_or(0)));
    // Narrow fields show a set text from its start.
    m_sellField->setCursorPosition(0);
    m_discountField->setCursorPosition(0);
}

// Adds up the components' prices as they stand now, for example 2.00 and 3.50 to 5.50, with a
// missing price as 0. It gives 0 when the line has no components.
double BasketProduct::calculateCompositeOriginalSell() const {
    double sum = 0;
    for (const auto &component : componentLines())
        sum += component->sell.value_or(0);
    return sum;
}

bool BasketProduct::validateDiscountPercent(DiscountMode mode) {
    using namespace basket_product_detail;
    ensureEditor();
    const std::optional<double> number = typedNumber(m_discountField->text());
    // Text that is no number passes here, because there is no value to judge. submitDiscount has
    // already returned on such text before it asks.
    if (!number)
        return true;
    if (mode == DiscountMode::percentage) {
        if (*number >= 0 && *number <= kPercentLimit)
            return true;
        debugLog(QStringLiteral("Discount can only be between 0 - 100"));
        return false;
    }
    // An amount up to the price before the present discount, compared in cents.
    const double limit = m_line->sell.value_or(0) + m_line->discount.value_or(0);
    // With a price of 8.00 after a discount of 2.00 the limit is 10.00, or 1000 cents: an entry of
    // 10.00 passes and 10.01 does not. Whole cents keep binary fractions from deciding at the
    // edge.
    const qint64 cents = basket_totals::toCents(*number);
    if (cents >= 0 && cents <= basket_totals::toCents(limit))
        return true;
    debugLog(QStringLiteral("Discount can only be between 0 - ") + basket_totals::plainNumber(limit));
    return false;
}

// ---- Writes ----

QCoro::Task<bool> BasketProduct::writeLine(BasketLineChange change, bool priced, QString notDone) {
    // A price or discount of a composite line is taken against its components where they decide.
    const bool composite = priced && isComposite();
    // Worked out before the write, which may change the very component prices it is summed from.
    // Quantity and note writes come with priced false, so even a composite then goes through the
    // plain update.
    const double base = composite ? calculateCompositeOriginalSell() : 0.0;
    // A write the boxes refuse part-way puts the line, its components and the basket back.
    SaleSnapshot before(baskets(), {m_basket});
    // The result is true once the store's task has ended without an exception. The handlers below
    // fall through to the false at the end, and callers use it to decide whether to put their own
    // state back.
    try {
        if (composite)
            co_await baskets().updateCompositeBasketLine(m_basket, m_line, base, change);
        else
            co_await baskets().updateBasketLine(m_basket, m_line, change);
        co_return true;
    } catch (const RangeError &refused) {
        // A refund line asked to return more than was sold: the cashier is told the most.
        debugLog(QStringLiteral("Error updating basket line: ") + refused.message());
        VToastError::showToast(m_context.toasts, refused.message(),
                               QStringLiteral("Refund Exceeds the Sale"));
    } catch (const BoundError &refused) {
        // Past what money holds, or below what the sale holds already: the rule says why.
        debugLog(QStringLiteral("Error updating basket line: ") + refused.message());
        VToastError::showToast(m_context.toasts, refused.message(), sale_write_titles::change);
        scheduleRedraw();
    } catch (const DbError &) {
        const std::exception_ptr error = std::current_exception();
        debugLog(QStringLiteral("Error updating basket line: ") + errorText(error));
        // The line is put back before the redraw is asked for, since the row draws from that
        // object and would otherwise show values that were not stored.
        before.restore();
        tellSaleNotStored(m_context.toasts, sale_write_titles::change, notDone, error);
        scheduleRedraw();
    } catch (...) {
        debugLog(QStringLiteral("Error updating basket line: ") + errorText(std::current_exception()));
    }
    co_return false;
}

// Returns the reason why the amount cannot be taken, or an empty text when it can. Without a
// basket there is no total to test, so the line's own amount, quantity times price, is checked
// alone.
QString BasketProduct::amountRefusal(double qty, double sell) const {
    if (!m_basket)
        return derivedAmountRefusal(QStringLiteral("line amount"), qty * sell);
    return baskets().amountRefusal(*m_basket, m_line.get(), qty, sell);
}

QCoro::Task<> BasketProduct::updateQuantity(double qty) {
    BasketLineChange change;
    change.withQty(qty);
    // The write may outlast the row, for instance when the list is rebuilt meanwhile, so members
    // are touched afterwards only if the row is still there.
    QPointer<BasketProduct> self(this);
    const QString notDone = QStringLiteral("The quantity was not changed");
    const bool stored = co_await writeLine(change, false, notDone);
    // Not stored: the stepper shows the quantity the line holds.
    if (!stored && self)
        allSetState();
}

QCoro::Task<> BasketProduct::updateNote() {
    ensureEditor();
    const QString text = m_noteField->text();
    if (text.isEmpty())
        co_return;
    // A copy of the shared pointer in the coroutine's own frame, so that the note can be put back
    // after the write without reaching through the row.
    const std::shared_ptr<BasketLine> line = m_line;
    // Kept as an optional, so that a line that had no note gets none back, and not an empty text.
    const std::optional<QString> before = line->note;
    line->note = text;
    // Asks for no new quantity, price or discount. The note is already on the line when the store
    // takes it up, which is why it is set before the write and put back if that fails.
    const BasketLineChange stampOnly;
    const QString notDone = QStringLiteral("The line's note was not stored");
    const bool stored = co_await writeLine(stampOnly, false, notDone);
    // Not stored: the line keeps the note it has in its box.
    if (!stored)
        line->note = before;
}

QCoro::Task<> BasketProduct::updateSellPrice() {
    using namespace basket_product_detail;
    ensureEditor();
    // A price that is no number, negative (a discount over 100 %) or beyond what a money field
    // takes is refused at the field, and so is one that takes the line's amount or the basket's
    // total past that bound: the line keeps its price.
    const TypedNumber typed = m_sellField->readNumberForAction(&m_context.toasts);
    if (!typed.fine())
        co_return;
    // Tested with the quantity the line has now: at a quantity of 3, a typed 20.00 is judged as a
    // line amount of 60.00.
    QString refusal = amountRefusal(m_line->qty.value_or(1), typed.value);
    // A refund's line pays back no more than the sale took for it, whatever price is typed.
    if (refusal.isEmpty() && m_basket)
        refusal = baskets().refundAmountRefusal(*m_basket, *m_line, m_line->qty.value_or(1), typed.value);
    if (!refusal.isEmpty()) {
        m_sellField->markRefused(refusal, &m_context.toasts);
        co_return;
    }
    const std::optional<double> number = typed.value;
    QPointer<BasketProduct> self(this);
    // The store sets the price on the line before anything else, so the row shows it at once.
    BasketLineChange change;
    change.withSell(*number);
    const QString notDone = QStringLiteral("The price was not changed");
    // The result is not needed: stored or not, the fields are then set from the line, which holds
    // either the new price or the old one. The true sends a composite by way of its components.
    co_await writeLine(change, true, notDone);
    if (self)
        allSetState();
}

// The value has no unit of its own: 10 is ten per cent or an amount of 10.00 depending on the
// mode, so the two must travel together. The range has to be checked before, as submitDiscount
// does.
QCoro::Task<> BasketProduct::applyDiscount(double value, DiscountMode mode) {
    QPointer<BasketProduct> self(this);
    BasketLineChange change;
    change.withDiscount(value, mode);
    const QString notDone = QStringLiteral("The discount was not changed");
    co_await writeLine(change, true, notDone);
    if (self)
        allSetState();
}

QCoro::Task<> BasketProduct::submitDiscount() {
    using namespace basket_product_detail;
    ensureEditor();
    const std::optional<double> number = typedNumber(m_discountField->text());
    if (!number)
        co_return;
    // A number out of range is not written. The field goes back to the line's present discount, so
    // the refused entry does not stay there looking accepted.
    if (!validateDiscountPercent(m_discountMode)) {
        allSetState();
        co_return;
    }
    co_await applyDiscount(*number, m_discountMode);
}

QCoro::Task<> BasketProduct::discountModeChanged(DiscountMode mode) {
    using namespace basket_product_detail;
    // The field's text is the one of the mode it was in.
    ensureEditor();
    debugLog(QStringLiteral("Changed to: ") + discountModeText(mode));
    // The mode is set before submitting because submitDiscount checks and writes by it. With 15 in
    // the field, a price of 12.00 and no discount yet, changing from percentage to amount makes it
    // 15.00 against a limit of 12.00, so it is refused; the mode stays changed and the field shows
    // the line's own discount.
    m_discountMode = mode;
    m_discountField->setNumberKind(mode == DiscountMode::percentage ? NumberKind::Percent
                                                                    : NumberKind::Money);
    // The number in the field is taken as it stands in the new mode.
    co_await submitDiscount();
}

QCoro::Task<> BasketProduct::authorise() {
    QPointer<BasketProduct> self(this);
    const bool authorised = co_await showManagerPINDialog(m_context);
    // The row is tested first, since it may have gone while the dialog was open and the next line
    // writes to a member.
    if (!self || !authorised)
        co_return;
    // Holds for this row object alone and for as long as it lives. The next draw puts the controls
    // in place of the notice, still limited by the single permissions.
    m_isAuthorised = true;
    scheduleRedraw();
}

QCoro::Task<> BasketProduct::deleteLine() {
    // A second click while the dialog is open or the deletion is running is dropped. The flag is
    // cleared on the paths where the row stays, or its button would do nothing from then on.
    if (m_deleting)
        co_return;
    m_deleting = true;
    QPointer<BasketProduct> self(this);
    // Asked for each deletion: an authorisation given earlier for editing, kept in m_isAuthorised,
    // is not consulted here.
    const bool allowed = co_await showManagerPINDialog(m_context);
    if (!self)
        co_return;
    if (!allowed) {
        m_deleting = false;
        co_return;
    }
    // The row goes with its line: everything the deletion needs is taken now.
    BasketBloc &store = baskets();
    const std::shared_ptr<BasketLine> line = m_line;
    // Components first. A line left without its composite would still count in the sale, so a
    // line whose product is no longer a composite takes its component lines with it as well.
    const std::vector<std::shared_ptr<BasketLine>> components = componentLines();
    // The line goes with its components or, refused by the boxes, neither does.
    ToastPresenter &toasts = m_context.toasts;
    // A sale that holds money keeps goods for it: asked before any component goes.
    if (const QString held =
            store.heldMoneyRefusal(*m_basket, line.get());
        !held.isEmpty()) {
        VToastError::showToast(toasts, held, sale_write_titles::change);
        m_deleting = false;
        co_return;
    }
    // Taken before the first removal, so that it covers the whole set: if the second of two
    // components fails, the first one comes back as well and the line keeps both.
    SaleSnapshot before(store, {m_basket});
    try {
        for (const auto &component : components)
            co_await basket_product_detail::loggedDelete(store, component);
        co_await basket_product_detail::loggedDelete(store, line);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        debugLog(QStringLiteral("Error deleting basket line: ") + errorText(error));
        before.restore();
        tellSaleNotStored(toasts, sale_write_titles::change, QStringLiteral("The line was not removed"), error);
    }
    // The row normally goes with its line, so the flag is reset only if the row is still there, as
    // after a failed removal that the user may want to try again.
    if (self)
        m_deleting = false;
}

// The new row belongs to its Qt parent, which deletes it. With a null parent, deleting it falls to
// the caller.
QWidget *basketProductRow(ScreenContext &context, std::shared_ptr<Basket> basket, std::shared_ptr<BasketLine> line,
                          QWidget *parent) {
    return new BasketProduct(context, std::move(basket), std::move(line), parent);
}

} // namespace vantro
