// The users list of the settings: every user of the box without a deletion stamp, in box order
// (inactive ones too), 50 to a page, and "Add User". It is read once as the list opens; the
// refresh (health check, 2 s, then the users, the roles, the permission catalogue, the signed-in
// user's links and the users' pictures) fills the boxes for the next opening, while users already
// listed show what it changed on them at once.
#pragma once

#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

struct User;
class ManageListFrame;
class RetrievalUtility;
class VTableUsers;

class UsersManageScreen : public QWidget {
    Q_OBJECT
public:
    using OnSelect = std::function<void(const std::shared_ptr<User> &)>;

    UsersManageScreen(const ScreenContext &context, OnSelect onUserSelected,
                      std::function<void()> onToggleSidebar, QWidget *parent = nullptr);
    ~UsersManageScreen() override;

    const std::vector<std::shared_ptr<User>> &shownUsers() const { return m_shown; }
    ManageListFrame &frame() const { return *m_frame; }
    VTableUsers &table() const { return *m_table; }
    // From the opening until the refresh has ended (or was left for a closed screen).
    bool isRefreshing() const { return m_refreshing; }

    // "Add User": a blank user of the store, handed to onUserSelected.
    void addUser();

private:
    QCoro::Task<> refresh();
    QCoro::Task<> create();
    void showPage(qsizetype from, qsizetype to);

    ScreenContext m_context;
    OnSelect m_onSelect;
    std::shared_ptr<RetrievalUtility> m_retrieval;
    std::vector<std::shared_ptr<User>> m_shown;
    ManageListFrame *m_frame = nullptr;
    VTableUsers *m_table = nullptr;
    bool m_refreshing = true;
};

} // namespace vantro
