// The recipients of the cash-up e-mails, the values each request carries, and the stand-in back
// end's answers to those requests.
#include "cashup/cashup_mail.h"
#include "models/cashup.h"
#include "models/site.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "support/fake_backend.h"
#include "support/wait.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace vantro;

namespace {

// A null email leaves the field at its default, which is how a user without an address is built.
// The surname is fixed, so "Ann" becomes the "Ann Smith" expected as cashier name.
std::shared_ptr<User> mailUser(const char *guid, const char *fname, const char *email, bool deleted = false) {
    auto user = std::make_shared<User>();
    user->guid = QString::fromLatin1(guid);
    user->fname = QString::fromLatin1(fname);
    user->sname = QStringLiteral("Smith");
    if (email)
        user->email = QString::fromLatin1(email);
    if (deleted)
        user->deletedAt = QDateTime(QDate(2024, 1, 1), QTime(8, 0));
    return user;
}

// The link holds only the user's guid, so it can name a user that no list contains.
std::shared_ptr<UserPermission> mailLink(const char *user, const QString &permission, bool revoked = false) {
    auto link = std::make_shared<UserPermission>();
    link->userGuid = QString::fromLatin1(user);
    link->permissionGuid = permission;
    if (revoked)
        link->deletedAt = QDateTime(QDate(2024, 1, 1), QTime(8, 0));
    return link;
}

TEST(CashUpMail, OneRequestPerLiveLinkToAStoredUser) {
    CashUp cashUp;
    cashUp.guid = QStringLiteral("cu-1");
    cashUp.userGuid = QStringLiteral("cashier");
    auto other = std::make_shared<Site>();
    other->name = QStringLiteral("Other");
    // The signed-in site is passed second below, so finding "Main" in the result shows that the
    // flag decides and not the place in the list.
    auto main = std::make_shared<Site>();
    main->name = QStringLiteral("Main");
    main->isSignedIn = true;
    const std::vector<std::shared_ptr<User>> users{
        mailUser("cashier", "Ann", "ann@example.test"), mailUser("boss", "Bea", "bea@example.test"),
        mailUser("gone", "Gil", "gil@example.test", true), mailUser("quiet", "Quin", nullptr)};
    // Of these seven links, the first, sixth and seventh yield a mail, and the checks below expect
    // them in that order.
    const std::vector<std::shared_ptr<UserPermission>> links{
        mailLink("boss", kCashUpMailPermission),
        mailLink("cashier", QStringLiteral("some-other-right")),
        mailLink("boss", kCashUpMailPermission, true), // revoked
        mailLink("gone", kCashUpMailPermission),       // the user is deleted
        mailLink("stranger", kCashUpMailPermission),   // not stored on this till
        mailLink("quiet", kCashUpMailPermission),
        mailLink("boss", kCashUpMailPermission), // a second link: a second request
    };
    const auto mails = cashUpMailRecipients(cashUp, links, users, {other, main});
    // Stops the test on a wrong count, since the indexing below would otherwise run past the end.
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_EQ(mails[0].guid, QStringLiteral("cu-1"));
    EXPECT_EQ(mails[0].email, QStringLiteral("bea@example.test"));
    EXPECT_EQ(mails[0].name, QStringLiteral("Bea"));
    // The cashier is looked up through the cash-up's userGuid. Ann's own link carries another
    // permission, so she is named in the mails but receives none.
    EXPECT_EQ(mails[0].cashierName, QStringLiteral("Ann Smith"));
    EXPECT_EQ(mails[0].siteName, QStringLiteral("Main"));
    // A missing address does not drop the recipient: the request is still made, with an empty
    // email.
    EXPECT_EQ(mails[1].email, QString());
    EXPECT_EQ(mails[1].name, QStringLiteral("Quin"));
    EXPECT_EQ(mails[2].email, QStringLiteral("bea@example.test"));
}

} // namespace

// The stand-in back end's cash-up mail routes, as the tests and the demo use them.
namespace {

TEST(CashUpMailRoutes, AnswerByTheStatusRules) {
    vantro::test::FakeBackend backend;
    backend.addMailEndpoints();
    QNetworkAccessManager network;
    // Only path and guid vary between calls. The email is always empty, so a 200 also shows that
    // the route accepts a recipient without an address.
    auto status = [&](const char *path, const QString &guid) {
        QUrl url(backend.baseUrl() + QLatin1String(path));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("guid"), guid);
        query.addQueryItem(QStringLiteral("email"), QString());
        query.addQueryItem(QStringLiteral("name"), QStringLiteral("Bea"));
        query.addQueryItem(QStringLiteral("cashier_name"), QStringLiteral("Ann Smith"));
        query.addQueryItem(QStringLiteral("site_name"), QStringLiteral("Main"));
        url.setQuery(query);
        QNetworkReply *reply = network.get(QNetworkRequest(url));
        // The request runs asynchronously, so the status can be read only once the reply has
        // finished. After a timeout the missing attribute converts to 0, which matches neither
        // expected code.
        EXPECT_TRUE(test::waitFor([reply] { return reply->isFinished(); }, 10000));
        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return code;
    };
    for (const char *path : {"/cashup_diff_email", "/cashup_cancel_email"}) {
        EXPECT_EQ(status(path, QStringLiteral("cu-1")), 200) << path;
        // The guid is the one value that differs from the call above, so the 400 comes from its
        // being empty.
        EXPECT_EQ(status(path, QString()), 400) << path;
    }
}

} // namespace
