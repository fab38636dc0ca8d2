/*
 * Shows and edits one line of a composite product, and adds up the composite's lines. The row
 * writes straight into the line and composite records it shares with the stores, so the helper
 * functions read what it last wrote. An edit runs from field to line, then sync flags, saves and
 * last the totals callback, which needs the new values in place. A refresh runs the other way,
 * from line to fields, with signals blocked or the price fields held so that it does not return as
 * an edit. The removal is a free coroutine on shared pointers, because the row can be destroyed
 * while it waits.
 */
#include "products/composite_row.h"

#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "manage/delete_dialog.h"
#include "manage/manage_label.h"
#include "models/cents.h"
#include "models/composite.h"
#include "models/product.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "products/panel_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vantro {

namespace composite_row_detail {

constexpr int kQuantityWidth = 150;
// The row's price fields stand side by side from this window width on.
constexpr int kSideBySideWindow = 700;

// A missing quantity gives an empty text rather than a 0, so the field shows its placeholder
// instead of a number nobody entered.
QString quantityText(const std::optional<double> &qty) {
    return qty ? pricing::plainFormOr(qty) : QString();
}

// Whether the text already stands for the value, so that a refresh leaves the user's typing alone.
bool showsValue(const QString &text, const std::optional<double> &value) {
    // Compared as numbers in cents, not as texts: a typed "2.5" already stands for 2.50 and is not
    // rewritten under the user's cursor. If either side has no number, they match only when both
    // have none.
    const std::optional<double> shown = pricing::readNumber(text);
    if (!shown || !value)
        return shown.has_value() == value.has_value();
    return centsOf(*shown) == centsOf(*value);
}

// Without the blocker, setText would emit textChanged, and for the quantity field that runs
// updateQty, which would mark the line and the composite as changed and save them. The equality
// check matters too: setText moves the cursor to the end and clears the undo history even when the
// text is the same.
void setTextQuietly(QLineEdit *field, const QString &text) {
    if (field->text() == text)
        return;
    const QSignalBlocker blocker(field);
    field->setText(text);
}

// The removal's steps after "Delete", on the stores alone: the row and its editor may go meanwhile.
QCoro::Task<> removeCompositeLine(DeleteChoice choice, StoreRegistry *registry,
                                  std::shared_ptr<Product> composite, std::shared_ptr<Composite> line,
                                  CompositeRow::Totals totals) {
    if (choice != DeleteChoice::remove)
        co_return;
    ProductBloc &products = registry->get<ProductBloc>();
    // The local steps below run whether or not this call throws, so a failure at the back end does
    // not keep the line in the composite.
    try {
        co_await products.deleteCompositeTransporter(line);
    } catch (...) {
        debugLog(QStringLiteral("Error deleting composite in cloud: ") + errorText(std::current_exception()));
    }
    // The composite's prices lose the line once, whatever its quantity.
    std::vector<std::shared_ptr<Composite>> others;
    // The line leaves the store only further down, so it is filtered out here by pointer;
    // otherwise a removed variant parent would still count in the check that follows.
    for (auto &other : compositeLinesOf(products, *composite))
        if (other != line)
            others.push_back(std::move(other));
    // Asked of the remaining lines only: removing one of two live variant parents keeps the prices
    // at 0, while removing the last one takes the other branch.
    if (containsParentVariant(products, others)) {
        composite->cost = 0.0;
        composite->sell = 0.0;
    } else {
        composite->cost = composite->cost.value_or(0) - compositeReferenceCost(products, *line);
        composite->sell = composite->sell.value_or(0) - line->sell.value_or(0);
    }
    if (composite->isInBox())
        composite->save();
    // Must come before the totals callback, which works from the composite's lines in the store
    // and would otherwise count this one again.
    products.removeComposite(line);
    if (totals)
        totals();
}

} // namespace composite_row_detail

// Each missing link gives 0: no product guid, no stored product, or a product without a cost. In
// the totals such a line still adds its selling price, but nothing to the cost.
double compositeReferenceCost(const ProductBloc &products, const Composite &line) {
    if (!line.productGuid)
        return 0;
    const auto component = products.productByGuid(*line.productGuid);
    return component ? component->cost.value_or(0) : 0;
}

// Stops at the first match. A component that is not stored, or whose live flag is any text other
// than "1", does not count, and an empty list gives false.
bool containsParentVariant(const ProductBloc &products,
                           const std::vector<std::shared_ptr<Composite>> &lines) {
    for (const auto &line : lines) {
        if (!line->productGuid)
            continue;
        const auto component = products.productByGuid(*line->productGuid);
        if (component && component->type == kVariantParent && component->live == QLatin1String("1"))
            return true;
    }
    return false;
}

// A composite without a guid has no lines to look up and gives an empty list. Rows marked deleted
// stay out, so they count neither in the totals nor in the variant check.
std::vector<std::shared_ptr<Composite>> compositeLinesOf(const ProductBloc &products,
                                                         const Product &composite) {
    std::vector<std::shared_ptr<Composite>> lines;
    if (!composite.guid)
        return lines;
    for (auto &line : products.compositeRows(*composite.guid))
        if (!line->deletedAt)
            lines.push_back(std::move(line));
    return lines;
}

// No value means that the lines cannot be summed because of a variant parent; a composite without
// lines does get totals, with cost and selling price 0. For example, lines of 3 at cost 2.50 and
// price 4.00, and 2 at cost 1.25 and price 2.00, give cost 7.50 + 2.50 = 10.00 and selling price
// 12.00 + 4.00 = 16.00.
std::optional<CompositeTotals> compositeTotals(const ProductBloc &products, const Product &composite,
                                               double taxRate) {
    const auto lines = compositeLinesOf(products, composite);
    if (containsParentVariant(products, lines))
        return std::nullopt;
    double cost = 0;
    double sell = 0;
    for (const auto &line : lines) {
        // A line without a quantity counts as 0 pieces and adds nothing to either sum.
        const double quantity = line->qty.value_or(0);
        cost += compositeReferenceCost(products, *line) * quantity;
        sell += line->sell.value_or(0) * quantity;
    }
    CompositeTotals totals;
    // The trip through the text drops binary remainders: 3 x 0.10 sums to 0.30000000000000004 and
    // comes back as 0.30. The markup is derived afterwards, so it belongs to the rounded prices
    // and not to the raw sums.
    totals.cost = pricing::readNumber(pricing::twoDecimals(cost)).value_or(0);
    totals.sell = pricing::readNumber(pricing::twoDecimals(sell)).value_or(0);
    totals.markup = pricing::derivedMarkup(totals.sell, totals.cost, taxRate);
    return totals;
}

// The line must not be null, since it is read from the first statement on. The quantity text is
// set before its signal is connected, so building the row does not count as an edit.
CompositeRow::CompositeRow(const ScreenContext &context, std::shared_ptr<Product> composite,
                           std::shared_ptr<Composite> line, Totals totals, bool containsVariantParent,
                           QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_composite(std::move(composite))
    , m_line(std::move(line))
    , m_totals(std::move(totals))
    , m_containsVariantParent(containsVariantParent) {
    namespace detail = composite_row_detail;
    setObjectName(QStringLiteral("compositeRow-") + lineGuid());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new TapRow([this] { toggleAccordion(); }, this);
    m_header->setObjectName(QStringLiteral("compositeRowHeader"));
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    m_toggle = new VButtonIcon(
        QStringLiteral("rowExpand"), [this] { toggleAccordion(); }, m_header);
    m_toggle->setObjectName(QStringLiteral("compositeRowToggle"));
    row->addWidget(m_toggle);
    m_picture = new ProductPicture(m_header);
    m_picture->setObjectName(QStringLiteral("compositeRowPicture"));
    row->addWidget(m_picture);
    m_name = new ClampedText(QString(), 2, m_header);
    m_name->setObjectName(QStringLiteral("compositeRowName"));
    m_name->setFont(panelFont(14, QFont::DemiBold));
    row->addWidget(m_name, 1);
    m_quantity = new VTextField;
    m_quantity->setNumberKind(NumberKind::Count);
    m_quantity->setObjectName(QStringLiteral("compositeRowQuantity"));
    m_quantity->setPlaceholderText(QStringLiteral("Enter..."));
    m_quantity->setFixedWidth(detail::kQuantityWidth);
    m_quantity->setText(detail::quantityText(m_line->qty));
    row->addWidget(captionedField(QStringLiteral("Qty *"), m_quantity, m_header));
    m_remove = new VButtonIcon(
        icons::close, [this] { fireAndForget(showDeleteConfirmationDialog()); }, m_header);
    m_remove->setObjectName(QStringLiteral("compositeRowRemove"));
    m_remove->setForegroundColor(QColor(kGrey));
    row->addWidget(m_remove);
    layout->addWidget(m_header);

    // Only the builder is handed over here. Until the block first opens, the price fields and the
    // note are null, which is why refresh and showPriceBlockState test for them.
    m_block = new ExpandSection([this](QWidget *parent) { return buildPriceBlock(parent); }, this);
    m_block->setObjectName(QStringLiteral("compositeRowBlock"));
    layout->addWidget(m_block);

    // Watched from its creation: the quantity shown is the line's own.
    connect(m_quantity, &QLineEdit::textChanged, this, &CompositeRow::updateQty);
    refresh(m_containsVariantParent, QColor(kGrey));
}

CompositeRow::~CompositeRow() = default;

QString CompositeRow::lineGuid() const {
    return m_line->guid.value_or(QString());
}

// Looked up afresh on each call and not kept, so a component that was replaced, removed or given a
// new cost shows at the next refresh.
std::shared_ptr<Product> CompositeRow::component() const {
    return m_line->productGuid ? m_context.registry.get<ProductBloc>().productByGuid(*m_line->productGuid)
                               : nullptr;
}

double CompositeRow::referenceCost() const {
    return compositeReferenceCost(m_context.registry.get<ProductBloc>(), *m_line);
}

QString CompositeRow::shownName() const {
    return m_name->text();
}

bool CompositeRow::isExpanded() const {
    return m_block->isExpanded();
}

// Safe to repeat while the user types: quantity, selling price and markup are rewritten only when
// their text no longer stands for the line's value. A component stored without a name reads "My
// Product", one that is not stored "Unknown Product".
void CompositeRow::refresh(bool containsVariantParent, const QColor &tileColor) {
    namespace detail = composite_row_detail;
    m_containsVariantParent = containsVariantParent;
    const auto product = component();
    const std::optional<QString> name = product ? product->name : std::nullopt;
    m_name->setText(product ? name.value_or(QStringLiteral("My Product"))
                            : QStringLiteral("Unknown Product"));
    // What a refused field of this row is named after (refusedFieldNames).
    setProperty("fieldOwnerName", m_name->text());
    m_picture->set(product ? product->imagePath.value_or(QString()) : QString(), productTileText(name),
                   tileColor);
    if (!detail::showsValue(m_quantity->text(), m_line->qty))
        detail::setTextQuietly(m_quantity, detail::quantityText(m_line->qty));
    if (m_prices) {
        // Held so that the texts placed here are not taken for typing; updateProduct returns at
        // once while the fields report an update.
        PriceFields::Hold hold(*m_prices);
        // Written without the showsValue test, because this field is disabled and holds no typing
        // to protect.
        detail::setTextQuietly(m_prices->cost(), pricing::plainFormOr(referenceCost()));
        if (!detail::showsValue(m_prices->sell()->text(), m_line->sell))
            m_prices->showSell(pricing::twoDecimalsOr(m_line->sell));
        if (!detail::showsValue(m_prices->markup()->text(), m_line->markup))
            m_prices->showMarkup(m_line->markup ? pricing::twoDecimals(*m_line->markup)
                                                : QStringLiteral("0"));
    }
    showPriceBlockState();
}

// The note and the price fields exclude each other: with a variant parent among the components the
// line's prices cannot be edited here.
void CompositeRow::showPriceBlockState() {
    if (!m_automatic)
        return;
    m_automatic->setVisible(m_containsVariantParent);
    m_priceFields->setVisible(!m_containsVariantParent);
}

void CompositeRow::toggleAccordion() {
    m_block->setExpanded(!m_block->isExpanded());
    // The icon follows the state read back from the section, so the two cannot drift apart.
    m_toggle->setIconName(m_block->isExpanded() ? QStringLiteral("rowCollapse")
                                                : QStringLiteral("rowExpand"));
    showPriceBlockState();
}

QWidget *CompositeRow::buildPriceBlock(QWidget *parent) {
    namespace detail = composite_row_detail;
    auto *content = new QWidget(parent);
    content->setObjectName(QStringLiteral("compositeRowPrices"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(15);
    m_automatic = manageLabel(QStringLiteral("Cost and Sell price automatically calculated"), 13,
                              QFont::Normal, content);
    m_automatic->setObjectName(QStringLiteral("compositeRowAutomatic"));
    m_automatic->setWordWrap(true);
    column->addWidget(m_automatic);

    m_priceFields = new QWidget(content);
    auto *fields = new QVBoxLayout(m_priceFields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(15);
    m_prices = new PriceFields(m_context.registry, m_priceFields);
    // The cost belongs to the component product, so it can be read here but not edited.
    m_prices->cost()->setEnabled(false);
    m_prices->markup()->setPlaceholderText(QStringLiteral("0"));
    m_prices->taxChooser()->hide();
    m_pricePair =
        new PairRow(captionedField(QStringLiteral("Cost Price"), m_prices->cost(), m_priceFields),
                    captionedField(QStringLiteral("Selling Price *"), m_prices->sell(), m_priceFields),
                    detail::kSideBySideWindow, nullptr, m_priceFields);
    fields->addWidget(m_pricePair);
    fields->addWidget(
        captionedField(QStringLiteral("Mark-up Percentage *"), m_prices->markup(), m_priceFields));
    column->addWidget(m_priceFields);

    // The opening values; the markup that belongs to the line's prices is placed on the line and
    // shown, never written on opening.
    const double reference = referenceCost();
    Composite &line = *m_line;
    pricing::PriceTexts texts{pricing::plainFormOr(reference), pricing::twoDecimalsOr(line.sell),
                              line.markup ? pricing::twoDecimals(*line.markup) : QStringLiteral("0"),
                              pricing::plainFormOr(line.vat)};
    // Without a reference cost the stored markup stays as it is. Otherwise the new markup is set
    // on the record in memory, with no flag changed and no save; a later edit of the quantity
    // saves it along with the line.
    if (reference > 0) {
        line.markup = pricing::openingMarkup(reference, line.sell, line.markup, line.vat);
        texts.markup = pricing::twoDecimalsOr(line.markup);
    }
    m_prices->show(texts);
    // Connected after the opening texts are shown, so that showing them does not reach
    // updateProduct. Changes of other fields are ignored.
    m_prices->setOnChange([this](pricing::PriceField field) {
        if (field == pricing::PriceField::Sell || field == pricing::PriceField::Markup)
            updateProduct(field);
    });
    showPriceBlockState();
    return content;
}

void CompositeRow::updateQty(const QString &) {
    // A refused quantity (negative, too large, no number) leaves the line at its last accepted one.
    const std::optional<double> qty = m_quantity->numberToStore(m_line->qty);
    // With the line at 3, typing "-1" gives back 3 and marks the field refused, so nothing is
    // flagged, saved or totalled. Both tests are needed: an accepted text that equals the stored
    // quantity still goes through.
    if (qty == m_line->qty && m_quantity->isMarkedRefused())
        return;
    m_line->qty = qty;
    m_line->isSynced = false;
    m_line->isUploaded = false;
    if (m_line->isInBox())
        m_line->save();
    m_composite->isSynced = false;
    m_composite->isUploaded = false;
    if (m_composite->isInBox())
        m_composite->save();
    if (m_totals)
        m_totals();
}

void CompositeRow::updateProduct(pricing::PriceField field) {
    if (m_prices->isUpdating())
        return;
    {
        // Held for this block only, so that the texts written back do not start another round; it
        // is released before the totals callback runs.
        PriceFields::Hold hold(*m_prices);
        Composite &line = *m_line;
        pricing::PriceChange change = pricing::compositeLine(
            field, m_prices->texts(), {line.cost, line.sell, line.markup, line.vat}, referenceCost());
        // Typing is stored key by key, so a refusal may follow values already accepted. Say the
        // line had price 10.00 and "12" was stored on the way to a refused text: the line then
        // returns to 10.00 and its former markup through the same save path below. If the line
        // already has those prices, only the refusal is shown.
        if (change.refused()) {
            // The line goes back to the prices it had before this round of typing.
            const std::optional<pricing::Prices> before = m_prices->pricesBeforeTyping(field);
            if (!before || (before->sell == line.sell && before->markup == line.markup)) {
                m_prices->showRefusal(field, change.refusal);
                return;
            }
            m_prices->showPricesBesides(field, *before);
            m_prices->showRefusal(field, change.refusal);
            change = pricing::PriceChange{*before};
        } else {
            // Must run before the line is overwritten below, since it is given the prices the line
            // had until now.
            m_prices->noteChange(field, {line.cost, line.sell, line.markup, line.vat});
            m_prices->showRefusal(field, change.refusal);
        }
        // Only the selling price and the markup are taken over; the line's own cost and tax rate
        // stay untouched.
        line.sell = change.stored.sell;
        line.markup = change.stored.markup;
        // A markup reset is an edit too: the line and the composite go with the next save, and a
        // line that save could not send goes with the upload pass, as its composite does.
        line.isSynced = false;
        line.isUploaded = false;
        if (line.isInBox())
            line.save();
        m_composite->isSynced = false;
        m_composite->isUploaded = false;
        if (m_composite->isInBox())
            m_composite->save();
        m_prices->showChange(change);
    }
    if (m_totals)
        m_totals();
}

// The flag keeps a second click from opening another dialog while one is being answered. The row
// may be destroyed during the wait, so after it the members are reached only through the guarded
// pointer.
QCoro::Task<> CompositeRow::showDeleteConfirmationDialog() {
    if (m_removing)
        co_return;
    m_removing = true;
    QPointer<CompositeRow> self(this);
    const auto product = component();
    DeleteDialogTexts texts;
    texts.title =
        deleteDialogTitle(QStringLiteral("product component"), product ? product->name : std::nullopt);
    texts.text = QStringLiteral(
        "Are you sure you want to remove this product component? This will not delete the original product.");
    StoreRegistry *registry = &m_context.registry;
    // The lambda is not a coroutine itself: it passes its captures by value to one, whose frame
    // then owns the composite, the line and the callback, even after the lambda and the row are
    // gone.
    DeleteStep step = [registry, composite = m_composite, line = m_line,
                       totals = m_totals](DeleteChoice choice) {
        return composite_row_detail::removeCompositeLine(choice, registry, composite, line, totals);
    };
    co_await askToDelete(this, texts, std::move(step));
    if (self)
        self->m_removing = false;
}

} // namespace vantro
