/*
 * Builds the form for one stored attribute and keeps it in step with the local stores. Edits go
 * into the stores as they are typed, and the stores' change signals lead to redraw, which compares
 * what is live with what is shown before it touches a widget. Saving, discarding and deleting run
 * as coroutines that hold the records and stores themselves and the screen only through a
 * QPointer, since the screen may be gone when an answer arrives. Saving, discarding a new
 * attribute and leaving are refused while m_busy is set.
 */
#include "catalogue/attributes_main_editor_screen.h"

#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/store_registry.h"
#include "components/display_helpers.h"
#include "components/picker_images.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "manage/delete_dialog.h"
#include "manage/editor_frame.h"
#include "manage/manage_label.h"
#include "manage/write_as_typed.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "models/v_category.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

namespace attribute_editor_detail {

// Width and height in pixels of a product's picture, and of the coloured tile that stands in for
// it.
constexpr int kPictureSide = 40;

// Both conditions must hold: no deletedAt, and a live text of exactly "1". The option rows and the
// save both go through this test, so an option that is not shown is not sent either.
bool isLiveOption(const AttributeLine &line) {
    return !line.deletedAt && line.live == QLatin1String("1");
}

QLabel *helpLabel(const QString &text, QWidget *parent) {
    QLabel *label = manageLabel(text, 12, QFont::Normal, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeService::current().secondaryText);
    label->setPalette(palette);
    return label;
}

// A frame without a shape paints nothing of its own, so the line is its background: one pixel high
// and filled with the divider colour. Without autoFillBackground the palette's Window colour would
// not be painted.
QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ThemeService::current().divider);
    line->setPalette(palette);
    return line;
}

// Asks the back end to delete each option and then the attribute, and removes them locally
// whatever it answered: softly (Delete) or for good (a new attribute discarded). The records and
// the stores outlive the editor, so nothing here touches it.
QCoro::Task<> deleteAttributeAndOptions(AttributeBloc *attributes, AttributeLineBloc *lines,
                                        std::shared_ptr<Attribute> attribute, bool permanently) {
    // This is a vector of its own, so deletions in the store cannot disturb the loop. The options
    // are not filtered by isLiveOption here, unlike in liveOptions. An attribute without a guid
    // gives an empty list, and only the attribute itself is deleted.
    const auto options = attribute->guid ? lines->linesOfAttribute(*attribute->guid)
                                         : std::vector<std::shared_ptr<AttributeLine>>{};
    for (const auto &option : options) {
        // A failed request is logged and goes no further, so the local removal below still runs
        // and the next option gets its turn. The removal stands after the handler because C++
        // allows no co_await inside a catch block.
        try {
            co_await lines->deleteAttributeLineTransporter(option);
        } catch (...) {
            debugLog(QStringLiteral("Error deleting attributeLine in cloud: ") +
                     errorText(std::current_exception()));
        }
        if (permanently)
            co_await lines->deleteAttributeLinePermanently(option);
        else
            co_await lines->deleteAttributeLine(option);
    }
    // The attribute comes last, once its options have been dealt with, and follows the same rule:
    // a failure at the back end does not keep the local record.
    try {
        co_await attributes->deleteAttributeTransporter(attribute);
    } catch (...) {
        debugLog(QStringLiteral("Error deleting attribute in cloud: ") + errorText(std::current_exception()));
    }
    if (permanently)
        co_await attributes->deleteAttributePermanently(attribute);
    else
        co_await attributes->deleteAttribute(attribute);
}

// The save's writes in their order: the live options that are not synced, then the attribute.
// A write without an answer throws and ends the save there.
QCoro::Task<> sendAttributeAndOptions(ProductBloc *products,
                                      std::vector<std::shared_ptr<AttributeLine>> options,
                                      std::shared_ptr<Attribute> attribute) {
    // One write is awaited before the next begins. With A synced, B without createdAt and C with
    // createdAt but not synced, A is skipped, B is inserted, C is updated, and then the attribute
    // follows.
    for (const auto &option : options) {
        if (option->isSynced)
            continue;
        if (!option->createdAt)
            co_await products->insertAttributeLinesTransporter(option);
        else
            co_await products->updateAttributeLinesTransporter(option);
    }
    // Unlike a synced option, a synced attribute is not skipped: it is sent on every save that
    // gets this far. Either createdAt or isSynced is enough to make it an update.
    if (attribute->createdAt || attribute->isSynced)
        co_await products->updateAttributeTransporter(attribute);
    else
        co_await products->insertAttributeTransporter(attribute);
}

} // namespace attribute_editor_detail

// Creates the fixed parts of the form once; the option and product rows are left to redraw. The
// busy callback reads m_frame when it is called, not when it is made, so it can be handed over
// before the frame exists. The frame's three callbacks are save, cancel and delete, in that order.
AttributesMainEditorScreen::AttributesMainEditorScreen(const ScreenContext &context,
                                                       std::shared_ptr<Attribute> attribute,
                                                       std::function<void()> onToggleSidebar,
                                                       std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_attribute(std::move(attribute))
    , m_onBack(std::move(onBack))
    , m_busy(this, context.toasts, [this](bool busy) { m_frame->setBusy(busy); }) {
    namespace detail = attribute_editor_detail;
    setObjectName(QStringLiteral("AttributesMainEditorScreen"));
    m_frame = new EditorFrame(QStringLiteral("attribute"),
                              {[this] { save(); }, [this] { cancel(); }, [this] { askToDelete(); }}, this);
    m_frame->setCompactCancel([this] { compactCancel(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setOnToggleSidebar(std::move(onToggleSidebar));
    // A missing createdAt is what marks the attribute as new. cancel tests the same field, so the
    // "Add Attribute" title goes with the Cancel that discards.
    const bool isNew = !m_attribute->createdAt;
    m_frame->setNew(isNew, isNew ? QStringLiteral("Add Attribute") : QStringLiteral("Update Attribute"));

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(manageLabel(QStringLiteral("Attribute Name"), 14, QFont::DemiBold, form));
    column->addWidget(detail::helpLabel(QStringLiteral("Example: Color"), form));
    m_name = new VTextField(form);
    m_name->setObjectName(QStringLiteral("attributeName"));
    m_name->setPlaceholderText(QStringLiteral("Name..."));
    column->addWidget(m_name);
    column->addSpacing(8);
    column->addWidget(detail::divider(form));
    column->addSpacing(8);
    column->addWidget(manageLabel(QStringLiteral("Attribute Options"), 14, QFont::DemiBold, form));
    column->addWidget(detail::helpLabel(QStringLiteral("Example: Red, Blue, Green"), form));
    // Holds nothing yet. It sits between the help text and the add button, so rows put in by
    // syncOptionRows appear above the button.
    m_optionsLayout = new QVBoxLayout;
    m_optionsLayout->setContentsMargins(0, 0, 0, 0);
    m_optionsLayout->setSpacing(8);
    column->addLayout(m_optionsLayout);
    auto *add = new VSecondaryButton(
        QStringLiteral("Add Attribute Option"), [this] { addOption(); }, form);
    add->setObjectName(QStringLiteral("attributeAddOption"));
    add->setIconName(icons::plus);
    column->addWidget(add, 0, Qt::AlignLeft);
    m_frame->addBlock(form);

    m_productsBlock = new QWidget;
    m_productsBlock->setObjectName(QStringLiteral("attributeVariantProducts"));
    auto *products = new QVBoxLayout(m_productsBlock);
    products->setContentsMargins(0, 16, 0, 0);
    products->setSpacing(8);
    products->addWidget(
        manageLabel(QStringLiteral("Associated Variant Products"), 16, QFont::DemiBold, m_productsBlock));
    m_productsLayout = new QVBoxLayout;
    m_productsLayout->setContentsMargins(0, 0, 0, 0);
    m_productsLayout->setSpacing(6);
    products->addLayout(m_productsLayout);
    // Hidden until there is a product row to show; makeProductWidgets sets the visibility from
    // then on.
    m_productsBlock->hide();
    m_frame->addBlock(m_productsBlock);

    // Filled first, listened to after: filling the field is no edit.
    bindText(m_name, m_attribute->name.value_or(QString()), [this](const QString &text) { writeName(text); });

    StoreRegistry &registry = context.registry;
    // The list's type is spelled out because the four pointers have different types and no common
    // one would be deduced. With this as the context object, the connections end when the screen
    // is destroyed.
    for (Bloc *store : std::initializer_list<Bloc *>{
             &registry.get<AttributeBloc>(), &registry.get<AttributeLineBloc>(),
             &registry.get<ProductVariantAttributeJoinBloc>(), &registry.get<ProductBloc>()})
        connect(store, &Bloc::changed, this, [this] { redraw(); });
    // A loaded picture changes no row data, so redraw would find the rows equal and leave the tile
    // standing. The widgets are therefore rebuilt directly, and once is enough even if several
    // rows share the address.
    connect(&PickerImageCache::shared(), &PickerImageCache::imageReady, this, [this](const QString &address) {
        for (const auto &row : m_productRows)
            if (row.imageAddress == address) {
                makeProductWidgets();
                return;
            }
    });
    // The first fill, from what the stores already hold; later ones follow their signals.
    redraw();
}

AttributesMainEditorScreen::~AttributesMainEditorScreen() = default;

VTextField *AttributesMainEditorScreen::optionField(const QString &guid) const {
    const auto found = m_optionRows.constFind(guid);
    return found == m_optionRows.cend() ? nullptr : found->field;
}

void AttributesMainEditorScreen::writeName(const QString &text) {
    writeAsTyped(m_attribute, [&text](Attribute &attribute) { attribute.name = text; });
}

// The list behind both the rows and the save, in the order in which the store returns the lines.
// Without a guid on the attribute no option can belong to it, so the list is empty.
std::vector<std::shared_ptr<AttributeLine>> AttributesMainEditorScreen::liveOptions() const {
    std::vector<std::shared_ptr<AttributeLine>> live;
    if (!m_attribute->guid)
        return live;
    for (const auto &line : m_context.registry.get<AttributeLineBloc>().linesOfAttribute(*m_attribute->guid))
        if (attribute_editor_detail::isLiveOption(*line))
            live.push_back(line);
    return live;
}

// Runs once at construction and again on each change signal of the four stores. Both steps compare
// first and return when nothing they show has changed, so frequent calls do not rebuild the form.
void AttributesMainEditorScreen::redraw() {
    syncOptionRows();
    syncProductRows();
}

// Makes the row and enters it in m_optionRows under the option's guid; the caller places it in the
// layout. The text field is filled only here, so a later change of the name in the store does not
// overwrite what the user is typing.
QWidget *AttributesMainEditorScreen::makeOptionRow(const std::shared_ptr<AttributeLine> &option) {
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto *field = new VTextField(row);
    const QString guid = option->guid.value_or(QString());
    field->setObjectName(QStringLiteral("attributeOption"));
    field->setProperty("optionGuid", guid);
    field->setPlaceholderText(QStringLiteral("Name..."));
    line->addWidget(field, 1);
    // The button keeps the guid and not the record: removeOption looks the option up again at the
    // time of the tap.
    auto *bin = new VButtonIcon(
        icons::deleteItem, [this, guid] { removeOption(guid); }, row);
    bin->setObjectName(QStringLiteral("attributeOptionRemove"));
    bin->setProperty("optionGuid", guid);
    bin->setForegroundColor(QColor(kStandardRed));
    line->addWidget(bin);
    // The store and the record are captured, not the screen, so the write needs nothing from the
    // editor. The shared pointer keeps the option alive as long as the field can still report
    // text.
    AttributeLineBloc *lines = &m_context.registry.get<AttributeLineBloc>();
    bindText(field, option->name.value_or(QString()), [lines, option](const QString &text) {
        fireAndForget(lines->updateAttributeLine(option, text));
    });
    m_optionRows.insert(guid, {row, field});
    ++m_rowsMade;
    return row;
}

// Matches the rows to the live options while reusing existing widgets. If A, B, C are shown and
// the store now has A, C, D, then B's row is deleted, A and C are taken out and put back in order,
// and a row is made only for D.
void AttributesMainEditorScreen::syncOptionRows() {
    const auto live = liveOptions();
    QStringList order;
    order.reserve(qsizetype(live.size()));
    for (const auto &option : live)
        order << option->guid.value_or(QString());
    // Only the guids and their order are compared. A rename leaves them equal, so typing in a
    // field never moves or replaces its row.
    if (order == m_optionOrder)
        return;
    // Rows of options that are gone go; the others keep their field (and what is typed in it).
    const QSet<QString> keep(order.begin(), order.end());
    for (auto it = m_optionRows.begin(); it != m_optionRows.end();) {
        if (keep.contains(it.key())) {
            // Taking the row out of the layout does not delete it or change its parent; the loop
            // below adds it again at its new place.
            m_optionsLayout->removeWidget(it->row);
            ++it;
            continue;
        }
        // The row vanishes at once, while its deletion waits for the event loop. That matters
        // because the change may have been started by a button inside this very row.
        it->row->hide();
        it->row->deleteLater();
        it = m_optionRows.erase(it);
    }
    for (size_t i = 0; i < live.size(); ++i) {
        const auto found = m_optionRows.constFind(order[qsizetype(i)]);
        QWidget *row = found != m_optionRows.cend() ? found->row : makeOptionRow(live[i]);
        m_optionsLayout->addWidget(row);
        row->show();
    }
    m_optionOrder = order;
}

// Works out the data without touching widgets, so syncProductRows can compare it with what is
// shown. There is one entry per link: two links to the same product give two rows, and a link
// whose product cannot be shown still gives a row.
std::vector<VariantProductRow> AttributesMainEditorScreen::productRows() const {
    std::vector<VariantProductRow> rows;
    if (!m_attribute->guid)
        return rows;
    StoreRegistry &registry = m_context.registry;
    const auto links = registry.get<ProductVariantAttributeJoinBloc>().joinsOfAttribute(*m_attribute->guid);
    if (links.empty())
        return rows;
    const ProductBloc &products = registry.get<ProductBloc>();
    const auto categories = registry.get<CategoryBloc>().categoryBox().values();
    for (const auto &link : links) {
        VariantProductRow row;
        const auto product =
            link->variantProductGuid ? products.productByGuid(*link->variantProductGuid) : nullptr;
        // A link without a guid, an unknown product, a deleted one and one that is not live all
        // end the same way: a default row with found false, which is drawn as the "No variant
        // products found" text.
        if (!product || product->deletedAt || product->live != QLatin1String("1")) {
            rows.push_back(row);
            continue;
        }
        row.found = true;
        if (product->type == 4) {
            // Only the parent and the options the variant's links name are needed.
            std::vector<std::shared_ptr<Product>> parent;
            std::vector<std::shared_ptr<ProductVariantAttributeJoin>> joins;
            std::vector<std::shared_ptr<AttributeLine>> lines;
            // Without a parent guid the three lists stay empty and the name is made from the
            // product alone. The joins are looked up by the parent, and each one that names an
            // option adds that option's line if the store has it.
            if (product->parent) {
                if (auto found = products.productByGuid(*product->parent))
                    parent.push_back(found);
                joins = registry.get<ProductVariantAttributeJoinBloc>().joinsOfParent(*product->parent);
                for (const auto &join : joins)
                    if (join->attributeLineGuid)
                        if (auto line = registry.get<AttributeLineBloc>().attributeLineByGuid(
                                *join->attributeLineGuid))
                            lines.push_back(line);
            }
            row.name = getVariantProductName(*product, parent, joins, lines);
        } else {
            row.name = product->name.value_or(QStringLiteral("Unknown Product"));
        }
        row.sku = product->sku ? QStringLiteral("SKU: ") + *product->sku : QStringLiteral("Unknown SKU");
        if (product->imagePath && isWebImageAddress(*product->imagePath))
            row.imageAddress = *product->imagePath;
        // The tile's text and colour are set even when there is a picture address, since the tile
        // is drawn until the picture is ready. The text comes from the product's own name, not
        // from the variant name built above.
        row.tileText = productTileText(product->name);
        row.tileColor = categoryColor(*product, categories).rgba();
        rows.push_back(std::move(row));
    }
    return rows;
}

void AttributesMainEditorScreen::syncProductRows() {
    auto rows = productRows();
    // The rows are compared field by field. On a first call without links, both lists are empty
    // and the block is still hidden, so nothing is built.
    if (rows == m_productRows && m_productsBlock->isVisible() == !rows.empty())
        return;
    m_productRows = std::move(rows);
    makeProductWidgets();
}

// Throws away all product widgets and builds them again from m_productRows. That loses nothing,
// because these rows take no input, unlike the option rows.
void AttributesMainEditorScreen::makeProductWidgets() {
    namespace detail = attribute_editor_detail;
    // takeAt hands over the layout item, and deleting the item does not delete its widget. Each
    // therefore needs its own step: the widget is hidden and deleted later, the item is deleted
    // here.
    while (QLayoutItem *item = m_productsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_productsBlock->setVisible(!m_productRows.empty());
    const Theme &theme = ThemeService::current();
    for (size_t i = 0; i < m_productRows.size(); ++i) {
        const VariantProductRow &data = m_productRows[i];
        // Dividers stand only between rows: three rows get two.
        if (i > 0)
            m_productsLayout->addWidget(detail::divider(m_productsBlock));
        auto *row = new QWidget(m_productsBlock);
        row->setObjectName(QStringLiteral("attributeVariantRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(12);
        if (!data.found) {
            line->addWidget(manageLabel(QStringLiteral("No variant products found"), 13, QFont::Normal, row));
            m_productsLayout->addWidget(row);
            continue;
        }
        auto *picture = new QLabel(row);
        picture->setObjectName(QStringLiteral("attributeVariantPicture"));
        picture->setFixedSize(detail::kPictureSide, detail::kPictureSide);
        picture->setAlignment(Qt::AlignCenter);
        QImage image;
        // Until the cache answers ready, the row gets the tile instead. The imageReady connection
        // made in the constructor rebuilds the rows when the picture arrives.
        if (!data.imageAddress.isEmpty() &&
            PickerImageCache::shared().request(data.imageAddress, &image) == PickerImageCache::State::ready) {
            // Scaled to cover the square, not to fit inside it: a 200 by 100 picture becomes 80 by
            // 40, and the centred label shows its middle 40 pixels.
            picture->setPixmap(QPixmap::fromImage(image).scaled(
                picture->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        } else {
            picture->setText(data.tileText);
            picture->setAutoFillBackground(true);
            QPalette palette = picture->palette();
            palette.setColor(QPalette::Window, QColor::fromRgba(data.tileColor));
            // The ink is chosen from the tile's colour, since a category colour may be light or
            // dark.
            palette.setColor(QPalette::WindowText, inkOn(QColor::fromRgba(data.tileColor)));
            picture->setPalette(palette);
            QFont font = picture->font();
            font.setBold(true);
            picture->setFont(font);
        }
        line->addWidget(picture, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *name = manageLabel(data.name, 14, QFont::Bold, row);
        name->setObjectName(QStringLiteral("attributeVariantName"));
        name->setWordWrap(true);
        // Room for two lines and two spare pixels: a line spacing of 18 gives 38. A longer name
        // wraps and is cut off there.
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(name);
        QLabel *sku = manageLabel(data.sku, 12, QFont::Normal, row);
        sku->setObjectName(QStringLiteral("attributeVariantSku"));
        QPalette palette = sku->palette();
        palette.setColor(QPalette::WindowText, theme.secondaryText);
        sku->setPalette(palette);
        texts->addWidget(sku);
        line->addLayout(texts, 1);
        m_productsLayout->addWidget(row);
    }
}

// Adds no widget itself: the new row comes from redraw once the store signals its change.
void AttributesMainEditorScreen::addOption() {
    AttributeLineBloc *lines = &m_context.registry.get<AttributeLineBloc>();
    const std::shared_ptr<Attribute> attribute = m_attribute;
    // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
    // into the coroutine's frame, while captures would go with the temporary lambda at the first
    // suspension.
    fireAndForget([](AttributeLineBloc *lines, std::shared_ptr<Attribute> attribute) -> QCoro::Task<> {
        try {
            co_await lines->createAttributeLine(attribute);
        } catch (...) {
            // logged by the store; no row appears
        }
    }(lines, attribute));
}

// Asks the back end first, then removes the option locally whether or not that worked. The row
// stays on screen during the wait, and it is the store's change that takes it away.
void AttributesMainEditorScreen::removeOption(const QString &guid) {
    if (m_removing.contains(guid))
        return;
    AttributeLineBloc *lines = &m_context.registry.get<AttributeLineBloc>();
    const auto option = lines->attributeLineByGuid(guid);
    if (!option)
        return;
    // Marks the guid for as long as the request runs, so a second tap on the bin does not send a
    // second delete. It is set after the lookup, so an unknown guid is never left in the set.
    m_removing.insert(guid);
    fireAndForget([](QPointer<AttributesMainEditorScreen> self, AttributeLineBloc *lines,
                     std::shared_ptr<AttributeLine> option, QString guid) -> QCoro::Task<> {
        try {
            co_await lines->deleteAttributeLineTransporter(option);
        } catch (...) {
            debugLog(QStringLiteral("Error deleting attributeLine in cloud: ") +
                     errorText(std::current_exception()));
        }
        co_await lines->deleteAttributeLinePermanently(option);
        // The local deletion above needs only the store and the record, and happens even if the
        // editor was closed meanwhile. Only this bookkeeping needs the screen.
        if (self)
            self->m_removing.remove(guid);
    }(this, lines, option, guid));
}

// Only sends: the name and the options were already written locally as they were typed. The name
// is the one field checked here, and an empty one ends the save with a toast before any request.
void AttributesMainEditorScreen::save() {
    if (m_busy.isBusy())
        return;
    if (m_name->text().isEmpty()) {
        showRequiredFieldsToast(m_context.toasts);
        return;
    }
    ProductBloc *products = &m_context.registry.get<ProductBloc>();
    // The list is fixed at this moment, so an option added while the save runs is not part of it.
    // Its entries are the shared records, not copies of their contents.
    auto options = liveOptions();
    const std::shared_ptr<Attribute> attribute = m_attribute;
    fireAndForget([](QPointer<AttributesMainEditorScreen> self, ProductBloc *products,
                     std::vector<std::shared_ptr<AttributeLine>> options,
                     std::shared_ptr<Attribute> attribute) -> QCoro::Task<> {
        BusyAction::Request request = [products, options, attribute]() -> QCoro::Task<> {
            co_await attribute_editor_detail::sendAttributeAndOptions(products, options, attribute);
        };
        const bool done = co_await self->m_busy.run(std::move(request));
        // The wait may outlast the screen, so self is tested again before m_onBack is read.
        // Without done the editor stays open.
        if (done && self && self->m_onBack)
            self->m_onBack();
    }(this, products, std::move(options), attribute));
}

void AttributesMainEditorScreen::cancel() {
    if (m_busy.isBusy())
        return;
    if (m_attribute->createdAt) {
        if (m_onBack)
            m_onBack();
        return;
    }
    // A new attribute was never accepted: it and its options go, at the back end first.
    AttributeBloc *attributes = &m_context.registry.get<AttributeBloc>();
    AttributeLineBloc *lines = &m_context.registry.get<AttributeLineBloc>();
    const std::shared_ptr<Attribute> attribute = m_attribute;
    fireAndForget([](QPointer<AttributesMainEditorScreen> self, AttributeBloc *attributes,
                     AttributeLineBloc *lines, std::shared_ptr<Attribute> attribute) -> QCoro::Task<> {
        // Failed deletions at the back end are caught inside deleteAttributeAndOptions, so they do
        // not keep the editor open. The last argument, true, removes the records for good.
        BusyAction::Request request = [attributes, lines, attribute]() -> QCoro::Task<> {
            co_await attribute_editor_detail::deleteAttributeAndOptions(attributes, lines, attribute, true);
        };
        const bool done = co_await self->m_busy.run(std::move(request));
        if (done && self && self->m_onBack)
            self->m_onBack();
    }(this, attributes, lines, attribute));
}

// Leaves without looking at createdAt, so even a new attribute stays in the store with its
// options, where cancel would delete them.
void AttributesMainEditorScreen::compactCancel() {
    if (!m_busy.isBusy() && m_onBack)
        m_onBack();
}

void AttributesMainEditorScreen::askToDelete() {
    if (!m_busy.isBusy())
        fireAndForget(confirmDelete());
}

// The dialog's function shares its name with the member askToDelete, which would hide it here;
// that is why the call below is qualified with the namespace.
QCoro::Task<> AttributesMainEditorScreen::confirmDelete() {
    const QPointer<AttributesMainEditorScreen> self = this;
    AttributeBloc *attributes = &m_context.registry.get<AttributeBloc>();
    AttributeLineBloc *lines = &m_context.registry.get<AttributeLineBloc>();
    const std::shared_ptr<Attribute> attribute = m_attribute;
    DeleteDialogTexts texts{
        deleteDialogTitle(QStringLiteral("attribute"), attribute->name),
        QStringLiteral("Are you sure you want to delete this attribute? This action cannot be undone.")};
    // Captures the stores and the record but not the screen, so the deletion does not depend on
    // the editor. The choice passed in is not used, and false makes the local deletion a soft one.
    DeleteStep step = [attributes, lines, attribute](DeleteChoice) -> QCoro::Task<> {
        co_await attribute_editor_detail::deleteAttributeAndOptions(attributes, lines, attribute, false);
    };
    // Awaited into a local from named arguments: g++ 12 mishandles temporaries in a co_await.
    const DeleteChoice choice = co_await vantro::askToDelete(this, std::move(texts), std::move(step));
    // Any choice other than remove leaves the editor open. The screen may have gone while the
    // dialog was up, so self is tested before its callback is read.
    if (choice == DeleteChoice::remove && self && self->m_onBack)
        self->m_onBack();
}

} // namespace vantro
