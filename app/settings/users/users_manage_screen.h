// The users list of the settings: every user of the box without a deletion stamp, in box order
// (inactive ones too), 50 to a page, and "Add User". It is read once as the list opens; the
// refresh (health check, 2 s, then the users, the roles, the permission catalogue, the signed-in
// user's links and the users' pictures) fills the boxes for the next opening, while users already
// listed show what it changed on them at once.
#pragma once

#include "manage/list_screen.h"

namespace vantro {

struct User;
class VTableUsers;

class UsersManageScreen : public RecordListScreen<User, VTableUsers> {
    Q_OBJECT
public:
    UsersManageScreen(const ScreenContext &context, OnSelect onUserSelected,
                      std::function<void()> onToggleSidebar, QWidget *parent = nullptr);
    ~UsersManageScreen() override;

    const std::vector<std::shared_ptr<User>> &shownUsers() const { return m_shown; }

    // "Add User": a blank user of the store, handed to onUserSelected.
    void addUser();
};

} // namespace vantro
