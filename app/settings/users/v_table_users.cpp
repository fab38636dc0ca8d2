/*
 * Turns users into two-cell rows for the shared table and maps a tapped row back to its user.
 * setUsers() stores the list and builds the rows in the same order, so a row number is also an
 * index into m_users.
 */
#include "settings/users/v_table_users.h"

#include "components/theme/theme.h"
#include "models/user.h"

namespace vantro {

VTableUsers::VTableUsers(StoreRegistry &registry, OnTap onTap, QWidget *parent)
    : ManageTable(registry, QString(),
                  {{QStringLiteral("User"), CellStyle::picture}, {QStringLiteral("Status"), CellStyle::pill}},
                  parent) {
    setObjectName(QStringLiteral("VTableUsers"));
    setOnRowTap([this, onTap = std::move(onTap)](int row) {
        // The cast turns a negative row into a huge number, so one comparison refuses both -1 and
        // a row past the end.
        if (onTap && size_t(row) < m_users.size())
            onTap(m_users[size_t(row)]);
    });
}

QString VTableUsers::initialsOf(const User &user) {
    return user.fname.value_or(QString()).left(1).toUpper() +
           user.sname.value_or(QString()).left(1).toUpper();
}

void VTableUsers::setUsers(std::vector<std::shared_ptr<User>> users) {
    m_users = std::move(users);
    std::vector<ManageRow> rows;
    rows.reserve(m_users.size());
    for (const auto &user : m_users) {
        ManageCell picture;
        picture.text = user->fname.value_or(QString()) + QLatin1Char(' ') + user->sname.value_or(QString());
        picture.imagePath = user->imagePath.value_or(QString());
        picture.initials = initialsOf(*user);
        // A user whose live flag is anything but true is shown as "Inactive".
        const bool live = user->live == true;
        rows.push_back({picture, ManageCell{live ? QStringLiteral("Active") : QStringLiteral("Inactive"),
                                            live ? QColor(0xFF4CAF50) : QColor(kGrey)}});
    }
    setRows(std::move(rows));
}

} // namespace vantro
