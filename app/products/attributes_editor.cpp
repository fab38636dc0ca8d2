/*
 * Shows the company's live attributes and their options as editable blocks in a dialog card, and
 * lets the user delete them or send changed records to the cloud. The source callbacks tell
 * AttributeBlocks what to list and route its remove buttons to the two delete coroutines; the
 * stores' changed signals bring the result back through one coalesced redraw. Renames reach the
 * records while the user types, so saving only sends what is not synced, and closing undoes
 * nothing. The card's height comes from fitTo(), sizeHint() and eventFilter() together: the window
 * sets the limit, the list sets the wish.
 */
#include "products/attributes_editor.h"

#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/product_variant_attribute_join_bloc.h"
#include "blocs/store_registry.h"
#include "components/dialog_presenter.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "manage/manage_label.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "products/attribute_blocks.h"
#include "products/panel_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantro {

namespace attributes_editor_detail {

constexpr int kCardWidth = 500;
constexpr int kNarrowWindow = 700;

// Shared by attributes and options: a record needs live "1" and no deletedAt to be listed, so
// either mark alone takes it out.
template <class T> bool isLiveRecord(const T &record) {
    return record.live == QLatin1String("1") && !record.deletedAt;
}

// The updates "Save" starts and does not wait for: each logs its own failure.
QCoro::Task<> sendOptionUpdate(ProductBloc *products, std::shared_ptr<AttributeLine> option) {
    // The exception has to end here, as nobody awaits the task. The option is held by a shared
    // pointer taken by value, so the record lives until the update is through even if its box lets
    // go of it.
    try {
        co_await products->updateAttributeLinesTransporter(option);
    } catch (...) {
        debugLog(QStringLiteral("Error updating attributeLine in cloud: ") +
                 errorText(std::current_exception()));
    }
}

QCoro::Task<> sendAttributeUpdate(ProductBloc *products, std::shared_ptr<Attribute> attribute) {
    try {
        co_await products->updateAttributeTransporter(attribute);
    } catch (...) {
        debugLog(QStringLiteral("Error updating attribute in cloud: ") + errorText(std::current_exception()));
    }
}

} // namespace attributes_editor_detail

AttributesEditorScreen::AttributesEditorScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("AttributesEditorScreen"));
    m_redraw = new CoalescedRedraw(this, [this] { redraw(); });
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *back = new VBackIcon([this] { close(); }, this);
    back->setObjectName(QStringLiteral("attributesBack"));
    header->addWidget(back);
    header->addWidget(manageLabel(QStringLiteral("Manage Attributes"), 18, QFont::DemiBold, this), 1);
    // Closes just as the back arrow does. Names already typed stay on their records, with isSynced
    // cleared.
    auto *cancel = new VSecondaryButton(
        QStringLiteral("Cancel"), [this] { close(); }, this);
    cancel->setObjectName(QStringLiteral("attributesCancel"));
    header->addWidget(cancel);
    auto *save = new VPrimaryButton(
        QStringLiteral("Save"), [this] { updateAttributeAndLinesTransporter(); }, this);
    save->setObjectName(QStringLiteral("attributesSave"));
    header->addWidget(save);
    layout->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("attributesScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    // Kept because sizeHint() asks this page for its height and eventFilter() watches it for
    // layout changes.
    m_list = list;
    list->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(15);
    m_none = panelNote(QStringLiteral("No attributes"), list);
    column->addWidget(m_none);
    AttributeBlocks::Source source;
    source.attributes = [this] { return shownAttributes(); };
    source.options = [this](const Attribute &attribute) { return shownOptions(attribute); };
    // Deletes only: the dialog adds no option.
    source.removeAttribute = [this](const QString &guid) { fireAndForget(deleteAttribute(guid)); };
    source.removeOption = [this](const QString &guid) { fireAndForget(deleteOption(guid)); };
    // The source has no removingAttribute and no removingOption, so the remove buttons are not
    // replaced by a progress indicator here.
    m_blocks = new AttributeBlocks(
        m_context.registry, {QStringLiteral("manage"), true, QStringLiteral("Attribute Values"), false},
        std::move(source), list);
    column->addWidget(m_blocks);
    column->addStretch(1);
    // QScrollArea::setWidget() switches the page's autoFillBackground on, so it has to be switched
    // off again after this call; the setting made above does not last.
    scroll->setWidget(list);
    // The card is the background: neither the scroll area nor its page paint one of their own.
    list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // The card grows with its list, up to the room the window leaves.
    list->installEventFilter(this);
    layout->addWidget(scroll, 1);

    StoreRegistry &registry = m_context.registry;
    for (Bloc *store : std::initializer_list<Bloc *>{
             &registry.get<ProductBloc>(), &registry.get<AttributeBloc>(), &registry.get<AttributeLineBloc>(),
             &registry.get<ProductVariantAttributeJoinBloc>()})
        connect(store, &Bloc::changed, m_redraw, &CoalescedRedraw::request);
    // Every attribute starts collapsed, one added while the dialog is open too.
    redraw();
}

AttributesEditorScreen::~AttributesEditorScreen() = default;

std::vector<std::shared_ptr<Attribute>> AttributesEditorScreen::shownAttributes() const {
    std::vector<std::shared_ptr<Attribute>> shown;
    // A record without a guid is skipped, since blocks, fields and open flags are all looked up by
    // guid.
    for (auto &attribute : m_context.registry.get<AttributeBloc>().attributeBox().values())
        if (attribute && attribute->guid && attributes_editor_detail::isLiveRecord(*attribute))
            shown.push_back(std::move(attribute));
    return shown;
}

std::vector<std::shared_ptr<AttributeLine>>
AttributesEditorScreen::shownOptions(const Attribute &attribute) const {
    std::vector<std::shared_ptr<AttributeLine>> shown;
    // Options are found through the attribute's guid, so without one there is nothing to look up
    // and the list is empty.
    if (!attribute.guid)
        return shown;
    for (auto &option : m_context.registry.get<AttributeLineBloc>().linesOfAttribute(*attribute.guid))
        if (option->guid && attributes_editor_detail::isLiveRecord(*option))
            shown.push_back(std::move(option));
    return shown;
}

void AttributesEditorScreen::redraw() {
    // The blocks go first: the "No attributes" note is decided by what they list after this pass.
    m_blocks->redraw();
    m_none->setVisible(m_blocks->shownBlocks().isEmpty());
}

void AttributesEditorScreen::toggleAccordion(const QString &attributeGuid) {
    m_blocks->toggleAccordion(attributeGuid);
}

bool AttributesEditorScreen::isExpanded(const QString &attributeGuid) const {
    return m_blocks->isExpanded(attributeGuid);
}

QStringList AttributesEditorScreen::shownBlocks() const {
    return m_blocks->shownBlocks();
}

// Deletes locally first and then in the cloud. A cloud failure is logged and the local deletion
// stands; a failure of the local step is not caught here and ends the task before the cloud is
// asked. After the first wait only the registry and the stores are used, not the dialog, which may
// have closed.
QCoro::Task<> AttributesEditorScreen::deleteOption(QString optionGuid) {
    StoreRegistry *registry = &m_context.registry;
    AttributeLineBloc &lines = registry->get<AttributeLineBloc>();
    const auto option = lines.attributeLineByGuid(optionGuid);
    if (!option)
        co_return;
    // Links and variants stay: the option only stops being live.
    co_await lines.deleteAttributeLine(option);
    try {
        co_await lines.deleteAttributeLineTransporter(option);
    } catch (...) {
        debugLog(QStringLiteral("Error deleting attributeLine in cloud: ") +
                 errorText(std::current_exception()));
    }
    // Sent by hand because the links themselves did not change: whoever follows the link store,
    // such as the product panel, redraws without the option.
    Q_EMIT registry->get<ProductVariantAttributeJoinBloc>().changed();
}

QCoro::Task<> AttributesEditorScreen::deleteAttribute(QString attributeGuid) {
    StoreRegistry *registry = &m_context.registry;
    AttributeBloc &attributes = registry->get<AttributeBloc>();
    AttributeLineBloc &lines = registry->get<AttributeLineBloc>();
    const auto attribute = attributes.attributeByGuid(attributeGuid);
    if (!attribute)
        co_return;
    // Options go before their attribute, and here each is deleted in the cloud first and locally
    // second. The live filter of shownOptions() is not applied. If the cloud refuses the first of
    // two options, that is logged, the option is still deleted locally, and the second option and
    // the attribute follow.
    for (const auto &option : lines.linesOfAttribute(attributeGuid)) {
        try {
            co_await lines.deleteAttributeLineTransporter(option);
        } catch (...) {
            debugLog(QStringLiteral("Error deleting attributeLine in cloud: ") +
                     errorText(std::current_exception()));
        }
        co_await lines.deleteAttributeLine(option);
    }
    try {
        co_await attributes.deleteAttributeTransporter(attribute);
    } catch (...) {
        debugLog(QStringLiteral("Error deleting attribute in cloud: ") + errorText(std::current_exception()));
    }
    co_await attributes.deleteAttribute(attribute);
    Q_EMIT registry->get<ProductVariantAttributeJoinBloc>().changed();
}

// Starts the updates and closes without waiting for them, so a failure shows up in the log and not
// in the dialog. Options are started before attributes, but nothing makes them finish in that
// order.
void AttributesEditorScreen::updateAttributeAndLinesTransporter() {
    namespace detail = attributes_editor_detail;
    StoreRegistry &registry = m_context.registry;
    ProductBloc *products = &registry.get<ProductBloc>();
    // Every record of the stores that is not synced, shown or not, deleted ones too.
    for (const auto &option : registry.get<AttributeLineBloc>().attributeLineBox().values())
        if (option && !option->isSynced)
            fireAndForget(detail::sendOptionUpdate(products, option));
    for (const auto &attribute : registry.get<AttributeBloc>().attributeBox().values())
        if (attribute && !attribute->isSynced)
            fireAndForget(detail::sendAttributeUpdate(products, attribute));
    close();
}

// Hides QWidget::close() and only emits the request; the dialog goes away because
// showManageAttributes() connects that signal to the layer's finish().
void AttributesEditorScreen::close() {
    Q_EMIT closeRequested();
}

VTextField *AttributesEditorScreen::attributeField(const QString &guid) const {
    return m_blocks->attributeField(guid);
}

VTextField *AttributesEditorScreen::optionField(const QString &guid) const {
    return m_blocks->optionField(guid);
}

QWidget *AttributesEditorScreen::block(const QString &attributeGuid) const {
    return m_blocks->block(attributeGuid);
}

bool AttributesEditorScreen::showsNoAttributes() const {
    return !m_none->isHidden();
}

QSize AttributesEditorScreen::sizeHint() const {
    // As tall as the list asks for, up to the room the window leaves.
    const QMargins margins = layout()->contentsMargins();
    // The list is asked directly because a scroll area caps its own size hint. With a list of 300
    // this gives 16 + 20 + 52 + 12 + 300 = 400; in a window 420 high the limit is 360, so the card
    // gets 360 and the list scrolls.
    const int wanted =
        margins.top() + margins.bottom() + 52 + layout()->spacing() + m_list->sizeHint().height();
    return {width(), std::min(wanted, maximumHeight())};
}

bool AttributesEditorScreen::eventFilter(QObject *watched, QEvent *event) {
    // Reached through the filter showManageAttributes() puts on the layer, and acts only if that
    // layer is the card's parent. It refits the card whenever the window's size changes the
    // layer's.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitTo(parentWidget()->size());
    // Drops the cached layout sizes when a block opens, closes, comes or goes, so that the new
    // height of the list is asked for. The event itself still goes on to the list.
    if (watched == m_list && event->type() == QEvent::LayoutRequest && layout())
        layout()->invalidate();
    return QWidget::eventFilter(watched, event);
}

void AttributesEditorScreen::fitTo(const QSize &window) {
    namespace detail = attributes_editor_detail;
    // A window 1200 wide gives a card of 500, one of 640 gives 610, and one of 200 would give 170
    // and is raised to 200.
    const int width = window.width() < detail::kNarrowWindow ? window.width() - 30 : detail::kCardWidth;
    setFixedWidth(std::max(width, 200));
    setMaximumHeight(std::max(window.height() - 60, 200));
    // Comes last because sizeHint() reads the width and the maximum height set just above.
    adjustSize();
}

DialogLayer *showManageAttributes(QWidget *host, const ScreenContext &context) {
    QWidget *window = host->window();
    auto *editor = new AttributesEditorScreen(context);
    // Measured against the whole window, not the host panel, and done before presenting so the
    // card already has its bounds when the layer takes it. Later sizes arrive through the event
    // filter installed below.
    editor->fitTo(window->size());
    DialogLayer *layer = DialogLayer::present(window, editor);
    layer->installEventFilter(editor);
    QObject::connect(editor, &AttributesEditorScreen::closeRequested, layer, [layer] { layer->finish(); });
    return layer;
}

} // namespace vantro
