// Fetched users meeting stored ones: PINs are derived off the UI thread, and a PIN that did not
// change costs no derivation.
#include "db/box_database.h"
#include "models/pin_hash.h"
#include "models/user.h"
#include "models/user_pins.h"
#include "support/async.h"
#include "support/temp_dir.h"

#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QFuture>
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

// A PIN fetched after a restart (a new UserPins, the users read from the file) that did not change
// keeps its hash without a derivation: the fetched record's stamp equals the stored one's. A changed
// one is derived beside the caller, the old hash valid until the new one is stored with its stamp.
TEST_F(UserPinsTest, AcrossARestartOnlyAChangedPinIsDerivedAndTheOldOneHoldsUntilThen) {
    const QDateTime monday(QDate(2024, 3, 4), QTime(9, 0), Qt::UTC);
    const QDateTime tuesday = monday.addDays(1);
    const auto fetchedAt = [](int number, const QString &pin, const QDateTime &stamp) {
        auto user = fetchedUser(number, pin);
        user->updatedAt = stamp;
        return user;
    };
    std::vector<std::shared_ptr<User>> first;
    for (int i = 0; i < 30; ++i)
        first.push_back(fetchedAt(i, pinOf(i), monday));
    fetch(first);
    EXPECT_EQ(m_pins.derivations(), 30);
    m_database.closeAll();

    QSemaphore gate;
    UserPins restarted(
        [&gate](const QString &pin) {
            return gate.tryAcquire(1, test::kAsyncTimeoutMs / 2) ? hashPin(pin, kTestIterations) : QString();
        },
        nullptr);
    db::BoxDatabase database;
    database.setDirectory(path());
    database.registerAdapter(std::make_shared<UserAdapter>());
    const db::Box<User> users = database.openBox<User>(QStringLiteral("userBox"));
    ASSERT_EQ(users.length(), 30);
    QList<QFuture<void>> settling;
    for (int i = 0; i < 30; ++i) {
        const auto stored = users.get(quint32(i));
        const bool changed = i == 7;
        const auto fetched = fetchedAt(i, changed ? QStringLiteral("9999") : pinOf(i), changed ? tuesday : monday);
        settling.append(restarted.startTakingPin(stored, fetched->receivedPin, fetched->updatedAt));
    }
    EXPECT_EQ(restarted.derivations(), 1);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(settling[i].isFinished(), i != 7) << i;
    const auto seventh = users.get(quint32(7));
    EXPECT_TRUE(seventh->checkPin(pinOf(7)));
    EXPECT_FALSE(seventh->checkPin(QStringLiteral("9999")));
    EXPECT_EQ(seventh->updatedAt, monday);

    gate.release();
    test::runTask(restarted.settled());
    EXPECT_TRUE(seventh->checkPin(QStringLiteral("9999")));
    EXPECT_FALSE(seventh->checkPin(pinOf(7)));
    EXPECT_EQ(seventh->updatedAt, tuesday);
    database.closeAll();

    // Stored together: the next restart keeps the new hash as well.
    db::BoxDatabase again;
    again.setDirectory(path());
    again.registerAdapter(std::make_shared<UserAdapter>());
    const auto reread = again.openBox<User>(QStringLiteral("userBox")).get(quint32(7));
    EXPECT_TRUE(reread->checkPin(QStringLiteral("9999")));
    UserPins third(kTestIterations);
    auto fetched = fetchedAt(7, QStringLiteral("9999"), tuesday);
    test::runTask(third.takeFetchedPin(fetched, reread));
    EXPECT_EQ(third.derivations(), 0);
}

// What comes while a PIN is being derived decides what the user ends with; the derivation is
// dropped when something newer settled the PIN meanwhile.
TEST_F(UserPinsTest, WhatComesWhileAPinIsDerivedWins) {
    const QDateTime monday(QDate(2024, 3, 4), QTime(9, 0), Qt::UTC);
    const QString oldHash = hashPin(QStringLiteral("1111"), kTestIterations);
    const QString editorsHash = hashPin(QStringLiteral("4444"), kTestIterations);
    const struct {
        const char *what;
        std::function<void(UserPins &, const std::shared_ptr<User> &)> meanwhile;
        std::optional<QString> pinsTo; // none: the user has no PIN
        QDateTime stamp;
        int derivations;
    } cases[] = {
        {"a later fetch with another PIN",
         [&](UserPins &pins, const std::shared_ptr<User> &user) {
             pins.startTakingPin(user, QStringLiteral("3333"), monday.addDays(2));
         },
         QStringLiteral("3333"), monday.addDays(2), 2},
        {"the same PIN fetched again",
         [&](UserPins &pins, const std::shared_ptr<User> &user) {
             pins.startTakingPin(user, QStringLiteral("2222"), monday.addDays(2));
         },
         QStringLiteral("2222"), monday.addDays(2), 1},
        {"the records telling the stored hash again",
         [&](UserPins &pins, const std::shared_ptr<User> &user) {
             pins.startTakingPin(user, QStringLiteral("1111"), monday);
         },
         QStringLiteral("1111"), monday, 1},
        {"the PIN taken away", [&](UserPins &pins, const std::shared_ptr<User> &user) {
             pins.startTakingPin(user, QString(), monday.addDays(2));
         },
         std::nullopt, monday.addDays(2), 1},
        {"an editor's PIN", [&](UserPins &, const std::shared_ptr<User> &user) { user->pin = editorsHash; },
         QStringLiteral("4444"), monday, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QSemaphore gate;
        UserPins pins(
            [&gate](const QString &pin) {
                return gate.tryAcquire(1, test::kAsyncTimeoutMs / 2) ? hashPin(pin, kTestIterations) : QString();
            },
            nullptr);
        auto user = std::make_shared<User>(
            UserFields{.guid = QStringLiteral("u-1"), .updatedAt = monday, .pin = oldHash});
        m_users.add(user);
        pins.startTakingPin(user, QStringLiteral("2222"), monday.addDays(1));
        c.meanwhile(pins, user);
        gate.release(2);
        test::runTask(pins.settled());
        EXPECT_EQ(pins.derivations(), c.derivations);
        EXPECT_EQ(user->updatedAt, c.stamp);
        for (const char *pin : {"1111", "2222", "3333", "4444"})
            EXPECT_EQ(user->checkPin(QString::fromLatin1(pin)), c.pinsTo == QString::fromLatin1(pin)) << pin;
        user->remove();
    }
}

namespace {

// What each derivation of a UserPins saw: the PINs in the order they ran, how many ran side by
// side at most, and whether one ran on a thread of Qt's global pool. Each waits at the gate.
struct WatchedDerivations {
    QSemaphore entered;
    QSemaphore gate;
    QMutex guard;
    QStringList order;
    int inside = 0;
    int most = 0;
    bool onGlobalPool = false;

    UserPins::Derive derive() {
        return [this](const QString &pin) {
            {
                const QMutexLocker lock(&guard);
                order.append(pin);
                most = std::max(most, ++inside);
                onGlobalPool = onGlobalPool || QThreadPool::globalInstance()->contains(QThread::currentThread());
            }
            entered.release();
            const bool go = gate.tryAcquire(1, test::kAsyncTimeoutMs / 2);
            const QMutexLocker lock(&guard);
            --inside;
            return go ? hashPin(pin, kTestIterations) : QString();
        };
    }
    int insideNow() {
        const QMutexLocker lock(&guard);
        return inside;
    }
};

} // namespace

// More PINs than Qt's global pool has threads: they are derived on the PIN pool one at a time, in
// the order they came, and never on the global pool. While one is held, work put on the global
// pool (as the raster engine's fills are) still runs at once; then every user has its own PIN.
TEST_F(UserPinsTest, DerivationsTakeTurnsOnThePinPoolAndLeaveTheGlobalPoolFree) {
    const int count = QThreadPool::globalInstance()->maxThreadCount() + 2;
    WatchedDerivations watched;
    UserPins pins(watched.derive(), nullptr);
    std::vector<std::shared_ptr<User>> users;
    QStringList asked;
    for (int i = 0; i < count; ++i) {
        users.push_back(fetchedUser(i, pinOf(i)));
        asked.append(pinOf(i));
        pins.startTakingPin(users.back(), pinOf(i), std::nullopt);
    }
    ASSERT_TRUE(watched.entered.tryAcquire(1, test::kAsyncTimeoutMs));
    std::atomic<bool> ran = false;
    QThreadPool::globalInstance()->start([&ran] { ran = true; });
    EXPECT_TRUE(test::waitFor([&] { return ran.load(); }, test::kAsyncTimeoutMs / 3));
    EXPECT_EQ(watched.insideNow(), 1);

    watched.gate.release(count);
    test::runTask(pins.settled());
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(watched.order, asked);
    EXPECT_EQ(watched.most, 1);
    EXPECT_FALSE(watched.onGlobalPool);
    for (int i = 0; i < count; ++i) {
        const User &user = *users[size_t(i)];
        ASSERT_TRUE(user.pin && isPinHash(*user.pin)) << i;
        EXPECT_TRUE(user.checkPin(pinOf(i))) << i;
        EXPECT_FALSE(user.checkPin(pinOf(i + 1))) << i;
    }
}

// A PIN someone waits for (an editor's save) goes ahead of the derivations queued in the
// background: it waits only for the one under way.
TEST_F(UserPinsTest, APinSomeoneWaitsForGoesAheadOfTheQueuedOnes) {
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    WatchedDerivations watched;
    UserPins pins(watched.derive(), &pool);
    std::vector<std::shared_ptr<User>> users;
    for (int i = 0; i < 3; ++i) {
        users.push_back(fetchedUser(i, pinOf(i)));
        pins.startTakingPin(users.back(), pinOf(i), std::nullopt);
    }
    ASSERT_TRUE(watched.entered.tryAcquire(1, test::kAsyncTimeoutMs)); // the first is under way
    std::optional<std::optional<QString>> typed;
    auto save = [&]() -> QCoro::Task<> {
        typed = co_await pins.storedFormOf(QStringLiteral("2580"), std::nullopt);
    };
    auto saving = save();
    watched.gate.release(4);
    EXPECT_TRUE(test::waitFor([&] { return typed.has_value(); }, test::kAsyncTimeoutMs));
    test::runTask(pins.settled());
    EXPECT_EQ(watched.order, (QStringList{pinOf(0), QStringLiteral("2580"), pinOf(1), pinOf(2)}));
    ASSERT_TRUE(typed && *typed);
    EXPECT_TRUE(checkPin(QStringLiteral("2580"), **typed));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(users[size_t(i)]->checkPin(pinOf(i))) << i;
}
