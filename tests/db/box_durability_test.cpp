// What a box does so that nothing it reported as written is lost: the writer refuses what a later
// opening would refuse, trade boxes flush each write, and compaction flushes the new file before it
// replaces the old one and the folder after.
#include "db_test_support.h"
#include "support/temp_dir.h"

#include <QStringList>

using namespace vantro;
using namespace vantro::db;

namespace {

// Records every flush of the files under a box, with what was on disk at that moment.
class FlushLog {
public:
    // The directory has to be spelled exactly as the box code spells the folder it flushes,
    // because flushed() recognises the folder by comparing strings.
    explicit FlushLog(QString directory)
        : m_directory(std::move(directory)) {}
    void flushed(const QString &path) {
        // The folder gets a fixed name and a file keeps only what follows its last slash, so the
        // expected lists don't depend on the temporary path.
        QString name = path == m_directory ? QStringLiteral("folder") : path.section(u'/', -1);
        // A file that is gone from its own path by the time of its flush was renamed first. The
        // added words make the entry differ from the plain name a test expects.
        if (path != m_directory && !QFile::exists(path))
            name += QStringLiteral(" (renamed already)");
        // While box.boxc still exists the rename has not happened, so a folder flush at that
        // moment could not have made the rename durable.
        if (path == m_directory)
            name += QFile::exists(m_directory + QStringLiteral("/box.boxc"))
                        ? QStringLiteral(" before rename")
                        : QStringLiteral(" after rename");
        m_entries.append(name);
    }
    // Empties the log as it returns it, so each check covers only the flushes since the one
    // before.
    QStringList take() { return std::exchange(m_entries, {}); }

private:
    QString m_directory;
    QStringList m_entries;
};

class FlushRecordingFile : public BoxFile {
public:
    FlushRecordingFile(std::unique_ptr<BoxFile> file, QString path, FlushLog &log)
        : m_file(std::move(file))
        , m_path(std::move(path))
        , m_log(log) {}
    qint64 size() override { return m_file->size(); }
    qint64 read(qint64 offset, char *data, qint64 count) override {
        return m_file->read(offset, data, count);
    }
    void write(qint64 offset, const char *data, qint64 count) override { m_file->write(offset, data, count); }
    void truncate(qint64 length) override { m_file->truncate(length); }
    void sync() override {
        // The real flush runs first: one that throws is not logged, and the log looks at the disk
        // as it stands after the flush.
        m_file->sync();
        m_log.flushed(m_path);
    }

private:
    std::unique_ptr<BoxFile> m_file;
    QString m_path;
    FlushLog &m_log;
};

class BoxDurabilityTest : public test::TempDirTest {
protected:
    BoxDurabilityTest() { configure(db); }
    void configure(BoxDatabase &database) {
        database.setDirectory(path());
        database.registerAdapter(std::make_shared<test::LocalConfigAdapter>());
    }
    void recordFlushes() {
        db.setFileOpener([this](const QString &file, FileMode mode) -> std::unique_ptr<BoxFile> {
            return std::make_unique<FlushRecordingFile>(openPosixBoxFile(file, mode), file, flushes);
        });
    }
    // Closing first makes the next opening read the file again and take the given sync mode and
    // the current file opener. Handles from before are closed by this.
    Box<Record> reopen(WriteSync sync = WriteSync::OnCompaction) {
        db.closeAll();
        return db.openBox<Record>(QStringLiteral("box"), sync);
    }

    BoxDatabase db;
    FlushLog flushes{path()};
};

Value nestedList(int depth) {
    // The innermost integer counts as a level, so depth 64 is 63 lists around a number, and depth
    // 1 is the bare number.
    Value value = qint64(1);
    for (int i = 1; i < depth; ++i)
        value = MixedList{value};
    return value;
}

} // namespace

// A refused value fails its write and leaves the box as it was; the box still opens afterwards.
TEST_F(BoxDurabilityTest, WriterRefusesWhatTheReaderWouldRefuse) {
    // In milliseconds this is 100,000,000 days of 86,400,000 each, on either side of 1970. The
    // limit itself is still written; one millisecond beyond it is refused.
    const qint64 limit = 8'640'000'000'000'000;
    const struct {
        const char *what;
        Value value;
        bool written;
    } cases[] = {
        {"latest date-time", QDateTime::fromMSecsSinceEpoch(limit, Qt::UTC), true},
        {"earliest local date-time", QDateTime::fromMSecsSinceEpoch(-limit, Qt::LocalTime), true},
        {"a millisecond later", QDateTime::fromMSecsSinceEpoch(limit + 1, Qt::UTC), false},
        {"a millisecond earlier", QDateTime::fromMSecsSinceEpoch(-limit - 1, Qt::UTC), false},
        {"a company's year 300000", QDateTime(QDate(300000, 1, 1), QTime(0, 0), Qt::UTC), false},
        {"a date-time inside a list",
         MixedList{QStringLiteral("a"), QDateTime(QDate(300000, 1, 1), QTime(0, 0), Qt::UTC)}, false},
        {"nested as deep as the reader goes", nestedList(64), true},
        {"one level deeper", nestedList(65), false},
    };
    auto box = reopen();
    qsizetype stored = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The raw bytes are compared as well as the length, since a refused write could leave part
        // of a frame in the file without changing the index.
        const QByteArray before = test::readFile(filePath(QStringLiteral("box.box")));
        if (c.written) {
            box.base().add(c.value);
            ++stored;
        } else {
            EXPECT_THROW(box.base().add(c.value), DbError);
            EXPECT_EQ(test::readFile(filePath(QStringLiteral("box.box"))), before);
        }
        EXPECT_EQ(box.length(), stored);
        // A plain write after every case shows that a refusal left the key counter and the end of
        // the file usable.
        box.base().add(QStringLiteral("still usable"));
        ++stored;
    }
    // Reading everything back proves that the accepted values pass the reader too: three accepted
    // cases and eight texts make 11 records.
    box = reopen();
    EXPECT_EQ(box.length(), stored);
    EXPECT_TRUE(box.base().valueAt(0) == cases[0].value);
}

TEST_F(BoxDurabilityTest, TradeBoxesFlushEveryWriteAndOthersDoNot) {
    recordFlushes();
    auto catalogue = reopen(WriteSync::OnCompaction);
    catalogue.base().add(qint64(1));
    catalogue.base().put(quint32(0), qint64(2));
    catalogue.deleteKey(quint32(0));
    // An add, a replacement and a deletion leave far too few stale frames to compact, so nothing
    // is flushed in this mode.
    EXPECT_EQ(flushes.take(), QStringList());

    auto trade = reopen(WriteSync::EveryWrite);
    EXPECT_EQ(trade.base().writeSync(), WriteSync::EveryWrite);
    // Two values added in one call are one write and so one flush.
    trade.base().addAll({qint64(1), qint64(2)});
    trade.base().put(quint32(0), qint64(3));
    trade.deleteKey(quint32(1));
    trade.deleteKey(quint32(99)); // writes nothing
    trade.clear();
    // The four are addAll, put, the deletion of key 1 and clear. The exact count also shows that
    // closing the first box and opening this one flushed nothing.
    EXPECT_EQ(flushes.take(), QStringList(4, QStringLiteral("box.box")));
}

TEST_F(BoxDurabilityTest, CompactionFlushesTheNewFileBeforeTheRenameAndTheFolderAfter) {
    recordFlushes();
    auto box = reopen();
    // The number of entries matters: 61 stale frames are 15.25 percent of 400, but would be too
    // small a share of 500 to compact.
    box.base().addAll(std::vector<Value>(400, Value(qint64(0))));
    for (quint32 i = 0; i < 60; ++i)
        box.base().put(i, qint64(1));
    EXPECT_EQ(flushes.take(), QStringList());
    box.base().put(quint32(60), qint64(1)); // the 61st stale frame compacts
    // The order in the list is the point of the test. The plain name box.boxc shows the new file
    // was flushed under its old name, before the rename.
    EXPECT_EQ(flushes.take(),
              (QStringList{QStringLiteral("box.boxc"), QStringLiteral("folder after rename")}));
    // Replacements add no keys, so the compacted file must give back the same 400 records.
    EXPECT_EQ(reopen().length(), 400);
}
