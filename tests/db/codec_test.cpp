// The byte layouts of frames, keys and values, checked against fixed bytes and by round trips
// through a box file.
#include "db/box_format.h"
#include "db_test_support.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <QTimeZone>
#include <cmath>

using namespace vantro;
using namespace vantro::db;
using vantro::test::frame;
using vantro::test::intKey;
using vantro::test::le32;

namespace {

// Each test gets its own database over a temporary directory, with the LocalConfig encoder
// registered before a box is opened, since records of that type need it for writing and for
// reading. As a member, db is destroyed before the base class part, so the database is gone by the
// time the base destructor runs.
class CodecTest : public test::TempDirTest {
protected:
    CodecTest() {
        db.setDirectory(path());
        db.registerAdapter(std::make_shared<test::LocalConfigAdapter>());
    }
    // Takes the name as it stands on disk, not as passed to openBox: the box opened as
    // localConfigBox is found in localconfigbox.box.
    QString boxFile(const QString &name) const { return filePath(name + QStringLiteral(".box")); }

    BoxDatabase db;
};

QByteArray fromHex(const char *hex) {
    return QByteArray::fromHex(hex);
}

} // namespace

TEST(FrameChecksum, IsTheCrc32CheckValue) {
    const QByteArray text("123456789");
    // The nine digits are the customary test text for CRC-32, and a wrong polynomial, bit order,
    // start value or final inversion would change the result. Zero bytes give 0, even with a null
    // pointer.
    EXPECT_EQ(frameChecksum(text.constData(), text.size()), 0xCBF43926u);
    EXPECT_EQ(frameChecksum(nullptr, 0), 0u);
}

TEST_F(CodecTest, LocalConfigFrameIsByteExact) {
    auto box = db.openBox<test::LocalConfig>(QStringLiteral("localConfigBox"));
    // The first automatic key in an empty box is 0. In the frame below it is the key type byte 00
    // followed by four zero bytes.
    EXPECT_EQ(box.add(test::makeConfig(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"))), 0u);
    // The length counts the whole frame, itself and the checksum included: 4 + 5 for the key + 1
    // type byte + 1 field count + 1 + 41 for the guid + 1 + 2 for isOnline + 4 = 60, or 3c. Type
    // byte 47 is 71, the adapter's number 39 plus 32. Integers are little-endian, so 24000000 is
    // 36, the guid's length in bytes.
    EXPECT_EQ(test::readFile(boxFile(QStringLiteral("localconfigbox"))),
              fromHex("3c000000"
                      "0000000000"
                      "47"
                      "02"
                      "00"
                      "0424000000"
                      "33663235303465302d346638392d343164332d396130632d303330356538326333333031"
                      "01"
                      "0301"
                      "8edb76e6"));
}

TEST_F(CodecTest, DeletionFrameIsByteExactAndOnlyForPresentKeys) {
    auto box = db.openBox<Record>(QStringLiteral("numbers"));
    box.base().putAll({{quint32(5), Value(qint64(1))}, {quint32(6), Value(qint64(2))}});
    // Comparing with this snapshot shows that deleting only appends: the two stored frames keep
    // their bytes, and the deletion goes behind them.
    const QByteArray before = test::readFile(boxFile(QStringLiteral("numbers")));

    box.deleteKey(quint32(7));
    EXPECT_EQ(test::readFile(boxFile(QStringLiteral("numbers"))), before) << "an absent key writes nothing";

    box.deleteKey(quint32(5));
    // A deletion frame is a key with no value bytes: 4 for the length, 5 for the key and 4 for the
    // checksum make 13, or 0d.
    EXPECT_EQ(test::readFile(boxFile(QStringLiteral("numbers"))), before + fromHex("0d000000"
                                                                                   "0005000000"
                                                                                   "cb039820"));
}

// Every kind of value is written, read back from the file by a fresh opening, and compared.
TEST_F(CodecTest, ValueKindsRoundTripThroughTheFile) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::LocalTime);
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(1700000000456, Qt::UTC);
    const QDateTime offset = QDateTime::fromMSecsSinceEpoch(1700000000789, QTimeZone(3600));
    // This is 9007199254740993, halfway between two doubles. The tie goes to the even one,
    // 9007199254740992, so the expected value is one less than the written one.
    const qint64 above53 = (qint64(1) << 53) + 1;
    // Written and expected values are separate because the format does not keep everything: a
    // whole number above 2^53 can lose its last unit, and a date-time at an offset comes back as
    // the local time of the same instant.
    struct Case {
        const char *name;
        Value written;
        Value expected;
    };
    // The largest qint64 turns into the double 2^63, one past the type's range, so the reader has
    // to clamp it to give the maximum again. The byte string states its size of 3 because the
    // literal begins with a zero, where a plain C string would end.
    const std::vector<Case> cases = {
        {"null", Value(), Value()},
        {"whole number", qint64(-42), qint64(-42)},
        {"whole number above 2^53 rounds to the nearest double", above53, qint64(1) << 53},
        {"largest whole number saturates", std::numeric_limits<qint64>::max(),
         std::numeric_limits<qint64>::max()},
        {"real", 12.5, 12.5},
        {"real infinity", INFINITY, INFINITY},
        {"true", true, true},
        {"false", false, false},
        {"text", QStringLiteral("Caf\u00e9 \u2713 \U0001F600"),
         QStringLiteral("Caf\u00e9 \u2713 \U0001F600")},
        {"empty text", QString(), QString()},
        {"bytes", QByteArray("\x00\xff\x10", 3), QByteArray("\x00\xff\x10", 3)},
        {"whole numbers", std::vector<qint64>{1, -2, 3}, std::vector<qint64>{1, -2, 3}},
        {"reals", std::vector<double>{0.5, -1.25}, std::vector<double>{0.5, -1.25}},
        {"truth values", std::vector<bool>{true, false, true}, std::vector<bool>{true, false, true}},
        {"texts", QStringList{QStringLiteral("a"), QString(), QStringLiteral("\u00fc")},
         QStringList{QStringLiteral("a"), QString(), QStringLiteral("\u00fc")}},
        {"mixed list with a null", MixedList{Value(), qint64(1), QStringLiteral("x"), MixedList{true}},
         MixedList{Value(), qint64(1), QStringLiteral("x"), MixedList{true}}},
        {"map", Map{{QStringLiteral("k"), qint64(1)}, {qint64(2), MixedList{}}},
         Map{{QStringLiteral("k"), qint64(1)}, {qint64(2), MixedList{}}}},
        {"references", RecordRefs{QStringLiteral("productbox"), {quint32(3), QStringLiteral("t")}},
         RecordRefs{QStringLiteral("productbox"), {quint32(3), QStringLiteral("t")}}},
        {"local date-time", local, local},
        {"UTC date-time", utc, utc},
        {"date-time at an offset comes back local", offset, offset.toLocalTime()},
        {"big integer", BigInt{QStringLiteral("-123456789012345678901234567890")},
         BigInt{QStringLiteral("-123456789012345678901234567890")}},
    };
    {
        auto box = db.openBox<Record>(QStringLiteral("values"));
        // The case's index is its key, so the loop after reopening finds each value under the same
        // number.
        for (quint32 i = 0; i < cases.size(); ++i)
            box.base().put(i, cases[i].written);
    }
    // Without closing, the second openBox could hand back the box still held in memory, and the
    // comparison would say nothing about the file.
    db.closeAll();
    auto box = db.openBox<Record>(QStringLiteral("values"));
    // A fatal check, because with entries missing the loop below would report a failure for each
    // lost value instead of the one cause.
    ASSERT_EQ(box.length(), qsizetype(cases.size()));
    for (quint32 i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Value read = box.base().get(i);
        // The index tells which alternative the value holds. It is compared as well as the value,
        // so a -42 that came back as a real fails here whatever == makes of the two types.
        EXPECT_EQ(read.data.index(), cases[i].expected.data.index());
        EXPECT_TRUE(read == cases[i].expected);
        // QDateTime's own == compares instants, so a UTC time that came back as local time could
        // pass it. The time spec is therefore checked separately.
        if (const QDateTime *dt = read.getIf<QDateTime>()) {
            EXPECT_EQ(dt->timeSpec(), cases[i].expected.as<QDateTime>().timeSpec());
            EXPECT_EQ(dt->toMSecsSinceEpoch(), cases[i].expected.as<QDateTime>().toMSecsSinceEpoch());
        }
    }
}

TEST_F(CodecTest, RecordsNestedInValuesAreNotAttached) {
    auto config = test::makeConfig(QStringLiteral("g"));
    {
        auto box = db.openBox<Record>(QStringLiteral("nested"));
        box.base().put(quint32(0), MixedList{Value(RecordPtr(config)), qint64(7)});
        // Only a record stored directly under a key could belong to a box. This one is an element
        // of a list, so putting the list must leave it unattached, and so must reading it back
        // below.
        EXPECT_FALSE(config->isInBox());
    }
    db.closeAll();
    auto box = db.openBox<Record>(QStringLiteral("nested"));
    const MixedList list = box.base().get(quint32(0)).as<MixedList>();
    ASSERT_EQ(list.size(), 2u);
    // The list holds a base pointer. The cast shows that the registered adapter rebuilt the real
    // class, and the check after it guards the dereferences that follow.
    const auto read = std::dynamic_pointer_cast<test::LocalConfig>(list[0].as<RecordPtr>());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->guid, QStringLiteral("g"));
    EXPECT_EQ(read->isOnline, true);
    EXPECT_FALSE(read->isInBox());
}

// Date-time frames written by other writers: fractions of a millisecond are dropped, the zone-less
// form reads as local time, and any non-zero zone byte means UTC.
TEST_F(CodecTest, DateTimeFramesFromOtherWriters) {
    // Packs a double as its eight bytes in little-endian order. Going through memcpy and an
    // integer keeps the bit pattern and makes the result the same on a machine of either byte
    // order.
    auto msecs = [](double value) {
        QByteArray bytes(8, Qt::Uninitialized);
        quint64 bits;
        std::memcpy(&bits, &value, 8);
        qToLittleEndian(bits, bytes.data());
        return bytes;
    };
    // The file must be complete before openBox, which reads it. Type byte 12 is followed by a
    // double and a zone byte, type byte 10 by the double alone.
    test::writeFile(boxFile(QStringLiteral("stamps")),
                    frame(intKey(0) + '\x12' + msecs(1700000000123.999) + '\0') +
                        frame(intKey(1) + '\x10' + msecs(1700000000123.0)) +
                        frame(intKey(2) + '\x12' + msecs(-1.5) + '\x07'));
    auto box = db.openBox<Record>(QStringLiteral("stamps"));
    const QDateTime first = box.base().get(quint32(0)).as<QDateTime>();
    EXPECT_EQ(first.toMSecsSinceEpoch(), 1700000000123);
    EXPECT_EQ(first.timeSpec(), Qt::LocalTime);
    const QDateTime second = box.base().get(quint32(1)).as<QDateTime>();
    EXPECT_EQ(second.toMSecsSinceEpoch(), 1700000000123);
    EXPECT_EQ(second.timeSpec(), Qt::LocalTime);
    const QDateTime third = box.base().get(quint32(2)).as<QDateTime>();
    // Fractions are cut towards zero, not rounded down: -1.5 gives -1, where a floor would give
    // -2.
    EXPECT_EQ(third.toMSecsSinceEpoch(), -1);
    EXPECT_EQ(third.timeSpec(), Qt::UTC);
}

TEST_F(CodecTest, WriteErrorsLeaveTheFileAlone) {
    // Deliberately has no adapter, so the registry finds no encoder for it.
    class Unregistered : public Record {};
    auto box = db.openBox<Record>(QStringLiteral("bad"));
    struct Case {
        const char *name;
        Key key;
        Value value;
    };
    const std::vector<Case> cases = {
        {"record without encoder", quint32(0), Value(RecordPtr(std::make_shared<Unregistered>()))},
        {"text key over 255 bytes", QString(256, u'k'), Value()},
        {"invalid date-time", quint32(0), QDateTime()},
        {"big integer that is no number", quint32(0), BigInt{QStringLiteral("12a")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The value has to be encoded completely before the file or the entries in memory change.
        // As the cases share one box, anything left behind by one of them would also show in the
        // next.
        EXPECT_THROW(box.base().put(c.key, c.value), DbError);
        EXPECT_TRUE(box.isEmpty());
        EXPECT_EQ(QFileInfo(boxFile(QStringLiteral("bad"))).size(), 0);
    }
    // A text key carries its length in one byte, so 255 is the longest that fits. Storing one here
    // also shows that the box still works after the failures.
    box.base().put(QString(255, u'k'), Value(true));
    EXPECT_EQ(box.length(), 1);
}

// The reader is handed outside bytes: each malformed input fails with the right error and no
// count is trusted beyond the bytes that are there.
TEST(BinaryReaderTest, RejectsMalformedInput) {
    // Left empty on purpose: with no adapter registered, type byte 47 must be reported as unknown.
    TypeRegistry registry;
    // An empty message means that only the kind of error is checked, not its wording.
    struct Case {
        const char *name;
        QByteArray bytes;
        bool rangeError;
        QString message;
    };
    const QString notEnough = QStringLiteral("Not enough bytes available.");
    QByteArray deep;
    // Each round adds the head of a list with one element, so the null at the end sits one list
    // deeper than the limit allows.
    for (int i = 0; i < format::kMaxNestingDepth + 1; ++i)
        deep += '\x0a' + le32(1);
    deep += '\0';
    // The counts are chosen to be far beyond the bytes that follow, some also to overflow:
    // 0x20000000 reals of 8 bytes need 2^32 bytes, which is 0 in 32-bit arithmetic and would seem
    // to fit into the 16 present.
    const std::vector<Case> cases = {
        {"empty", QByteArray(), true, notEnough},
        {"text longer than the bytes", '\x04' + le32(0xFFFFFFFF) + "abc", true, notEnough},
        {"huge mixed list", '\x0a' + le32(0xFFFFFFFF), true, notEnough},
        {"huge map", '\x0b' + le32(0x80000000) + '\0', true, notEnough},
        {"huge list of reals", '\x07' + le32(0x20000000) + QByteArray(16, '\0'), true, notEnough},
        {"huge list of texts", '\x09' + le32(1000) + le32(0), true, notEnough},
        {"huge references", '\x0c' + le32(0xFFFFFFFF) + '\x01' + 'b', true, notEnough},
        {"truncated double", QByteArray("\x02\x00\x00", 3), true, notEnough},
        {"unknown record type", QByteArray("\x47", 1), false,
         QStringLiteral("Cannot read, unknown typeId: 71. Did you forget to register an adapter?")},
        {"reserved type byte", QByteArray("\x0d", 1), false,
         QStringLiteral("Cannot read, unknown typeId: 13. Did you forget to register an adapter?")},
        {"malformed UTF-8", '\x04' + le32(2) + "\xc3\x28", false, QString()},
        {"overlong UTF-8", '\x04' + le32(2) + "\xc0\xaf", false, QString()},
        {"encoded surrogate", '\x04' + le32(3) + "\xed\xa0\x80", false, QString()},
        {"truncated UTF-8 sequence", '\x04' + le32(1) + "\xe2", false, QString()},
        {"whole number NaN", '\x01' + QByteArray::fromHex("000000000000f87f"), false, QString()},
        {"date-time out of range", '\x12' + QByteArray::fromHex("000000000000f07f") + '\0', false, QString()},
        {"big integer with letters",
         QByteArray("\x11\x02"
                    "1a",
                    4),
         false, QString()},
        {"nesting too deep", deep, false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BinaryReader reader(registry, c.bytes.constData(), c.bytes.size());
        try {
            reader.read();
            ADD_FAILURE() << "no error";
        } catch (const RangeError &e) {
            EXPECT_TRUE(c.rangeError) << e.what();
            EXPECT_EQ(e.message(), c.message);
        } catch (const DbError &e) {
            EXPECT_FALSE(c.rangeError) << e.what();
            if (!c.message.isEmpty()) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
    }
}

TEST(BinaryReaderTest, KeysAndValidText) {
    TypeRegistry registry;
    // The literal is split after \x03 because a hex escape takes in all hex digits that follow,
    // and the a would become part of it. The 5 bytes are key type, length 3 and the text, whose
    // last letter takes two bytes.
    const QByteArray bytes = QByteArray("\x01\x03"
                                        "a\xc3\xa9",
                                        5) +
                             '\x00' + le32(7) + '\x02';
    // One reader serves all three calls, each starting where the last one stopped: the text key,
    // the integer key 7, then the type byte 02, which no key has.
    BinaryReader reader(registry, bytes.constData(), bytes.size());
    EXPECT_EQ(reader.readKey(), Key(QStringLiteral("a\u00e9")));
    EXPECT_EQ(reader.readKey(), Key(quint32(7)));
    try {
        reader.readKey();
        ADD_FAILURE() << "no error";
    } catch (const DbError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unsupported key type. Frame might be corrupted."));
    }
    const QByteArray truthy("\x03\x05", 2);
    BinaryReader truth(registry, truthy.constData(), truthy.size());
    EXPECT_TRUE(truth.read() == Value(true)) << "any byte but 0 is true";
}

namespace {
class Base : public Record {};
class Derived : public Base {};
class Other : public Record {};

// recordType names exactly T, while accepts also takes classes derived from T. The registry's
// choice of encoder below rests on this difference.
template <class T> class StubAdapter : public TypeAdapter {
public:
    explicit StubAdapter(int id)
        : m_id(id) {}
    int typeId() const override { return m_id; }
    std::type_index recordType() const override { return typeid(T); }
    bool accepts(const Record &record) const override { return dynamic_cast<const T *>(&record); }
    void write(BinaryWriter &writer, const Record &) const override { writer.writeByte(0); }
    RecordPtr read(BinaryReader &) const override { return std::make_shared<T>(); }

private:
    int m_id;
};
} // namespace

TEST(TypeRegistryTest, NumbersAndChoiceOfEncoder) {
    TypeRegistry registry;
    // 224 and -1 lie just outside the range, while 0 and 223 below are its ends. Since 32 is added
    // in the file, 223 becomes 255, the last number that fits into the type byte.
    EXPECT_THROW(registry.registerAdapter(std::make_shared<StubAdapter<Base>>(224)), DbError);
    EXPECT_THROW(registry.registerAdapter(std::make_shared<StubAdapter<Base>>(-1)), DbError);
    auto base = std::make_shared<StubAdapter<Base>>(0);
    auto derived = std::make_shared<StubAdapter<Derived>>(223);
    registry.registerAdapter(base);
    registry.registerAdapter(derived);
    EXPECT_THROW(registry.registerAdapter(std::make_shared<StubAdapter<Other>>(0)), DbError);

    EXPECT_EQ(registry.findById(223), derived.get());
    EXPECT_EQ(registry.findById(5), nullptr);
    // The exact class wins over an earlier encoder that accepts it; otherwise the first that accepts.
    EXPECT_EQ(registry.findFor(Derived()), derived.get());
    EXPECT_EQ(registry.findFor(Base()), base.get());
    class MoreDerived : public Derived {};
    // Both adapters accept this class and neither names it exactly, so the one registered first
    // wins, although Derived is the closer relative.
    EXPECT_EQ(registry.findFor(MoreDerived()), base.get());
    EXPECT_EQ(registry.findFor(Other()), nullptr);
}

TEST(TextCacheTest, SharesRepeatedTextsAndNeverMixesThemUp) {
    TextCache cache;
    std::vector<QString> first;
    for (int i = 0; i < 20000; ++i) {
        // Padding gives all texts the same length, 7 becoming 000000000007, so the cache cannot
        // tell them apart by length and has to compare their characters.
        const QByteArray text = QByteArray::number(i).rightJustified(12, '0');
        const QString read = cache.asciiText(text.constData(), text.size());
        ASSERT_EQ(read, QString::fromLatin1(text));
        first.push_back(read);
    }
    const QByteArray unit("each");
    const QString a = cache.asciiText(unit.constData(), unit.size());
    const QString b = cache.asciiText(unit.constData(), unit.size());
    EXPECT_EQ(a, QStringLiteral("each"));
    // Equal text alone would not show that the cache did anything. Sharing one data block does.
    EXPECT_TRUE(a.isSharedWith(b));
    const QByteArray empty;
    EXPECT_TRUE(cache.asciiText(empty.constData(), 0).isEmpty());
    // One character more than maxLength: the text must still come back whole.
    const QByteArray longText(TextCache::maxLength + 1, 'x');
    EXPECT_EQ(cache.asciiText(longText.constData(), longText.size()), QString::fromLatin1(longText));
}
