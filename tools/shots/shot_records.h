// The signed-in company, site and cashier that the galleries' tills start from.
#pragma once

#include "db/box_database.h"
#include "models/company.h"
#include "models/site.h"
#include "models/user.h"

namespace vantro::shots {

// Company "c-1", site "s-1" ("Main Street") and the live cashier "u-1", Ann Till, all signed in;
// returns the cashier.
inline std::shared_ptr<User> storeSignedInTill(db::BoxDatabase &database) {
    auto company = std::make_shared<Company>();
    company->guid = QStringLiteral("c-1");
    company->isSignedIn = true;
    database.box<Company>(QStringLiteral("companyBox")).add(company);
    auto site = std::make_shared<Site>();
    site->guid = QStringLiteral("s-1");
    site->name = QStringLiteral("Main Street");
    site->isSignedIn = true;
    database.box<Site>(QStringLiteral("siteBox")).add(site);
    auto user = std::make_shared<User>();
    user->guid = QStringLiteral("u-1");
    user->fname = QStringLiteral("Ann");
    user->sname = QStringLiteral("Till");
    user->live = true;
    user->isSignedIn = true;
    database.box<User>(QStringLiteral("userBox")).add(user);
    return user;
}

} // namespace vantro::shots
