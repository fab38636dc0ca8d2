// The user, user-permission, role, permission and role-link stores over real box files and the
// stand-in back end.
#include "blocs/permission_bloc.h"
#include "blocs/role_bloc.h"
#include "blocs/role_built_bloc.h"
#include "blocs/user_bloc.h"
#include "blocs/user_permission_bloc.h"
#include "models/pin_hash.h"
#include "people_store_fixture.h"
#include "platform/errors.h"
#include "support/backend_data.h"

namespace vantro {
namespace {

using test::Answer;
using test::runTask;
using test::TextPairs;

// Distinctive enough that finding them in a file or a log line means they were kept in the clear.
const QString kTypedPassword = QStringLiteral("Tr0ub4dor&3");
const QString kTypedPin = QStringLiteral("80417");

// Registry, boxes, back end, log, analytics and toasts come from PeopleStoreTest. The helpers here
// look a store up through the registry on each call instead of holding a reference, so they need
// no set-up of their own.
class UserTest : public test::PeopleStoreTest {
protected:
    UserBloc &users() { return registry->get<UserBloc>(); }
    UserPermissionBloc &links() { return registry->get<UserPermissionBloc>(); }

    // Fills in the guid, company, first name and live flag and leaves the rest to makeRecord. The
    // pointer returned is the object added to the box, so a test can change fields on it and the
    // store sees them without a save.
    std::shared_ptr<User> storedUser(const QString &guid = QStringLiteral("u-1")) {
        auto user = test::makeRecord<User>([&](User &u) {
            u.guid = guid;
            u.cguid = QStringLiteral("c-1");
            u.fname = QStringLiteral("Lerato");
            u.live = true;
        });
        box<User>("userBox").add(user);
        return user;
    }

    // Every /users request that carried the key.
    int requestsCarrying(const QString &key) const {
        // The method is not looked at, so a POST and a PATCH both count, and so does a write the
        // back end refused. The key must match a form key exactly.
        int count = 0;
        for (const auto &request : backend.requests())
            if (request.path == QLatin1String("/users") && request.formKeys().contains(key))
                ++count;
        return count;
    }

    // Looks for the secret as a substring, so it is found inside a logged form or answer too. A
    // test that calls log.clear() first narrows the search to the lines written since.
    bool loggedAnywhere(const QString &secret) const {
        for (const QString &line : log.lines())
            if (line.contains(secret))
                return true;
        return false;
    }
};

TEST_F(UserTest, BlankUserFormSendsNoSecretsAndLiveAsOneOrZero) {
    signInCompany(QStringLiteral("c-1"));
    backend.addWriteEndpoints();
    // Connected before the user is made, so that a notification from createAndRetreiveUser would
    // be counted.
    QSignalSpy changed(&users(), &Bloc::changed);
    const auto user = runTask(users().createAndRetreiveUser());
    // Queued signals and tasks are delivered first; without this the count of zero could just mean
    // that a notification was still waiting.
    test::drainEvents();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(analytics.events, QStringList{"user_created"});
    EXPECT_TRUE(test::isVersion4Guid(user->guid));
    EXPECT_EQ(user->live, true);
    EXPECT_FALSE(user->createdAt || user->isUploaded || user->isSynced);

    runTask(users().insertUserTransporter(user));
    ASSERT_EQ(backend.requests().size(), 1u);
    // Unset names and email go as the text "null" and are not left out of the form. Password and
    // login_pin are different: with nothing typed, their keys are missing altogether. The
    // comparison covers the order of the pairs as well.
    EXPECT_EQ(backend.requests()[0].form, (TextPairs{{"guid", *user->guid},
                                                     {"cguid", "c-1"},
                                                     {"fname", "null"},
                                                     {"sname", "null"},
                                                     {"email", "null"},
                                                     {"live", "1"}}));
    // An accepted create sets both flags and leaves createdAt as it was.
    EXPECT_TRUE(user->isUploaded && user->isSynced);
    EXPECT_FALSE(user->createdAt);
    // The blank user itself told nobody; the one notification comes from the accepted create.
    EXPECT_EQ(changed.count(), 1);

    // An unset live flag is sent like false. The three cases run through the same record, so each
    // PATCH must reflect the value set just before it and not the one sent earlier.
    const std::pair<std::optional<bool>, const char *> lives[] = {
        {false, "0"}, {std::nullopt, "0"}, {true, "1"}};
    for (const auto &[live, sent] : lives) {
        user->live = live;
        runTask(users().updateUserTransporter(user));
        EXPECT_EQ(backend.requests().back().formValue("live"), sent);
    }

    // The new user's company is looked up in this box. With the box empty the lookup finds no
    // element, and the error is both logged and passed on to the caller.
    box<Company>("companyBox").clear();
    log.clear();
    EXPECT_THROW(runTask(users().createAndRetreiveUser()), NoElementError);
    EXPECT_EQ(log.lines(), QStringList{"Error creating user: Bad state: No element"});
}

TEST_F(UserTest, ATypedPasswordAndPinGoUntilAcceptedAndOnlyThePinsHashIsKept) {
    signInCompany(QStringLiteral("c-1"));
    backend.addWriteEndpoints();
    auto user = runTask(users().createAndRetreiveUser());
    // Connected after the blank user was made, so the count below belongs to updateUser alone.
    QSignalSpy changed(&users(), &Bloc::changed);
    runTask(users().updateUser(user, QStringLiteral("lerato@example.com"), QStringLiteral("Lerato"),
                               QStringLiteral("Dube"), true, kTypedPassword, kTypedPin));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(analytics.events, (QStringList{"user_created", "user_updated"}));
    // The clear password leaves the record as soon as the edit is saved, yet the POST below still
    // carries it: what is waiting to be sent is kept apart from the stored user. The PIN goes the
    // same way, except that its hash stays on the record.
    EXPECT_EQ(user->password, std::nullopt);
    ASSERT_TRUE(user->pin);
    EXPECT_TRUE(isPinHash(*user->pin));
    EXPECT_TRUE(user->checkPin(kTypedPin));
    // Kept so that later saves can be held against this exact text. checkPin alone would also pass
    // for a hash derived again from the same PIN.
    const QString hash = *user->pin;
    // Never uploaded, so the editor still posts it although it now has a createdAt.
    EXPECT_TRUE(user->createdAt);
    EXPECT_FALSE(user->isUploaded);

    runTask(users().insertUserTransporter(user));
    const auto post = backend.requests("POST", "/users").at(0);
    // The two secret keys stand between email and live, and the list comparison fixes that order.
    // The values sent are the typed ones, not the hash.
    EXPECT_EQ(post.formKeys(),
              (QStringList{"guid", "cguid", "fname", "sname", "email", "password", "login_pin", "live"}));
    EXPECT_EQ(post.formValue("password"), kTypedPassword);
    EXPECT_EQ(post.formValue("login_pin"), kTypedPin);
    EXPECT_TRUE(user->isUploaded);

    // The next saves without a new password or PIN leave both keys out and keep the hash; the back
    // end keeps what it was given.
    runTask(users().updateUser(user, user->email, QStringLiteral("Lerato M."), user->sname, true, QString(),
                               QString()));
    runTask(users().updateUserTransporter(user));
    // The save before this one passed an empty PIN, and this one leaves the argument out. Both
    // mean that no new PIN was typed, so the stored hash must survive either form.
    runTask(users().updateUser(user, user->email, user->fname, user->sname, true, QString()));
    runTask(users().updateUserTransporter(user));
    EXPECT_EQ(backend.requests("PATCH", "/users").back().formKeys(),
              (QStringList{"guid", "cguid", "fname", "sname", "email", "live"}));
    EXPECT_EQ(user->pin, hash);
    // The back end's own record is read here because a form without the keys does not show that
    // the old values survived there. After two such PATCHes it must still hold the first password
    // and PIN, next to the changed first name.
    const Json *remote = backend.data().find("users", *user->guid);
    ASSERT_TRUE(remote);
    EXPECT_EQ(test::valueText(remote->value("password", Json())), kTypedPassword);
    EXPECT_EQ(test::valueText(remote->value("login_pin", Json())), kTypedPin);
    EXPECT_EQ(test::valueText(remote->value("fname", Json())), "Lerato M.");

    // A new password and PIN whose PATCH is refused go again with the next write, until one is
    // accepted; a users fetch meanwhile (the back end still has the old PIN) keeps the new hash.
    const QString newPassword = QStringLiteral("N3w-Passw0rd!");
    runTask(users().updateUser(user, user->email, user->fname, user->sname, true, newPassword,
                               QStringLiteral("2222")));
    EXPECT_TRUE(user->checkPin(QStringLiteral("2222")));
    // The last argument limits the failure to one PATCH: the first write after the edit gets the
    // 500, and the next one reaches the ordinary endpoint and is accepted.
    backend.failWith("PATCH", "/users", Answer::json(500, R"({"message":"down"})"), 1);
    runTask(users().updateUserTransporter(user));
    // Plays a fetch that arrives between the refused write and its repeat and still brings the old
    // PIN. If it won, the till would go back to the old PIN while the new one was still waiting to
    // be sent.
    runTask(users().updateUserFromDB(user, user->email, user->fname, user->sname, true, kTypedPin));
    EXPECT_TRUE(user->checkPin(QStringLiteral("2222")));
    runTask(users().updateUserTransporter(user));
    EXPECT_EQ(backend.requests("PATCH", "/users").back().formValue("login_pin"), "2222");
    EXPECT_EQ(backend.requests("PATCH", "/users").back().formValue("password"), newPassword);
    // One more write after the accepted one. It must carry neither secret, which the counts below
    // show.
    runTask(users().updateUserTransporter(user));
    // Three requests each: the first POST, the refused PATCH and the PATCH that was accepted. The
    // two saves without new secrets and the last write add nothing.
    EXPECT_EQ(requestsCarrying("login_pin"), 3);
    EXPECT_EQ(requestsCarrying("password"), 3);
    EXPECT_EQ(test::valueText(backend.data().find("users", *user->guid)->value("login_pin", Json())), "2222");
    // Once accepted, a fetched PIN is the back end's word again.
    runTask(
        users().updateUserFromDB(user, user->email, user->fname, user->sname, true, QStringLiteral("3333")));
    // A fetched PIN is hashed apart from the update itself, so the check has to wait until the
    // derivation has finished and its hash is on the record.
    runTask(users().pins().settled());
    EXPECT_TRUE(user->checkPin(QStringLiteral("3333")));

    // Nothing clear reached the box file or the log (the answers echo the form, masked).
    test::drainEvents();
    const QByteArray file = boxFileBytes("userbox");
    // An empty file would make each search below return -1 and pass without having looked at any
    // data.
    ASSERT_FALSE(file.isEmpty());
    for (const QString &secret : {kTypedPassword, kTypedPin, QStringLiteral("2222"), newPassword}) {
        SCOPED_TRACE(secret.toStdString());
        EXPECT_EQ(file.indexOf(secret.toUtf8()), -1);
        EXPECT_FALSE(loggedAnywhere(secret));
    }
    // Reads the user back from the box file, which shows that the fetched PIN's hash was saved and
    // not just set on the object in memory.
    const auto stored = reopened<User>("userBox");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->password, std::nullopt);
    EXPECT_TRUE(stored[0]->checkPin(QStringLiteral("3333")));
}

TEST_F(UserTest, ReceivedPinsAreHashedAndAnUnchangedOneDerivesNothing) {
    const auto signedIn = User::fromJson(Json::parse(
        R"({"guid": "u-7", "cguid": "c-1", "fname": "Sipho", "login_pin": "2468", "password": "hunter2"})"));
    // Set by hand because the sign-in state is local to the till. The fetch further down must
    // leave it alone while it overwrites the other fields.
    signedIn->isSignedIn = true;
    runTask(users().createUser(signedIn));
    ASSERT_EQ(users().userBox().length(), 1);
    EXPECT_EQ(signedIn->receivedPin, std::nullopt);
    // Stored at once, the PIN joining it once derived: no PIN signs in as the user until then.
    EXPECT_EQ(signedIn->pin, std::nullopt);
    runTask(users().pins().settled());
    ASSERT_TRUE(signedIn->pin);
    EXPECT_TRUE(isPinHash(*signedIn->pin));
    EXPECT_TRUE(signedIn->checkPin(QStringLiteral("2468")));
    // Counts how often a hash was worked out. The rest of the test follows this number: it stays
    // at 1 for the same PIN, goes to 2 for 9999 and to 3 for 1357.
    EXPECT_EQ(users().pins().derivations(), 1);
    const QString hash = *signedIn->pin;

    QSignalSpy changed(&users(), &Bloc::changed);
    // The fetched PIN matches the stored hash, so it is recognised without a new derivation, while
    // the surname, email and live flag are still taken over. Being fetched also marks the record
    // as uploaded and synced.
    runTask(users().updateUserFromDB(signedIn, QStringLiteral("s@example.com"), QStringLiteral("Sipho"),
                                     QStringLiteral("Ndlovu"), false, QStringLiteral("2468")));
    EXPECT_EQ(users().pins().derivations(), 1);
    EXPECT_EQ(signedIn->pin, hash);
    EXPECT_EQ(signedIn->sname, QStringLiteral("Ndlovu"));
    EXPECT_EQ(signedIn->live, false);
    EXPECT_TRUE(signedIn->createdAt);
    EXPECT_EQ(signedIn->isSignedIn, true);
    EXPECT_TRUE(signedIn->isUploaded && signedIn->isSynced);

    // A changed PIN is derived; an empty one means the user has none.
    runTask(users().updateUserFromDB(signedIn, signedIn->email, signedIn->fname, signedIn->sname, true,
                                     QStringLiteral("9999")));
    EXPECT_EQ(users().pins().derivations(), 2);
    runTask(users().pins().settled());
    EXPECT_TRUE(signedIn->checkPin(QStringLiteral("9999")));
    runTask(users().updateUserFromDB(signedIn, signedIn->email, signedIn->fname, signedIn->sname, true,
                                     QString()));
    // An empty text is stored, which is not the same as an unset PIN: an unset optional would not
    // compare equal to it. Nothing has to be derived for it, so there is no wait here.
    EXPECT_EQ(signedIn->pin, QString());

    // A PIN typed on the till and then fetched back costs no second derivation either, and while
    // its write is not accepted (this back end refuses it) a fetch keeps it over the back end's.
    runTask(users().updateUser(signedIn, signedIn->email, signedIn->fname, signedIn->sname, true, QString(),
                               QStringLiteral("1357")));
    // A PIN typed in the editor is hashed before updateUser finishes, so the hash can be read on
    // the next line without waiting for settled(). That differs from a fetched PIN, which is
    // derived later.
    EXPECT_EQ(users().pins().derivations(), 3);
    const QString typedHash = *signedIn->pin;
    runTask(users().updateUserFromDB(signedIn, signedIn->email, signedIn->fname, signedIn->sname, true,
                                     QStringLiteral("1357")));
    EXPECT_EQ(users().pins().derivations(), 3);
    EXPECT_EQ(signedIn->pin, typedHash);
    // A different PIN from the back end, unlike the matching 1357 above. Since the typed one has
    // not been accepted yet, 4242 is dropped and the hash text stays as it was.
    runTask(users().updateUserFromDB(signedIn, signedIn->email, signedIn->fname, signedIn->sname, true,
                                     QStringLiteral("4242")));
    EXPECT_EQ(signedIn->pin, typedHash);
    EXPECT_TRUE(signedIn->checkPin(QStringLiteral("1357")));
    test::drainEvents();
    EXPECT_EQ(changed.count(), 1); // only the editor's save notified

    // A record that arrives with a clear PIN in its field is stored with the hash.
    runTask(users().createUser(test::makeRecord<User>([](User &u) {
        u.guid = QStringLiteral("u-8");
        u.pin = QStringLiteral("4455");
        u.password = QStringLiteral("hunter2");
    })));
    // The file is read only after the hash has joined the record; earlier, the stored user could
    // still be without a PIN.
    runTask(users().pins().settled());
    const auto stored = reopened<User>("userBox");
    ASSERT_EQ(stored.size(), 2u);
    // The box keeps the order of adding, so index 1 is u-8 and index 0 is the user created first
    // from the JSON.
    EXPECT_TRUE(stored[1]->pin && isPinHash(*stored[1]->pin));
    EXPECT_TRUE(stored[1]->checkPin(QStringLiteral("4455")));
    // Both users arrived with this password, one through the JSON and one in the record's own
    // field, so a single search covers both ways in.
    EXPECT_EQ(boxFileBytes("userbox").indexOf("hunter2"), -1);
    EXPECT_EQ(stored[0]->sname, QStringLiteral("Ndlovu"));
}

TEST_F(UserTest, AnswersToUserWrites) {
    auto user = storedUser();
    struct Case {
        const char *method;
        int status;
        // Only an accepted create turns the flags on. PATCH 200 therefore expects false although
        // it succeeds: the flags were cleared before the call and an update does not set them.
        bool synced; // after the write, from clear flags
        bool errorLine;
    };
    const Case cases[] = {
        {"POST", 201, true, false},
        {"POST", 299, true, false},
        {"POST", 500, false, true},
        {"PATCH", 200, false, false},
        {"PATCH", 422, false, true},
        // A redirect is an answer like any error status: logged, the record left unsynced.
        {"POST", 307, false, true},
        {"PATCH", 308, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.status));
        // The cases share one record, so flags set by an earlier accepted POST would otherwise
        // carry over and hide a case that should leave them off.
        user->isSynced = user->isUploaded = false;
        backend.route(c.method, "/users", test::recordAnswer(c.status, QStringLiteral("u-1")));
        log.clear();
        if (QLatin1String(c.method) == QLatin1String("POST"))
            runTask(users().insertUserTransporter(user));
        else
            runTask(users().updateUserTransporter(user));
        EXPECT_EQ(user->isSynced && user->isUploaded, c.synced);
        // The call's status takes one line, and a failure adds a second. For example, POST 299
        // logs one line and PATCH 422 logs two.
        EXPECT_EQ(log.lines().size(), c.errorLine ? 2 : 1);
    }

    // DELETE /users takes any status up to 299; the local record stays.
    for (const int status : {204, 500}) {
        backend.route("DELETE", "/users", Answer::json(status, {}));
        log.clear();
        runTask(users().deleteUserTransporter(user));
        EXPECT_EQ(backend.requests().back().form, (TextPairs{{"guid", "u-1"}}));
        EXPECT_EQ(log.lines().size(), status == 204 ? 1 : 2);
    }
    EXPECT_EQ(users().userBox().length(), 1);

    // A dropped connection gives no status at all. Unlike the error answers above, which are just
    // logged, it reaches the caller as an exception.
    backend.route("PATCH", "/users", Answer::drop());
    EXPECT_THROW(runTask(users().updateUserTransporter(user)), NetworkError);
}

TEST_F(UserTest, SigningOutAndImagesKeepEverythingElse) {
    auto user = storedUser();
    // Gives the user a PIN hash through the store, so that there is something for signing out to
    // lose.
    runTask(users().updateUser(user, std::nullopt, user->fname, std::nullopt, true, QString(), kTypedPin));
    user->isSignedIn = true;
    // Set by hand to show below that neither the image nor the sign-out resets them. Both are
    // changes on the till and do not mark the record as waiting for upload.
    user->isSynced = user->isUploaded = true;
    const QString hash = *user->pin;
    QSignalSpy changed(&users(), &Bloc::changed);
    runTask(users().updateUserImage(QStringLiteral("/img/u-1.png"), user));
    // A new image path is saved silently, so the single notification counted below comes from
    // logoutUser.
    EXPECT_EQ(changed.count(), 0);
    runTask(users().logoutUser(user));
    EXPECT_EQ(changed.count(), 1);
    const auto stored = reopened<User>("userBox");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->isSignedIn, false);
    EXPECT_EQ(stored[0]->pin, hash);
    EXPECT_EQ(stored[0]->imagePath, QStringLiteral("/img/u-1.png"));
    EXPECT_TRUE(stored[0]->updatedAt);
    EXPECT_TRUE(stored[0]->isSynced && stored[0]->isUploaded);
}

TEST_F(UserTest, SupportAccessIsSharedForTheSignedInUsersCompany) {
    // With nobody signed in the lookup fails before a request is built, which is why the back end
    // has seen nothing.
    EXPECT_THROW(runTask(users().shareSupportLoginTransporter()), NoElementError);
    EXPECT_TRUE(backend.requests().empty());

    // Stored first and not signed in, with company c-1. If the store took the first user in the
    // box, the form would carry c-1 and not c-9.
    storedUser(QStringLiteral("u-0"));
    auto user = storedUser();
    user->cguid = QStringLiteral("c-9");
    user->isSignedIn = true;
    for (const int status : {201, 500}) {
        SCOPED_TRACE(status);
        backend.route("POST", "/support_login", Answer::json(status, R"({"message":"m"})"));
        // Cleared for each status, since the toast of the 201 would otherwise still be there when
        // the 500 is expected to show none.
        toasts.shown.clear();
        runTask(users().shareSupportLoginTransporter());
        EXPECT_EQ(backend.requests().back().form, (TextPairs{{"cguid", "c-9"}}));
        if (status == 201) {
            ASSERT_EQ(toasts.shown.size(), 1u);
            EXPECT_EQ(toasts.shown[0].style, ToastStyle::success);
            EXPECT_EQ(toasts.shown[0].title, "Temporary Access Shared Successfully");
            EXPECT_EQ(toasts.shown[0].message,
                      "Sign-in details have been securely shared with Vantro Support.");
        } else {
            EXPECT_TRUE(toasts.shown.empty());
            EXPECT_EQ(log.lines().back(), R"(Error: {"message":"m"})");
        }
    }
}

TEST_F(UserTest, PermissionLinksAreReplacedAtTheBackEndAsAWhole) {
    backend.addWriteEndpoints();
    const auto user = storedUser();
    // Two links of u-1 that the save has to replace. The link of u-2 below shares the permission
    // p-old-1, so a delete that matched on the permission rather than on the user would be
    // noticed.
    for (const char *link : {"p-old-1", "p-old-2"})
        backend.data().put("userpermissions",
                           Json{{"guid", std::string(link) + "-link"}, {"uguid", "u-1"}, {"pguid", link}});
    backend.data().put("userpermissions",
                       Json{{"guid", "other-link"}, {"uguid", "u-2"}, {"pguid", "p-old-1"}});

    QSignalSpy changed(&links(), &Bloc::changed);
    runTask(links().createUserPermissionEditor(QStringLiteral("u-1"), QStringLiteral("p-sale")));
    // The same pair a second time. The store does not look for duplicates: each call adds a link
    // with its own guid and notifies once.
    runTask(links().createUserPermissionEditor(QStringLiteral("u-1"), QStringLiteral("p-sale")));
    EXPECT_EQ(changed.count(), 2);
    const auto local = links().userPermissionBox().values();
    ASSERT_EQ(local.size(), 2u);
    EXPECT_NE(local[0]->guid, local[1]->guid);
    for (const auto &link : local) {
        EXPECT_TRUE(test::isVersion4Guid(link->guid));
        ASSERT_TRUE(link->id);
        // The id is only a number from 0 to 99 and two links may share one, so the test compares
        // the guids for difference and checks nothing but the range of the ids.
        EXPECT_GE(*link->id, 0);
        EXPECT_LE(*link->id, 99);
        EXPECT_TRUE(link->createdAt && link->createdAt == link->updatedAt);
    }

    // The editor's save of an existing user: one delete for the user, then one create per link.
    runTask(links().deleteUserPermissionForUserTransporter(user));
    for (const auto &link : local)
        runTask(links().insertUserPermissionTransporter(link));
    EXPECT_EQ(backend.requests("DELETE", "/userpermissions").at(0).form, (TextPairs{{"uguid", "u-1"}}));
    // Just the user and the permission are sent; the guid made on the till stays there.
    for (const auto &post : backend.requests("POST", "/userpermissions"))
        EXPECT_EQ(post.form, (TextPairs{{"uguid", "u-1"}, {"pguid", "p-sale"}}));
    QStringList live;
    for (const Json &link : backend.data().records("userpermissions"))
        if (!test::recordDate(link, "deleted_at"))
            live.append(test::valueText(link.value("uguid", Json())) + "/" +
                        test::valueText(link.value("pguid", Json())));
    EXPECT_EQ(live, (QStringList{"u-2/p-old-1", "u-1/p-sale", "u-1/p-sale"}));
    // Neither the delete nor the creates touch the local box, which still holds the two links made
    // by the editor.
    EXPECT_EQ(links().userPermissionBox().length(), 2);

    // The delete takes any status up to 299.
    backend.route("DELETE", "/userpermissions", Answer::json(204, {}));
    log.clear();
    runTask(links().deleteUserPermissionForUserTransporter(user));
    EXPECT_EQ(log.lines(), QStringList{"API call status: 204, Response: "});
    backend.route("POST", "/userpermissions", Answer::json(500, "{}"));
    log.clear();
    runTask(links().insertUserPermissionTransporter(local[0]));
    EXPECT_EQ(log.lines().back(), "Error: {}");
}

// The fetched-record upserts of the four read-only kinds: adds notify nobody, updates overwrite what
// the back end sent and reach the box file.
TEST_F(UserTest, FetchedRolesPermissionsAndLinksAreStoredAndOverwritten) {
    // The two dates differ in each part, so a store that swapped createdAt and updatedAt would
    // fail the checks below.
    const QDateTime created(QDate(2024, 1, 2), QTime(3, 4, 5));
    const QDateTime updated(QDate(2024, 6, 7), QTime(8, 9, 10));
    RoleBloc &roles = registry->get<RoleBloc>();
    PermissionBloc &permissions = registry->get<PermissionBloc>();
    RoleBuiltBloc &roleLinks = registry->get<RoleBuiltBloc>();
    QSignalSpy rolesChanged(&roles, &Bloc::changed);
    QSignalSpy permissionsChanged(&permissions, &Bloc::changed);
    QSignalSpy roleLinksChanged(&roleLinks, &Bloc::changed);
    QSignalSpy linksChanged(&links(), &Bloc::changed);

    auto role = test::makeRecord<Role>([](Role &r) { r.guid = QStringLiteral("r-1"); });
    auto permission = test::makeRecord<Permission>([](Permission &p) { p.guid = QStringLiteral("p-1"); });
    auto roleLink = test::makeRecord<RoleBuilt>([](RoleBuilt &b) { b.guid = QStringLiteral("rb-1"); });
    auto link = test::makeRecord<UserPermission>([](UserPermission &l) { l.guid = QStringLiteral("up-1"); });
    // The records go in with just a guid. The names, links and dates checked at the end can
    // therefore only have come from the update calls.
    runTask(roles.createRole(role));
    runTask(permissions.createPermission(permission));
    runTask(roleLinks.createRoleBuilt(roleLink));
    runTask(links().createUserPermission(link));
    runTask(
        roles.updateRoleFromDB(role, QStringLiteral("s-1"), QStringLiteral("Cashier"), 1, created, updated));
    runTask(
        permissions.updatePermissionFromDB(permission, QStringLiteral("Allow Sale"), 1, created, updated));
    runTask(roleLinks.updateRoleBuiltFromDB(roleLink, QStringLiteral("Allow Sale"), QStringLiteral("p-1"),
                                            QStringLiteral("r-1"), QStringLiteral("s-1"), 0, created,
                                            updated));
    runTask(links().updateUserPermissionFromDB(link, QStringLiteral("u-1"), QStringLiteral("p-1"), created,
                                               updated));
    // Counts cannot be negative, so a sum of zero means that each of the four stores stayed
    // silent, for the adds as well as the updates.
    EXPECT_EQ(rolesChanged.count() + permissionsChanged.count() + roleLinksChanged.count() +
                  linksChanged.count(),
              0);

    const auto storedRole = reopened<Role>("roleBox").at(0);
    EXPECT_EQ(storedRole->sguid, QStringLiteral("s-1"));
    EXPECT_EQ(storedRole->name, QStringLiteral("Cashier"));
    EXPECT_EQ(storedRole->live, 1);
    EXPECT_EQ(storedRole->createdAt, created);
    EXPECT_EQ(storedRole->updatedAt, updated);
    const auto storedPermission = database->box<Permission>("permissionBox").values().at(0);
    EXPECT_EQ(storedPermission->name, QStringLiteral("Allow Sale"));
    EXPECT_EQ(storedPermission->updatedAt, updated);
    const auto storedRoleLink = database->box<RoleBuilt>("roleBuiltBox").values().at(0);
    EXPECT_EQ(storedRoleLink->permissionGuid, QStringLiteral("p-1"));
    EXPECT_EQ(storedRoleLink->roleGuid, QStringLiteral("r-1"));
    // Zero is a value of its own and is stored as sent; it is not taken for an unset field.
    EXPECT_EQ(storedRoleLink->live, 0);
    const auto storedLink = database->box<UserPermission>("userPermissionBox").values().at(0);
    EXPECT_EQ(storedLink->userGuid, QStringLiteral("u-1"));
    EXPECT_EQ(storedLink->permissionGuid, QStringLiteral("p-1"));
    EXPECT_EQ(storedLink->createdAt, created);

    // A record in no box cannot be saved: the failure is logged with the store's text.
    log.clear();
    // A fresh Role that was never added to a box. The task ends normally here: the failed save
    // shows up in the log and is not thrown to the caller.
    runTask(registry->get<RoleBloc>().updateRoleFromDB(std::make_shared<Role>(), std::nullopt, std::nullopt,
                                                       std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(log.lines(),
              QStringList{"Error updating role from DB: This object is currently not in a box."});
}

} // namespace
} // namespace vantro
