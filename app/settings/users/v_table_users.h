// The users table: "User" (the user's picture, or the initials on a blue-grey tile, and the first
// and last name) and "Status" ("Active" in green or "Inactive" in grey); a tap on a row hands its
// user to the list.
#pragma once

#include "manage/manage_table.h"

#include <memory>

namespace vantro {

struct User;

class VTableUsers : public ManageTable {
    Q_OBJECT
public:
    using OnTap = std::function<void(const std::shared_ptr<User> &)>;

    VTableUsers(StoreRegistry &registry, OnTap onTap, QWidget *parent = nullptr);

    // The users of the current page, in the order given.
    void setUsers(std::vector<std::shared_ptr<User>> users);
    const std::vector<std::shared_ptr<User>> &users() const { return m_users; }

    // The tile's letters: the first letter of the first and of the last name, upper-cased, each
    // left out when that name is missing or empty.
    static QString initialsOf(const User &user);

private:
    std::vector<std::shared_ptr<User>> m_users;
};

} // namespace vantro
