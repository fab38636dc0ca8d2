/*
 * Builds the permission rows once from the static table, then keeps them in step with the stores.
 * A rebuild derives two lookups, name to permission and permission guid to the user's link, and
 * shows, hides and ticks the rows from them. A click goes the other way: it resolves the name
 * through the same lookups and creates or removes a link. Choosing a role fetches its rows, then
 * swaps the user's links for the role's set. Both fetches are coroutines that can outlive the
 * widget, so they check that it still exists before touching members again.
 */
#include "settings/users/permissions_editor.h"

#include "blocs/permission_bloc.h"
#include "blocs/role_bloc.h"
#include "blocs/role_built_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "blocs/user_permission_bloc.h"
#include "components/searchable_dropdown/dropdown_record_sources.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_busy_indicator.h"
#include "manage/manage_label.h"
#include "models/permission.h"
#include "models/role.h"
#include "models/role_built.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "platform/uncaught.h"
#include "settings/users/permission_groups.h"
#include "shell/site_records.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vantro {

namespace permissions_editor_detail {

// Compared with permission names when rebuilding and when applying a role, so it has to equal the
// text of the matching table row exactly.
const QString kAllowUsers = QStringLiteral("Allow Users");

QLabel *greyLabel(const QString &text, int pointSize, QFont::Weight weight, QWidget *parent) {
    QLabel *label = manageLabel(text, pointSize, weight, parent);
    QPalette grey = label->palette();
    grey.setColor(QPalette::WindowText, ThemeService::current().mutedText);
    label->setPalette(grey);
    return label;
}

// The line is nothing but its background: a fixed height of one pixel, filled with the Window
// colour. Without the auto fill the child would not paint that colour itself.
QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ThemeService::current().divider);
    line->setPalette(palette);
    return line;
}

} // namespace permissions_editor_detail

namespace ped = permissions_editor_detail;

// The user must not be null, as its guid is read without a check. The rows and the picker have to
// exist before the first rebuild, which writes to them.
PermissionsEditor::PermissionsEditor(const ScreenContext &context, std::shared_ptr<User> user,
                                     bool onboarding, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_user(std::move(user))
    , m_onboarding(onboarding)
    , m_retrieval(std::make_shared<RetrievalUtility>()) {
    setObjectName(QStringLiteral("PermissionsEditor"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    auto *title = manageLabel(QStringLiteral("User Permissions"), 16, QFont::DemiBold, this);
    title->setObjectName(QStringLiteral("permissionsTitle"));
    heading->addWidget(title);
    m_busy = new VBusyIndicator(18, VBusyIndicator::Tone::Primary, this);
    m_busy->setObjectName(QStringLiteral("permissionsLoading"));
    m_busy->hide();
    heading->addWidget(m_busy);
    heading->addStretch(1);
    column->addLayout(heading);

    column->addWidget(manageLabel(QStringLiteral("Select a Role *"), 13, QFont::Medium, this));
    auto source = std::make_shared<StoreDropdownRecordSource>(context.registry);
    m_roles = new VDropdownRoles(
        QStringLiteral("Select..."), rolesLoader(source),
        [this](const std::optional<QString> &guid) {
            // An empty choice is ignored, so clearing the picker leaves the user's links alone.
            if (guid)
                chooseRole(*guid);
        },
        this);
    m_roles->setObjectName(QStringLiteral("permissionsRole"));
    m_roles->setFixedHeight(40);
    column->addWidget(m_roles);

    m_failed = manageLabel(QStringLiteral("Failed to load permissions..."), 13, QFont::Normal, this);
    m_failed->setObjectName(QStringLiteral("permissionsFailed"));
    column->addWidget(m_failed);

    // The rows are made once; a rebuild only shows, hides and ticks them.
    m_list = new QWidget(this);
    auto *list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(10);
    bool firstGroup = true;
    for (const PermissionEntry &entry : permissionEntries()) {
        const QString text = QString::fromUtf8(entry.text);
        switch (entry.kind) {
        case PermissionEntry::Kind::group: {
            // A divider separates groups, so the first one, "GENERAL", gets none above it.
            if (!firstGroup)
                list->addWidget(ped::divider(m_list));
            firstGroup = false;
            auto *label = ped::greyLabel(text, 12, QFont::DemiBold, m_list);
            label->setObjectName(QStringLiteral("permissionsGroup_") + text);
            list->addWidget(label);
            break;
        }
        case PermissionEntry::Kind::subGroup: {
            auto *label = ped::greyLabel(text, 11, QFont::Medium, m_list);
            label->setObjectName(QStringLiteral("permissionsSubGroup_") + text);
            list->addWidget(label);
            break;
        }
        case PermissionEntry::Kind::row: {
            auto *row = new QWidget(m_list);
            auto *rowColumn = new QVBoxLayout(row);
            rowColumn->setContentsMargins(0, 0, 0, 0);
            rowColumn->setSpacing(2);
            auto *box = new QCheckBox(text, row);
            box->setObjectName(QStringLiteral("permission_") + text);
            QFont font(ThemeService::fontFamily());
            font.setPointSize(13);
            font.setWeight(QFont::Medium);
            box->setFont(font);
            // Listens to clicked, not toggled: setChecked in a rebuild does not emit clicked, so
            // refreshing the boxes cannot write links back. The name is captured by value because
            // the loop's string is gone by the time of the click.
            connect(box, &QCheckBox::clicked, this, [this, text](bool ticked) { setTicked(text, ticked); });
            rowColumn->addWidget(box);
            if (entry.description) {
                auto *description =
                    ped::greyLabel(QString::fromUtf8(entry.description), 11, QFont::Normal, row);
                description->setWordWrap(true);
                description->setContentsMargins(28, 0, 0, 0);
                rowColumn->addWidget(description);
            }
            list->addWidget(row);
            // Kept in table order, which is what gives shownNames its screen order.
            m_rows.push_back({text, row, box});
            break;
        }
        }
    }
    column->addWidget(m_list);

    StoreRegistry &registry = context.registry;
    // The element type is spelled out because the addresses have different types and none could be
    // deduced. Passing this as context ends the connections with the widget.
    for (Bloc *store : std::initializer_list<Bloc *>{
             &registry.get<UserPermissionBloc>(), &registry.get<PermissionBloc>(),
             &registry.get<RoleBuiltBloc>(), &registry.get<RoleBloc>(), &registry.get<UserBloc>()})
        connect(store, &Bloc::changed, this, [this] { rebuild(); });
    // Shows the links already held locally, so the boxes need not wait for the fetch.
    rebuild();
    fireAndForget(openingFetch());
}

PermissionsEditor::~PermissionsEditor() = default;

// The signed-in guid is tested first because two empty optionals compare equal, which would make a
// user without a guid pass for the signed-in one.
bool PermissionsEditor::editsSelf() const {
    const auto signedIn = firstSignedIn(m_context.registry.get<UserBloc>().userBox());
    return signedIn && signedIn->guid && signedIn->guid == m_user->guid;
}

// Starts both lookups afresh, so a permission or link that left its store leaves the screen too.
// If two permissions share a name, the later one is used.
void PermissionsEditor::rebuild() {
    const bool hideAllowUsers = !m_onboarding && editsSelf();
    m_byName.clear();
    const auto permissions = m_context.registry.get<PermissionBloc>().permissionBox().values();
    for (const auto &permission : permissions) {
        if (!permission)
            continue;
        const QString name = permission->name.value_or(QString());
        if (hideAllowUsers && name == ped::kAllowUsers)
            continue;
        m_byName.insert(name, permission);
    }
    m_heldByPermission.clear();
    const QString userGuid = m_user->guid.value_or(QString());
    // Without this guard a user with no guid would be looked up as the empty string and could
    // match links that carry an empty one.
    if (m_user->guid)
        for (const auto &link : m_context.registry.get<UserPermissionBloc>().userPermissionBox().values())
            if (link && link->userGuid == userGuid && link->permissionGuid)
                m_heldByPermission.insert(*link->permissionGuid, link); // the later link wins

    m_failed->setVisible(permissions.empty());
    m_list->setVisible(!permissions.empty());
    for (const Row &row : m_rows) {
        const auto found = m_byName.constFind(row.name);
        const bool shown = found != m_byName.constEnd();
        row.widget->setVisible(shown);
        // setChecked emits toggled on a change; the blocker keeps a refresh from looking like an
        // edit to any listener.
        const QSignalBlocker quiet(row.box);
        // With a record "Allow Sale" of guid g1, the box is ticked only if the user has a link to
        // g1. A hidden row is always unticked.
        row.box->setChecked(shown && (*found)->guid && m_heldByPermission.contains(*(*found)->guid));
    }
}

// Asks the lookup rather than the widgets' visibility, so the answer also holds while the editor
// itself is not on screen.
QStringList PermissionsEditor::shownNames() const {
    QStringList names;
    for (const Row &row : m_rows)
        if (m_byName.contains(row.name))
            names << row.name;
    return names;
}

bool PermissionsEditor::isTicked(const QString &name) const {
    const QCheckBox *found = box(name);
    return found && found->isChecked();
}

QCheckBox *PermissionsEditor::box(const QString &name) const {
    for (const Row &row : m_rows)
        if (row.name == name)
            return row.box;
    return nullptr;
}

// A counter, since the two fetches can overlap: 0, 1, 2, then 1 keeps the indicator up until the
// second ends. Each true needs its matching false.
void PermissionsEditor::setLoading(bool loading) {
    m_loading += loading ? 1 : -1;
    m_busy->setVisible(m_loading > 0);
}

QCoro::Task<> PermissionsEditor::openingFetch() {
    const QPointer<PermissionsEditor> self = this;
    setLoading(true);
    // Named first: g++ 12 mishandles temporaries in a co_await.
    const SyncContext sync(m_context.registry, this);
    const QString userGuid = m_user->guid.value_or(QString());
    co_await m_retrieval->fetchUpsertUserPermissions(sync, userGuid);
    // The widget may have been deleted during the wait; no member may be used before this test.
    if (!self)
        co_return;
    setLoading(false);
    // The fetch writes without telling the store's listeners.
    rebuild();
}

// The box has already flipped when this runs. A link is made only if none is held and removed only
// if one is; when the links already agree with the request, a rebuild just realigns the box.
void PermissionsEditor::setTicked(const QString &name, bool ticked) {
    const std::shared_ptr<Permission> permission = m_byName.value(name);
    if (!permission || !permission->guid || !m_user->guid) {
        rebuild(); // the box shows the state it had
        return;
    }
    UserPermissionBloc &links = m_context.registry.get<UserPermissionBloc>();
    const std::shared_ptr<UserPermission> held = m_heldByPermission.value(*permission->guid);
    if (ticked && !held)
        fireAndForget(links.createUserPermissionEditor(*m_user->guid, *permission->guid));
    else if (!ticked && held)
        links.removeUserPermissions({held});
    else
        rebuild();
}

void PermissionsEditor::chooseRole(const QString &roleGuid) {
    fireAndForget(applyRole(roleGuid));
}

// The guid is taken by value so that the coroutine owns it across the wait; the caller's reference
// may be gone by then.
QCoro::Task<> PermissionsEditor::applyRole(QString roleGuid) {
    const QPointer<PermissionsEditor> self = this;
    StoreRegistry &registry = m_context.registry;
    std::shared_ptr<Role> role;
    for (const auto &each : registry.get<RoleBloc>().roleBox().values())
        if (each && each->guid == roleGuid) {
            role = each;
            break;
        }
    // An unknown role ends here, before any link is touched.
    if (!role || !role->guid)
        co_return;
    setLoading(true);
    const SyncContext sync(registry, this);
    const QString guid = *role->guid;
    co_await m_retrieval->fetchUpsertRolesBuilt(sync, guid);
    if (!self)
        co_return;
    setLoading(false);

    // Read after the wait, so the rows just fetched are included.
    QSet<QString> granted;
    for (const auto &row : registry.get<RoleBuiltBloc>().roleBuiltBox().values())
        if (row && row->roleGuid == *role->guid && row->permissionGuid)
            granted.insert(*row->permissionGuid);
    const bool self_ = editsSelf();
    const auto permissions = registry.get<PermissionBloc>().permissionBox().values();
    QHash<QString, QString> nameOf;
    std::vector<std::shared_ptr<Permission>> toGrant;
    for (const auto &permission : permissions) {
        if (!permission || !permission->guid)
            continue;
        // Names are recorded for ungranted permissions too, because the user's existing links are
        // checked by name below.
        nameOf.insert(*permission->guid, permission->name.value_or(QString()));
        if (!granted.contains(*permission->guid))
            continue;
        if (!m_onboarding && self_ && permission->name == ped::kAllowUsers)
            continue;
        toGrant.push_back(permission);
    }
    // Has to come before the removal, which cannot be matched to a user without a guid.
    if (!m_user->guid)
        co_return;
    const QString userGuid = *m_user->guid;
    std::vector<std::shared_ptr<UserPermission>> replaced;
    QSet<QString> kept;
    for (const auto &link : registry.get<UserPermissionBloc>().userPermissionBox().values()) {
        if (!link || link->userGuid != userGuid)
            continue;
        // Editing oneself, "Allow Users" stays as it is.
        if (self_ && link->permissionGuid && nameOf.value(*link->permissionGuid) == ped::kAllowUsers) {
            kept.insert(*link->permissionGuid);
            continue;
        }
        replaced.push_back(link);
    }
    UserPermissionBloc &links = registry.get<UserPermissionBloc>();
    // Holding A and B and choosing a role with B and C removes both links, then creates B and C.
    // The list was gathered beforehand, so no new link is in it.
    links.removeUserPermissions(replaced);
    // This matters when onboarding oneself: the role may grant "Allow Users" while the existing
    // link was kept.
    for (const auto &permission : toGrant)
        if (!kept.contains(*permission->guid)) // a kept link is not made twice
            fireAndForget(links.createUserPermissionEditor(userGuid, *permission->guid));
}

} // namespace vantro
