// Fetched users meeting stored ones: PINs are derived off the UI thread, and a PIN that did not
// change costs no derivation.
#include "db/box_database.h"
#include "models/pin_hash.h"
#include "models/user.h"
#include "models/user_pins.h"
#include "support/async.h"
#include "support/temp_dir.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

using namespace vantro;

namespace {

// Cheap enough for fifty users under the sanitizers; the form is the real one.
constexpr int kTestIterations = 200;

std::shared_ptr<User> fetchedUser(int number, const QString &pin) {
    Json json = Json::object();
    json["guid"] = QStringLiteral("u-%1").arg(number);
    json["fname"] = QStringLiteral("User %1").arg(number);
    json["login_pin"] = pin;
    return User::fromJson(json);
}

QString pinOf(int number) {
    return QStringLiteral("%1").arg(1000 + number);
}

class UserPinsTest : public test::TempDirTest {
protected:
    UserPinsTest() {
        m_database.setDirectory(path());
        m_database.registerAdapter(std::make_shared<UserAdapter>());
        m_users = m_database.openBox<User>(QStringLiteral("userBox"));
    }

    // The users fetch: new users are stored, known ones take the fetched PIN and are saved.
    void fetch(const std::vector<std::shared_ptr<User>> &fetched) {
        test::runTask(
            [](UserPins &pins, db::Box<User> users, std::vector<std::shared_ptr<User>> all) -> QCoro::Task<> {
                std::vector<std::shared_ptr<User>> stored;
                std::vector<QCoro::Task<>> meetings;
                for (const auto &user : all) {
                    std::shared_ptr<User> known;
                    for (const auto &candidate : users.values()) {
                        if (candidate->guid == user->guid)
                            known = candidate;
                    }
                    stored.push_back(known);
                    meetings.push_back(pins.takeFetchedPin(user, known));
                }
                for (size_t i = 0; i < all.size(); ++i) {
                    co_await std::move(meetings[i]);
                    if (stored[i])
                        stored[i]->save();
                    else
                        users.add(all[i]);
                }
            }(m_pins, m_users, fetched));
    }

    UserPins m_pins{kTestIterations};
    db::BoxDatabase m_database;
    db::Box<User> m_users;
};

} // namespace

TEST_F(UserPinsTest, UnchangedPinsOfFiftyUsersDeriveNothing) {
    std::vector<std::shared_ptr<User>> first;
    for (int i = 0; i < 50; ++i)
        first.push_back(fetchedUser(i, pinOf(i)));
    fetch(first);
    ASSERT_EQ(m_users.length(), 50);
    EXPECT_EQ(m_pins.derivations(), 50);
    std::vector<QString> hashes;
    for (const auto &user : m_users.values()) {
        ASSERT_TRUE(user->pin && isPinHash(*user->pin));
        EXPECT_EQ(user->receivedPin, std::nullopt);
        hashes.push_back(*user->pin);
    }

    // The same PINs again, and then one of them changed.
    std::vector<std::shared_ptr<User>> again;
    for (int i = 0; i < 50; ++i)
        again.push_back(fetchedUser(i, pinOf(i)));
    fetch(again);
    EXPECT_EQ(m_pins.derivations(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(m_users.get(quint32(i))->pin, hashes[size_t(i)]) << i;

    fetch({fetchedUser(7, QStringLiteral("9999"))});
    EXPECT_EQ(m_pins.derivations(), 51);
    const auto seventh = m_users.get(quint32(7));
    EXPECT_NE(seventh->pin, hashes[7]);
    EXPECT_TRUE(seventh->checkPin(QStringLiteral("9999")));
    EXPECT_FALSE(seventh->checkPin(pinOf(7)));

    // And back: the old hash is forgotten, so the old PIN is a change too.
    fetch({fetchedUser(7, pinOf(7))});
    EXPECT_EQ(m_pins.derivations(), 52);
    EXPECT_TRUE(m_users.get(quint32(7))->checkPin(pinOf(7)));
}

TEST_F(UserPinsTest, OnlyAPinToKeepIsDerived) {
    const struct {
        const char *what;
        std::optional<QString> received;
        std::optional<QString> stored;
        bool derives;
    } cases[] = {
        {"no PIN received", std::nullopt, QStringLiteral("1234"), false},
        {"the empty PIN", QString(), std::nullopt, false},
        {"a user new to the till", QStringLiteral("1234"), std::nullopt, true},
        // An older file's clear PIN is never kept as it is, even when it did not change.
        {"a clear PIN from an older file", QStringLiteral("1234"), QStringLiteral("1234"), true},
        // A hash from the file, not derived in this run: nothing tells what it stands for.
        {"a hash of an earlier run", QStringLiteral("1234"), hashPin(QStringLiteral("1234"), kTestIterations),
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int before = m_pins.derivations();
        const std::optional<QString> form = test::runTask(m_pins.storedFormOf(c.received, c.stored));
        EXPECT_EQ(m_pins.derivations() - before, c.derives ? 1 : 0);
        if (c.derives) {
            ASSERT_TRUE(form && isPinHash(*form));
            EXPECT_TRUE(checkPin(*c.received, *form));
        } else {
            EXPECT_EQ(form, c.received);
        }
    }
}

// The derivation waits until the loop has turned: had it run on the UI thread, it would wait for
// ever (and fail here after the limit).
TEST_F(UserPinsTest, AChangedPinIsDerivedWhileTheLoopKeepsTurning) {
    QSemaphore loopTurned;
    std::atomic<QThread *> derivingThread = nullptr;
    UserPins pins(
        [&](const QString &pin) {
            derivingThread = QThread::currentThread();
            const bool turned = loopTurned.tryAcquire(1, test::kAsyncTimeoutMs / 2);
            return turned ? hashPin(pin, kTestIterations) : QString();
        },
        nullptr);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == 3)
            loopTurned.release();
    });
    ticker.start(0);

    auto user = fetchedUser(1, QStringLiteral("2580"));
    test::runTask(pins.takeFetchedPin(user, nullptr));
    EXPECT_GE(ticks, 3);
    EXPECT_NE(derivingThread.load(), QThread::currentThread());
    ASSERT_TRUE(user->pin && isPinHash(*user->pin));
    EXPECT_TRUE(user->checkPin(QStringLiteral("2580")));
}

TEST_F(UserPinsTest, ClearPinsOfAnOlderFileAreReplacedByHashes) {
    const QString kept = hashPin(QStringLiteral("1111"), kTestIterations);
    m_users.addAll(
        {std::make_shared<User>(UserFields{.guid = QStringLiteral("u-0"), .pin = QStringLiteral("2580")}),
         std::make_shared<User>(UserFields{.guid = QStringLiteral("u-1"), .pin = kept}),
         std::make_shared<User>(UserFields{.guid = QStringLiteral("u-2"), .pin = QString()}),
         std::make_shared<User>(UserFields{.guid = QStringLiteral("u-3")})});
    EXPECT_EQ(test::runTask(m_pins.upgradeClearPins(m_users)), 1);
    EXPECT_EQ(m_pins.derivations(), 1);
    m_database.closeAll();

    db::BoxDatabase database;
    database.setDirectory(path());
    database.registerAdapter(std::make_shared<UserAdapter>());
    m_users = database.openBox<User>(QStringLiteral("userBox"));
    const auto upgraded = m_users.get(quint32(0));
    ASSERT_TRUE(upgraded->pin && isPinHash(*upgraded->pin));
    EXPECT_TRUE(upgraded->checkPin(QStringLiteral("2580")));
    EXPECT_EQ(m_users.get(quint32(1))->pin, kept);
    EXPECT_EQ(m_users.get(quint32(2))->pin, QString());
    EXPECT_EQ(m_users.get(quint32(3))->pin, std::nullopt);

    // The run knows the new hash: the same PIN fetched again derives nothing.
    fetch({fetchedUser(0, QStringLiteral("2580"))});
    EXPECT_EQ(m_pins.derivations(), 1);
}
