/*
 * Works out the mail requests for one cash-up from lists handed in, changing no record: it finds
 * the site and cashier names once, then walks the permission links and adds an entry for each that
 * passes.
 */
#include "cashup/cashup_mail.h"

#include "models/cashup.h"
#include "models/site.h"
#include "models/user.h"
#include "models/user_permission.h"

namespace vantro {

std::vector<CashUpMailValues> cashUpMailRecipients(const CashUp &cashUp,
                                                   const std::vector<std::shared_ptr<UserPermission>> &links,
                                                   const std::vector<std::shared_ptr<User>> &users,
                                                   const std::vector<std::shared_ptr<Site>> &sites) {
    auto userOf = [&users](const std::optional<QString> &guid) -> const User * {
        // Without this, an absent guid would equal that of a user who has none.
        if (!guid)
            return nullptr;
        for (const auto &user : users)
            if (user && user->guid == guid)
                return user.get();
        return nullptr;
    };
    QString siteName;
    for (const auto &site : sites)
        if (site && site->isSignedIn.value_or(false)) {
            siteName = site->name.value_or(QString());
            break;
        }
    QString cashierName;
    // An unknown cashier leaves the name empty. A deleted one is still named, as deletedAt is
    // tested for recipients only.
    if (const User *cashier = userOf(cashUp.userGuid))
        cashierName =
            cashier->fname.value_or(QString()) + QLatin1Char(' ') + cashier->sname.value_or(QString());

    std::vector<CashUpMailValues> out;
    for (const auto &link : links) {
        if (!link || link->permissionGuid != kCashUpMailPermission || link->deletedAt)
            continue;
        const User *recipient = userOf(link->userGuid);
        if (!recipient || recipient->deletedAt)
            continue;
        // Two live links of one user give two entries; a missing address does not drop the entry.
        out.push_back({cashUp.guid.value_or(QString()), recipient->email.value_or(QString()),
                       recipient->fname.value_or(QString()), cashierName, siteName});
    }
    return out;
}

} // namespace vantro
