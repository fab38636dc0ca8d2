// Opening many boxes at once, each on a worker thread.
#include "db_test_support.h"
#include "support/temp_dir.h"

#include <QFileInfo>
#include <QSet>
#include <atomic>
#include <gtest/gtest.h>

using namespace vantro;
using namespace vantro::db;

namespace {

class OpenTogetherTest : public test::TempDirTest {
protected:
    OpenTogetherTest() {
        database.setDirectory(path());
        database.registerAdapter(std::make_shared<test::LocalConfigAdapter>());
    }

    // Boxes of configurations, each with `count` records, written as a box of its own.
    void fill(const QString &name, int count) {
        BoxDatabase earlier;
        earlier.setDirectory(path());
        earlier.registerAdapter(std::make_shared<test::LocalConfigAdapter>());
        Box<test::LocalConfig> box = earlier.openBox<test::LocalConfig>(name);
        std::vector<std::shared_ptr<test::LocalConfig>> configs;
        for (int i = 0; i < count; ++i)
            configs.push_back(test::makeConfig(QStringLiteral("%1-%2").arg(name).arg(i), i % 2 == 0));
        box.addAll(configs);
    }

    static BoxDatabase::BoxRequest request(const QString &name) {
        return {name, typeid(test::LocalConfig), WriteSync::OnCompaction};
    }

    BoxDatabase database;
};

TEST_F(OpenTogetherTest, EachBoxOpensWithItsRecordsAndAFailureStaysWithItsBox) {
    std::vector<BoxDatabase::BoxRequest> requests;
    for (int b = 0; b < 12; ++b) {
        const QString name = QStringLiteral("box%1").arg(b);
        fill(name, 200 * (b + 1));
        requests.push_back(request(name));
    }
    // A frame with a right check value whose value cannot be decoded.
    test::writeFile(filePath(QStringLiteral("broken.box")), test::frame(test::intKey(0) + '\x0d'));
    requests.insert(requests.begin() + 5, request(QStringLiteral("Broken")));
    requests.push_back(request(QStringLiteral("missing")));

    const std::vector<std::exception_ptr> errors = database.openBoxes(requests);
    ASSERT_EQ(errors.size(), requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const QString &name = requests[i].name;
        EXPECT_EQ(errors[i] != nullptr, name == QLatin1String("Broken")) << name.toStdString();
        EXPECT_EQ(database.isBoxOpen(name), name != QLatin1String("Broken")) << name.toStdString();
    }
    EXPECT_THROW(std::rethrow_exception(errors[5]), DbError);
    for (int b = 0; b < 12; ++b) {
        Box<test::LocalConfig> box = database.box<test::LocalConfig>(QStringLiteral("box%1").arg(b));
        ASSERT_EQ(box.length(), 200 * (b + 1));
        EXPECT_EQ(box.valueAt(7)->guid, QStringLiteral("box%1-7").arg(b));
        // The records know their box: saving one writes through it.
        box.valueAt(7)->isOnline = true;
        box.put(box.keyAt(7), box.valueAt(7));
    }
    EXPECT_TRUE(database.box<test::LocalConfig>(QStringLiteral("missing")).isEmpty());
}

// Boxes damaged alike and opened together are cut in the same second on worker threads side by
// side: each keeps its copy in a folder of its own, and each reads back what followed its damage.
TEST_F(OpenTogetherTest, BoxesCutTogetherKeepTheirCopiesApart) {
    std::vector<BoxDatabase::BoxRequest> requests;
    for (int b = 0; b < 8; ++b) {
        const QString name = QStringLiteral("box%1").arg(b);
        fill(name, 3);
        const QString file = filePath(name + QStringLiteral(".box"));
        QByteArray bytes = test::readFile(file);
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x04); // inside the second record
        test::writeFile(file, bytes);
        requests.push_back(request(name));
    }

    for (const std::exception_ptr &error : database.openBoxes(requests))
        EXPECT_EQ(error, nullptr);
    const std::vector<BoxCut> cuts = database.takeCuts();
    ASSERT_EQ(cuts.size(), requests.size());
    QSet<QString> folders;
    for (const BoxCut &cut : cuts) {
        folders.insert(QFileInfo(cut.keptCopy).absolutePath());
        EXPECT_EQ(cut.readBack, 1) << cut.box.toStdString();
        EXPECT_EQ(database.box<test::LocalConfig>(cut.box).length(), 2) << cut.box.toStdString();
    }
    EXPECT_EQ(folders.size(), qsizetype(cuts.size()));
}

TEST_F(OpenTogetherTest, ABoxOpenAlreadyCountsOnlyForItsOwnKindAndANameTwiceIsRefused) {
    database.openBox<test::LocalConfig>(QStringLiteral("config"));
    const std::vector<std::exception_ptr> errors = database.openBoxes(
        {request(QStringLiteral("Config")), {QStringLiteral("config"), typeid(Record), WriteSync::OnCompaction},
         request(QStringLiteral("other")), request(QStringLiteral("OTHER"))});
    EXPECT_EQ(errors[0], nullptr);
    EXPECT_NE(errors[1], nullptr);
    EXPECT_EQ(errors[2], nullptr);
    EXPECT_NE(errors[3], nullptr);
    EXPECT_TRUE(database.isBoxOpen(QStringLiteral("other")));
}

} // namespace

namespace {

// The boxes of a background opening: a box asked for before the opening ends comes with all its
// records (opened by the asker itself when no worker has begun it), a broken box throws its error
// to the asker and again from openingFinished, and the others are open once it has finished.
TEST_F(OpenTogetherTest, BoxesOpenedInTheBackgroundAreWaitedForWhenAskedFor) {
    std::vector<BoxDatabase::BoxRequest> requests;
    for (int b = 0; b < 8; ++b) {
        const QString name = QStringLiteral("box%1").arg(b);
        fill(name, 500 * (b + 1));
        requests.push_back(request(name));
    }
    test::writeFile(filePath(QStringLiteral("broken.box")), test::frame(test::intKey(0) + '\x0d'));
    requests.push_back(request(QStringLiteral("broken")));
    // Open already: counts as opened, as with openBoxes.
    database.openBox<test::LocalConfig>(QStringLiteral("config"));
    requests.push_back(request(QStringLiteral("config")));

    std::atomic<int> doneCalls{0};
    database.openBoxesInBackground(requests, [&doneCalls] { ++doneCalls; });
    EXPECT_TRUE(database.isOpeningInBackground());
    EXPECT_THROW(database.openBoxesInBackground(requests), DbError);

    // Asked for in the order opposite to the workers' (the smallest last), while they run.
    Box<test::LocalConfig> first = database.box<test::LocalConfig>(QStringLiteral("box0"));
    EXPECT_EQ(first.length(), 500);
    EXPECT_EQ(first.valueAt(3)->guid, QStringLiteral("box0-3"));
    EXPECT_EQ(database.openBox<test::LocalConfig>(QStringLiteral("BOX7")).length(), 4000);
    EXPECT_THROW(database.box<test::LocalConfig>(QStringLiteral("broken")), DbError);
    EXPECT_THROW(database.box<Record>(QStringLiteral("box1")), DbError) << "another kind";

    const std::vector<std::exception_ptr> errors = database.openingFinished();
    EXPECT_FALSE(database.isOpeningInBackground());
    EXPECT_EQ(doneCalls.load(), 1);
    ASSERT_EQ(errors.size(), requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const QString &name = requests[i].name;
        EXPECT_EQ(errors[i] != nullptr, name == QLatin1String("broken")) << name.toStdString();
        EXPECT_EQ(database.isBoxOpen(name), name != QLatin1String("broken")) << name.toStdString();
    }
    for (int b = 0; b < 8; ++b) {
        Box<test::LocalConfig> box = database.box<test::LocalConfig>(QStringLiteral("box%1").arg(b));
        ASSERT_EQ(box.length(), 500 * (b + 1));
        // The records know their box: saving one writes through it.
        box.valueAt(7)->isOnline = true;
        box.valueAt(7)->save();
    }
    EXPECT_TRUE(database.openingFinished().empty()) << "nothing left to finish";
}

// Closing everything while boxes still open in the background waits for them and closes them too;
// their files and locks are released, so another database opens them.
TEST_F(OpenTogetherTest, ClosingDuringABackgroundOpeningReleasesEveryBox) {
    std::vector<BoxDatabase::BoxRequest> requests;
    for (int b = 0; b < 6; ++b) {
        const QString name = QStringLiteral("box%1").arg(b);
        fill(name, 2000);
        requests.push_back(request(name));
    }
    {
        BoxDatabase closing;
        closing.setDirectory(path());
        closing.registerAdapter(std::make_shared<test::LocalConfigAdapter>());
        closing.openBoxesInBackground(requests);
        closing.closeAll();
        EXPECT_FALSE(closing.isOpeningInBackground());
        for (const auto &request : requests)
            EXPECT_FALSE(closing.isBoxOpen(request.name));
    }
    {
        // Gone while opening: the database waits for its workers.
        BoxDatabase leaving;
        leaving.setDirectory(path());
        leaving.registerAdapter(std::make_shared<test::LocalConfigAdapter>());
        leaving.openBoxesInBackground(requests);
    }
    for (const auto &request : requests)
        EXPECT_EQ(database.openBox<test::LocalConfig>(request.name).length(), 2000);
}

} // namespace
