/*
 * Shows one variant of a product as a header row with a fold-out editor and writes edits straight
 * into the variant's record. The header gets its combination from the variant's attribute links in
 * refresh(); the editor's fields are made by buildEditor() and are filled before they are watched.
 * Field, box and switch changes pass through edit(), which marks the variant and its parent as
 * changed, while prices go through updateProduct() and reach the variant alone. Deleting runs as a
 * coroutine on the stores that does not need the row to stay alive.
 */
#include "products/variant_row.h"

#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/onhand_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/store_registry.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "components/v_switch.h"
#include "components/v_text_fields.h"
#include "manage/delete_dialog.h"
#include "manage/manage_label.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/onhand.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "products/barcode_editor.h"
#include "products/panel_parts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

namespace vantro {

namespace variant_row_detail {

// The editor's pairs of fields stand side by side from this window width on.
constexpr int kSideBySideWindow = 700;
constexpr int kColumnGap = 15;
// The tile of a variant without a picture.
constexpr QRgb kTileBlue = 0xFF2196F3;

// A link counts while its live flag is the text 1 and it has no deletion time; removeVariant sets
// both, so a removed link fails on either.
bool isLiveLink(const ProductVariantAttributeJoin &link) {
    return link.live == QLatin1String("1") && !link.deletedAt;
}

// The combination, painted: a row per header is cheaper than a label per attribute and option.
class CombinationView : public QWidget {
public:
    explicit CombinationView(QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("variantRowCombination"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_captionFont = panelFont(10, QFont::DemiBold);
        m_valueFont = panelFont(13, QFont::Medium);
    }

    // Skips equal columns, so a refresh that changes nothing costs no new layout or paint.
    // updateGeometry is needed besides update because the size hint follows the texts.
    void setColumns(const std::vector<VariantCombinationColumn> &columns) {
        if (columns == m_columns)
            return;
        m_columns = columns;
        updateGeometry();
        update();
    }

    // Each column is as wide as the wider of its two texts plus the gap, the last one included:
    // columns of 40 and 60 give 40 + 15 + 60 + 15 = 130. The 2 in the height is the space between
    // caption and value, which paintEvent uses as well.
    QSize sizeHint() const override {
        const QFontMetrics captions(m_captionFont);
        const QFontMetrics values(m_valueFont);
        int width = 0;
        for (const auto &column : m_columns)
            width += std::max(captions.horizontalAdvance(column.attribute),
                              values.horizontalAdvance(column.option)) +
                     kColumnGap;
        return {width, captions.height() + values.height() + 2};
    }
    // A minimum width of 0 lets the header shrink below the combination's full width; columns that
    // do not fit are then cut off in painting.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const QFontMetrics captions(m_captionFont);
        const QFontMetrics values(m_valueFont);
        const int top = (height() - captions.height() - values.height() - 2) / 2;
        int x = 0;
        for (const auto &column : m_columns) {
            if (x >= width())
                break;
            const int w = std::max(captions.horizontalAdvance(column.attribute),
                                   values.horizontalAdvance(column.option));
            painter.setFont(m_captionFont);
            painter.setPen(ThemeService::current().mutedText);
            painter.drawText(QRect(x, top, w + 1, captions.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             column.attribute);
            painter.setFont(m_valueFont);
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(QRect(x, top + captions.height() + 2, w + 1, values.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, column.option);
            x += w + kColumnGap;
        }
    }

private:
    std::vector<VariantCombinationColumn> m_columns;
    QFont m_captionFont;
    QFont m_valueFont;
};

// Clears both flags before saving so that the stored record carries them. A record that is in no
// box is changed in memory alone.
void markChanged(Product &product) {
    product.isSynced = false;
    product.isUploaded = false;
    if (product.isInBox())
        product.save();
}

// The removal's steps after "Delete", on the stores alone: the row may go meanwhile.
QCoro::Task<> removeVariant(DeleteChoice choice, StoreRegistry *registry, std::shared_ptr<Product> variant) {
    // The arguments are taken by value, so the coroutine holds its own share of the variant across
    // the awaits; the registry pointer is not owned and has to stay valid until the end. A choice
    // other than remove, or a variant without a guid, ends here with nothing changed.
    if (choice != DeleteChoice::remove || !variant->guid)
        co_return;
    auto &joins = registry->get<ProductVariantAttributeJoinBloc>();
    auto &options = registry->get<AttributeLineBloc>();
    const auto links = joins.joinsOfVariant(*variant->guid);
    std::vector<std::shared_ptr<AttributeLine>> found;
    // Several links may name the same option; the set keeps each option once, so that the loops
    // below do not handle a link twice. With links to A, B and A, found holds A and B.
    QSet<QString> seen;
    for (const auto &link : links) {
        const QString optionGuid = link->attributeLineGuid.value_or(QString());
        const auto option = link->attributeLineGuid ? options.attributeLineByGuid(optionGuid) : nullptr;
        if (!option) {
            debugLog(QStringLiteral("Error finding attribute line for join with guid ") + optionGuid +
                     QStringLiteral(": ") + QString::fromLatin1(kNoElementText));
            continue;
        }
        if (!seen.contains(optionGuid)) {
            seen.insert(optionGuid);
            found.push_back(option);
        }
    }
    for (const auto &option : found) {
        for (const auto &link : links) {
            if (link->attributeLineGuid != option->guid)
                continue;
            // The local change comes before the cloud call, so a failed call finds the link
            // already marked in the store. The two steps have their own catch: a failure is logged
            // and the next link still gets its turn.
            try {
                link->live = QStringLiteral("0");
                link->deletedAt = storeNow();
                link->save();
            } catch (...) {
                debugLog(QStringLiteral("Error deleting join with guid ") + option->guid.value_or(QString()) +
                         QStringLiteral(": ") + errorText(std::current_exception()));
            }
            // A link made on this till has no guid until it is fetched back: it cannot be named.
            if (!link->guid)
                continue;
            try {
                co_await joins.deleteProductVariantAttributeJoinTransport(link);
            } catch (...) {
                debugLog(QStringLiteral("Error deleting join in cloud: ") +
                         errorText(std::current_exception()));
            }
        }
    }
    debugLog(QStringLiteral("Notifying listeners."));
    // Listeners are told here once, after the last link and before the variant's own record is
    // marked.
    Q_EMIT joins.changed();
    try {
        variant->live = QStringLiteral("0");
        variant->deletedAt = storeNow();
        variant->save();
    } catch (...) {
        debugLog(QStringLiteral("Error deleting variant with guid ") + variant->guid.value_or(QString()) +
                 QStringLiteral(": ") + errorText(std::current_exception()));
    }
    try {
        co_await registry->get<ProductBloc>().deleteProductTransporter(variant);
    } catch (...) {
        debugLog(QStringLiteral("Error deleting variant in cloud: ") + errorText(std::current_exception()));
    }
}

} // namespace variant_row_detail

// Both products must be non-null: the variant is read right here and the parent on an edit. The
// editor is handed over as a builder function, and refresh() comes last because it writes to the
// header's widgets.
VariantRow2::VariantRow2(const ScreenContext &context, std::shared_ptr<Product> parentProduct,
                         std::shared_ptr<Product> variant, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_parentProduct(std::move(parentProduct))
    , m_variant(std::move(variant)) {
    namespace detail = variant_row_detail;
    setObjectName(QStringLiteral("variantRow-") + variantGuid());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(0);

    m_header = new TapRow([this] { toggleAccordion(); }, this);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_toggle = new VButtonIcon(
        icons::chevronDown, [this] { toggleAccordion(); }, m_header);
    m_toggle->setObjectName(QStringLiteral("variantRowToggle"));
    row->addWidget(m_toggle);
    m_picture = new ProductPicture(m_header);
    m_picture->setObjectName(QStringLiteral("variantRowPicture"));
    row->addWidget(m_picture);
    m_combination = new detail::CombinationView(m_header);
    row->addWidget(m_combination, 1);
    auto *activeColumn = new QVBoxLayout;
    activeColumn->setSpacing(2);
    activeColumn->addWidget(manageLabel(QStringLiteral("Active"), 12, QFont::Medium, m_header), 0,
                            Qt::AlignHCenter);
    m_active = new VSwitch(
        m_variant->live == QLatin1String("1"),
        [this](bool on) {
            // The record is changed before the switch takes the value, and going through edit()
            // marks the parent as changed too.
            edit([on](Product &v) { v.live = on ? QStringLiteral("1") : QStringLiteral("0"); });
            m_active->setValue(on);
        },
        m_header);
    m_active->setObjectName(QStringLiteral("variantRowActive"));
    activeColumn->addWidget(m_active);
    row->addLayout(activeColumn);
    m_remove = new VButtonIcon(
        icons::close, [this] { fireAndForget(showDeleteConfirmationDialog()); }, m_header);
    m_remove->setObjectName(QStringLiteral("variantRowRemove"));
    m_remove->setForegroundColor(QColor(kGrey));
    row->addWidget(m_remove);
    layout->addWidget(m_header);

    m_editor = new ExpandSection([this](QWidget *parent) { return buildEditor(parent); }, this);
    m_editor->setObjectName(QStringLiteral("variantRowEditor"));
    layout->addWidget(m_editor);
    refresh();
}

VariantRow2::~VariantRow2() = default;

QString VariantRow2::variantGuid() const {
    return m_variant->guid.value_or(QString());
}

bool VariantRow2::isExpanded() const {
    return m_editor->isExpanded();
}

// Brings the header up to date with the record and the stores. In the editor it updates which
// parts are shown or enabled; the texts of the fields are not filled again, so what has been typed
// stays.
void VariantRow2::refresh() {
    namespace detail = variant_row_detail;
    const Product &v = *m_variant;
    // What a refused field of this row is named after (refusedFieldNames).
    setProperty("fieldOwnerName", v.name.value_or(QStringLiteral("Variant")));
    std::vector<VariantCombinationColumn> columns;
    try {
        StoreRegistry &registry = m_context.registry;
        const auto &attributes = registry.get<AttributeBloc>();
        const auto &options = registry.get<AttributeLineBloc>();
        for (const auto &link :
             registry.get<ProductVariantAttributeJoinBloc>().joinsOfVariant(variantGuid())) {
            if (!detail::isLiveLink(*link))
                continue;
            // A column is kept even when a look-up finds nothing: a missing attribute leaves the
            // caption empty, a nameless one reads UNKNOWN ATTRIBUTE, and a missing option leaves
            // the value empty.
            VariantCombinationColumn column;
            if (const auto attribute =
                    link->attributeGuid ? attributes.attributeByGuid(*link->attributeGuid) : nullptr)
                column.attribute = attribute->name.value_or(QStringLiteral("Unknown Attribute")).toUpper();
            if (const auto option =
                    link->attributeLineGuid ? options.attributeLineByGuid(*link->attributeLineGuid) : nullptr)
                column.option = option->name.value_or(QString());
            columns.push_back(std::move(column));
        }
    } catch (...) {
        debugLog(QStringLiteral("Error finding productVariantAttributeJoin for selected variant (") +
                 v.name.value_or(QString()) + QStringLiteral(" - Error: ") +
                 errorText(std::current_exception()));
        // Columns gathered before the failure are thrown away; the variant's name stands alone
        // under an empty caption.
        columns = {{QString(), v.name.value_or(QStringLiteral("Unable to determine variant attribute"))}};
    }
    m_columns = std::move(columns);
    static_cast<detail::CombinationView *>(m_combination)->setColumns(m_columns);
    m_picture->set(v.imagePath.value_or(QString()), productTileText(v.name),
                   QColor::fromRgba(detail::kTileBlue));
    m_active->setValue(v.live == QLatin1String("1"));
    refreshEditor();
}

void VariantRow2::toggleAccordion() {
    m_editor->setExpanded(!m_editor->isExpanded());
    m_toggle->setIconName(m_editor->isExpanded() ? icons::chevronUp : icons::chevronDown);
}

// Carries the edits of the variant apart from prices. The change runs first because markChanged
// may save at once. The parent is marked each time, also when nothing in it changed; a rename in
// addition sets its printLabel to 1 before that save.
template <class Change> void VariantRow2::edit(Change &&change, bool renamesParent) {
    change(*m_variant);
    variant_row_detail::markChanged(*m_variant);
    if (renamesParent)
        m_parentProduct->printLabel = QStringLiteral("1");
    variant_row_detail::markChanged(*m_parentProduct);
}

// Makes the editor's content from the record as it is at this moment; the returned widget is a
// child of the given parent. The order is widgets, opening values with their handlers, prices,
// boxes, and at last refreshEditor(), which needs the stock block and the e-commerce stock row to
// exist.
QWidget *VariantRow2::buildEditor(QWidget *parent) {
    namespace detail = variant_row_detail;
    Product &v = *m_variant;
    auto *content = new QWidget(parent);
    content->setObjectName(QStringLiteral("variantRowFields"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(15);
    const auto pair = [this](QWidget *first, QWidget *second, QWidget *host) {
        auto *row = new PairRow(first, second, detail::kSideBySideWindow, nullptr, host);
        m_pairs.push_back(row);
        return row;
    };

    m_name = panelTextField("variantRowName", QStringLiteral("Enter..."), content);
    column->addWidget(captionedField(QStringLiteral("Name *"), m_name, content));
    m_sku = panelTextField("variantRowSku", QStringLiteral("Enter..."), content);
    column->addWidget(captionedField(QStringLiteral("SKU *"), m_sku, content));
    // A missing physical flag opens ticked, and refreshEditor() shows the stock block by the same
    // default. The other flags open unticked when missing.
    m_physical = panelCheckBox(QStringLiteral("Manage Physical Stock"), "variantRowPhysical",
                               v.isPhysical.value_or(1) != 0, content);
    column->addWidget(checkBoxWithNote(
        m_physical, QStringLiteral("If enabled, the product will appear in Stock Takes and In-Stock Reports"),
        content));

    m_stockBlock = new QWidget(content);
    auto *stock = new QVBoxLayout(m_stockBlock);
    stock->setContentsMargins(0, 0, 0, 0);
    stock->setSpacing(15);
    m_quantity = panelQtyField("variantRowQuantity", QStringLiteral("0"), m_stockBlock);
    stock->addWidget(captionedField(QStringLiteral("Quantity *"), m_quantity, m_stockBlock));
    m_weight = panelQtyField("variantRowWeight", QStringLiteral("0"), m_stockBlock);
    m_unit = panelQtyField("variantRowUnit", QStringLiteral("Enter..."), m_stockBlock);
    m_quantity->setNumberKind(NumberKind::Count);
    m_weight->setNumberKind(NumberKind::Count);
    stock->addWidget(pair(captionedField(QStringLiteral("Weight"), m_weight, m_stockBlock),
                          captionedField(QStringLiteral("Measurement Unit"), m_unit, m_stockBlock),
                          m_stockBlock));
    column->addWidget(m_stockBlock);

    m_barcodes = new BarcodeEditor(m_context, m_variant, content);
    column->addWidget(m_barcodes);

    m_prices = new PriceFields(m_context.registry, content);
    m_prices->markup()->setPlaceholderText(QStringLiteral("0"));
    column->addWidget(pair(captionedField(QStringLiteral("Cost Price *"), m_prices->cost(), content),
                           captionedField(QStringLiteral("Selling Price *"), m_prices->sell(), content),
                           content));
    column->addWidget(
        pair(captionedField(QStringLiteral("Mark-up Percentage *"), m_prices->markup(), content),
             captionedField(QStringLiteral("Tax (%) *"), m_prices->taxChooser(), content), content));
    column->addWidget(panelDivider(content));
    column->addWidget(panelHeading(QStringLiteral("Additional Configurations"), content));
    m_favourite = panelCheckBox(QStringLiteral("Favourite"), "variantRowFavourite",
                                v.favourite.value_or(0) != 0, content);
    column->addWidget(m_favourite);
    m_printLabel = panelCheckBox(QStringLiteral("Print Label"), "variantRowPrintLabel",
                                 v.printLabel.value_or(QStringLiteral("0")) != QLatin1String("0"), content);
    column->addWidget(m_printLabel);
    m_ecommerce = panelCheckBox(QStringLiteral("E-commerce"), "variantRowEcommerce",
                                v.ecommerce.value_or(0) != 0, content);
    column->addWidget(m_ecommerce);
    m_ecommerceStockRow = new QWidget(content);
    auto *indented = new QVBoxLayout(m_ecommerceStockRow);
    indented->setContentsMargins(28, 0, 0, 0);
    m_ecommerceStock = panelCheckBox(QStringLiteral("Manage E-commerce Stock"), "variantRowEcommerceStock",
                                     v.ecommerceManageStock.value_or(0) != 0, m_ecommerceStockRow);
    indented->addWidget(m_ecommerceStock);
    column->addWidget(m_ecommerceStockRow);

    // The opening values, each field watched once it is filled.
    const auto watch = [this](QLineEdit *field, const QString &text, auto write, bool renamesParent = false) {
        // Filling comes before connecting, so the opening text does not count as an edit. The
        // write function is copied into the slot, because the helper and its arguments are gone
        // when the user types. The last argument makes edit() set the parent's printLabel as well,
        // which the name field asks for.
        field->setText(text);
        connect(field, &QLineEdit::textChanged, this, [this, write, renamesParent](const QString &typed) {
            edit([&](Product &variant) { write(variant, typed); }, renamesParent);
        });
    };
    watch(
        m_name, v.name.value_or(QString()), [](Product &p, const QString &t) { p.name = t; }, true);
    // The quantity shown comes from the stock row, while typing writes the variant's own qty;
    // without a guid or a stock row the optional stays empty.
    std::optional<double> onHand;
    if (const auto row = v.guid ? m_context.registry.get<OnhandBloc>().onhandOfProduct(*v.guid) : nullptr)
        onHand = row->onhandQty;
    // A refused quantity or weight leaves the variant at the field's last accepted value.
    watch(m_quantity, pricing::plainFormOr(onHand),
          [this](Product &p, const QString &) { p.qty = m_quantity->numberToStore(p.qty); });
    watch(m_sku, v.sku.value_or(QString()), [](Product &p, const QString &t) { p.sku = t; });
    watch(m_weight, pricing::plainFormOr(v.weight),
          [this](Product &p, const QString &) { p.weight = m_weight->numberToStore(p.weight); });
    watch(m_unit, v.unit.value_or(QString()), [](Product &p, const QString &t) { p.unit = t; });
    // The markup that belongs to the prices is shown and placed on the record: opening writes nothing.
    showOpeningPrices(*m_prices, v);
    // Set after showOpeningPrices, so that filling the price fields does not run the price rule
    // through this handler.
    m_prices->setOnChange([this](pricing::PriceField field) { updateProduct(field); });

    // The boxes already have their state from panelCheckBox, so connecting now reports later
    // toggles, not the opening state. refreshEditor() follows the write because it reads the
    // record, not the boxes.
    const auto flag = [this](QCheckBox *box, auto write) {
        connect(box, &QCheckBox::toggled, this, [this, write](bool ticked) {
            edit([&](Product &variant) { write(variant, ticked); });
            refreshEditor();
        });
    };
    flag(m_physical, [](Product &p, bool on) { p.isPhysical = on ? 1 : 0; });
    flag(m_favourite, [](Product &p, bool on) { p.favourite = on ? 1 : 0; });
    flag(m_printLabel,
         [](Product &p, bool on) { p.printLabel = on ? QStringLiteral("1") : QStringLiteral("0"); });
    flag(m_ecommerce, [](Product &p, bool on) { p.ecommerce = on ? 1 : 0; });
    flag(m_ecommerceStock, [](Product &p, bool on) { p.ecommerceManageStock = on ? 1 : 0; });
    refreshEditor();
    return content;
}

// Does nothing until the editor has been built, which lets refresh() call it from the constructor.
// The quantity can be typed only as long as the record has no creation time. Unticking E-commerce
// hides the row below it but leaves that row's stored flag alone.
void VariantRow2::refreshEditor() {
    if (!m_stockBlock)
        return;
    const Product &v = *m_variant;
    m_stockBlock->setVisible(v.isPhysical.value_or(1) == 1);
    m_quantity->setEnabled(!v.createdAt);
    m_ecommerceStockRow->setVisible(v.ecommerce.value_or(0) == 1);
}

// Unlike the other handlers this does not pass through edit(); the rule itself gets the shared
// record and the field that changed.
void VariantRow2::updateProduct(pricing::PriceField field) {
    // The parent is not touched by a price.
    runProductPriceRule(*m_prices, m_variant, pricing::keepSellingPrice, field);
}

// A second press while the first removal is still running ends at the flag, so the row does not
// ask twice. The guarded pointer turns null when the row is destroyed, and after the await the
// members are reached through it alone.
QCoro::Task<> VariantRow2::showDeleteConfirmationDialog() {
    if (m_removing)
        co_return;
    m_removing = true;
    QPointer<VariantRow2> self(this);
    DeleteDialogTexts texts;
    texts.title = QStringLiteral("Delete Variant Option?");
    texts.text =
        QStringLiteral("Are you sure you want to delete this variant option? This action cannot be undone.");
    StoreRegistry *registry = &m_context.registry;
    // A plain lambda that starts the coroutine: what it captured is passed on as arguments and
    // copied into the coroutine's frame, so the removal does not depend on the lambda or the row
    // being alive.
    DeleteStep step = [registry, variant = m_variant](DeleteChoice choice) {
        return variant_row_detail::removeVariant(choice, registry, variant);
    };
    co_await askToDelete(this, texts, std::move(step));
    if (self)
        self->m_removing = false;
}

} // namespace vantro
