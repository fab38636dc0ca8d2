// Opening many boxes at once, each on a worker thread.
#include "db_test_support.h"
#include "support/temp_dir.h"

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
