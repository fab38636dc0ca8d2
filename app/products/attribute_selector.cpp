/*
 * Builds the panel once in the constructor and from then on only brings it up to the stores. A
 * change in one of the followed stores asks the coalesced redraw for a pass, and redraw() sets
 * what is visible and matches the variant rows to the product's children by guid. Choosing or
 * creating an attribute hands the work to the variant store, and the result comes back through the
 * same redraw. The delayed fetch ends with a redraw of its own. m_rows and the rows' layout run in
 * step: entry i has its divider at layout index 2i and its row at 2i + 1, which redrawRows()
 * restores after a change.
 */
#include "products/attribute_selector.h"

#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/variant_bloc.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/searchable_dropdown/searchable_dropdown_controller.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "manage/manage_label.h"
#include "models/attribute.h"
#include "models/product.h"
#include "platform/durations.h"
#include "platform/qt_waits.h"
#include "platform/uncaught.h"
#include "products/attributes_editor.h"
#include "products/panel_parts.h"
#include "products/product_attributes_editor.h"
#include "products/variant_row.h"
#include "sync/retrieval_utility.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

namespace attribute_selector_detail {

// Pairs of price fields stand side by side from this panel width on.
constexpr int kSideBySideWidth = 500;

// The dropdown may ask for its records when the panel is already gone. The guarded pointer is
// taken by value, so the coroutine holds its own copy; once the panel is destroyed it reads as
// null and the answer is an empty list.
QCoro::Task<std::vector<std::shared_ptr<Attribute>>> offeredAttributes(QPointer<AttributeSelector> selector) {
    co_return selector ? selector->offeredAttributes() : std::vector<std::shared_ptr<Attribute>>{};
}

QWidget *tipBox(QWidget *parent) {
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("selectorTip"));
    box->setAutoFillBackground(true);
    const Theme &theme = ThemeService::current();
    // The tint goes through the palette's Window colour, which a child widget paints only because
    // autoFillBackground is set above. Tint and arrow are taken from the theme current when the
    // box is built.
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, withOpacity(theme.primary, 0.1));
    box->setPalette(palette);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    QLabel *text = manageLabel(
        QStringLiteral("Tip: Before creating variants, add pricing here to pre-fill variant data"), 13,
        QFont::Medium, box);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    auto *arrow = new QLabel(box);
    arrow->setPixmap(iconPixmap(QStringLiteral("arrowDown"), theme.primary, 20, box->devicePixelRatioF()));
    row->addWidget(arrow);
    return box;
}

// The list's rounded border, painted: a style sheet on the list would restyle each of the
// hundreds of widgets in its rows whenever rows are made.
class VariantsFrame : public QFrame {
public:
    explicit VariantsFrame(QWidget *parent)
        : QFrame(parent) {
        setObjectName(QStringLiteral("selectorVariantsList"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ThemeService::current().divider, 1));
        painter.setBrush(Qt::NoBrush);
        // A pen one pixel wide is centred on its path, so the half pixel inset keeps the line
        // inside the widget. A frame 100 wide is outlined from 0.5 to 99.5, and the stroke covers
        // exactly the first and the last pixel column.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    }
};

QFrame *variantsFrame(QWidget *parent) {
    return new VariantsFrame(parent);
}

} // namespace attribute_selector_detail

// The order of the steps matters: the price fields are filled before their change handler is set,
// and the first redraw() needs the pricing block, the attribute editor and the rows' layout to
// exist. The retrieval is a shared pointer so that a running fetch can hold it after the panel has
// gone.
AttributeSelector::AttributeSelector(const ScreenContext &context, std::shared_ptr<Product> product,
                                     QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_product(std::move(product))
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    namespace detail = attribute_selector_detail;
    setObjectName(QStringLiteral("AttributeSelector"));
    m_redraw = new CoalescedRedraw(this, [this] { redraw(); });
    m_controller = new SearchableDropdownController(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(15);

    // ---- Pricing, while the product was never accepted ----
    m_pricing = new QWidget(this);
    m_pricing->setObjectName(QStringLiteral("selectorPricing"));
    auto *pricing = new QVBoxLayout(m_pricing);
    pricing->setContentsMargins(0, 0, 0, 0);
    pricing->setSpacing(15);
    pricing->addWidget(panelHeading(QStringLiteral("Pricing"), m_pricing));
    m_prices = new PriceFields(m_context.registry, m_pricing);
    const auto pair = [this](QWidget *first, QWidget *second) {
        auto *row = new PairRow(first, second, detail::kSideBySideWidth, this, m_pricing);
        m_pricePairs.push_back(row);
        return row;
    };
    pricing->addWidget(
        pair(captionedField(QStringLiteral("Cost Price (Excl.) *"), m_prices->cost(), m_pricing),
             captionedField(QStringLiteral("Selling Price (Incl.) *"), m_prices->sell(), m_pricing)));
    // captionedField hands the caption label back through its last argument, so m_markupCaption is
    // usable only after this call. The text given here is provisional: it is set again once the
    // opening prices have put their markup on the record.
    QWidget *markup =
        captionedField(markupCaption(m_product->markup), m_prices->markup(), m_pricing, &m_markupCaption);
    m_markupCaption->setObjectName(QStringLiteral("selectorMarkupCaption"));
    pricing->addWidget(
        pair(markup, captionedField(QStringLiteral("Tax (%) *"), m_prices->taxChooser(), m_pricing)));
    pricing->addWidget(detail::tipBox(m_pricing));
    pricing->addWidget(panelDivider(m_pricing));
    layout->addWidget(m_pricing);

    // ---- Creating variants ----
    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(panelHeading(QStringLiteral("Create Variants"), this));
    m_loadingIndicator = new VBusyIndicator(18, VBusyIndicator::Tone::Primary, this);
    m_loadingIndicator->setObjectName(QStringLiteral("selectorLoading"));
    m_loadingIndicator->hide();
    heading->addWidget(m_loadingIndicator);
    heading->addStretch(1);
    layout->addLayout(heading);
    layout->addWidget(panelNote(
        QStringLiteral(
            "Use attributes to create new variations, and assign options to each to create a unique "
            "combination."),
        this));
    m_chooser = new VDropdownAttributes(
        QStringLiteral("Select..."),
        [self = QPointer<AttributeSelector>(this)] { return detail::offeredAttributes(self); },
        [this](const std::optional<QString> &guid) {
            if (guid)
                fireAndForget(chooseAttribute(*guid));
        },
        m_controller);
    m_chooser->setObjectName(QStringLiteral("selectorAttributes"));
    layout->addWidget(captionedField(QStringLiteral("Select from existing Attributes"), m_chooser, this));
    layout->addWidget(panelHeading(QStringLiteral("Attributes"), this));
    m_attributes = new ProductAttributesEditorScreen(m_context, m_product, this);
    layout->addWidget(m_attributes);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_createAttribute = new VPrimaryButton(
        QStringLiteral("Create New Attribute"), [this] { fireAndForget(createNewAttribute()); }, this);
    m_createAttribute->setObjectName(QStringLiteral("selectorCreateAttribute"));
    buttons->addWidget(m_createAttribute);
    m_manageAttributes = new VSecondaryButton(
        QStringLiteral("Manage All Attributes"), [this] { showManageAttributeModal(); }, this);
    m_manageAttributes->setObjectName(QStringLiteral("selectorManageAttributes"));
    buttons->addWidget(m_manageAttributes);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // ---- The variants ----
    m_variants = new QWidget(this);
    m_variants->setObjectName(QStringLiteral("selectorVariants"));
    auto *variants = new QVBoxLayout(m_variants);
    variants->setContentsMargins(0, 0, 0, 0);
    variants->setSpacing(10);
    variants->addWidget(panelHeading(QStringLiteral("Variants"), m_variants));
    QFrame *list = detail::variantsFrame(m_variants);
    m_rowsLayout = new QVBoxLayout(list);
    // One pixel on each side stays free for the border VariantsFrame paints; rows laid out over it
    // would cover the line.
    m_rowsLayout->setContentsMargins(1, 1, 1, 1);
    m_rowsLayout->setSpacing(0);
    variants->addWidget(list);
    layout->addWidget(m_variants);
    layout->addStretch(1);

    // The opening prices; the markup that belongs to them is shown and placed on the record only.
    showOpeningPrices(*m_prices, *m_product);
    m_markupCaption->setText(markupCaption(m_product->markup));
    // Set after the opening prices are in, so filling the fields does not run the price rule as if
    // the user had typed.
    m_prices->setOnChange([this](pricing::PriceField field) { updateProduct(field); });

    StoreRegistry &registry = m_context.registry;
    for (Bloc *store : std::initializer_list<Bloc *>{
             &registry.get<VariantBloc>(), &registry.get<AttributeBloc>(), &registry.get<ProductBloc>(),
             &registry.get<ProductVariantAttributeJoinBloc>(), &registry.get<AttributeLineBloc>()})
        connect(store, &Bloc::changed, m_redraw, &CoalescedRedraw::request);
    // Drawn directly rather than through m_redraw, so the panel is already complete when the
    // constructor returns and does not wait for a turn of the event loop.
    redraw();
    fireAndForget(fetchAttVariantData());
}

AttributeSelector::~AttributeSelector() {
    // Runs while the dropdown and the other child widgets still exist, since QWidget deletes its
    // children only after this body.
    m_controller->dispose();
}

std::vector<std::shared_ptr<Attribute>> AttributeSelector::offeredAttributes() const {
    std::vector<std::shared_ptr<Attribute>> offered;
    // Both marks must agree: an attribute whose live is "1" but which carries a deletedAt is left
    // out, as is one with any other live value.
    for (auto &attribute : m_context.registry.get<AttributeBloc>().attributeBox().values())
        if (attribute && attribute->live == QLatin1String("1") && !attribute->deletedAt)
            offered.push_back(std::move(attribute));
    return offered;
}

// The guid is taken by value because the coroutine can go on after the caller's string is gone.
// The record is looked up again here since it may have left the box after the dropdown was filled.
// Nothing is redrawn from here; new variants and links reach the panel through the stores it
// follows.
QCoro::Task<> AttributeSelector::chooseAttribute(QString attributeGuid) {
    const auto attribute = m_context.registry.get<AttributeBloc>().attributeByGuid(attributeGuid);
    if (!attribute)
        co_return;
    VariantBloc &variants = m_context.registry.get<VariantBloc>();
    try {
        co_await variants.createVariantsFromExistingAttribute(m_product, attribute);
    } catch (...) {
        // logged by the store; what it made before the failure stays
    }
}

QCoro::Task<> AttributeSelector::createNewAttribute() {
    VariantBloc &variants = m_context.registry.get<VariantBloc>();
    try {
        co_await variants.createVariantFromAttribute(m_product);
    } catch (...) {
        // logged by the store
    }
}

DialogLayer *AttributeSelector::showManageAttributeModal() {
    return showManageAttributes(this, m_context);
}

bool AttributeSelector::showsPricing() const {
    // isHidden() asks for the section's own flag. isVisible() would also be false while the panel
    // or a parent of it is not on screen, whatever redraw() decided.
    return !m_pricing->isHidden();
}

QString AttributeSelector::markupCaptionText() const {
    return m_markupCaption->text();
}

bool AttributeSelector::showsVariants() const {
    return !m_variants->isHidden();
}

std::vector<VariantRow2 *> AttributeSelector::rows() const {
    std::vector<VariantRow2 *> out;
    for (const RowEntry &entry : m_rows)
        out.push_back(entry.row);
    return out;
}

VariantRow2 *AttributeSelector::rowOf(const QString &variantGuid) const {
    for (const RowEntry &entry : m_rows)
        if (entry.guid == variantGuid)
            return entry.row;
    return nullptr;
}

// Counts by the dividers' own flags. The first row's divider is kept hidden, so three rows give
// two.
int AttributeSelector::dividerCount() const {
    int shown = 0;
    for (const RowEntry &entry : m_rows)
        shown += entry.divider->isHidden() ? 0 : 1;
    return shown;
}

// The indicator is set from m_loading each time, so a store change in the middle of a fetch does
// not make it vanish. The pricing section goes with the first redraw after the product has a
// createdAt.
void AttributeSelector::redraw() {
    ++m_redraws;
    m_pricing->setVisible(!m_product->createdAt);
    m_loadingIndicator->setVisible(m_loading);
    m_attributes->redraw();
    redrawRows();
}

// Rows are reused by guid so that their widgets survive a redraw. With rows A, B, C and children
// A, C, D, the rows A and C are refreshed, D is made and B is dropped. When the variants and their
// order are unchanged, the list is neither hidden nor laid out anew by this method.
void AttributeSelector::redrawRows() {
    std::vector<std::shared_ptr<Product>> children;
    for (auto &child : m_context.registry.get<ProductBloc>().variantChildren(*m_product))
        if (!child->deletedAt)
            children.push_back(std::move(child));
    QHash<QString, RowEntry> existing;
    for (const RowEntry &entry : m_rows)
        existing.insert(entry.guid, entry);
    std::vector<RowEntry> kept;
    kept.reserve(children.size());
    QWidget *list = m_rowsLayout->parentWidget();
    // Showing a widget in a shown list lays out the whole list again, so rows made, dropped or
    // moved are placed while the list is hidden and the list is shown once afterwards. The field
    // being typed into keeps its focus.
    QPointer<QWidget> focused;
    bool hidden = false;
    const auto hideList = [&] {
        // Does its work once per pass at most, and not at all for a list that is not on screen,
        // which then is not shown at the end either. The focus has to be read before hide(),
        // because hiding a widget takes the focus away from its children.
        if (hidden || !list->isVisible())
            return;
        if (QWidget *focus = QApplication::focusWidget(); focus && list->isAncestorOf(focus))
            focused = focus;
        list->hide();
        hidden = true;
    };
    for (const auto &child : children) {
        const QString guid = child->guid.value_or(QString());
        auto found = existing.find(guid);
        RowEntry entry;
        if (found != existing.end()) {
            entry = *found;
            // Taken out of the map when matched, so what is left after the loop is just the rows
            // whose variant is no longer among the children.
            existing.erase(found);
            entry.row->refresh();
        } else {
            hideList();
            entry.guid = guid;
            entry.divider = panelDivider(list);
            entry.row = new VariantRow2(m_context, m_product, child, list);
        }
        kept.push_back(entry);
    }
    if (!existing.isEmpty())
        hideList();
    // deleteLater() keeps the widgets valid until control is back in the event loop, in case a
    // handler inside the row is still running. Until then they keep their places in the layout, so
    // they are hidden at once to take up no room.
    for (const RowEntry &gone : existing) {
        gone.row->hide();
        gone.row->deleteLater();
        gone.divider->hide();
        gone.divider->deleteLater();
    }
    m_rows = std::move(kept);
    const auto holds = [this](int index, QWidget *widget) {
        QLayoutItem *item = m_rowsLayout->itemAt(index);
        return item && item->widget() == widget;
    };
    // Everything before index 2i is already settled, so a widget that has to move comes from
    // further down and its removal shifts none of the settled ones. insertWidget() takes a widget
    // out of its old place first. Dropped rows are pushed towards the end: A, B, C with B dropped
    // becomes A, C, B until B is deleted.
    for (int i = 0; i < int(m_rows.size()); ++i) {
        RowEntry &entry = m_rows[size_t(i)];
        if (!holds(2 * i, entry.divider)) {
            hideList();
            m_rowsLayout->insertWidget(2 * i, entry.divider);
        }
        if (!holds(2 * i + 1, entry.row)) {
            hideList();
            m_rowsLayout->insertWidget(2 * i + 1, entry.row);
        }
        // A new divider is told too: the first row has none.
        if (entry.divider->isHidden() != (i == 0) ||
            !entry.divider->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            // A child widget that was never shown counts as hidden, yet Qt shows it together with
            // its parent unless it was hidden explicitly. The test of that attribute is what gives
            // a new first divider its setVisible(false).
            hideList();
            entry.divider->setVisible(i > 0);
        }
    }
    if (hidden) {
        list->show();
        // The focus is not given back if its field sat in a dropped row: that field is hidden, or
        // already deleted and the pointer null.
        if (focused && focused->isVisible())
            focused->setFocus();
    }
    m_variants->setVisible(!m_rows.empty());
}

void AttributeSelector::updateProduct(pricing::PriceField field) {
    // The rule runs before the caption is set, because the caption is read from the product's
    // markup, which the rule may have changed.
    runProductPriceRule(*m_prices, m_product, pricing::keepMarkup, field);
    m_markupCaption->setText(markupCaption(m_product->markup));
}

QCoro::Task<> AttributeSelector::fetchAttVariantData() {
    QPointer<AttributeSelector> self(this);
    // Registry and retrieval are copied into the coroutine, so the steps after a wait do not reach
    // them through the panel, which may be closed by then. The panel itself is used only after a
    // fresh check of self.
    StoreRegistry *registry = &m_context.registry;
    const std::shared_ptr<RetrievalUtility> retrieval = m_retrieval;
    const int delay = scaledMs(durations().productPanelFetchDelayMs);
    co_await pauseFor(delay);
    if (!self)
        co_return;
    self->m_loading = true;
    self->m_loadingIndicator->show();
    const SyncContext context(*registry, self.data());
    // Started together, awaited together.
    QCoro::Task<> attributes = retrieval->fetchData(QStringLiteral("attribute"), context);
    QCoro::Task<> options = retrieval->fetchAttributeLines(context);
    QCoro::Task<> links = retrieval->fetchData(QStringLiteral("variantJoin"), context);
    co_await std::move(attributes);
    co_await std::move(options);
    co_await std::move(links);
    if (!self)
        co_return;
    // Cleared before redraw(), which sets the indicator from this flag.
    self->m_loading = false;
    self->m_fetched = true;
    // The fetches tell nobody: the panel reads the boxes afresh.
    self->redraw();
}

} // namespace vantro
