/*
 * Lists the attributes and options a product's variants use, and adds or removes them through the
 * stores. `shownAttributes` and `shownOptions` join the product's links with the attribute and
 * option records; `AttributeBlocks` shows what they give and calls back into the coroutines. A
 * removal puts its guid into a set, redraws, lets the stores delete, then clears the guid and
 * redraws again. Store changes lead to the same `redraw`, so the panel keeps no list of its own.
 */
#include "products/product_attributes_editor.h"

#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/variant_bloc.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "manage/manage_label.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "platform/uncaught.h"
#include "products/attribute_blocks.h"
#include "products/panel_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

namespace product_attributes_editor_detail {

// Shared by links, attributes and options. Both conditions must hold: a record still marked "1"
// but carrying a deletion time is left out.
template <class T> bool isLiveRecord(const T &record) {
    return record.live == QLatin1String("1") && !record.deletedAt;
}

// Decides whether a removal may erase the record itself. A missing or invalid `createdAt` is not
// enough: a record flagged as synced but without a valid creation time gives false and is kept.
template <class T> bool neverSent(const T &record) {
    return (!record.createdAt || !record.createdAt->isValid()) && !record.isSynced;
}

QWidget *emptyBox(QWidget *parent) {
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("attributesEmpty"));
    // Without this the frame would not paint its palette's window colour, and the grey tint would
    // be missing.
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, withOpacity(QColor(kGrey), 0.12));
    box->setPalette(palette);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(20, 24, 20, 24);
    row->setSpacing(10);
    row->addStretch(1);
    auto *icon = new QLabel(box);
    icon->setPixmap(iconPixmap(QStringLiteral("attributeAdd"), QColor(kGrey), 22, box->devicePixelRatioF()));
    row->addWidget(icon);
    QLabel *text = manageLabel(QStringLiteral("Create or select an Attribute"), 13, QFont::Medium, box);
    QPalette grey = text->palette();
    grey.setColor(QPalette::WindowText, ThemeService::current().mutedText);
    text->setPalette(grey);
    row->addWidget(text);
    row->addStretch(1);
    return box;
}

} // namespace product_attributes_editor_detail

// Order matters: `m_empty` and `m_blocks` must exist before the closing `redraw()`, which uses
// both without a null test.
ProductAttributesEditorScreen::ProductAttributesEditorScreen(const ScreenContext &context,
                                                             std::shared_ptr<Product> product,
                                                             QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_product(std::move(product)) {
    setObjectName(QStringLiteral("ProductAttributesEditorScreen"));
    m_redraw = new CoalescedRedraw(this, [this] { redraw(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(15);
    m_empty = product_attributes_editor_detail::emptyBox(this);
    layout->addWidget(m_empty);
    AttributeBlocks::Source source;
    // The lists are computed when asked for, so they reflect the stores at that moment.
    source.attributes = [this] { return shownAttributes(); };
    source.options = [this](const Attribute &attribute) { return shownOptions(attribute); };
    // An attribute the back end does not have yet opens with its options shown.
    source.opensExpanded = [](const Attribute &attribute) {
        return !attribute.createdAt || !attribute.createdAt->isValid();
    };
    source.removeAttribute = [this](const QString &guid) { fireAndForget(removeAttribute(guid)); };
    source.removeOption = [this](const QString &guid) { fireAndForget(removeOption(guid)); };
    source.createOption = [this](const QString &guid) { fireAndForget(createOption(guid)); };
    // The rows learn from these sets that a removal is running. Changing a set emits no store
    // signal, so the removals call `redraw` themselves after inserting and after removing a guid.
    source.removingAttribute = [this](const QString &guid) { return m_removingAttributes.contains(guid); };
    source.removingOption = [this](const QString &guid) { return m_removingLines.contains(guid); };
    m_blocks = new AttributeBlocks(m_context.registry, {QString(), false, QStringLiteral("Options"), true},
                                   std::move(source), this);
    layout->addWidget(m_blocks);

    StoreRegistry &registry = m_context.registry;
    // One user action can change several of these stores; the signals go through `m_redraw`, which
    // gathers them, instead of drawing the panel for each one.
    for (Bloc *store : std::initializer_list<Bloc *>{
             &registry.get<AttributeBloc>(), &registry.get<AttributeLineBloc>(),
             &registry.get<ProductVariantAttributeJoinBloc>(), &registry.get<VariantBloc>()})
        connect(store, &Bloc::changed, m_redraw, &CoalescedRedraw::request);
    redraw();
}

ProductAttributesEditorScreen::~ProductAttributesEditorScreen() = default;

// Collects the linked guids first and then walks the attribute box, so the result has the box's
// order, not that of the links. Links naming Size, Size and Colour collapse to two guids, and Size
// is not listed twice on their account.
std::vector<std::shared_ptr<Attribute>> ProductAttributesEditorScreen::shownAttributes() const {
    namespace detail = product_attributes_editor_detail;
    std::vector<std::shared_ptr<Attribute>> shown;
    if (!m_product->guid)
        return shown;
    QSet<QString> linked;
    for (const auto &link :
         m_context.registry.get<ProductVariantAttributeJoinBloc>().joinsOfParent(*m_product->guid))
        if (detail::isLiveRecord(*link) && link->attributeGuid)
            linked.insert(*link->attributeGuid);
    if (linked.isEmpty())
        return shown;
    for (auto &attribute : m_context.registry.get<AttributeBloc>().attributeBox().values())
        if (attribute && attribute->guid && linked.contains(*attribute->guid) &&
            detail::isLiveRecord(*attribute))
            shown.push_back(std::move(attribute));
    return shown;
}

// The same join one level down: a link counts when it names this attribute and also an option.
// With links Size/S, Size/M and Colour/Red, asking for Size collects S and M; a Size link without
// an option adds nothing.
std::vector<std::shared_ptr<AttributeLine>>
ProductAttributesEditorScreen::shownOptions(const Attribute &attribute) const {
    namespace detail = product_attributes_editor_detail;
    std::vector<std::shared_ptr<AttributeLine>> shown;
    // Both guids are dereferenced below, and an absent attribute guid would compare equal to a
    // link that has none.
    if (!m_product->guid || !attribute.guid)
        return shown;
    QSet<QString> linked;
    for (const auto &link :
         m_context.registry.get<ProductVariantAttributeJoinBloc>().joinsOfParent(*m_product->guid))
        if (detail::isLiveRecord(*link) && link->attributeGuid == attribute.guid && link->attributeLineGuid)
            linked.insert(*link->attributeLineGuid);
    for (auto &option : m_context.registry.get<AttributeLineBloc>().linesOfAttribute(*attribute.guid))
        if (option->guid && linked.contains(*option->guid) && detail::isLiveRecord(*option))
            shown.push_back(std::move(option));
    return shown;
}

void ProductAttributesEditorScreen::redraw() {
    m_blocks->redraw();
    m_empty->setVisible(m_blocks->shownBlocks().isEmpty());
}

void ProductAttributesEditorScreen::toggleAccordion(const QString &attributeGuid) {
    m_blocks->toggleAccordion(attributeGuid);
}

bool ProductAttributesEditorScreen::isExpanded(const QString &attributeGuid) const {
    return m_blocks->isExpanded(attributeGuid);
}

// `isHidden` tells whether the box itself was hidden, so the answer holds even while the panel is
// not on screen, when `isVisible` would be false.
bool ProductAttributesEditorScreen::showsEmptyBox() const {
    return !m_empty->isHidden();
}

QStringList ProductAttributesEditorScreen::shownBlocks() const {
    return m_blocks->shownBlocks();
}

VTextField *ProductAttributesEditorScreen::attributeField(const QString &guid) const {
    return m_blocks->attributeField(guid);
}

VTextField *ProductAttributesEditorScreen::optionField(const QString &guid) const {
    return m_blocks->optionField(guid);
}

QWidget *ProductAttributesEditorScreen::block(const QString &attributeGuid) const {
    return m_blocks->block(attributeGuid);
}

// Unlike the removals this touches no member after the `co_await`, so it needs no guard against a
// closed panel. An attribute the store no longer finds ends the call without a message.
QCoro::Task<> ProductAttributesEditorScreen::createOption(QString attributeGuid) {
    const auto attribute = m_context.registry.get<AttributeBloc>().attributeByGuid(attributeGuid);
    if (!attribute)
        co_return;
    VariantBloc &variants = m_context.registry.get<VariantBloc>();
    try {
        co_await variants.createVariantFromAttributeLine(m_product, attribute);
    } catch (...) {
        // logged by the store; what it made before the failure stays
    }
}

// The guid is taken by value because a reference could dangle once the coroutine is suspended.
// Registry pointer, product and option are held locally, so the deletion can run on after the
// panel has closed; `self` then tells whether there is still a panel to update.
QCoro::Task<> ProductAttributesEditorScreen::removeOption(QString optionGuid) {
    namespace detail = product_attributes_editor_detail;
    if (m_removingLines.contains(optionGuid))
        co_return;
    StoreRegistry *registry = &m_context.registry;
    const auto option = registry->get<AttributeLineBloc>().attributeLineByGuid(optionGuid);
    if (!option)
        co_return;
    m_removingLines.insert(optionGuid);
    redraw();
    QPointer<ProductAttributesEditorScreen> self(this);
    const std::shared_ptr<Product> product = m_product;
    bool removed = true;
    try {
        co_await registry->get<VariantBloc>().deleteVariantFromAttributeLine(product, option);
        // An option made here and never sent goes for good; one the back end has stays for others.
        if (detail::neverSent(*option))
            co_await registry->get<AttributeLineBloc>().deleteAttributeLinePermanently(option);
    } catch (...) {
        removed = false; // the variant store logged it
    }
    if (!self)
        co_return;
    self->m_removingLines.remove(optionGuid);
    self->redraw();
    if (!removed)
        self->failed(QStringLiteral("Could not remove option"));
}

// Follows the steps of `removeOption` with one more level to erase: when the attribute was never
// sent, its options go before the attribute does, so a failure half way does not leave options
// without their attribute.
QCoro::Task<> ProductAttributesEditorScreen::removeAttribute(QString attributeGuid) {
    namespace detail = product_attributes_editor_detail;
    if (m_removingAttributes.contains(attributeGuid))
        co_return;
    StoreRegistry *registry = &m_context.registry;
    const auto attribute = registry->get<AttributeBloc>().attributeByGuid(attributeGuid);
    if (!attribute)
        co_return;
    m_removingAttributes.insert(attributeGuid);
    redraw();
    QPointer<ProductAttributesEditorScreen> self(this);
    const std::shared_ptr<Product> product = m_product;
    bool removed = true;
    try {
        // Variants and links go first: while they stand they still refer to the attribute and its
        // options.
        co_await registry->get<VariantBloc>().deleteVariantFromAttribute(product, attribute);
        if (detail::neverSent(*attribute)) {
            AttributeLineBloc &lines = registry->get<AttributeLineBloc>();
            for (const auto &option : lines.linesOfAttribute(attributeGuid))
                co_await lines.deleteAttributeLinePermanently(option);
            co_await registry->get<AttributeBloc>().deleteAttributePermanently(attribute);
        }
    } catch (...) {
        removed = false; // the variant store logged it
    }
    if (!self)
        co_return;
    // The guid leaves the set on success and on failure alike; otherwise the row would stay busy
    // and the attribute could not be removed again.
    self->m_removingAttributes.remove(attributeGuid);
    self->redraw();
    if (!removed)
        self->failed(QStringLiteral("Could not remove attribute"));
}

void ProductAttributesEditorScreen::failed(const QString &title) {
    VToastError::showToast(m_context.toasts, QStringLiteral("Please try again."), title,
                           ToastOptions{Qt::AlignTop | Qt::AlignRight, std::nullopt, ToastType::Error});
}

} // namespace vantro
