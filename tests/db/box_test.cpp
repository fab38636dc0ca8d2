// Boxes on disk: opening and repair, writing, compaction, clearing, closing, stored objects and
// the database's look-ups.
#include "db_test_support.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <map>

using namespace vantro;
using namespace vantro::db;
using vantro::test::frame;
using vantro::test::intKey;
using vantro::test::le32;

namespace {

// Makes the next write of box files fail after half its bytes reached the disk.
struct FailSwitch {
    bool failBoxWrite = false;
    bool failCompactionWrite = false;
    qint64 readableBytes = -1; // reads of box files see no byte past this, when set
};

class FailingFile : public BoxFile {
public:
    FailingFile(std::unique_ptr<BoxFile> file, std::shared_ptr<FailSwitch> failSwitch, bool compaction)
        : m_file(std::move(file))
        , m_switch(std::move(failSwitch))
        , m_compaction(compaction) {}
    qint64 size() override { return m_file->size(); }
    qint64 read(qint64 offset, char *data, qint64 count) override {
        if (m_switch->readableBytes >= 0)
            count = std::clamp<qint64>(m_switch->readableBytes - offset, 0, count);
        return m_file->read(offset, data, count);
    }
    void write(qint64 offset, const char *data, qint64 count) override {
        bool &fail = m_compaction ? m_switch->failCompactionWrite : m_switch->failBoxWrite;
        if (fail) {
            m_file->write(offset, data, count / 2);
            throw DbError(QStringLiteral("No space left on device"));
        }
        m_file->write(offset, data, count);
    }
    void truncate(qint64 length) override { m_file->truncate(length); }
    void sync() override { m_file->sync(); }

private:
    std::unique_ptr<BoxFile> m_file;
    std::shared_ptr<FailSwitch> m_switch;
    bool m_compaction;
};

class BoxTest : public test::TempDirTest {
protected:
    BoxTest() { configure(db); }

    void configure(BoxDatabase &database) {
        database.setDirectory(path() + u'/');
        database.registerAdapter(std::make_shared<test::LocalConfigAdapter>());
    }

    QString boxFile(const QString &name = QStringLiteral("box")) const {
        return filePath(name + QStringLiteral(".box"));
    }
    qint64 fileSize(const QString &name = QStringLiteral("box")) const {
        return QFileInfo(boxFile(name)).size();
    }
    // The box file's frames: the bytes of its record frames, and how many are read-back notes.
    struct FileFrames {
        qint64 recordBytes = 0;
        qint64 notes = 0;
    };
    FileFrames framesOf(const QString &name = QStringLiteral("box")) const {
        const QByteArray file = test::readFile(boxFile(name));
        FileFrames frames;
        for (qint64 at = 0; at + 8 <= file.size();) {
            const qint64 length = qFromLittleEndian<quint32>(file.constData() + at);
            if (length < 8)
                break;
            if (file[at + 4] == 1 && file[at + 6] == 0)
                ++frames.notes;
            else
                frames.recordBytes += length;
            at += length;
        }
        return frames;
    }
    qint64 recordBytes() const { return framesOf().recordBytes; }
    Box<Record> open(const QString &name = QStringLiteral("box")) { return db.openBox<Record>(name); }
    Box<Record> reopen(const QString &name = QStringLiteral("box")) {
        db.closeAll();
        return open(name);
    }
    // Box and compaction files that fail on request.
    std::shared_ptr<FailSwitch> installFailSwitch() {
        auto failSwitch = std::make_shared<FailSwitch>();
        db.setFileOpener([failSwitch](const QString &path, FileMode mode) {
            return std::make_unique<FailingFile>(openPosixBoxFile(path, mode), failSwitch,
                                                 path.endsWith(u'c'));
        });
        return failSwitch;
    }
    // 400 entries and 60 stale frames: the next replacement compacts.
    static void fillToTheEdgeOfCompaction(Box<Record> &box) {
        box.base().addAll(std::vector<Value>(400, Value(qint64(0))));
        for (quint32 i = 0; i < 60; ++i)
            box.base().put(i, qint64(1));
    }

    BoxDatabase db;
};

std::vector<Key> intKeys(std::initializer_list<quint32> keys) {
    return std::vector<Key>(keys.begin(), keys.end());
}

QByteArray intFrame(quint32 key, qint64 value) {
    QByteArray body = intKey(key) + '\x01';
    const double d = double(value);
    quint64 bits;
    std::memcpy(&bits, &d, 8);
    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian(bits, bytes.data());
    return frame(body + bytes);
}

} // namespace

// ---- opening and repair ----

TEST_F(BoxTest, MissingFileIsCreatedEmpty) {
    auto box = open();
    EXPECT_TRUE(box.isEmpty());
    EXPECT_TRUE(QFile::exists(boxFile()));
    EXPECT_TRUE(QFile::exists(filePath(QStringLiteral("box.lock"))));
}

// Damage cuts the file at the first damaged frame and reads back the whole frames after it; an
// append that a kill left unfinished at the end is only cut off, with its own line in the log.
TEST_F(BoxTest, RepairsAtTheFirstDamagedFrame) {
    const QByteArray a = intFrame(0, 10);
    const QByteArray b = intFrame(1, 11);
    const QByteArray c = intFrame(2, 12);
    QByteArray badCrc = b;
    badCrc[badCrc.size() - 1] = char(badCrc[badCrc.size() - 1] ^ 0x01);
    QByteArray longLength = b;
    qToLittleEndian<quint32>(quint32(b.size() + 200), longLength.data());
    const QString damage = QStringLiteral("Recovering corrupted box.");
    const auto torn = QStringLiteral("Cut an unfinished write");
    struct Case {
        const char *name;
        QByteArray file;
        std::vector<Key> keys;
        qint64 sizeAfter;
        QString log; // empty: neither
    };
    const std::vector<Case> cases = {
        {"empty file", QByteArray(), {}, 0, {}},
        {"three bytes", QByteArray("\x01\x02\x03", 3), {}, 0, torn},
        {"length 7, then a whole frame", le32(7) + QByteArray(3, '\0') + a, intKeys({0}), a.size(), damage},
        {"bad check value in the second of three", a + badCrc + c, intKeys({0, 2}), a.size() + c.size(), damage},
        {"a length past the end before a whole frame", a + longLength + c, intKeys({0, 2}), a.size() + c.size(),
         damage},
        {"frame running past the end", a + b.left(b.size() - 1), intKeys({0}), a.size(), torn},
        {"length field alone", a + le32(100), intKeys({0}), a.size(), torn},
        {"all good", a + b + c, intKeys({0, 1, 2}), a.size() + b.size() + c.size(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db.deleteBoxFromDisk(QStringLiteral("box"));
        test::writeFile(boxFile(), c.file);
        test::LogCapture log;
        auto box = open();
        EXPECT_EQ(box.keys(), c.keys);
        EXPECT_EQ(recordBytes(), c.sizeAfter);
        EXPECT_EQ(framesOf().notes, c.log == damage ? 1 : 0) << "a read-back is noted in the box";
        EXPECT_EQ(log.contains(damage), c.log == damage);
        EXPECT_EQ(log.lines().join(u'\n').contains(torn), c.log == torn);
        // Only damage is kept and reported; an unfinished write never confirmed anything.
        const std::vector<BoxCut> cuts = db.takeCuts();
        EXPECT_EQ(cuts.size(), c.log == damage ? 1u : 0u);
        EXPECT_FALSE(db.hasKeptCopy(QStringLiteral("box"))) << "read back at once";
        // The repaired box takes new frames right after the kept ones.
        box.base().add(qint64(99));
        EXPECT_EQ(reopen().length(), qsizetype(c.keys.size() + 1));
    }
}

// Before a cut drops the frames after a damaged one, the whole file as it was found is kept under
// recovery/<time>/, readable by its owner only; the frames after the damage are read back from it,
// the copy is marked as read, and the cut is reported once.
TEST_F(BoxTest, KeepsTheWholeFileBeforeCuttingIt) {
    std::vector<qint64> ends;
    {
        auto box = open();
        for (int i = 0; i < 4; ++i) {
            box.base().add(QStringLiteral("sale %1 with some text").arg(i));
            ends.push_back(fileSize());
        }
    }
    db.closeAll();
    QByteArray damaged = test::readFile(boxFile());
    const qint64 middleOfSecond = (ends[0] + ends[1]) / 2;
    damaged[middleOfSecond] = char(damaged[middleOfSecond] ^ 0x20);
    test::writeFile(boxFile(), damaged);

    auto box = open();
    EXPECT_EQ(box.keys(), intKeys({0, 2, 3}));
    EXPECT_EQ(box.base().get(quint32(3)).as<QString>(), QStringLiteral("sale 3 with some text"));
    EXPECT_EQ(recordBytes(), ends[0] + (ends[3] - ends[1]));
    const std::vector<BoxCut> cuts = db.takeCuts();
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].box, QStringLiteral("box"));
    EXPECT_EQ(cuts[0].at, ends[0]);
    EXPECT_EQ(cuts[0].size, ends[3]);
    EXPECT_EQ(cuts[0].readBack, 2);
    EXPECT_EQ(cuts[0].leftOut, 0);
    EXPECT_EQ(test::readFile(cuts[0].keptCopy), damaged);
    const QFileInfo copy(cuts[0].keptCopy);
    EXPECT_EQ(copy.dir().dirName().size(), qsizetype(19)) << "named after the time";
    EXPECT_EQ(QFileInfo(copy.dir().path()).dir().dirName(), QStringLiteral("recovery"));
    EXPECT_EQ(copy.permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QFileInfo(copy.dir().path()).permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(QFileInfo::exists(copy.dir().filePath(QStringLiteral("box.read"))));
    EXPECT_FALSE(db.hasKeptCopy(QStringLiteral("Box"))) << "dealt with";
    EXPECT_TRUE(db.takeCuts().empty()) << "reported once";

    // A box that is not cut reports nothing, and a copy read back is not read again.
    box.base().put(quint32(2), QStringLiteral("changed since"));
    reopen();
    EXPECT_TRUE(db.takeCuts().empty());
    EXPECT_EQ(db.box<Record>(QStringLiteral("box")).base().get(quint32(2)).as<QString>(),
              QStringLiteral("changed since"));
}

// A copy that an earlier version kept and never read back (no marker beside it) gives back what
// the box lost and nothing that the box changed since: a record takes the copy's later state only
// where the box still holds the state from before the damage.
TEST_F(BoxTest, AnOlderKeptCopyGivesBackOnlyWhatWasNotChangedSince) {
    std::vector<qint64> ends;
    {
        auto box = open();
        box.base().put(quint32(0), QStringLiteral("kept as it was"));
        box.base().put(quint32(1), QStringLiteral("changed since"));
        box.base().put(quint32(2), QStringLiteral("damaged"));
        ends.push_back(fileSize());
        box.base().put(quint32(0), QStringLiteral("later state of 0"));
        box.base().put(quint32(1), QStringLiteral("later state of 1"));
        box.base().put(quint32(3), QStringLiteral("lost sale"));
        box.base().put(quint32(4), QStringLiteral("lost, then made again"));
    }
    db.closeAll();
    QByteArray copy = test::readFile(boxFile());
    copy[ends[0] - 6] = char(copy[ends[0] - 6] ^ 0x10); // inside the frame of record 2
    // The box as the older version left it: cut before record 2, then written on.
    db.deleteBoxFromDisk(QStringLiteral("box"));
    {
        auto box = open();
        box.base().put(quint32(0), QStringLiteral("kept as it was"));
        box.base().put(quint32(1), QStringLiteral("changed since"));
        box.base().put(quint32(1), QStringLiteral("written on this till since"));
        box.base().put(quint32(4), QStringLiteral("made again"));
    }
    db.closeAll();
    const QString folder = filePath(QStringLiteral("recovery/2026-01-02_03-04-05"));
    ASSERT_TRUE(QDir().mkpath(folder));
    test::writeFile(folder + QStringLiteral("/box.box"), copy);
    ASSERT_TRUE(db.hasKeptCopy(QStringLiteral("box")));

    auto box = open();
    const auto text = [&](quint32 key) { return box.base().get(key).as<QString>(); };
    EXPECT_EQ(text(0), QStringLiteral("later state of 0"));
    EXPECT_EQ(text(1), QStringLiteral("written on this till since"));
    EXPECT_FALSE(box.base().containsKey(quint32(2)));
    EXPECT_EQ(text(3), QStringLiteral("lost sale"));
    EXPECT_EQ(text(4), QStringLiteral("made again"));
    const std::vector<BoxCut> cuts = db.takeCuts();
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].readBack, 2);
    EXPECT_EQ(cuts[0].leftOut, 2);
    EXPECT_FALSE(db.hasKeptCopy(QStringLiteral("box")));
}

// What may follow the last whole frame: a tail without any frame in it is a write that never
// finished (a power cut leaves zeros where the file's size reached the disk before its data) and
// is only cut; a tail with a whole frame in it is damage, and that frame is read back.
TEST_F(BoxTest, TailsAfterTheLastWholeFrame) {
    const QByteArray a = intFrame(0, 10);
    const QByteArray b = intFrame(1, 11);
    const QByteArray other = intFrame(2, 12);
    QByteArray random(4096, Qt::Uninitialized);
    QRandomGenerator generator(152);
    for (char &byte : random)
        byte = char(generator.bounded(256));
    ASSERT_GT(qFromLittleEndian<quint32>(random.constData()), quint32(random.size())) << "the seed's bytes";
    struct Case {
        const char *name;
        QByteArray tail;
        std::map<quint32, qint64> records; // every record after the opening
        bool damage;
    };
    const std::map<quint32, qint64> kept{{0, 10}, {1, 11}};
    const std::vector<Case> cases = {
        {"4,096 zeros", QByteArray(4096, '\0'), kept, false},
        {"one zero byte", QByteArray(1, '\0'), kept, false},
        {"random bytes", random, kept, false},
        {"a partial frame", other.left(other.size() / 2), kept, false},
        {"a partial frame, then zeros", other.left(5) + QByteArray(600, '\0'), kept, false},
        {"zeros, then a whole frame of another record", QByteArray(512, '\0') + other, {{0, 10}, {1, 11}, {2, 12}},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db.deleteBoxFromDisk(QStringLiteral("box"));
        QDir(filePath(QStringLiteral("recovery"))).removeRecursively();
        test::writeFile(boxFile(), a + b + c.tail);
        test::LogCapture log;
        auto box = open();
        std::map<quint32, qint64> records;
        for (const Key &key : box.keys())
            records[std::get<quint32>(key)] = box.base().get(key).as<qint64>();
        EXPECT_EQ(records, c.records);
        const std::vector<BoxCut> cuts = db.takeCuts();
        EXPECT_EQ(cuts.size(), c.damage ? 1u : 0u);
        EXPECT_EQ(log.contains(QStringLiteral("Recovering corrupted box.")), c.damage);
        EXPECT_EQ(QDir(filePath(QStringLiteral("recovery"))).exists(), c.damage) << "a copy only of damage";
        if (!c.damage)
            EXPECT_EQ(fileSize(), a.size() + b.size());
        box.base().put(quint32(9), qint64(99));
        EXPECT_EQ(reopen().length(), qsizetype(c.records.size() + 1));
        db.closeAll();
    }
}

// Frames after a damage may be stale: a block of the file written again with older bytes. The
// read-back never takes a state of a record older than the one the box holds, never makes again a
// record deleted before the damage, and never reads a copy twice, even when the marker beside the
// copy is lost and the box was written, compacted or emptied since.
TEST_F(BoxTest, StaleFramesAfterADamageBringNoOldStateBack) {
    std::map<QString, QByteArray> frames; // by name: the frame as the box wrote it
    {
        auto box = open();
        const auto write = [&](const char *name, const Key &key, std::optional<QString> text) {
            const qint64 before = fileSize();
            if (text)
                box.base().put(key, *text);
            else
                box.deleteKey(key);
            frames[QString::fromLatin1(name)] = test::readFile(boxFile()).mid(before);
        };
        write("sale open", QStringLiteral("sale"), QStringLiteral("open, 26.00 tendered"));
        write("sale done", QStringLiteral("sale"), QStringLiteral("completed"));
        write("line", QStringLiteral("line"), QStringLiteral("croissant"));
        write("line gone", QStringLiteral("line"), std::nullopt);
        write("note", QStringLiteral("note"), QStringLiteral("first"));
        write("note later", QStringLiteral("note"), QStringLiteral("second"));
        write("lost", QStringLiteral("lost"), QStringLiteral("a sale after the damage"));
    }
    db.closeAll();
    QByteArray damaged = frames["lost"];
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x08);
    const QByteArray before = frames["sale open"] + frames["sale done"] + frames["line"] + frames["line gone"] +
                              frames["note"];
    using State = std::map<QString, QString>;
    struct Case {
        const char *name;
        QByteArray after; // what follows the damaged frame
        State records;
    };
    const State base{{QStringLiteral("sale"), QStringLiteral("completed")},
                     {QStringLiteral("note"), QStringLiteral("first")}};
    State withLater = base;
    withLater[QStringLiteral("note")] = QStringLiteral("second");
    const std::vector<Case> cases = {
        {"an older frame of the same key", frames["sale open"], base},
        {"the frame of a key deleted before the damage", frames["line"], base},
        {"a repeated deletion, then a true change", frames["line gone"] + frames["note later"],
         withLater},
        {"a true later state, then an older repeat", frames["note later"] + frames["sale open"], withLater},
        {"stale repeats around a true change", frames["sale open"] + frames["note later"] + frames["line"],
         withLater},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db.deleteBoxFromDisk(QStringLiteral("box"));
        QDir(filePath(QStringLiteral("recovery"))).removeRecursively();
        test::writeFile(boxFile(), before + damaged + c.after);
        auto box = open();
        State records;
        for (const Key &key : box.keys())
            records[std::get<QString>(key)] = box.base().get(key).as<QString>();
        EXPECT_EQ(records, c.records);
        db.takeCuts();
        db.closeAll();
    }

    // A copy read back, the marker beside it lost: a second opening reads nothing of it again,
    // whatever the box went through since.
    enum class Since { written, compacted, emptied };
    for (const Since since : {Since::written, Since::compacted, Since::emptied}) {
        SCOPED_TRACE(int(since));
        db.deleteBoxFromDisk(QStringLiteral("box"));
        QDir(filePath(QStringLiteral("recovery"))).removeRecursively();
        test::writeFile(boxFile(), before + damaged + frames["note later"] + frames["lost"]);
        QString copy;
        {
            auto box = open();
            const std::vector<BoxCut> cuts = db.takeCuts();
            ASSERT_EQ(cuts.size(), 1u);
            copy = cuts[0].keptCopy;
            EXPECT_EQ(box.base().get(QStringLiteral("lost")).as<QString>(), QStringLiteral("a sale after the damage"));
            box.deleteKey(QStringLiteral("lost")); // the sale was done with, and removed
            box.base().put(QStringLiteral("note"), QStringLiteral("first")); // and a change went back
            if (since == Since::compacted) {
                fillToTheEdgeOfCompaction(box);
                box.base().put(quint32(0), qint64(2));
                ASSERT_LT(fileSize(), 40000) << "compacted";
            }
            if (since == Since::emptied)
                box.base().clear();
        }
        db.closeAll();
        const QString marker = QFileInfo(copy).absolutePath() + QStringLiteral("/box.read");
        ASSERT_TRUE(QFile::remove(marker));
        ASSERT_TRUE(db.hasKeptCopy(QStringLiteral("box")));
        auto box = open();
        EXPECT_FALSE(box.base().containsKey(QStringLiteral("lost")));
        if (since != Since::emptied)
            EXPECT_EQ(box.base().get(QStringLiteral("note")).as<QString>(), QStringLiteral("first"));
        else
            EXPECT_TRUE(box.isEmpty());
        EXPECT_TRUE(db.takeCuts().empty());
        EXPECT_TRUE(QFile::exists(marker)) << "marked again";
        EXPECT_FALSE(db.hasKeptCopy(QStringLiteral("box")));
        db.closeAll();
    }
}

// A damaged file that cannot be kept first is not cut: its opening fails, and the file stays
// as it was for the recovery that moves every box aside.
TEST_F(BoxTest, DamagedFileThatCannotBeKeptIsNotCut) {
    {
        auto box = open();
        box.base().add(QStringLiteral("first"));
        box.base().add(QStringLiteral("second"));
    }
    db.closeAll();
    QByteArray damaged = test::readFile(boxFile());
    damaged[damaged.size() - 6] = char(damaged[damaged.size() - 6] ^ 0x01);
    test::writeFile(boxFile(), damaged);
    // A plain file where the recovery folder would go.
    test::writeFile(filePath(QStringLiteral("recovery")), "in the way");

    EXPECT_THROW(open(), DbError);
    EXPECT_EQ(test::readFile(boxFile()), damaged);
    EXPECT_TRUE(db.takeCuts().empty());
}

// The data folder and every box and lock file are readable by their owner only, also when an
// earlier version left them open to every account.
TEST_F(BoxTest, FilesAndFolderAreTheOwnersOnly) {
    const auto mode = [](const QString &path) { return QFileInfo(path).permissions() & 0x7077; };
    const auto ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto ownerFolder = ownerFile | QFileDevice::ExeOwner;
    const QString folder = filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto everyone =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(folder, everyone | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                  QFileDevice::ExeOther));
    test::writeFile(folder + QStringLiteral("/old.box"), QByteArray());
    ASSERT_TRUE(QFile::setPermissions(folder + QStringLiteral("/old.box"), everyone));

    BoxDatabase database;
    configure(database);
    database.setDirectory(folder);
    database.openBox<Record>(QStringLiteral("old"));
    database.openBox<Record>(QStringLiteral("fresh")).base().add(qint64(1));
    EXPECT_EQ(mode(folder), ownerFolder);
    EXPECT_EQ(mode(folder + QStringLiteral("/old.box")), ownerFile);
    EXPECT_EQ(mode(folder + QStringLiteral("/fresh.box")), ownerFile);
    EXPECT_EQ(mode(folder + QStringLiteral("/fresh.lock")), ownerFile);
}

// Opening reads a large file a window at a time: frames that cross the end of a window, a frame
// larger than a window, and damage or a cut well past the first window read as from one buffer.
TEST_F(BoxTest, LargeFilesReadAcrossWindows) {
    const auto textFrame = [](quint32 key, const QByteArray &text) {
        return frame(intKey(key) + '\x04' + le32(quint32(text.size())) + text);
    };
    // 400 frames of just over 7 kB (2.8 MB, the window ends falling inside frames), then one of
    // 1.5 MB, then a few small ones.
    std::vector<QByteArray> frames;
    std::vector<QString> texts;
    for (quint32 k = 0; k < 400; ++k) {
        texts.push_back(QString(7001 + int(k % 7), QChar(u'a' + int(k % 26))));
        frames.push_back(textFrame(k, texts.back().toLatin1()));
    }
    texts.push_back(QString(1500000, u'L'));
    frames.push_back(textFrame(400, texts.back().toLatin1()));
    for (quint32 k = 401; k < 405; ++k) {
        texts.push_back(QStringLiteral("tail %1").arg(k));
        frames.push_back(textFrame(k, texts.back().toLatin1()));
    }
    const auto bytesOf = [&](size_t count) {
        QByteArray bytes;
        for (size_t i = 0; i < count; ++i)
            bytes += frames[i];
        return bytes;
    };
    QByteArray damaged = frames[250];
    damaged[100] = char(damaged[100] ^ 0x01);
    QByteArray damagedLarge = frames[400];
    damagedLarge[1200000] = char(damagedLarge[1200000] ^ 0x01);
    struct Case {
        const char *name;
        QByteArray file;
        size_t keptFrames;  // the frames before the cut
        bool readsBackNext; // and the frame after the damaged one, read back
        bool damage;        // else only an unfinished write, or nothing, was cut
    };
    const std::vector<Case> cases = {
        {"all good", bytesOf(frames.size()), frames.size(), false, false},
        {"bad check value past the first window", bytesOf(250) + damaged + frames[251], 250, true, true},
        {"bad check value inside the frame larger than a window", bytesOf(400) + damagedLarge + frames[401],
         400, true, true},
        {"cut inside the frame larger than a window", bytesOf(400) + frames[400].left(1400000), 400, false, false},
        {"cut in the last frame", bytesOf(frames.size()).chopped(3), frames.size() - 1, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db.deleteBoxFromDisk(QStringLiteral("box"));
        test::writeFile(boxFile(), c.file);
        test::LogCapture log;
        auto box = open();
        ASSERT_EQ(box.length(), qsizetype(c.keptFrames + (c.readsBackNext ? 1 : 0)));
        for (size_t i = 0; i < c.keptFrames; ++i)
            ASSERT_EQ(box.base().get(quint32(i)).as<QString>(), texts[i]) << i;
        if (c.readsBackNext)
            EXPECT_EQ(box.base().get(quint32(c.keptFrames + 1)).as<QString>(), texts[c.keptFrames + 1]);
        EXPECT_EQ(recordBytes(),
                  bytesOf(c.keptFrames).size() + (c.readsBackNext ? frames[c.keptFrames + 1].size() : 0));
        EXPECT_EQ(log.contains(QStringLiteral("Recovering corrupted box.")), c.damage);
        db.takeCuts();
        db.closeAll();
    }
}

// A checked frame that cannot be decoded fails the opening and is not repaired.
TEST_F(BoxTest, UndecodableFrameFailsTheOpening) {
    const QByteArray good = intFrame(0, 1);
    struct Case {
        const char *name;
        QByteArray frame;
        QString message;
    };
    const std::vector<Case> cases = {
        {"invalid key byte", frame(QByteArray("\x02\x00", 2)),
         QStringLiteral("Unsupported key type. Frame might be corrupted.")},
        {"type byte without encoder", frame(intKey(1) + '\x21' + '\0'),
         QStringLiteral("Cannot read, unknown typeId: 33. Did you forget to register an adapter?")},
        {"value longer than the frame", frame(intKey(1) + '\x04' + le32(50) + "abc"),
         QStringLiteral("Not enough bytes available.")},
        {"malformed UTF-8", frame(intKey(1) + '\x04' + le32(1) + '\xff'), QString()},
        {"record field of the wrong type", frame(intKey(1) + QByteArray("\x47\x01\x00\x03\x01", 5)),
         QStringLiteral("guid is not a text")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = good + c.frame + good;
        test::writeFile(boxFile(), file);
        try {
            open();
            ADD_FAILURE() << "opened";
        } catch (const Error &e) {
            if (!c.message.isEmpty()) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
        EXPECT_FALSE(db.isBoxOpen(QStringLiteral("box")));
        EXPECT_FALSE(QFile::exists(filePath(QStringLiteral("box.lock"))));
        EXPECT_EQ(test::readFile(boxFile()), file) << "not cut";
    }
}

// A file of many frames cut at every byte offset opens with exactly the frames wholly before the
// cut, and takes later writes.
TEST_F(BoxTest, CutAtEveryOffsetKeepsTheWholeFramesBeforeIt) {
    struct Op {
        Key key;
        std::optional<Value> value;
    };
    const std::vector<Op> ops = {
        {quint32(0), qint64(1)},
        {quint32(1), QStringLiteral("one")},
        {QStringLiteral("name"), true},
        {quint32(0), 2.5},
        {quint32(2), MixedList{Value(), qint64(3)}},
        {quint32(1), std::nullopt},
        {quint32(3), QStringLiteral("d\u00e9j\u00e0")},
        {QStringLiteral("name"), std::nullopt},
        {quint32(1), std::vector<qint64>{4, 5}},
        {quint32(4), Map{{QStringLiteral("k"), false}}},
    };
    std::vector<qint64> ends;
    {
        auto box = open();
        for (const Op &op : ops) {
            if (op.value)
                box.base().put(op.key, *op.value);
            else
                box.deleteKey(op.key);
            ends.push_back(fileSize());
        }
    }
    db.closeAll();
    const QByteArray whole = test::readFile(boxFile());
    ASSERT_EQ(whole.size(), ends.back());

    for (qint64 cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        test::writeFile(boxFile(), whole.left(cut));
        std::map<Key, Value, KeyLess> expected;
        qint64 kept = 0;
        for (size_t i = 0; i < ops.size() && ends[i] <= cut; ++i) {
            if (ops[i].value)
                expected[ops[i].key] = *ops[i].value;
            else
                expected.erase(ops[i].key);
            kept = ends[i];
        }
        {
            test::LogCapture log;
            auto box = open();
            ASSERT_TRUE(box.base().toMap() == expected);
            EXPECT_EQ(fileSize(), kept);
            // A file that ends inside a frame is an append a kill left unfinished, not damage.
            EXPECT_FALSE(log.contains(QStringLiteral("Recovering corrupted box.")));
            EXPECT_EQ(log.lines().join(u'\n').contains(QStringLiteral("Cut an unfinished write")), kept != cut);
            box.base().put(quint32(100), qint64(cut));
        }
        expected[quint32(100)] = qint64(cut);
        ASSERT_TRUE(reopen().base().toMap() == expected);
        db.closeAll();
    }
}

// Over a file of many frames, the first problem in file order decides between repair and failure.
TEST_F(BoxTest, FirstProblemInFileOrderDecides) {
    constexpr quint32 count = 3000;
    QByteArray intact;
    std::vector<qint64> offsets;
    for (quint32 i = 0; i < count; ++i) {
        offsets.push_back(intact.size());
        intact += intFrame(i, i);
    }
    const QByteArray undecodable = frame(intKey(0) + '\x04' + le32(4) + QByteArray(4, '\xff'));
    auto withBadCheck = [&](QByteArray file, quint32 frameIndex) -> QByteArray {
        file[offsets[frameIndex] + 6] = char(file[offsets[frameIndex] + 6] ^ 0x40);
        return file;
    };
    auto withUndecodable = [&](QByteArray file, quint32 frameIndex) -> QByteArray {
        return file.left(offsets[frameIndex]) + undecodable +
               file.mid(offsets[frameIndex] + undecodable.size());
    };
    ASSERT_EQ(undecodable.size(), intact.size() / count) << "the same size as the frames it replaces";
    // The frames after a damaged one are read back, but for one that does not decode.
    struct Case {
        const char *name;
        QByteArray file;
        std::vector<quint32> lost; // empty with failing: the opening fails
        bool fails;
    };
    const std::vector<Case> cases = {
        {"intact", intact, {}, false},
        {"bad check value late", withBadCheck(intact, 2000), {2000}, false},
        {"bad check value early, undecodable later", withUndecodable(withBadCheck(intact, 500), 2500),
         {500, 2500}, false},
        {"undecodable early, bad check value later", withBadCheck(withUndecodable(intact, 700), 2800), {}, true},
        {"cut inside the last frame", intact.left(intact.size() - 3), {count - 1}, false},
    };
    const qint64 frameSize = intact.size() / count;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db.deleteBoxFromDisk(QStringLiteral("box"));
        test::writeFile(boxFile(), c.file);
        if (c.fails) {
            EXPECT_THROW(open(), DbError);
            EXPECT_EQ(fileSize(), c.file.size());
            continue;
        }
        auto box = open();
        ASSERT_EQ(box.length(), qsizetype(count - c.lost.size()));
        for (quint32 i = 0; i < count; ++i) {
            const bool lost = std::find(c.lost.begin(), c.lost.end(), i) != c.lost.end();
            ASSERT_EQ(box.base().containsKey(i), !lost) << i;
            if (!lost)
                ASSERT_TRUE(box.base().get(i) == Value(qint64(i))) << i;
        }
        EXPECT_EQ(recordBytes(), qint64(count - c.lost.size()) * frameSize);
        db.takeCuts();
        db.closeAll();
    }
}

TEST_F(BoxTest, LeftOverCompactionFile) {
    const QString compaction = boxFile() + u'c';
    {
        // Interrupted before the rename: the box file holds the truth.
        test::writeFile(boxFile(), intFrame(0, 1));
        test::writeFile(compaction, intFrame(0, 2));
        test::LogCapture log;
        auto box = open();
        EXPECT_FALSE(QFile::exists(compaction));
        EXPECT_TRUE(box.base().get(quint32(0)) == Value(qint64(1)));
        EXPECT_FALSE(log.contains(QStringLiteral("Restoring compacted file.")));
    }
    db.deleteBoxFromDisk(QStringLiteral("box"));
    {
        test::writeFile(compaction, intFrame(0, 2));
        test::LogCapture log;
        auto box = open();
        EXPECT_FALSE(QFile::exists(compaction));
        EXPECT_TRUE(QFile::exists(boxFile()));
        EXPECT_TRUE(box.base().get(quint32(0)) == Value(qint64(2)));
        EXPECT_TRUE(log.contains(QStringLiteral("Restoring compacted file.")));
    }
}

// ---- writing ----

TEST_F(BoxTest, KeysAfterClearAndAfterDeletingTheLargest) {
    auto box = open();
    EXPECT_EQ(box.base().add(qint64(0)), 0u);
    EXPECT_EQ(box.base().add(qint64(1)), 1u);
    EXPECT_EQ(box.clear(), 2);
    EXPECT_EQ(fileSize(), 0);
    EXPECT_EQ(box.base().add(qint64(0)), 0u);
    EXPECT_EQ(box.base().addAll({qint64(1), qint64(2), qint64(3), qint64(4), qint64(5)}),
              (std::vector<quint32>{1, 2, 3, 4, 5}));
    box.deleteKey(quint32(5));
    EXPECT_EQ(box.base().add(qint64(6)), 6u);
    // A text key leaves the integer keys alone.
    box.base().put(QStringLiteral("x"), qint64(7));
    EXPECT_EQ(box.base().add(qint64(8)), 7u);
    // An integer key put directly is never given out by a later add.
    box.base().put(quint32(20), qint64(9));
    EXPECT_EQ(box.base().add(qint64(10)), 21u);
    // The counter is rebuilt from the frames in the file.
    EXPECT_EQ(reopen().base().add(qint64(11)), 22u);
}

TEST_F(BoxTest, PositionsFollowKeyOrder) {
    auto box = open();
    box.base().putAll({{QStringLiteral("b"), qint64(1)},
                       {quint32(7), qint64(2)},
                       {QStringLiteral("a"), qint64(3)},
                       {quint32(2), qint64(4)}});
    EXPECT_EQ(box.keys(),
              (std::vector<Key>{quint32(2), quint32(7), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(box.base().values() == (std::vector<Value>{qint64(4), qint64(2), qint64(3), qint64(1)}));
    EXPECT_EQ(box.keyAt(2), Key(QStringLiteral("a")));
    EXPECT_TRUE(box.base().valueAt(1) == Value(qint64(2)));

    box.base().putAt(2, qint64(30));
    EXPECT_TRUE(box.base().get(QStringLiteral("a")) == Value(qint64(30)));
    box.deleteAt(0);
    EXPECT_FALSE(box.containsKey(quint32(2)));
    EXPECT_THROW(box.base().putAt(3, qint64(0)), RangeError);
    EXPECT_THROW(box.deleteAt(-1), RangeError);
    EXPECT_THROW(box.keyAt(3), RangeError);
    EXPECT_TRUE(box.base().get(quint32(99)).isNull());

    const auto map = reopen().base().toMap();
    EXPECT_EQ(map.size(), 3u);
    EXPECT_TRUE(map.at(QStringLiteral("a")) == Value(qint64(30)));
}

TEST_F(BoxTest, AddingSeveralIsOneWrite) {
    int writes = 0;
    db.setFileOpener([&writes](const QString &path, FileMode mode) -> std::unique_ptr<BoxFile> {
        class Counting : public FailingFile {
        public:
            Counting(std::unique_ptr<BoxFile> f, int &n)
                : FailingFile(std::move(f), std::make_shared<FailSwitch>(), false)
                , m_n(n) {}
            void write(qint64 offset, const char *data, qint64 count) override {
                ++m_n;
                FailingFile::write(offset, data, count);
            }
            int &m_n;
        };
        return std::make_unique<Counting>(openPosixBoxFile(path, mode), writes);
    });
    auto box = open();
    std::vector<Value> values(314, Value(QStringLiteral("tax")));
    EXPECT_EQ(box.base().addAll(values).back(), 313u);
    EXPECT_EQ(writes, 1);
    box.base().putAll({{quint32(0), qint64(1)}, {quint32(1), qint64(2)}});
    box.deleteAll({quint32(0), quint32(1), quint32(999)});
    EXPECT_EQ(writes, 3);
    box.deleteAll({quint32(999)});
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(reopen().length(), 312);
}

// A write that fails leaves the index, the counters and the file end as they were, and the box
// goes on working.
TEST_F(BoxTest, FailedWriteIsUndone) {
    const auto failSwitch = installFailSwitch();
    auto box = db.openBox<test::LocalConfig>(QStringLiteral("box"));
    auto first = test::makeConfig(QStringLiteral("first"));
    auto second = test::makeConfig(QStringLiteral("second"));
    box.addAll({first, second});
    const QByteArray before = test::readFile(boxFile());

    failSwitch->failBoxWrite = true;
    auto replacement = test::makeConfig(QStringLiteral("replacement"));
    auto added = test::makeConfig(QStringLiteral("added"));
    EXPECT_THROW(box.put(quint32(0), replacement), DbError);
    EXPECT_THROW(box.add(added), DbError);
    EXPECT_THROW(box.deleteAll({quint32(0), quint32(1)}), DbError);
    EXPECT_THROW(box.putAll({{quint32(1), replacement}, {quint32(5), added}}), DbError);
    first->guid = QStringLiteral("edited");
    EXPECT_THROW(first->save(), DbError);

    EXPECT_EQ(test::readFile(boxFile()), before);
    EXPECT_EQ(box.values(), (std::vector<std::shared_ptr<test::LocalConfig>>{first, second}));
    EXPECT_EQ(first->key(), Key(quint32(0)));
    EXPECT_EQ(second->key(), Key(quint32(1)));
    EXPECT_FALSE(replacement->isInBox());
    EXPECT_FALSE(added->isInBox());

    failSwitch->failBoxWrite = false;
    EXPECT_EQ(box.add(added), 2u) << "the failed add gave back its key";
    first->save();
    db.closeAll();
    auto again = db.openBox<test::LocalConfig>(QStringLiteral("box"));
    ASSERT_EQ(again.length(), 3);
    EXPECT_EQ(again.get(quint32(0))->guid, QStringLiteral("edited"));
    EXPECT_EQ(again.get(quint32(2))->guid, QStringLiteral("added"));
}

// The keys of the last writes, for indexes that catch up by them.
TEST_F(BoxTest, RemembersTheKeysOfItsLastWrites) {
    const auto failSwitch = installFailSwitch();
    auto box = open();
    const quint64 start = box.changeCount();
    box.base().addAll({Value(qint64(1)), Value(qint64(2))});
    box.base().put(QStringLiteral("name"), Value(qint64(3)));
    box.deleteAll({quint32(0), quint32(999)}); // the missing key is no write
    const quint64 afterDelete = box.changeCount();
    failSwitch->failBoxWrite = true;
    EXPECT_THROW(box.base().put(quint32(7), Value(qint64(4))), DbError);
    failSwitch->failBoxWrite = false;
    box.base().put(quint32(1), Value(qint64(5)));

    using Keys = std::vector<Key>;
    EXPECT_EQ(box.base().keysWrittenSince(start),
              (Keys{quint32(0), quint32(1), QStringLiteral("name"), quint32(0), quint32(1)}));
    EXPECT_EQ(box.base().keysWrittenSince(afterDelete), Keys{quint32(1)});
    EXPECT_EQ(box.base().keysWrittenSince(box.changeCount()), Keys{});
    EXPECT_EQ(box.base().keysWrittenSince(box.changeCount() + 1), std::nullopt);

    // A clear, or more keys than it keeps, forgets what came before.
    const quint64 beforeClear = box.changeCount();
    box.clear();
    EXPECT_EQ(box.base().keysWrittenSince(beforeClear), std::nullopt);
    EXPECT_EQ(box.base().keysWrittenSince(box.changeCount()), Keys{});
    const quint64 beforeMany = box.changeCount();
    box.base().add(Value(qint64(6)));
    box.base().addAll(std::vector<Value>(BoxBase::kRememberedKeys, Value(qint64(7))));
    EXPECT_EQ(box.base().keysWrittenSince(beforeMany), std::nullopt);
    const quint64 afterMany = box.changeCount();
    box.base().add(Value(qint64(8)));
    EXPECT_EQ(box.base().keysWrittenSince(afterMany)->size(), 1u);
}

// A watcher sees each write that changed the box once it is complete, with its keys remembered;
// a failed write, a write that changed nothing and a clear call none, what it throws leaves the
// write done, and after unwatchWrites it is called no more.
TEST_F(BoxTest, WatchersSeeEachCompleteWrite) {
    const auto failSwitch = installFailSwitch();
    auto box = open();
    using Keys = std::vector<Key>;
    std::vector<std::pair<quint64, Keys>> seen;
    quint64 last = box.changeCount();
    const quint64 watch = box.base().watchWrites([&] {
        seen.emplace_back(box.changeCount(), box.base().keysWrittenSince(last).value_or(Keys{}));
        last = box.changeCount();
        EXPECT_EQ(size_t(box.length()), box.base().keys().size());
    });
    bool throws = true;
    const quint64 thrower = box.base().watchWrites([&] {
        if (throws)
            throw DbError(QStringLiteral("watcher"));
    });
    box.base().addAll({Value(qint64(1)), Value(qint64(2))});
    box.base().put(QStringLiteral("name"), Value(qint64(3)));
    EXPECT_TRUE(box.base().get(QStringLiteral("name")) == Value(qint64(3))) << "the write stays done";
    box.deleteAll({quint32(999)}); // no write
    failSwitch->failBoxWrite = true;
    EXPECT_THROW(box.base().put(quint32(7), Value(qint64(4))), DbError);
    failSwitch->failBoxWrite = false;
    box.deleteKey(quint32(0));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].second, (Keys{quint32(0), quint32(1)}));
    EXPECT_EQ(seen[1].second, Keys{QStringLiteral("name")});
    EXPECT_EQ(seen[2].first, box.changeCount());
    EXPECT_EQ(seen[2].second, Keys{quint32(0)});

    box.clear();
    EXPECT_EQ(seen.size(), 3u);
    box.base().unwatchWrites(watch);
    box.base().unwatchWrites(thrower);
    box.base().add(Value(qint64(5)));
    EXPECT_EQ(seen.size(), 3u);

    // A watcher that stops watching and starts another while it runs: both are safe, and the new
    // one sees the next write.
    int selfRemoved = 0, added = 0;
    quint64 once = 0;
    once = box.base().watchWrites([&] {
        ++selfRemoved;
        box.base().unwatchWrites(once);
        box.base().watchWrites([&] { ++added; });
    });
    box.base().add(Value(qint64(6)));
    box.base().add(Value(qint64(7)));
    EXPECT_EQ(selfRemoved, 1);
    EXPECT_GE(added, 1);
}

// A large box keeps the keys of as many writes as half its records hold, so that an index many
// writes behind still catches up by them.
TEST_F(BoxTest, ALargeBoxRemembersTheKeysOfManyWrites) {
    auto box = open();
    box.base().addAll(std::vector<Value>(12000, Value(qint64(1))));
    EXPECT_EQ(box.base().rememberedKeys(), 6000);
    const quint64 start = box.changeCount();
    for (quint32 key = 0; key < 5000; ++key)
        box.base().put(key, Value(qint64(2)));
    const auto written = box.base().keysWrittenSince(start);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->size(), 5000u);
    EXPECT_EQ(written->front(), Key(quint32(0)));
    EXPECT_EQ(written->back(), Key(quint32(4999)));
    EXPECT_EQ(box.base().keysWrittenSince(start + 4990)->size(), 10u);

    // One key more than it keeps forgets the first write.
    for (quint32 key = 0; key < 1001; ++key)
        box.base().put(key, Value(qint64(3)));
    EXPECT_EQ(box.base().keysWrittenSince(start), std::nullopt);
    EXPECT_EQ(box.base().keysWrittenSince(start + 1)->size(), 6000u);
}

// ---- compaction ----

TEST_F(BoxTest, CompactsAboveSixtyStaleFramesAndFifteenPercent) {
    struct Case {
        int entries;
        int replacements;
        bool compacts;
    };
    for (const Case c : {Case{400, 61, true}, Case{500, 61, false}, Case{400, 60, false}}) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries, " << c.replacements << " replacements");
        db.deleteBoxFromDisk(QStringLiteral("box"));
        auto box = open();
        box.base().addAll(std::vector<Value>(c.entries, Value(qint64(0))));
        const qint64 full = fileSize();
        const qint64 frameSize = full / c.entries;
        for (int i = 0; i < c.replacements; ++i)
            box.base().put(quint32(i * 3), qint64(i + 1));
        EXPECT_EQ(fileSize(), c.compacts ? full : full + c.replacements * frameSize);
        EXPECT_FALSE(QFile::exists(boxFile() + u'c'));
        // The entries know their new places: a second round copies the right bytes again.
        for (int i = 0; i < 61; ++i)
            box.base().put(quint32(i * 5 + 1), qint64(-i));
        std::map<Key, Value, KeyLess> expected = box.base().toMap();
        EXPECT_TRUE(reopen().base().toMap() == expected);
        db.closeAll();
    }
}

TEST_F(BoxTest, EmptiedBoxIsCompacted) {
    auto box = open();
    box.base().addAll(std::vector<Value>(61, Value(true)));
    for (quint32 key = 0; key < 60; ++key)
        box.deleteKey(key);
    EXPECT_GT(fileSize(), 0);
    box.deleteKey(quint32(60));
    EXPECT_EQ(fileSize(), 0);
}

TEST_F(BoxTest, FailedCompactionKeepsTheBoxFileAndIndex) {
    const auto failSwitch = installFailSwitch();
    auto box = open();
    fillToTheEdgeOfCompaction(box);
    const qint64 before = fileSize();

    failSwitch->failCompactionWrite = true;
    EXPECT_THROW(box.base().put(quint32(60), qint64(1)), DbError);
    EXPECT_TRUE(box.base().get(quint32(60)) == Value(qint64(1))) << "the write itself went through";
    EXPECT_GT(fileSize(), before);
    EXPECT_FALSE(QFile::exists(boxFile() + u'c'));

    failSwitch->failCompactionWrite = false;
    box.base().put(quint32(61), qint64(1));
    EXPECT_EQ(fileSize(), before / 460 * 400) << "compacted on the next write";
    EXPECT_EQ(reopen().base().get(quint32(61)).as<qint64>(), 1);
}

TEST_F(BoxTest, CompactionThatMeetsTheEndOfTheFileFails) {
    const auto failSwitch = installFailSwitch();
    auto box = open();
    fillToTheEdgeOfCompaction(box);
    failSwitch->readableBytes = fileSize() / 2;
    try {
        box.base().put(quint32(60), qint64(1));
        ADD_FAILURE() << "no error";
    } catch (const DbError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not compact box: Unexpected EOF."));
    }
    EXPECT_FALSE(QFile::exists(boxFile() + u'c'));
    EXPECT_EQ(fileSize() % 461, 0) << "left as it was";
    failSwitch->readableBytes = -1;
    EXPECT_EQ(reopen().length(), 400);
}

// ---- stored objects ----

// A box read a part at a time, each part decoded ahead of the reads, reads as the box read whole:
// its keys in another order than its frames in the file, stale frames and large ones between them,
// parts that overlap, go past the end or come after a write that moved the records along.
TEST_F(BoxTest, DecodingAheadInPartsReadsEveryRecordAsItWasStored) {
    const auto keyOf = [](int i) { return Key(QStringLiteral("k%1").arg(i, 5, 10, QChar(u'0'))); };
    const auto guidOf = [](int i, int version) {
        // Every 97th record is large: its frame is wider than the gaps read across.
        const QString text = QStringLiteral("guid %1 v%2").arg(i).arg(version);
        return i % 97 == 0 ? text + QString(9000, QChar(u'x')) : text;
    };
    constexpr int kRecords = 3000;
    std::map<Key, QString, KeyLess> expected;
    {
        auto box = db.openBox<test::LocalConfig>(QStringLiteral("box"));
        // Written from the last key to the first, 250 a write; then one in ten written again.
        Box<test::LocalConfig>::Entries batch;
        for (int i = kRecords - 1; i >= 0; --i) {
            batch.emplace_back(keyOf(i), test::makeConfig(guidOf(i, 0), i % 2 == 0));
            expected[keyOf(i)] = guidOf(i, 0);
            if (batch.size() == 250 || i == 0) {
                box.putAll(batch);
                batch.clear();
            }
        }
        for (int i = 5; i < kRecords; i += 10) {
            box.put(keyOf(i), test::makeConfig(guidOf(i, 1), i % 2 == 0));
            expected[keyOf(i)] = guidOf(i, 1);
        }
    }
    const auto checkAll = [&](const Box<test::LocalConfig> &box) {
        ASSERT_EQ(box.length(), qsizetype(expected.size()));
        qsizetype position = 0;
        for (const auto &[key, guid] : expected) {
            const std::shared_ptr<test::LocalConfig> record = box.valueAt(position);
            ASSERT_TRUE(record) << position;
            EXPECT_EQ(record->guid, guid) << position;
            EXPECT_EQ(record->key(), key) << position;
            EXPECT_EQ(record->box(), &box.base()) << position;
            ++position;
        }
    };
    struct Part {
        qsizetype from;
        qsizetype count;
    };
    struct Case {
        const char *name;
        std::vector<Part> parts;
        bool writeBetween; // a record put before the parts' positions after the first part
    };
    const std::vector<Case> cases = {
        {"parts one after the other", {{0, 700}, {700, 700}, {1400, 700}, {2100, 700}, {2800, 700}}, false},
        {"overlapping parts and one past the end", {{0, 2000}, {1000, 4096}, {2990, 100}, {5000, 10}}, false},
        {"nothing asked", {{-5, 10}, {10, 0}, {20, -3}}, false},
        {"a write between the parts", {{0, 1500}, {1500, 1600}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db.closeAll();
        auto box = db.openBox<test::LocalConfig>(QStringLiteral("box"));
        for (std::size_t part = 0; part < c.parts.size(); ++part) {
            box.decodeAhead(c.parts[part].from, c.parts[part].count);
            if (c.writeBetween && part == 0) {
                box.put(Key(QStringLiteral("a first")), test::makeConfig(QStringLiteral("first")));
                expected[Key(QStringLiteral("a first"))] = QStringLiteral("first");
            }
        }
        checkAll(box);
        // The whole read that follows finds nothing changed.
        const std::vector<std::shared_ptr<test::LocalConfig>> values = box.values();
        ASSERT_EQ(values.size(), expected.size());
        auto guid = expected.begin();
        for (const auto &record : values)
            ASSERT_EQ(record->guid, (guid++)->second);
    }
}

TEST_F(BoxTest, StoredObjectsKnowTheirBoxAndKey) {
    auto box = db.openBox<test::LocalConfig>(QStringLiteral("box"));
    auto config = test::makeConfig(QStringLiteral("a"));
    try {
        config->save();
        ADD_FAILURE() << "saved";
    } catch (const DbError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("This object is currently not in a box."));
    }
    EXPECT_THROW(config->remove(), DbError);

    EXPECT_EQ(box.add(config), 0u);
    EXPECT_TRUE(config->isInBox());
    EXPECT_EQ(config->box(), &box.base());
    EXPECT_EQ(config->key(), Key(quint32(0)));
    EXPECT_EQ(box.get(quint32(0)), config) << "the very object";

    config->isOnline = false;
    config->save();
    EXPECT_EQ(box.length(), 1);

    // A replaced object leaves the box.
    auto replacement = test::makeConfig(QStringLiteral("b"));
    box.put(quint32(0), replacement);
    EXPECT_FALSE(config->isInBox());
    EXPECT_EQ(replacement->key(), Key(quint32(0)));
    replacement->remove();
    EXPECT_FALSE(replacement->isInBox());
    EXPECT_TRUE(box.isEmpty());

    box.add(config);
    db.closeAll();
    auto again = db.openBox<test::LocalConfig>(QStringLiteral("box"));
    ASSERT_EQ(again.length(), 1);
    EXPECT_EQ(again.valueAt(0)->isOnline, false);
    EXPECT_TRUE(again.valueAt(0)->isInBox());
}

TEST_F(BoxTest, AnObjectLivesInOneBoxUnderOneKey) {
    auto first = db.openBox<test::LocalConfig>(QStringLiteral("first"));
    auto second = db.openBox<test::LocalConfig>(QStringLiteral("second"));
    auto config = test::makeConfig(QStringLiteral("a"));
    first.put(quint32(3), config);
    const qint64 size = fileSize(QStringLiteral("second"));

    EXPECT_THROW(second.add(config), DbError);
    EXPECT_THROW(first.put(quint32(4), config), DbError);
    EXPECT_TRUE(second.isEmpty());
    EXPECT_EQ(fileSize(QStringLiteral("second")), size);

    // Within one call, a failing frame undoes the frames before it.
    auto other = test::makeConfig(QStringLiteral("b"));
    auto twice = test::makeConfig(QStringLiteral("c"));
    EXPECT_THROW(second.putAll({{quint32(0), other}, {quint32(1), twice}, {quint32(2), twice}}), DbError);
    EXPECT_TRUE(second.isEmpty());
    EXPECT_FALSE(other->isInBox());
    EXPECT_FALSE(twice->isInBox());
    EXPECT_EQ(fileSize(QStringLiteral("second")), size);

    EXPECT_EQ(first.clear(), 1);
    EXPECT_FALSE(config->isInBox());
    second.add(config);
    EXPECT_EQ(config->box(), &second.base());
}

// ---- closing, names and look-ups ----

TEST_F(BoxTest, ClosedBoxRefusesEveryOperation) {
    auto box = db.openBox<test::LocalConfig>(QStringLiteral("box"));
    auto config = test::makeConfig(QStringLiteral("a"));
    box.add(config);
    box.close();
    box.close();
    EXPECT_FALSE(box.isOpen());
    EXPECT_FALSE(db.isBoxOpen(QStringLiteral("box")));
    EXPECT_FALSE(QFile::exists(filePath(QStringLiteral("box.lock"))));
    const std::vector<std::function<void()>> calls = {
        [&] { box.values(); },
        [&] { box.length(); },
        [&] { box.get(quint32(0)); },
        [&] { box.add(test::makeConfig(QStringLiteral("b"))); },
        [&] { box.deleteKey(quint32(0)); },
        [&] { box.clear(); },
        [&] { config->save(); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        try {
            calls[i]();
            ADD_FAILURE() << "call " << i << " went through";
        } catch (const DbError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Box has already been closed.")) << i;
        }
    }
}

TEST_F(BoxTest, NamesIgnoreCaseAndLookUpsCheckTheKind) {
    auto box = db.openBox<test::LocalConfig>(QStringLiteral("productBox"));
    EXPECT_EQ(box.name(), QStringLiteral("productbox"));
    EXPECT_TRUE(QFile::exists(filePath(QStringLiteral("productbox.box"))));
    EXPECT_EQ(&db.box<test::LocalConfig>(QStringLiteral("PRODUCTBOX")).base(), &box.base());
    EXPECT_EQ(&db.openBox<test::LocalConfig>(QStringLiteral("ProductBox")).base(), &box.base());
    EXPECT_THROW(db.box<Record>(QStringLiteral("productBox")), DbError);
    EXPECT_THROW(db.openBox<Record>(QStringLiteral("productBox")), DbError);
    EXPECT_THROW(db.box<test::LocalConfig>(QStringLiteral("brandBox")), DbError);
    // Only A to Z are folded.
    db.openBox<Record>(QStringLiteral("\u00c9tat"));
    EXPECT_FALSE(db.isBoxOpen(QStringLiteral("\u00e9tat")));
}

TEST_F(BoxTest, TypedViewRejectsValuesOfAnotherKind) {
    db.openBox<Record>(QStringLiteral("mixed"))
        .base()
        .putAll({{quint32(0), Value()}, {quint32(1), qint64(5)}});
    db.closeAll();
    auto box = db.openBox<test::LocalConfig>(QStringLiteral("mixed"));
    EXPECT_EQ(box.get(quint32(0)), nullptr);
    EXPECT_THROW(box.get(quint32(1)), TypeError);
}

TEST_F(BoxTest, DeleteFromDisk) {
    auto box = open();
    box.base().add(qint64(1));
    db.deleteBoxFromDisk(QStringLiteral("BOX"));
    EXPECT_FALSE(box.isOpen());
    EXPECT_FALSE(QFile::exists(boxFile()));
    EXPECT_FALSE(QFile::exists(filePath(QStringLiteral("box.lock"))));

    // A box that is not open loses all three files.
    for (const char *suffix : {".box", ".boxc", ".lock"})
        test::writeFile(filePath(QStringLiteral("other") + QLatin1StringView(suffix)), QByteArray("x"));
    db.deleteBoxFromDisk(QStringLiteral("other"));
    EXPECT_TRUE(QDir(path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(open().isEmpty());

    BoxDatabase nowhere;
    EXPECT_THROW(nowhere.openBox<Record>(QStringLiteral("box")), DbError);
    EXPECT_THROW(nowhere.deleteBoxFromDisk(QStringLiteral("box")), DbError);
}

TEST_F(BoxTest, SecondOpeningInTheSameProcessIsRefusedByTheLock) {
    auto box = open();
    BoxDatabase other;
    configure(other);
    EXPECT_THROW(other.openBox<Record>(QStringLiteral("box")), DbError);
    EXPECT_TRUE(QFile::exists(filePath(QStringLiteral("box.lock")))) << "the holder's lock file stays";
    box.close();
    EXPECT_NO_THROW(other.openBox<Record>(QStringLiteral("box")));
}

// The keys of records added one after another are remembered as a run: they come back one by one,
// in order, beside the keys of other writes.
TEST_F(BoxTest, KeysWrittenInARunComeBackOneByOneInOrder) {
    auto box = open();
    const quint64 start = box.changeCount();
    box.base().addAll({Value(qint64(1)), Value(qint64(2)), Value(qint64(3))});
    const quint64 afterAdd = box.changeCount();
    box.base().putAll({{quint32(9), Value(qint64(4))}, {quint32(4), Value(qint64(5))}});
    box.base().putAll({{quint32(5), Value(qint64(6))}, {quint32(6), Value(qint64(7))}});
    box.base().putAll({{quint32(7), Value(qint64(8))}, {QStringLiteral("8"), Value(qint64(9))}});

    using Keys = std::vector<Key>;
    EXPECT_EQ(box.base().keysWrittenSince(start),
              (Keys{quint32(0), quint32(1), quint32(2), quint32(9), quint32(4), quint32(5), quint32(6),
                    quint32(7), QStringLiteral("8")}));
    EXPECT_EQ(box.base().keysWrittenSince(afterAdd),
              (Keys{quint32(9), quint32(4), quint32(5), quint32(6), quint32(7), QStringLiteral("8")}));
}
