/*
 * Edits a composite product: the components it is made of, its barcodes and its prices. The
 * component lines live in the product store, and refresh() matches the row widgets to them
 * whenever one of the connected stores changes. Adding a component or a change reported by a row
 * leads to writeTotals(), which works out cost, sell price and markup from the lines and writes
 * them to the shared product record. If a line's component is a product with variants, the price
 * fields give way to a notice. A delayed fetch after opening brings in the back end's data and
 * refreshes the rows again.
 */
#include "products/composite_editor.h"

#include "blocs/attribute_line_bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/tax_type_bloc.h"
#include "components/display_helpers.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_text_fields.h"
#include "manage/manage_label.h"
#include "manage/write_as_typed.h"
#include "models/cents.h"
#include "models/composite.h"
#include "models/product.h"
#include "platform/durations.h"
#include "platform/qt_waits.h"
#include "platform/uncaught.h"
#include "products/barcode_editor.h"
#include "products/composite_row.h"
#include "products/panel_parts.h"
#include "shell/product_pickers.h"
#include "sync/retrieval_utility.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

namespace composite_editor_detail {

// Pairs of fields stand side by side from this panel width on.
constexpr int kSideBySideWidth = 500;

// The guarded pointer is passed by value, so a request that runs after the editor has gone gets an
// empty list.
QCoro::Task<std::vector<std::shared_ptr<Product>>> offeredComponents(QPointer<CompositeEditor> editor) {
    co_return editor ? editor->offeredProducts() : std::vector<std::shared_ptr<Product>>{};
}

qint64 cents(double value) {
    return centsOf(value);
}

// Stands in for the whole body while the store holds too few products; refresh() switches between
// the two.
QWidget *informationPanel(QWidget *parent) {
    auto *panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("compositeInformation"));
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, withOpacity(QColor(kGrey), 0.1));
    panel->setPalette(palette);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);
    auto *icon = new QLabel(panel);
    icon->setPixmap(iconPixmap(QStringLiteral("information"), ThemeService::current().onSurface, 28,
                               panel->devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel *title =
        manageLabel(QStringLiteral("Your Till should have atleast 2 Standard or Variant products"), 14,
                    QFont::Bold, panel);
    title->setWordWrap(true);
    texts->addWidget(title);
    QLabel *text = manageLabel(
        QStringLiteral(
            "Add a Standard Product or Product with Variants before creating a Composite Product."),
        13, QFont::Normal, panel);
    text->setWordWrap(true);
    texts->addWidget(text);
    row->addLayout(texts, 1);
    return panel;
}

QLabel *componentsChip(QWidget *parent) {
    QLabel *chip = manageLabel(QStringLiteral("PRODUCT COMPONENTS"), 11, QFont::DemiBold, parent);
    chip->setObjectName(QStringLiteral("compositeComponentsChip"));
    const QColor primary = ThemeService::current().primary;
    // The background is written with its alpha part, since the plain colour name would drop the 12
    // percent opacity and give a solid chip.
    chip->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 4px 10px; }")
            .arg(withOpacity(primary, 0.12).name(QColor::HexArgb), primary.name()));
    return chip;
}

} // namespace composite_editor_detail

// Builds the widgets, shows the stored prices, and only then listens to the fields and the stores.
// The first refresh() and the opening totals are run by hand, as no signal has arrived yet.
CompositeEditor::CompositeEditor(const ScreenContext &context, std::shared_ptr<Product> product,
                                 QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_product(std::move(product))
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    namespace detail = composite_editor_detail;
    setObjectName(QStringLiteral("CompositeEditor"));
    // Created before the stores are connected, because their signals go to its request();
    // refresh() is the work it is given to run.
    m_redraw = new CoalescedRedraw(this, [this] { refresh(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(15);
    m_information = detail::informationPanel(this);
    layout->addWidget(m_information);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("compositeBody"));
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(15);
    m_chooser = new VDropdownProductComposite(
        m_context.registry,
        [self = QPointer<CompositeEditor>(this)] { return detail::offeredComponents(self); },
        [this](const CompositePick &pick) {
            // A pick may carry no product, and then nothing is added.
            if (pick.product)
                fireAndForget(addComponent(pick.product));
        });
    m_chooser->setObjectName(QStringLiteral("compositeChooser"));
    body->addWidget(captionedField(QStringLiteral("Choose Products to Add*"), m_chooser, m_body));
    m_chip = detail::componentsChip(m_body);
    body->addWidget(m_chip, 0, Qt::AlignLeft);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    body->addLayout(m_rowsLayout);
    // Gets the same product record, so its rows belong to the composite being edited here.
    m_barcodes = new BarcodeEditor(m_context, m_product, m_body);
    body->addWidget(m_barcodes);
    body->addWidget(panelDivider(m_body));
    m_automatic = manageLabel(QStringLiteral("Cost and Sell price automatically calculated"), 13,
                              QFont::Normal, m_body);
    m_automatic->setObjectName(QStringLiteral("compositeAutomatic"));
    body->addWidget(m_automatic);

    m_pricing = new QWidget(m_body);
    m_pricing->setObjectName(QStringLiteral("compositePricing"));
    auto *pricing = new QVBoxLayout(m_pricing);
    pricing->setContentsMargins(0, 0, 0, 0);
    pricing->setSpacing(15);
    pricing->addWidget(panelHeading(QStringLiteral("Pricing"), m_pricing));
    m_prices = new PriceFields(m_context.registry, m_pricing);
    // The cost is the sum of the components and cannot be typed. The selling price and the markup
    // stay open and go through updateProduct().
    m_prices->cost()->setEnabled(false);
    pricing->addWidget(
        new PairRow(captionedField(QStringLiteral("Cost Price *"), m_prices->cost(), m_pricing),
                    captionedField(QStringLiteral("Selling Price *"), m_prices->sell(), m_pricing),
                    detail::kSideBySideWidth, this, m_pricing));
    pricing->addWidget(
        new PairRow(captionedField(QStringLiteral("Markup Percentage"), m_prices->markup(), m_pricing),
                    captionedField(QStringLiteral("Tax"), m_prices->taxChooser(), m_pricing),
                    detail::kSideBySideWidth, this, m_pricing));
    body->addWidget(m_pricing);
    layout->addWidget(m_body);
    layout->addStretch(1);

    // The stored prices in plain form; the markup that belongs to them is shown and placed on the
    // record, not written.
    showOpeningPrices(*m_prices, *m_product, true);
    // Set after the opening prices are in, so that showing them does not reach updateProduct() as
    // if they had been typed.
    m_prices->setOnChange([this](pricing::PriceField field) { updateProduct(field); });

    StoreRegistry &registry = m_context.registry;
    for (Bloc *store : std::initializer_list<Bloc *>{
             &registry.get<ProductBloc>(), &registry.get<TaxTypeBloc>(),
             &registry.get<ProductVariantAttributeJoinBloc>(), &registry.get<AttributeLineBloc>()})
        connect(store, &Bloc::changed, m_redraw, &CoalescedRedraw::request);
    refresh();
    // The totals of lines whose components have a cost, stored only when they truly moved.
    ProductBloc &products = registry.get<ProductBloc>();
    // If no line's component has a cost, the opening totals are skipped and the stored prices stay
    // as they are.
    const auto lines = compositeLinesOf(products, *m_product);
    if (std::any_of(lines.begin(), lines.end(),
                    [&](const auto &line) { return compositeReferenceCost(products, *line) > 0; }))
        writeTotals(true);
    fireAndForget(fetchCompositeData());
}

CompositeEditor::~CompositeEditor() = default;

// The composite itself drops out by its name, and so does any other product with the same name.
// Variant children, products that are not live and deleted ones are left out too.
std::vector<std::shared_ptr<Product>> CompositeEditor::offeredProducts() const {
    std::vector<std::shared_ptr<Product>> offered;
    for (auto &candidate : m_context.registry.get<ProductBloc>().productBox().values())
        if (candidate && candidate->name != m_product->name && candidate->type != kVariantChild &&
            candidate->live == QLatin1String("1") && !candidate->deletedAt)
            offered.push_back(std::move(candidate));
    return offered;
}

bool CompositeEditor::containsVariantParent() const {
    const ProductBloc &products = m_context.registry.get<ProductBloc>();
    return containsParentVariant(products, compositeLinesOf(products, *m_product));
}

// Asks for the hidden flag, not for visibility, so the answer is right even before the window is
// shown.
bool CompositeEditor::showsInformationPanel() const {
    return !m_information->isHidden();
}

std::vector<CompositeRow *> CompositeEditor::rows() const {
    std::vector<CompositeRow *> out;
    for (const RowEntry &entry : m_rows)
        out.push_back(entry.row);
    return out;
}

// Null when no row stands for that line, for instance before the next refresh() has built it.
CompositeRow *CompositeEditor::rowOf(const QString &lineGuid) const {
    for (const RowEntry &entry : m_rows)
        if (entry.guid == lineGuid)
            return entry.row;
    return nullptr;
}

// Matches rows to lines by guid and reuses what it can, so a row being edited survives a refresh.
// With rows A, B, C and lines C, A, D, the rows C and A are carried over, D is built, and B is
// left behind and removed.
void CompositeEditor::refresh() {
    StoreRegistry &registry = m_context.registry;
    ProductBloc &products = registry.get<ProductBloc>();
    // Counts the records of the box without looking at their type or state: with 3 the body is
    // shown, with 2 the information panel.
    const bool enough = products.productBox().length() > 2;
    m_information->setVisible(!enough);
    m_body->setVisible(enough);

    const auto lines = compositeLinesOf(products, *m_product);
    const bool variantParent = containsParentVariant(products, lines);
    const auto categories = registry.get<CategoryBloc>().categoryBox().values();
    std::vector<RowEntry> kept;
    kept.reserve(lines.size());
    for (const auto &line : lines) {
        const QString guid = line->guid.value_or(QString());
        auto found =
            std::find_if(m_rows.begin(), m_rows.end(), [&](const RowEntry &e) { return e.guid == guid; });
        RowEntry entry;
        if (found != m_rows.end()) {
            entry = *found;
            // Taken out of the old list, so two lines cannot claim the same row and what remains
            // at the end has no line any more.
            m_rows.erase(found);
        } else {
            entry.guid = guid;
            entry.row = new CompositeRow(
                m_context, m_product, line,
                [self = QPointer<CompositeEditor>(this)] {
                    if (self)
                        self->recalculateTotals();
                },
                variantParent, m_body);
        }
        // A component that cannot be found leaves its row in place with a grey mark.
        const auto component = line->productGuid ? products.productByGuid(*line->productGuid) : nullptr;
        entry.row->refresh(variantParent, component ? categoryColor(*component, categories) : QColor(kGrey));
        kept.push_back(entry);
    }
    // Rows whose lines went (removed, or deleted elsewhere).
    for (const RowEntry &gone : m_rows) {
        // Hidden now, deleted by the event loop, so a handler still running in the row can finish.
        gone.row->hide();
        gone.row->deleteLater();
    }
    m_rows = std::move(kept);
    // Moves just the rows that are out of place. A new row has index -1 and is inserted; in the
    // example above C moves from 2 to 0, A is then already at 1, and D goes in at 2, ahead of the
    // hidden B.
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (m_rowsLayout->indexOf(m_rows[size_t(i)].row) != i)
            m_rowsLayout->insertWidget(i, m_rows[size_t(i)].row);

    const bool hasLines = !lines.empty();
    m_chip->setVisible(hasLines);
    m_barcodes->setVisible(hasLines);
    // The notice and the price fields exclude each other: a variant parent among the components
    // hides the prices.
    m_automatic->setVisible(variantParent);
    m_pricing->setVisible(!variantParent);
}

// Adds the line, puts a first price on the record, and then lets recalculateTotals() settle it
// from the lines. The composite is held by its own pointer, so the record is still written if the
// editor closes during the wait.
QCoro::Task<> CompositeEditor::addComponent(std::shared_ptr<Product> component) {
    QPointer<CompositeEditor> self(this);
    ProductBloc &products = m_context.registry.get<ProductBloc>();
    const std::shared_ptr<Product> composite = m_product;
    co_await products.createComposite(composite, component);
    // Asked after the line is created, so that the new component counts as well.
    if (containsParentVariant(products, compositeLinesOf(products, *composite))) {
        composite->cost = 0.0;
        composite->sell = 0.0;
    } else {
        // Missing prices count as 0: a composite at 5.00 with a component at 2.50 goes to 7.50.
        composite->cost = composite->cost.value_or(0) + component->cost.value_or(0);
        composite->sell = composite->sell.value_or(0) + component->sell.value_or(0);
    }
    // Marked before saving, so the stored copy carries the mark too. A composite that is not in
    // the box yet is changed in memory and not saved.
    composite->isSynced = false;
    if (composite->isInBox())
        composite->save();
    if (!self)
        co_return;
    // The new line gets its row before the totals are worked out.
    self->refresh();
    self->recalculateTotals();
}

void CompositeEditor::recalculateTotals() {
    writeTotals(false);
}

// Has two modes. On opening it writes when cost or sell price differ by whole cents from the
// record; later it writes when one of the three texts differs from what the fields show.
void CompositeEditor::writeTotals(bool opening) {
    namespace detail = composite_editor_detail;
    ProductBloc &products = m_context.registry.get<ProductBloc>();
    // A tax text that cannot be read as a number counts as 0.
    const std::optional<CompositeTotals> totals =
        compositeTotals(products, *m_product, pricing::readNumber(m_prices->taxText()).value_or(0));
    // Without totals the fields and the record keep their values.
    if (!totals)
        return;
    // The composite takes the totals as its fields show them, and the markup derived from those.
    const QString costText = pricing::twoDecimals(totals->cost);
    const QString sellText = pricing::twoDecimals(totals->sell);
    const QString markupText = pricing::twoDecimals(totals->markup);
    const pricing::PriceTexts before = m_prices->texts();
    const bool textsChanged =
        before.cost != costText || before.sell != sellText || before.markup != markupText;
    // Compared in cents, so a stored 7.5 and a total shown as 7.50 are both 750 and do not count
    // as a change.
    const bool moved = detail::cents(totals->cost) != detail::cents(m_product->cost.value_or(0)) ||
                       detail::cents(totals->sell) != detail::cents(m_product->sell.value_or(0));
    if (opening ? !moved : !textsChanged) {
        // Only the form of the texts changes: shown, placed on the record, not written.
        if (opening) {
            // The tax text is handed back as it was, because show() takes the four texts together.
            m_prices->show({costText, sellText, markupText, m_prices->taxText()});
            m_product->markup = totals->markup;
        }
        return;
    }
    m_prices->show({costText, sellText, markupText, m_prices->taxText()});
    // The three values are set in one step, so they are written together.
    writeAsTyped(m_product, [&](Product &p) {
        p.cost = totals->cost;
        p.sell = totals->sell;
        p.markup = totals->markup;
    });
}

// Runs when a price field changes, with the field that was edited, as set up in the constructor.
void CompositeEditor::updateProduct(pricing::PriceField field) {
    runProductPriceRule(*m_prices, m_product, pricing::keepSellingPrice, field);
}

// Copies what it needs into locals first, since the editor may be gone after either wait; each
// wait is followed by a check before members are used.
QCoro::Task<> CompositeEditor::fetchCompositeData() {
    QPointer<CompositeEditor> self(this);
    StoreRegistry *registry = &m_context.registry;
    const std::shared_ptr<RetrievalUtility> retrieval = m_retrieval;
    const std::optional<QString> guid = m_product->guid;
    const int delay = scaledMs(durations().productPanelFetchDelayMs);
    co_await pauseFor(delay);
    if (!self)
        co_return;
    // Shows what the store holds by now, before the request to the back end goes out.
    self->refresh();
    self->m_fetching = true;
    // A product without a guid has nothing to ask for; the fetch then counts as done at once.
    if (guid) {
        // Lives in the coroutine's frame until the awaited fetch has ended.
        const SyncContext sync(*registry, self.data());
        co_await retrieval->fetchUpsertCompositeProducts(sync, *guid);
    }
    if (!self)
        co_return;
    self->m_fetching = false;
    self->m_fetched = true;
    self->refresh();
}

} // namespace vantro
