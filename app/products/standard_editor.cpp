/*
 * Builds the panel that edits one standard product and keeps the shared product record in step
 * with it. Construction lays out the widgets, fills them from the record and the on-hand store,
 * connects the change handlers and then decides what is shown. A typed value or a toggled box goes
 * through writeAsTyped into m_product; the price fields go through runProductPriceRule instead.
 * The order of filling first and watching second matters because filling a field emits the same
 * signal as typing does.
 */
#include "products/standard_editor.h"

#include "blocs/onhand_bloc.h"
#include "blocs/store_registry.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/v_text_fields.h"
#include "manage/write_as_typed.h"
#include "models/onhand.h"
#include "models/product.h"
#include "products/barcode_editor.h"
#include "products/panel_parts.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace vantro {

namespace standard_editor_detail {

// Pairs of fields stand side by side from this panel width on.
constexpr int kSideBySideWidth = 500;

// Turns a stored number flag into a tick: a value other than 0 ticks the box, and a missing one
// falls back to absent. An empty physical flag with absent 1 opens ticked, while an empty
// favourite flag with absent 0 opens unticked.
bool standardIsTicked(const std::optional<qint64> &value, qint64 absent) {
    return value.value_or(absent) != 0;
}

} // namespace standard_editor_detail

// The product must not be null, since it is dereferenced while the widgets are built. The panel
// shares ownership of it, so edits reach the other holders of the same record.
StandardEditor::StandardEditor(const ScreenContext &context, std::shared_ptr<Product> product,
                               QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_product(std::move(product)) {
    namespace detail = standard_editor_detail;
    setObjectName(QStringLiteral("StandardEditor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(15);
    const auto pair = [this](QWidget *first, QWidget *second) {
        auto *row = new PairRow(first, second, detail::kSideBySideWidth, this, this);
        m_pairs.push_back(row);
        return row;
    };

    const Product &p = *m_product;
    m_physical = panelCheckBox(QStringLiteral("Manage Physical Stock"), "standardPhysical",
                               detail::standardIsTicked(p.isPhysical, 1), this);
    layout->addWidget(checkBoxWithNote(
        m_physical, QStringLiteral("If enabled, the product will appear in Stock Takes and In-Stock Reports"),
        this));

    m_stockBlock = new QWidget(this);
    m_stockBlock->setObjectName(QStringLiteral("standardStock"));
    auto *stock = new QVBoxLayout(m_stockBlock);
    stock->setContentsMargins(0, 0, 0, 0);
    stock->setSpacing(15);
    m_quantity = panelQtyField("standardQuantity", QStringLiteral("Enter..."), m_stockBlock);
    m_lowStock = panelQtyField("standardLowStock", QStringLiteral("Enter..."), m_stockBlock);
    m_weight = panelQtyField("standardWeight", QStringLiteral("Enter..."), m_stockBlock);
    m_unit = panelQtyField("standardUnit", QStringLiteral("Enter..."), m_stockBlock);
    // The unit field shares the widget type of the numeric fields but gets no number kind, as its
    // text is stored just as typed.
    m_quantity->setNumberKind(NumberKind::Count);
    m_lowStock->setNumberKind(NumberKind::Level);
    m_weight->setNumberKind(NumberKind::Count);
    stock->addWidget(
        pair(captionedField(QStringLiteral("Current Quantity"), m_quantity, m_stockBlock),
             captionedField(QStringLiteral("Remind me to reorder at"), m_lowStock, m_stockBlock)));
    stock->addWidget(pair(captionedField(QStringLiteral("Weight"), m_weight, m_stockBlock),
                          captionedField(QStringLiteral("Measurement Unit"), m_unit, m_stockBlock)));
    layout->addWidget(m_stockBlock);

    m_barcodes = new BarcodeEditor(m_context, m_product, this);
    layout->addWidget(m_barcodes);
    layout->addWidget(panelDivider(this));

    layout->addWidget(panelHeading(QStringLiteral("Pricing"), this));
    m_prices = new PriceFields(m_context.registry, this);
    layout->addWidget(
        pair(captionedField(QStringLiteral("Cost Price (Excl.) *"), m_prices->cost(), this),
             captionedField(QStringLiteral("Selling Price (Incl.) *"), m_prices->sell(), this)));
    QWidget *markupColumn =
        captionedField(markupCaption(p.markup), m_prices->markup(), this, &m_markupCaption);
    m_markupCaption->setObjectName(QStringLiteral("standardMarkupCaption"));
    layout->addWidget(
        pair(markupColumn, captionedField(QStringLiteral("Tax (%) *"), m_prices->taxChooser(), this)));

    layout->addWidget(panelDivider(this));
    layout->addWidget(panelHeading(QStringLiteral("Additional Configurations"), this));
    m_favourite = panelCheckBox(QStringLiteral("Favourite"), "standardFavourite",
                                detail::standardIsTicked(p.favourite, 0), this);
    layout->addWidget(m_favourite);
    // The print flag is a string, not a number: missing or "0" opens unticked, and other text
    // ticks the box.
    m_printLabel = panelCheckBox(QStringLiteral("Print Label"), "standardPrintLabel",
                                 p.printLabel.value_or(QStringLiteral("0")) != QLatin1String("0"), this);
    layout->addWidget(m_printLabel);
    m_ecommerce = panelCheckBox(QStringLiteral("E-commerce"), "standardEcommerce",
                                detail::standardIsTicked(p.ecommerce, 0), this);
    layout->addWidget(m_ecommerce);
    m_ecommerceStockRow = new QWidget(this);
    auto *indented = new QVBoxLayout(m_ecommerceStockRow);
    indented->setContentsMargins(28, 0, 0, 0);
    m_ecommerceStock =
        panelCheckBox(QStringLiteral("Manage E-commerce Stock"), "standardEcommerceStock",
                      detail::standardIsTicked(p.ecommerceManageStock, 0), m_ecommerceStockRow);
    indented->addWidget(m_ecommerceStock);
    layout->addWidget(m_ecommerceStockRow);
    layout->addStretch(1);

    fillOpeningValues();
    watchFields();
    refreshShown();
}

StandardEditor::~StandardEditor() = default;

QString StandardEditor::markupCaptionText() const {
    return m_markupCaption->text();
}

// Asks isHidden rather than isVisible, because a child counts as not visible until its window is
// on screen, even when the row itself is meant to show.
bool StandardEditor::isEcommerceStockShown() const {
    return !m_ecommerceStockRow->isHidden();
}

// Runs before watchFields, so none of these setText calls reaches the record. The quantity shown
// is the on-hand row's, not the product's qty field; without a guid or a row the optional stays
// empty and plainFormOr picks the text.
void StandardEditor::fillOpeningValues() {
    Product &p = *m_product;
    std::optional<double> onHand;
    if (p.guid)
        if (const auto row = m_context.registry.get<OnhandBloc>().onhandOfProduct(*p.guid))
            onHand = row->onhandQty;
    m_quantity->setText(pricing::plainFormOr(onHand));
    m_lowStock->setText(p.lowStockWarningAmount ? QString::number(*p.lowStockWarningAmount)
                                                : QStringLiteral("0.0"));
    m_weight->setText(pricing::plainFormOr(p.weight));
    m_unit->setText(p.unit.value_or(QString()));
    // The markup that belongs to the prices, shown and placed on the record, not saved.
    showOpeningPrices(*m_prices, p);
}

void StandardEditor::watchFields() {
    // Wraps a change into a text slot. The change is copied into the returned lambda because edit
    // itself ends with this method, while the slots live as long as their connections. The inner
    // callback refers to the slot's locals, so writeAsTyped has to run it before returning.
    const auto edit = [this](auto change) {
        return [this, change](const QString &text) {
            writeAsTyped(m_product, [&](Product &p) { change(p, text); });
        };
    };
    // A refused quantity, level or weight (negative, beyond what the record holds, or no number)
    // leaves the product at the field's last accepted value.
    connect(m_quantity, &QLineEdit::textChanged, this,
            edit([this](Product &p, const QString &) { p.qty = m_quantity->numberToStore(p.qty); }));
    connect(m_lowStock, &QLineEdit::textChanged, this, edit([this](Product &p, const QString &) {
                // The record holds whole numbers and the field works in doubles, so the level is
                // converted both ways. With 5 stored, the field gets 5.0 as the value to fall back
                // on; an accepted 8.0 is cast to 8, and an empty result clears the level.
                const std::optional<double> level = m_lowStock->numberToStore(
                    p.lowStockWarningAmount ? std::optional<double>(double(*p.lowStockWarningAmount))
                                            : std::nullopt);
                p.lowStockWarningAmount = level ? std::optional<qint64>(qint64(*level)) : std::nullopt;
            }));
    connect(m_weight, &QLineEdit::textChanged, this,
            edit([this](Product &p, const QString &) { p.weight = m_weight->numberToStore(p.weight); }));
    connect(m_unit, &QLineEdit::textChanged, this,
            edit([](Product &p, const QString &text) { p.unit = text; }));
    m_prices->setOnChange([this](pricing::PriceField field) { updateProduct(field); });

    const auto flag = [this](QCheckBox *box, auto write) {
        connect(box, &QCheckBox::toggled, this, [this, write](bool ticked) {
            writeAsTyped(m_product, [&](Product &p) { write(p, ticked); });
            refreshShown();
        });
    };
    flag(m_physical, [](Product &p, bool on) { p.isPhysical = on ? 1 : 0; });
    flag(m_favourite, [](Product &p, bool on) { p.favourite = on ? 1 : 0; });
    flag(m_printLabel,
         [](Product &p, bool on) { p.printLabel = on ? QStringLiteral("1") : QStringLiteral("0"); });
    flag(m_ecommerce, [](Product &p, bool on) { p.ecommerce = on ? 1 : 0; });
    flag(m_ecommerceStock, [](Product &p, bool on) { p.ecommerceManageStock = on ? 1 : 0; });
}

// Handles an edit of the price fields: the rule gets the field that changed, and the caption is
// read from the record afterwards because the rule may have changed the markup there.
void StandardEditor::updateProduct(pricing::PriceField field) {
    runProductPriceRule(*m_prices, m_product, pricing::keepSellingPrice, field);
    m_markupCaption->setText(markupCaption(m_product->markup));
}

// Runs once at the end of construction and again after a box is toggled. The quantity is enabled
// when the record is not synced and has no creation time. Hiding the e-commerce stock row leaves
// its stored flag alone.
void StandardEditor::refreshShown() {
    const Product &p = *m_product;
    m_stockBlock->setVisible(m_physical->isChecked());
    m_quantity->setEnabled(!p.isSynced && !p.createdAt);
    m_ecommerceStockRow->setVisible(m_ecommerce->isChecked());
    m_markupCaption->setText(markupCaption(p.markup));
}

} // namespace vantro
