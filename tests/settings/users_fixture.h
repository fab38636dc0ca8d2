// The users list, the user editor and the permissions editor over a signed-in till (the settings
// fixture: company "c1", the signed-in user "u1"), with users stored as a fetch leaves them
// (accepted by the back end, signed out), a permission catalogue, roles, and the stand-in back end
// answering the users' and pictures' endpoints.
#pragma once

#include "blocs/user_bloc.h"
#include "blocs/user_permission_bloc.h"
#include "models/permission.h"
#include "models/role.h"
#include "models/role_built.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "settings/users/permissions_editor.h"
#include "settings/users/user_editor_screen.h"
#include "settings/users/users_manage_screen.h"
#include "settings_fixture.h"
#include "support/backend_data.h"
#include "support/wait.h"

#include <QCheckBox>
#include <QLabel>

namespace vantro::test {

class UsersFixture : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        backend.addDeviceStoreEndpoints();
        backend.addSignInEndpoints();
        backend.route(QStringLiteral("GET"), QStringLiteral("/health"), Answer::json(200, "{}"));
        backend.route(QStringLiteral("GET"), QStringLiteral("/validation"), Answer::json(200, "{}"));
        user->fname = QStringLiteral("Thandi");
        user->sname = QStringLiteral("Nkosi");
        user->email = QStringLiteral("thandi@acme.example");
        user->live = true;
        user->isUploaded = user->isSynced = true;
        user->save();
    }
    void TearDown() override {
        // The lists' refreshes and the editors' opening fetches end before the stores go.
        const auto settled = [this] {
            for (auto *list : stack.findChildren<UsersManageScreen *>())
                if (list->isRefreshing())
                    return false;
            for (auto *editor : stack.findChildren<PermissionsEditor *>())
                if (editor->isLoading())
                    return false;
            return true;
        };
        [&] { TRY_VERIFY_WITH_TIMEOUT(settled(), 20000); }();
        SettingsFixture::TearDown();
    }

    // A user of company c1 as the users fetch stores it: accepted, signed out.
    std::shared_ptr<User> storeUser(const QString &guid, std::optional<QString> fname,
                                    std::optional<QString> sname,
                                    const std::function<void(User &)> &more = {}) {
        auto stored = makeRecord<User>([&](User &u) {
            u.guid = guid;
            u.cguid = QStringLiteral("c1");
            u.fname = fname;
            u.sname = sname;
            u.email = guid + QStringLiteral("@acme.example");
            u.live = true;
            u.isSignedIn = false;
            u.isUploaded = true;
            u.isSynced = true;
            if (more)
                more(u);
        });
        box<User>(QStringLiteral("userBox")).add(stored);
        return stored;
    }
    std::shared_ptr<Permission> storePermission(const QString &name) {
        auto permission = makeRecord<Permission>([&](Permission &p) {
            p.guid = QStringLiteral("p-") + name;
            p.name = name;
        });
        box<Permission>(QStringLiteral("permissionBox")).add(permission);
        return permission;
    }
    // A link the till and the back end both hold, as a used till has them.
    void link(const QString &userGuid, const QString &permissionName) {
        const QString guid = QStringLiteral("up-%1-%2").arg(userGuid, permissionName);
        box<UserPermission>(QStringLiteral("userPermissionBox"))
            .add(makeRecord<UserPermission>([&](UserPermission &l) {
                l.guid = guid;
                l.userGuid = userGuid;
                l.permissionGuid = QStringLiteral("p-") + permissionName;
            }));
        backendLink(userGuid, permissionName);
    }
    void backendLink(const QString &userGuid, const QString &permissionName) {
        backend.data().put("userpermissions",
                           Json{{"guid", toStd(QStringLiteral("b-%1-%2").arg(userGuid, permissionName))},
                                {"uguid", toStd(userGuid)},
                                {"pguid", toStd(QStringLiteral("p-") + permissionName)}});
    }
    // The links of the user the till holds, by permission name.
    QStringList linkedNames(const QString &userGuid) {
        QStringList names;
        for (const auto &each : box<UserPermission>(QStringLiteral("userPermissionBox")).values())
            if (each->userGuid == userGuid)
                names << each->permissionGuid.value_or(QString()).mid(2);
        return names;
    }
    // The back end's links of the user, by permission guid.
    QStringList backendLinks(const QString &userGuid) {
        QStringList names;
        if (const auto *links = backend.data().findCollection(QStringLiteral("userpermissions")))
            for (const Json &each : *links)
                if (valueText(each.value("uguid", Json())) == userGuid && !recordDate(each, "deleted_at"))
                    names << valueText(each.value("pguid", Json())).mid(2);
        return names;
    }

    UsersManageScreen &openList(int width = 1400) {
        return *show(new UsersManageScreen(
                         *context,
                         [this](const std::shared_ptr<User> &picked) { selected.push_back(picked); },
                         [this] { ++toggles; }),
                     width);
    }
    UserEditorScreen &openEditor(std::shared_ptr<User> edited, int width = 1400) {
        return *show(new UserEditorScreen(
                         *context, std::move(edited), [this] { ++toggles; }, [this] { ++backs; }),
                     width);
    }
    void waitForEditor(UserEditorScreen &editor) {
        TRY_VERIFY_WITH_TIMEOUT(!editor.permissions().isLoading(), 20000);
    }
    std::vector<std::shared_ptr<User>> selected;
    int toggles = 0;
    int backs = 0;
};

} // namespace vantro::test
