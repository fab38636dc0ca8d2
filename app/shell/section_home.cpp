/*
 * Hosts one section's screen at a time beside a sidebar and decides when that screen has to be
 * replaced. The calls that change the selection, a view or a record write to the shared
 * SectionHomeState first and then run rebuild(). That compares what is wanted with what was drawn
 * last and makes a new screen only on a difference, while the sidebar items are remade on every
 * pass. The constructor draws no section, because sections() and buildContent() belong to the
 * subclass and cannot be reached from here yet.
 */
#include "shell/section_home.h"

#include "components/v_sidebar_frame.h"
#include "components/v_sidebar_item.h"
#include "db/box_object.h"

#include <QVBoxLayout>

namespace vantro {

SectionHome::SectionHome(const QString &name, int sectionCount, std::shared_ptr<SectionHomeState> state,
                         QWidget *parent)
    : QWidget(parent)
    , m_state(state ? std::move(state) : std::make_shared<SectionHomeState>()) {
    // The arrays only ever grow: a state that arrives with 5 views keeps all 5 when sectionCount
    // is 3, and new entries start at view 0 without a record.
    m_state->views.resize(std::max<std::size_t>(m_state->views.size(), std::size_t(sectionCount)), 0);
    m_state->records.resize(std::max<std::size_t>(m_state->records.size(), std::size_t(sectionCount)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new VSidebarFrame(name, this);
    layout->addWidget(m_frame);
    m_items = new QWidget;
    m_items->setObjectName(name + QStringLiteral("Items"));
    m_itemsLayout = new QVBoxLayout(m_items);
    m_itemsLayout->setContentsMargins(0, 0, 0, 0);
    m_itemsLayout->setSpacing(4);
    m_itemsLayout->addStretch(1);
    m_frame->setSidebar(m_items);
}

SectionHome::~SectionHome() = default;

// An index outside the stored range reads as 0, the list view, so callers need no check of their
// own.
int SectionHome::viewOf(int section) const {
    return section >= 0 && std::size_t(section) < m_state->views.size() ? m_state->views[std::size_t(section)]
                                                                        : 0;
}

std::shared_ptr<db::BoxObject> SectionHome::recordOf(int section) const {
    return section >= 0 && std::size_t(section) < m_state->records.size()
               ? m_state->records[std::size_t(section)]
               : nullptr;
}

bool SectionHome::isSidebarOpen() const {
    return m_frame->isOpen();
}

QWidget *SectionHome::contentScreen() const {
    return m_frame->content();
}

std::vector<int> SectionHome::sidebarSections() const {
    std::vector<int> indices;
    for (const auto &[index, item] : m_itemButtons)
        if (item)
            indices.push_back(index);
    return indices;
}

VSidebarItem *SectionHome::sidebarItem(int section) const {
    for (const auto &[index, item] : m_itemButtons)
        if (index == section)
            return item;
    return nullptr;
}

// Changes the state without drawing; the caller runs rebuild() afterwards. An index outside the
// range is ignored.
void SectionHome::setView(int section, int view) {
    if (section >= 0 && std::size_t(section) < m_state->views.size())
        m_state->views[std::size_t(section)] = view;
}

void SectionHome::setRecord(int section, std::shared_ptr<db::BoxObject> record) {
    if (section >= 0 && std::size_t(section) < m_state->records.size())
        m_state->records[std::size_t(section)] = std::move(record);
}

void SectionHome::selectSection(int section) {
    m_state->selected = section;
    m_frame->close();
    rebuild();
}

void SectionHome::toggleSidebar() {
    m_frame->toggle();
}

// The selection stays as it is, so for a section that is not selected the editor appears only once
// that section is chosen.
void SectionHome::onSelect(int section, std::shared_ptr<db::BoxObject> record) {
    setRecord(section, std::move(record));
    setView(section, 1);
    rebuild();
}

void SectionHome::onBack(int section) {
    m_state->selected = section;
    setView(section, 0);
    rebuild();
}

void SectionHome::rebuild() {
    // A store may notify while a hosted screen is being made (a list reading its box): the
    // rebuild it asks for runs once this one is done.
    if (m_rebuilding) {
        m_again = true;
        return;
    }
    m_rebuilding = true;
    do {
        // Cleared before the work, so a request made during this pass is seen at the end. Several
        // such requests lead to just one more pass.
        m_again = false;
        beforeRebuild();
        buildSidebar();
        const int section = m_state->selected;
        // The record counts by address: going from {2, 0, null, 0} to {2, 1, record, 0} makes a
        // new screen, while changing fields inside the same record object does not.
        const Shown wanted{section, viewOf(section), recordOf(section).get(), contentVariant(section)};
        if (wanted != m_shown || !m_frame->content()) {
            m_shown = wanted;
            // The old screen may be the one whose callback runs now: the frame lets it go later.
            m_frame->setContent(buildContent(section));
        }
    } while (m_again);
    m_rebuilding = false;
}

void SectionHome::buildSidebar() {
    // The old items go once control is back in the event loop: one of them may be running its tap.
    m_items->setUpdatesEnabled(false);
    for (const auto &[index, item] : m_itemButtons) {
        if (!item)
            continue;
        m_itemsLayout->removeWidget(item);
        // An old item lives on until its deferred deletion, so it gives up its name to the
        // replacement made below.
        item->setObjectName(QString());
        item->hide();
        item->setParent(nullptr);
        item->deleteLater();
    }
    m_itemButtons.clear();
    for (const SectionEntry &section : sections()) {
        if (!section.shown)
            continue;
        // Copied because the tap handler outlives this loop, and the list returned by sections()
        // does not.
        const int index = section.index;
        auto *item = new VSidebarItem(
            section.title, section.subtitle, section.icon, index == m_state->selected,
            [this, index] { selectSection(index); }, section.dot, m_items);
        item->setObjectName(section.objectName);
        item->setAccentIcon(true);
        // The stretch added in the constructor must stay last. With it alone the count is 1 and
        // the first item goes to position 0; the next one finds a count of 2 and goes to 1.
        m_itemsLayout->insertWidget(m_itemsLayout->count() - 1, item);
        m_itemButtons.emplace_back(index, item);
    }
    m_items->setUpdatesEnabled(true);
}

// The text's permission is not looked at here and `shown` keeps its default of true, so a caller
// that hides sections has to set it on the returned entry.
SectionHome::SectionEntry SectionHome::entryOf(const SectionText &text, const QString &objectPrefix) {
    SectionEntry entry;
    entry.index = text.index;
    entry.title = QString::fromUtf8(text.title);
    entry.subtitle = QString::fromUtf8(text.subtitle);
    entry.icon = QString::fromLatin1(text.icon);
    entry.objectName = objectPrefix + QLatin1Char('_') + QString::number(text.index);
    return entry;
}

QString SectionHome::titleIn(std::span<const SectionText> texts, int section) {
    for (const SectionText &text : texts)
        if (text.index == section)
            return QString::fromUtf8(text.title);
    return {};
}

} // namespace vantro
