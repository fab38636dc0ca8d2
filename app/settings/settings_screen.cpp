/*
 * Shows the settings as a sidebar of sections beside the screen of the chosen one. What is chosen,
 * and whether a section shows its list or an editor, lives in a SettingsState that the caller may
 * pass in, so a new SettingsScreen can carry on where another left off. Handlers change that state
 * first and then call rebuildSection, which builds the matching screen from it. The sidebar is
 * rebuilt apart from the section, when the local configuration changes or a watched permission
 * calls back, so the open screen is left alone.
 */
#include "settings/settings_screen.h"

#include "blocs/local_config_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "components/v_sidebar_frame.h"
#include "components/v_sidebar_item.h"
#include "models/community.h"
#include "models/local_config.h"
#include "models/site.h"
#include "models/user.h"
#include "platform/durations.h"
#include "settings/account_settings_screen.h"
#include "settings/customers/customer_editor_screen.h"
#include "settings/customers/customers_manage_screen.h"
#include "settings/general_settings_screen.h"
#include "settings/hardware/hardware_manage_screen.h"
#include "settings/locations/location_editor_screen.h"
#include "settings/locations/locations_manage_screen.h"
#include "settings/settings_parts.h"
#include "settings/support_details_screen.h"
#include "settings/update_manage_screen.h"
#include "settings/users/user_editor_screen.h"
#include "settings/users/users_manage_screen.h"
#include "shell/deployment_links.h"
#include "shell/permissions.h"
#include "shell/placeholder_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantro {

namespace settings_screen_detail {

// `index` is the section's constant in SettingsScreen, not its place in the table, so the table
// can be reordered without changing what an item opens.
struct SectionEntry {
    int index;
    const char *title;
    const char *subtitle;
    const char *icon;
};

// The sidebar's items in their order; the icons are the settings' own (settings_icons.qrc).
constexpr SectionEntry kSectionEntries[] = {
    {SettingsScreen::generalSettings, "General Settings", "Manage your till settings", "settingsGeneral"},
    {SettingsScreen::connectHardware, "Connect Hardware", "Connect and manage hardware", "settingsHardware"},
    {SettingsScreen::users, "Users", "Add and manage users", "settingsUsers"},
    {SettingsScreen::customers, "Customers", "Add and manage customers", "settingsCustomers"},
    {SettingsScreen::locations, "Locations", "Add and manage locations", "settingsLocations"},
    {SettingsScreen::softwareUpdates, "Software Updates", "Check for updates", "settingsUpdates"},
    {SettingsScreen::account, "Account", "Manage your account settings", "settingsAccount"},
    {SettingsScreen::support, "Support", "Get support & access resources", "settingsSupport"},
};

// Null for an index without an entry; callers then use an empty text.
const SectionEntry *entryOf(int index) {
    for (const SectionEntry &entry : kSectionEntries)
        if (entry.index == index)
            return &entry;
    return nullptr;
}

// A section whose screen is not built yet: its header (so the menu button stays at hand) over a
// placeholder named after the screen.
QWidget *placeholderSection(const QString &screenName, int index, std::function<void()> onToggleSidebar) {
    auto *page = new QWidget;
    page->setObjectName(screenName);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    const SectionEntry *entry = entryOf(index);
    column->addWidget(new SettingsSectionHeader(QStringLiteral("settingsSection"),
                                                entry ? QString::fromUtf8(entry->title) : QString(),
                                                std::move(onToggleSidebar), page));
    auto *placeholder = new PlaceholderScreen(screenName, std::nullopt, page);
    placeholder->setObjectName(screenName + QStringLiteral("Placeholder"));
    column->addWidget(placeholder, 1);
    return page;
}

// Shown for a section index that buildSection doesn't know. The header has no title but is still
// needed for its menu button, which opens the sidebar in a narrow window.
QWidget *selectATab(std::function<void()> onToggleSidebar) {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("settingsNoSection"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(new SettingsSectionHeader(QStringLiteral("settingsSection"), QString(),
                                                std::move(onToggleSidebar), page));
    auto *text = settingsLabel(QStringLiteral("Select a tab"), 14, QFont::Normal, page);
    text->setObjectName(QStringLiteral("settingsSelectATab"));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 1);
    return page;
}

// The users without a deletion stamp: the Users item is offered while there are fewer than two.
int activeUserCount(StoreRegistry &registry) {
    int count = 0;
    // Null entries are passed over as well. Three users of whom one carries a deletion stamp count
    // as 2.
    for (const auto &user : registry.get<UserBloc>().userBox().values())
        if (user && !user->deletedAt)
            ++count;
    return count;
}

// Only the first configuration in the box counts. An empty box or a null first entry means
// offline.
bool tillIsOnline(StoreRegistry &registry) {
    const auto configs = registry.get<LocalConfigBloc>().localConfigBox().values();
    return !configs.empty() && configs.front() && configs.front()->isOnline;
}

} // namespace settings_screen_detail

namespace ssd = settings_screen_detail;

SettingsScreen::SettingsScreen(const ScreenContext &context, std::optional<int> initialSection,
                               std::shared_ptr<SettingsState> state, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_initialSection(initialSection)
    , m_state(state ? std::move(state) : std::make_shared<SettingsState>()) {
    setObjectName(QStringLiteral("SettingsScreen"));
    // The starting section is picked once per state. With a state that has already started,
    // `initialSection` doesn't move the selection, so the section the user last chose stays.
    if (!m_state->started) {
        m_state->started = true;
        if (initialSection)
            m_state->selected = *initialSection;
        else
            m_state->selected = checkPermission(m_context.registry, QStringLiteral("Allow General Settings"))
                                    ? generalSettings
                                    : connectHardware;
    }

    m_frame = new VSidebarFrame(QStringLiteral("settings"), this);
    auto *frameLayout = new QVBoxLayout(this);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(m_frame);

    const Theme &theme = ThemeService::current();
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    // The items have a container of their own, so rebuildSidebar can replace them without touching
    // the version and the links below.
    m_items = new QWidget(body);
    m_itemsLayout = new QVBoxLayout(m_items);
    m_itemsLayout->setContentsMargins(0, 0, 0, 0);
    m_itemsLayout->setSpacing(4);
    bodyColumn->addWidget(m_items);
    bodyColumn->addSpacing(30);
    const QColor grey = theme.mutedText;
    // The version is joined to the text by the compiler, so VANTRO_VERSION has to be a string
    // literal.
    auto *version = new QLabel(QStringLiteral("Version " VANTRO_VERSION), body);
    version->setObjectName(QStringLiteral("settingsVersion"));
    QFont small(ThemeService::fontFamily());
    small.setPointSize(12);
    version->setFont(small);
    QPalette greyText = version->palette();
    greyText.setColor(QPalette::WindowText, grey);
    version->setPalette(greyText);
    bodyColumn->addWidget(version);
    auto *links = new QHBoxLayout;
    links->setSpacing(0);
    // SettingsLink takes pixels while the labels beside it are set in points, so the size is
    // derived from the 12-point font's line height: a height of 19 gives links of 15 pixels.
    const int linkPixels = QFontMetrics(small).height() - 4;
    auto *terms = new SettingsLink(
        QStringLiteral("Terms of Service"), linkPixels, grey,
        [this] { launch(deploymentLinks().termsAddress()); }, body);
    terms->setObjectName(QStringLiteral("settingsTerms"));
    links->addWidget(terms);
    auto *dot = new QLabel(QStringLiteral(" \u2022 "), body);
    dot->setFont(small);
    dot->setPalette(greyText);
    links->addWidget(dot);
    auto *privacy = new SettingsLink(
        QStringLiteral("Privacy Policy"), linkPixels, grey,
        [this] { launch(deploymentLinks().privacyAddress()); }, body);
    privacy->setObjectName(QStringLiteral("settingsPrivacy"));
    links->addWidget(privacy);
    links->addStretch(1);
    bodyColumn->addLayout(links);
    // 30 under the links while the sidebar has the room, less before it scrolls: a gap alone is
    // never what the sidebar scrolls for.
    bodyColumn->addItem(new QSpacerItem(0, 30, QSizePolicy::Minimum, QSizePolicy::Expanding));
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    m_frame->setSidebar(scroll);

    // The configuration holds the online flag, on which Users, Locations and Software Updates
    // depend. With `this` as the context, Qt ends the connection when the screen is destroyed.
    connect(&m_context.registry.get<LocalConfigBloc>(), &Bloc::changed, this, [this] { rebuildSidebar(); });
    rebuildSidebar();
    rebuildSection();
}

SettingsScreen::~SettingsScreen() = default;

QString SettingsScreen::sectionTitle(int index) {
    const ssd::SectionEntry *entry = ssd::entryOf(index);
    return entry ? QString::fromUtf8(entry->title) : QString();
}

QString SettingsScreen::sectionSubtitle(int index) {
    const ssd::SectionEntry *entry = ssd::entryOf(index);
    return entry ? QString::fromUtf8(entry->subtitle) : QString();
}

bool SettingsScreen::isSidebarOpen() const {
    return m_frame->isOpen();
}

SettingsScreen::SidebarMode SettingsScreen::sidebarMode() const {
    return m_frame->mode();
}

QWidget *SettingsScreen::sidebar() const {
    return m_frame->sidebarPanel();
}

QWidget *SettingsScreen::scrim() const {
    return m_frame->scrim();
}

// Reports what the last rebuildSidebar made: the offered sections in sidebar order, without the
// hidden ones.
std::vector<int> SettingsScreen::sidebarSections() const {
    std::vector<int> shown;
    for (const auto &[index, item] : m_itemButtons)
        shown.push_back(index);
    return shown;
}

// 0 is the section's list and 1 its editor. Sections without an editor answer 0.
int SettingsScreen::viewOf(int section) const {
    switch (section) {
    case users:
        return m_state->usersView;
    case customers:
        return m_state->customersView;
    case locations:
        return m_state->locationsView;
    default:
        return 0;
    }
}

// Decides whether the sidebar offers a section; it doesn't stop selectSection from opening one.
// Permissions asked through `live` also pass on a callback that rebuilds the sidebar, so this is
// more than a plain query.
bool SettingsScreen::showsItem(int index) {
    StoreRegistry &registry = m_context.registry;
    const auto live = [&](const char *name) {
        return checkPermissionUpdateLive(registry, QString::fromLatin1(name), this,
                                         [this] { rebuildSidebar(); });
    };
    switch (index) {
    case generalSettings:
        return live("Allow General Settings");
    case users:
        // While the till is online, Users is offered without the permission as long as fewer than
        // two users are active, so a lone user can still add the second. With two active users the
        // permission decides.
        return ssd::tillIsOnline(registry) && (checkPermission(registry, QStringLiteral("Allow Users")) ||
                                               ssd::activeUserCount(registry) < 2);
    case customers:
        return live("Allow Customers");
    case locations:
        // The online check comes first, so the permission isn't asked for while the till is
        // offline. Going online changes the configuration, which rebuilds the sidebar and brings
        // the call here again.
        return ssd::tillIsOnline(registry) && live("Allow Locations");
    case softwareUpdates:
        return ssd::tillIsOnline(registry);
    default:
        // Connect Hardware, Account and Support have no condition.
        return true;
    }
}

// Replaces all the items instead of showing and hiding them, since each offer may have changed.
// Neither the selection nor the open section is touched, even when the selected section's own item
// drops out. Painting is held back until the new items are in, so the half-built list isn't drawn.
void SettingsScreen::rebuildSidebar() {
    // The old items go once control is back in the event loop: a store may notify from inside a
    // handler that one of them runs.
    m_itemsLayout->parentWidget()->setUpdatesEnabled(false);
    for (const auto &[index, item] : m_itemButtons) {
        m_itemsLayout->removeWidget(item);
        // The old item lives on until the event loop deletes it. Clearing its name keeps a lookup
        // of, say, "settingsItem_" and its index from finding it instead of its successor.
        item->setObjectName(QString());
        // Out of the layout but still a child of the container, the item would otherwise stay
        // visible at its old place until it is deleted.
        item->hide();
        item->deleteLater();
    }
    // The list must not keep the discarded items: selectSection and onBack call setSelected on all
    // that it holds.
    m_itemButtons.clear();
    for (const ssd::SectionEntry &entry : ssd::kSectionEntries) {
        if (!showsItem(entry.index))
            continue;
        const int index = entry.index;
        auto *item = new VSidebarItem(
            QString::fromUtf8(entry.title), QString::fromUtf8(entry.subtitle),
            QString::fromLatin1(entry.icon), index == m_state->selected,
            [this, index] { selectSection(index); }, false, m_items);
        item->setObjectName(QStringLiteral("settingsItem_%1").arg(index));
        m_itemsLayout->addWidget(item);
        m_itemButtons.emplace_back(index, item);
    }
    m_itemsLayout->parentWidget()->setUpdatesEnabled(true);
}

void SettingsScreen::rebuildSection() {
    // The old screen may be the one whose callback runs now: the frame lets it go later.
    m_section = buildSection(m_state->selected);
    m_frame->setContent(m_section);
}

// Makes a new screen from the state and returns it without a parent; rebuildSection hands it to
// the frame. An editor needs both view 1 and a stored record, so view 1 with a null record falls
// back to the list. The callbacks given to the screens hold `this` and lead back to the handlers
// below, which change the state and build again.
QWidget *SettingsScreen::buildSection(int index) {
    auto toggle = [this] { toggleSidebar(); };
    switch (index) {
    case generalSettings:
        return new GeneralSettingsScreen(m_context, toggle);
    case connectHardware:
        return new HardwareManageScreen(m_context, toggle);
    case users:
        if (m_state->usersView == 1 && m_state->user)
            return new UserEditorScreen(m_context, m_state->user, toggle, [this] { onBack(users); });
        return new UsersManageScreen(
            m_context, [this](const std::shared_ptr<User> &user) { onUserSelected(user); }, toggle);
    case customers:
        if (m_state->customersView == 1 && m_state->customer)
            return new CustomerEditorScreen(m_context, m_state->customer, toggle,
                                            [this] { onBack(customers); });
        return new CustomersManageScreen(
            m_context, [this](const std::shared_ptr<Community> &customer) { onCustomerSelected(customer); },
            toggle);
    case locations:
        if (m_state->locationsView == 1 && m_state->site)
            return new LocationEditorScreen(m_context, m_state->site, toggle, [this] { onBack(locations); });
        return new LocationsManageScreen(
            m_context, [this](const std::shared_ptr<Site> &site) { onLocationSelected(site); }, toggle);
    case softwareUpdates:
        return new UpdateManageScreen(m_context, toggle);
    case account:
        return new AccountSettingsScreen(m_context, toggle);
    case support:
        return new SupportDetailsScreen(m_context, toggle);
    // An index from outside, such as an unknown initial section, ends here instead of leaving the
    // content empty.
    default:
        return ssd::selectATab(toggle);
    }
}

void SettingsScreen::toggleSidebar() {
    m_frame->toggle();
}

void SettingsScreen::closeSidebar() {
    m_frame->close();
}

// Choosing the current section again skips the highlighting but still builds its screen anew. The
// section's view is kept: leaving Users with an editor open and coming back opens the editor on
// the same user, not the list.
void SettingsScreen::selectSection(int index) {
    if (index != m_state->selected) {
        m_state->selected = index;
        for (const auto &[itemIndex, item] : m_itemButtons)
            item->setSelected(itemIndex == m_state->selected);
    }
    // A section's screen is made anew whenever it is chosen, so a list reloads from its box.
    rebuildSection();
    m_frame->close();
}

// The user and the view must be set before rebuildSection, because buildSection reads both. If
// another section is selected by now, nothing is rebuilt, and the editor opens the next time Users
// is chosen. The pointer is taken by value, so the user stays alive while the list that reported
// it is being replaced.
void SettingsScreen::onUserSelected(std::shared_ptr<User> user) {
    m_state->user = std::move(user);
    m_state->usersView = 1;
    if (m_state->selected == users)
        rebuildSection();
}

// Works as onUserSelected does, with the customer's own record and view, so an open customer and
// an open user don't disturb each other.
void SettingsScreen::onCustomerSelected(std::shared_ptr<Community> customer) {
    m_state->customer = std::move(customer);
    m_state->customersView = 1;
    if (m_state->selected == customers)
        rebuildSection();
}

// The same for a location: record and view first, then the new screen if Locations is still
// selected.
void SettingsScreen::onLocationSelected(std::shared_ptr<Site> site) {
    m_state->site = std::move(site);
    m_state->locationsView = 1;
    if (m_state->selected == locations)
        rebuildSection();
}

// Leads from an editor back to its list, and also makes that section the selected one. Just the
// view is reset: the record stays in the state but is ignored while the view is 0. A section
// without an editor returns early and changes nothing.
void SettingsScreen::onBack(int section) {
    if (section == users)
        m_state->usersView = 0;
    else if (section == customers)
        m_state->customersView = 0;
    else if (section == locations)
        m_state->locationsView = 0;
    else
        return;
    m_state->selected = section;
    // The existing items are re-marked in place, which is enough because going back doesn't change
    // which sections are offered.
    for (const auto &[itemIndex, item] : m_itemButtons)
        item->setSelected(itemIndex == m_state->selected);
    // This runs inside a callback of the editor that is being replaced, so it relies on the frame
    // not deleting the old content at once.
    rebuildSection();
}

void SettingsScreen::launch(const QString &address) {
    launchLink(m_context.platform.urlOpener, m_context.toasts, address, true);
}

} // namespace vantro
