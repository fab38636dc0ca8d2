// Replays the box-file fuzzer's seed corpus through the same routine the fuzzer runs, so every
// seed is checked under the sanitizers on each test run.
#include "../../fuzz/box_open_input.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <QDir>

using namespace vantro;

class FuzzSeedTest : public test::TempDirTest {};

TEST_F(FuzzSeedTest, EverySeedOpensOrFailsWithADatabaseError) {
    const QDir seeds(QStringLiteral(VANTRO_TEST_DATA_DIR "/fuzz_box"));
    const QStringList names = seeds.entryList(QDir::Files, QDir::Name);
    // Without this check a missing or empty seed directory would leave the loop nothing to do, and
    // the test would pass.
    ASSERT_GE(names.size(), 10);
    test::LogCapture quiet;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile seed(seeds.filePath(name));
        ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
        fuzz::openBoxFromBytes(path(), seed.readAll());
        // Each seed must leave the directory empty, or its files could affect how the next one
        // opens.
        EXPECT_TRUE(QDir(path()).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(FuzzSeedTest, SeedOfEveryKindIsAValidBox) {
    QFile::copy(QStringLiteral(VANTRO_TEST_DATA_DIR "/fuzz_box/every_kind.box"),
                filePath(QStringLiteral("seed.box")));
    db::BoxDatabase database;
    database.setDirectory(path());
    database.registerAdapter(std::make_shared<fuzz::FuzzRecordAdapter>());
    // Capturing starts before the box is opened, so a complaint during reading would be seen by
    // the check for empty lines.
    test::LogCapture log;
    auto box = database.openBox<db::Record>(QStringLiteral("seed"));
    EXPECT_EQ(box.length(), 17);
    EXPECT_TRUE(log.lines().isEmpty());
    // The cast succeeds only if the registered adapter rebuilt the record. A null pointer counts
    // as false here.
    EXPECT_TRUE(std::dynamic_pointer_cast<fuzz::FuzzRecord>(box.base().get(quint32(16)).as<db::RecordPtr>()));
}
