// The permissions of one user: a check box per permission the till's catalogue knows, in the
// groups of permission_groups.h, and a role picker that replaces the user's ticks by the role's
// permissions. Every tick and role choice changes the local links at once; nothing is sent here
// (the user editor sends the user's whole set of links when it saves).
//
// Outside onboarding a user editing themself neither sees nor loses "Allow Users": the row is
// hidden and a role leaves that link as it is.
//
// Opening fetches the user's links; choosing a role fetches the role's rows. The heading shows a
// small progress indicator while either runs; the boxes stay usable meanwhile. The lookups (name to
// permission, the user's links by permission) are rebuilt when the user-permission, permission,
// role-permission or user store notifies, not at every paint.
#pragma once

#include "shell/screen_context.h"

#include <QHash>
#include <QString>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

class QCheckBox;
class QLabel;

namespace vantro {

struct Permission;
struct User;
struct UserPermission;
class RetrievalUtility;
class VDropdownRoles;

class PermissionsEditor : public QWidget {
    Q_OBJECT
public:
    PermissionsEditor(const ScreenContext &context, std::shared_ptr<User> user, bool onboarding,
                      QWidget *parent = nullptr);
    ~PermissionsEditor() override;

    bool isLoading() const { return m_loading > 0; }
    // The names of the rows on show, in screen order, and whether each is ticked.
    QStringList shownNames() const;
    bool isTicked(const QString &name) const;
    QCheckBox *box(const QString &name) const;
    VDropdownRoles &rolePicker() const { return *m_roles; }

    // A check box's change; does nothing without the user's or the permission's guid.
    void setTicked(const QString &name, bool ticked);
    // The role picker's choice.
    void chooseRole(const QString &roleGuid);

private:
    struct Row {
        QString name;
        QWidget *widget;
        QCheckBox *box;
    };

    bool editsSelf() const;
    void rebuild();
    void setLoading(bool loading);
    QCoro::Task<> openingFetch();
    QCoro::Task<> applyRole(QString roleGuid);

    ScreenContext m_context;
    std::shared_ptr<User> m_user;
    bool m_onboarding;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    int m_loading = 0;
    std::vector<Row> m_rows;
    // Rebuilt on store notification.
    QHash<QString, std::shared_ptr<Permission>> m_byName;               // the shown catalogue
    QHash<QString, std::shared_ptr<UserPermission>> m_heldByPermission; // the user's links

    QWidget *m_busy = nullptr;
    VDropdownRoles *m_roles = nullptr;
    QLabel *m_failed = nullptr;
    QWidget *m_list = nullptr;
};

} // namespace vantro
