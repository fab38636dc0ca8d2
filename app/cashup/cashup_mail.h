// Who hears of a corrected or cancelled cash-up, and what each request to the back end carries.
// The recipients are the users holding the cash-up mail right (compared by its identifier only),
// one request per stored link: a revoked link (deletedAt set) and a user deleted or not stored on
// this till get none.
#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace vantro {

struct CashUp;
struct Site;
struct User;
struct UserPermission;

// The identifier of the right whose holders get the cash-up e-mails.
inline const QString kCashUpMailPermission = QStringLiteral("ab182833-b87e-11ef-b247-0a48a77827bb");

struct CashUpMailValues {
    QString guid;        // the cash-up's
    QString email;       // the recipient's, empty when absent
    QString name;        // the recipient's first name, empty when absent
    QString cashierName; // first name, a blank and surname of the cash-up's user
    QString siteName;    // the signed-in site's, empty when absent
};

// In the order of the links.
std::vector<CashUpMailValues> cashUpMailRecipients(const CashUp &cashUp,
                                                   const std::vector<std::shared_ptr<UserPermission>> &links,
                                                   const std::vector<std::shared_ptr<User>> &users,
                                                   const std::vector<std::shared_ptr<Site>> &sites);

} // namespace vantro
