// A box that one process holds open cannot be opened by another. The other process is this test
// program started again with VANTRO_DB_LOCK_CHILD set: it tries the opening before main runs and
// reports through its exit code.
#include "db_test_support.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QProcess>
#include <cstdlib>

using namespace vantro;
using namespace vantro::db;

namespace {

enum ChildResult { Opened = 0, Refused = 3, OtherError = 4 };

const bool childRan = [] {
    const QByteArray directory = qgetenv("VANTRO_DB_LOCK_CHILD");
    if (directory.isEmpty())
        return false;
    int result = Opened;
    try {
        BoxDatabase db;
        db.setDirectory(QString::fromLocal8Bit(directory));
        db.registerAdapter(std::make_shared<test::LocalConfigAdapter>());
        db.openBox<test::LocalConfig>(QStringLiteral("localConfigBox"));
    } catch (const DbError &) {
        result = Refused;
    } catch (...) {
        result = OtherError;
    }
    std::_Exit(result);
}();

int openInChildProcess(const QString &directory) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTRO_DB_LOCK_CHILD"), directory);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(60000))
        return -1;
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

} // namespace

class BoxLockTest : public test::TempDirTest {};

TEST_F(BoxLockTest, SecondProcessCannotOpenAnOpenBox) {
    ASSERT_FALSE(childRan);
    BoxDatabase db;
    db.setDirectory(path());
    db.registerAdapter(std::make_shared<test::LocalConfigAdapter>());
    auto box = db.openBox<test::LocalConfig>(QStringLiteral("localConfigBox"));
    box.add(test::makeConfig(QStringLiteral("held")));

    EXPECT_EQ(openInChildProcess(path()), Refused);
    EXPECT_EQ(box.length(), 1) << "the holder is unaffected";
    box.add(test::makeConfig(QStringLiteral("still writable")));

    box.close();
    EXPECT_EQ(openInChildProcess(path()), Opened);
}

// The holder closes (deleting its lock file) after a second opening has opened that file but before
// it locks it, and a third opening makes a new lock file meanwhile. The second must not think it
// holds the box.
TEST_F(BoxLockTest, LockOnADeletedLockFileIsNotTaken) {
    BoxDatabase holder;
    BoxDatabase second;
    BoxDatabase third;
    for (BoxDatabase *db : {&holder, &second, &third}) {
        db->setDirectory(path());
        db->registerAdapter(std::make_shared<test::LocalConfigAdapter>());
    }
    holder.openBox<test::LocalConfig>(QStringLiteral("localConfigBox"));
    std::optional<Box<test::LocalConfig>> thirdBox;
    int delays = 0;
    second.setBeforeLock([&](const QString &) {
        if (delays++ > 0)
            return;
        holder.closeAll();
        thirdBox = third.openBox<test::LocalConfig>(QStringLiteral("localConfigBox"));
    });
    EXPECT_THROW(second.openBox<test::LocalConfig>(QStringLiteral("localConfigBox")), DbError);
    EXPECT_EQ(delays, 2) << "the second opening starts again on the new lock file";
    ASSERT_TRUE(thirdBox);
    thirdBox->add(test::makeConfig(QStringLiteral("only writer")));
    EXPECT_FALSE(second.isBoxOpen(QStringLiteral("localConfigBox")));

    // Once the third lets go, the second opens as usual.
    third.closeAll();
    second.setBeforeLock({});
    EXPECT_EQ(second.openBox<test::LocalConfig>(QStringLiteral("localConfigBox")).length(), 1);
}
