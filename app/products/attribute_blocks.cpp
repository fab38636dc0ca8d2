/*
 * Keeps a column of attribute blocks in step with the lists that m_source returns. redraw() is the
 * centre: it makes missing blocks, sets their state, fills their option rows, drops what is no
 * longer listed and puts the rest in order. Blocks and rows are found again by guid and reused, so
 * a field keeps its cursor while someone types. Typing runs the other way, from the field into the
 * shared record and on to the store's changed signal. Qt parents own the widgets, while m_blocks
 * owns the Block structs that point to them.
 */
#include "products/attribute_blocks.h"

#include "blocs/attribute_bloc.h"
#include "blocs/attribute_line_bloc.h"
#include "blocs/store_registry.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "manage/manage_label.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "products/panel_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantro {

namespace attribute_blocks_detail {

// The text is set before the caller connects renameAsTyped, so showing the stored name does not
// count as a rename.
VTextField *blockNameField(const QString &name, const QString &objectName, QWidget *parent) {
    auto *field = new VTextField(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(QStringLiteral("Name..."));
    field->setText(name);
    return field;
}

// With the prefix "panel", "optionRow-" becomes "panelOptionRow-"; without a prefix it stays as it
// is. The name must not be empty, since its first letter is replaced.
QString blockObjectName(const QString &prefix, const char *name) {
    QString text = QString::fromLatin1(name);
    if (prefix.isEmpty())
        return text;
    text[0] = text[0].toUpper();
    return prefix + text;
}

// The small indicator that stands in a remove button's place while its removal runs.
QWidget *removalIndicator(const QString &name, QWidget *parent) {
    auto *slot = new QWidget(parent);
    slot->setObjectName(name);
    slot->setFixedSize(40, 40);
    auto *layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new VBusyIndicator(24, VBusyIndicator::Tone::Primary, slot), 0, Qt::AlignCenter);
    slot->hide();
    return slot;
}

VButtonIcon *removeButton(const QString &name, std::function<void()> action, QWidget *parent) {
    auto *button = new VButtonIcon(icons::close, std::move(action), parent);
    button->setObjectName(name);
    button->setForegroundColor(QColor(kGrey));
    return button;
}

// Writes every change of the field into the record as a rename.
template <class Record, class Store>
void renameAsTyped(VTextField *field, std::shared_ptr<Record> record, Store *store) {
    // The lambda shares ownership of the record, which therefore lives at least as long as the
    // connection. The store is a plain pointer and must outlive the field.
    const auto rename = [field, record, store] {
        record->name = field->text();
        record->isSynced = false;
        // A record that is not stored yet changes in memory only; typing does not store it.
        if (record->isInBox())
            record->save();
        // Sent after the save, so a listener that reads the stored record finds the new name.
        Q_EMIT store->changed();
    };
    // The field is also the context object, so the connection ends with it.
    QObject::connect(field, &QLineEdit::textChanged, field, rename);
    QObject::connect(field, &QLineEdit::cursorPositionChanged, field, rename);
}

} // namespace attribute_blocks_detail

// The widgets of one attribute. options is set by blockFor(), but rowsLayout and noValues stay
// null until buildOptions() has run, and a null rowsLayout is how fillOptions() knows that there
// is nothing to fill.
struct AttributeBlocks::Block {
    QString guid;
    QWidget *widget = nullptr;
    VButtonIcon *toggle = nullptr;
    VButtonIcon *remove = nullptr;
    QWidget *busy = nullptr;
    ExpandSection *options = nullptr;
    QVBoxLayout *rowsLayout = nullptr;
    QLabel *noValues = nullptr;
    struct Row {
        QWidget *row = nullptr;
        VButtonIcon *remove = nullptr;
        QWidget *busy = nullptr;
    };
    QHash<QString, Row> rows;
};

AttributeBlocks::AttributeBlocks(StoreRegistry &registry, Look look, Source source, QWidget *parent)
    : QWidget(parent)
    , m_registry(registry)
    , m_look(std::move(look))
    , m_source(std::move(source)) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(15);
}

AttributeBlocks::~AttributeBlocks() {
    // Frees the structs only; the widgets are children of this one and go with it.
    qDeleteAll(m_blocks);
}

QWidget *AttributeBlocks::block(const QString &attributeGuid) const {
    const Block *found = m_blocks.value(attributeGuid);
    return found ? found->widget : nullptr;
}

// Returns the block of this attribute, making it on first sight; the attribute must have a guid.
// An existing block comes back untouched, so its name field keeps its text and the record it was
// made with.
AttributeBlocks::Block &AttributeBlocks::blockFor(const std::shared_ptr<Attribute> &attribute) {
    namespace detail = attribute_blocks_detail;
    const QString guid = *attribute->guid;
    if (Block *existing = m_blocks.value(guid))
        return *existing;
    const QString &prefix = m_look.objectPrefix;
    // On the heap, so that its address stays fixed: the options builder below keeps the pointer
    // while other blocks come and go in m_blocks.
    auto *block = new Block;
    block->guid = guid;
    block->widget = new QWidget(this);
    block->widget->setObjectName(detail::blockObjectName(prefix, "attributeBlock-") + guid);
    auto *column = new QVBoxLayout(block->widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *header = new TapRow([this, guid] { toggleAccordion(guid); }, block->widget);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // A captioned field is taller than the buttons, so they are set at the bottom, level with the
    // field and not with its caption.
    const Qt::Alignment buttonPlace = m_look.captionedName ? Qt::AlignBottom : Qt::Alignment();
    block->toggle = new VButtonIcon(
        icons::chevronDown, [this, guid] { toggleAccordion(guid); }, header);
    block->toggle->setObjectName(detail::blockObjectName(prefix, "attributeToggle"));
    row->addWidget(block->toggle, 0, buttonPlace);
    VTextField *name = detail::blockNameField(attribute->name.value_or(QString()),
                                              detail::blockObjectName(prefix, "attributeName"), header);
    detail::renameAsTyped(name, attribute, &m_registry.get<AttributeBloc>());
    row->addWidget(m_look.captionedName ? captionedField(QStringLiteral("Attribute"), name, header) : name,
                   1);
    block->remove = detail::removeButton(
        detail::blockObjectName(prefix, "attributeRemove"),
        [this, guid] {
            // The source's callbacks are optional; this one is looked up at the click, so without
            // it the button does nothing.
            if (m_source.removeAttribute)
                m_source.removeAttribute(guid);
        },
        header);
    row->addWidget(block->remove, 0, buttonPlace);
    block->busy = detail::removalIndicator(detail::blockObjectName(prefix, "attributeRemoving"), header);
    row->addWidget(block->busy);
    column->addWidget(header);
    block->options = new ExpandSection(
        [this, block, attribute](QWidget *parent) { return buildOptions(*block, attribute, parent); },
        block->widget);
    column->addWidget(block->options);
    m_blocks.insert(guid, block);
    m_attributeFields.insert(guid, name);
    // opensExpanded is asked once per guid. After that the stored flag decides, so a block that
    // left the list and returns opens as the user left it; without the callback a block starts
    // closed.
    if (!m_expanded.contains(guid))
        m_expanded.insert(guid, m_source.opensExpanded && m_source.opensExpanded(*attribute));
    return *block;
}

QWidget *AttributeBlocks::buildOptions(Block &block, const std::shared_ptr<Attribute> &attribute,
                                       QWidget *parent) {
    auto *content = new QWidget(parent);
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(40, 4, 0, 4);
    list->setSpacing(5);
    list->addWidget(manageLabel(m_look.optionsTitle, 13, QFont::DemiBold, content));
    block.rowsLayout = new QVBoxLayout;
    block.rowsLayout->setContentsMargins(0, 0, 0, 0);
    block.rowsLayout->setSpacing(5);
    list->addLayout(block.rowsLayout);
    block.noValues = panelNote(QStringLiteral("No attribute values"), content);
    list->addWidget(block.noValues);
    if (m_look.offersNewOption) {
        const QString guid = block.guid;
        auto *create = new VSecondaryButton(
            QStringLiteral("Create New Option"),
            [this, guid] {
                if (m_source.createOption)
                    m_source.createOption(guid);
            },
            content);
        create->setObjectName(QStringLiteral("attributeCreateOption"));
        create->setIconName(icons::plus);
        list->addWidget(create, 0, Qt::AlignLeft);
    }
    // Must come after rowsLayout and noValues are set, as fillOptions() uses both.
    fillOptions(block, attribute);
    return content;
}

// Works in three passes: add rows for new options, remove rows whose option is gone, then put the
// rows in order and show their removal state. Running it again with the same options changes
// nothing.
void AttributeBlocks::fillOptions(Block &block, const std::shared_ptr<Attribute> &attribute) {
    namespace detail = attribute_blocks_detail;
    if (!block.rowsLayout)
        return;
    const QString &prefix = m_look.objectPrefix;
    QStringList order;
    for (const auto &option : m_source.options(*attribute)) {
        const QString guid = *option->guid;
        order.append(guid);
        if (block.rows.contains(guid))
            continue;
        Block::Row entry;
        entry.row = new QWidget(block.options->content());
        entry.row->setObjectName(detail::blockObjectName(prefix, "optionRow-") + guid);
        auto *line = new QHBoxLayout(entry.row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        VTextField *field = detail::blockNameField(option->name.value_or(QString()),
                                                   detail::blockObjectName(prefix, "optionName"), entry.row);
        detail::renameAsTyped(field, option, &m_registry.get<AttributeLineBloc>());
        line->addWidget(field, 1);
        entry.remove = detail::removeButton(
            detail::blockObjectName(prefix, "optionRemove"),
            [this, guid] {
                if (m_source.removeOption)
                    m_source.removeOption(guid);
            },
            entry.row);
        line->addWidget(entry.remove);
        entry.busy = detail::removalIndicator(detail::blockObjectName(prefix, "optionRemoving"), entry.row);
        line->addWidget(entry.busy);
        block.rows.insert(guid, entry);
        m_optionFields.insert(guid, field);
    }
    // erase() returns the next entry, so the iterator is advanced by hand only for a row that
    // stays.
    for (auto it = block.rows.begin(); it != block.rows.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        // The lookup entry goes first, so that m_optionFields holds no pointer to a field about to
        // be deleted.
        m_optionFields.remove(it.key());
        it->row->hide();
        // Deleted later because the removal may start from a click on this row's own button, whose
        // handler could still be running; hiding takes the row off the screen at once.
        it->row->deleteLater();
        it = block.rows.erase(it);
    }
    for (int i = 0; i < order.size(); ++i) {
        // Each guid in order has a row by now, so the lookup adds no empty entry.
        Block::Row &entry = block.rows[order[i]];
        // Places before i are already right, so a misplaced row sits further down and moving it up
        // leaves them alone. From A, B, C to C, A, B only C moves: it goes to 0, and A and B are
        // then found at 1 and 2. Removed rows that still wait for deletion are pushed behind the
        // listed ones.
        if (block.rowsLayout->indexOf(entry.row) != i)
            block.rowsLayout->insertWidget(i, entry.row);
        const bool removing = m_source.removingOption && m_source.removingOption(order[i]);
        entry.remove->setVisible(!removing);
        entry.busy->setVisible(removing);
    }
    block.noValues->setVisible(order.isEmpty());
}

void AttributeBlocks::redraw() {
    QStringList order;
    for (const auto &attribute : m_source.attributes()) {
        Block &block = blockFor(attribute);
        order.append(block.guid);
        const bool removing = m_source.removingAttribute && m_source.removingAttribute(block.guid);
        block.remove->setVisible(!removing);
        block.busy->setVisible(removing);
        const bool expanded = m_expanded.value(block.guid);
        // m_expanded holds the wanted state and the section follows it; it is touched only when
        // the two differ.
        if (block.options->isExpanded() != expanded)
            block.options->setExpanded(expanded);
        block.toggle->setIconName(expanded ? icons::chevronUp : icons::chevronDown);
        // Comes after the section is opened, since its rows can be filled only once its content
        // has been built.
        fillOptions(block, attribute);
    }
    // Blocks no longer listed go; their open flags stay for a return.
    for (auto it = m_blocks.begin(); it != m_blocks.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        // The struct is freed here while m_blocks still holds its pointer, so the entry must be
        // erased before anything looks the block up again.
        dropBlock(*it);
        m_attributeFields.remove(it.key());
        it = m_blocks.erase(it);
    }
    // The same ordering as for the option rows, one level up.
    for (int i = 0; i < order.size(); ++i)
        if (m_layout->indexOf(m_blocks.value(order[i])->widget) != i)
            m_layout->insertWidget(i, m_blocks.value(order[i])->widget);
    m_order = order;
}

// Clears the option fields and frees the block; the caller removes the entries in m_blocks and
// m_attributeFields, for which it still holds the key.
void AttributeBlocks::dropBlock(Block *block) {
    for (const QString &option : block->rows.keys())
        m_optionFields.remove(option);
    block->widget->hide();
    block->widget->deleteLater();
    delete block;
}

void AttributeBlocks::toggleAccordion(const QString &attributeGuid) {
    // A guid without a flag reads as closed, so its first toggle opens it. Only the flag changes
    // here; redraw() carries it over to the section and the chevron.
    m_expanded.insert(attributeGuid, !m_expanded.value(attributeGuid));
    redraw();
}

} // namespace vantro
