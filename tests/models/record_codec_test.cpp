// The generic encoding of a record, shown on a small kind of every field kind.
#include "models/product.h"
#include "models/record.h"

#include <gtest/gtest.h>

using namespace vantro;

namespace {

// The fields stand apart from Sample so that they form an aggregate: tests can name just the
// fields they set, and the others keep the defaults written here, such as 7 for count. Records are
// also compared through this type, field by field.
struct SampleFields {
    std::optional<QString> text{};
    std::optional<qint64> count = 7; // a constructor default that a read never applies
    std::optional<double> amount{};
    std::optional<bool> enabled{};
    std::optional<QDateTime> when{};
    std::optional<QStringList> tags{};

    bool operator==(const SampleFields &) const = default;
};

struct Sample : db::BoxObject, SampleFields {
    Sample() = default;
    explicit Sample(SampleFields fields)
        : SampleFields(std::move(fields)) {}
    // Defined further down, because kSampleFields refers to members of Sample and is built once
    // the class is complete.
    static std::span<const RecordField<Sample>> table();
};

// 200 is the type number, which differs from the 3 of ProductAdapter; the adapter tests at the end
// rely on the two being different.
struct SampleAdapter final : RecordAdapter<Sample, 200> {};

using Self = Sample;
// Declared order differs from number order: the encoder writes the declared order.
constexpr auto kSampleFields = std::to_array<RecordField<Sample>>({
    VANTRO_FIELD(4, text),
    VANTRO_FIELD(0, count),
    VANTRO_FIELD(9, amount),
    VANTRO_FIELD(1, enabled),
    VANTRO_FIELD(2, when).assigned(),
    VANTRO_FIELD(3, tags),
});
static_assert(validTable(kSampleFields));
// Two fields may not share a number, since a stored pair could then not be assigned to one of
// them.
static_assert(!validTable(std::to_array<RecordField<Sample>>({VANTRO_FIELD(1, text),
                                                              VANTRO_FIELD(1, count)})));
// A field number is stored in one byte, so 255 is the largest that fits.
static_assert(!validTable(std::to_array<RecordField<Sample>>({VANTRO_FIELD(256, text)})));
// Names must be unique as well: text is written under the name count here and collides with the
// real count field.
static_assert(!validTable(std::to_array<RecordField<Sample>>({VANTRO_FIELD(1, text).writtenAs("count"),
                                                              VANTRO_FIELD(2, count)})));

} // namespace

std::span<const RecordField<Sample>> Sample::table() {
    // The array has static storage, so the returned span stays valid for the whole run.
    return kSampleFields;
}

namespace {

// Encodes and decodes with the adapters directly. frame builds bytes that no encoder would write,
// Sample stands for a record without required fields, and Product for one that needs its flags 28
// and 33.
class RecordCodec : public ::testing::Test {
protected:
    // Encodes hand-made (number, value) pairs behind a count byte.
    QByteArray frame(int count, const std::vector<std::pair<int, db::Value>> &pairs) const {
        db::BinaryWriter writer(m_registry);
        // The count is taken as given and may disagree with the pairs, which lets a test announce
        // more pairs than follow.
        writer.writeByte(quint8(count));
        for (const auto &[number, value] : pairs) {
            writer.writeByte(quint8(number));
            writer.write(value);
        }
        return writer.takeBytes();
    }
    QByteArray frame(const std::vector<std::pair<int, db::Value>> &pairs) const {
        // Called with {}, this gives a single zero byte: a record of no pairs.
        return frame(int(pairs.size()), pairs);
    }

    std::shared_ptr<Sample> readSample(const QByteArray &bytes) const {
        db::BinaryReader reader(m_registry, bytes.constData(), bytes.size());
        return std::static_pointer_cast<Sample>(SampleAdapter().read(reader));
    }

    std::shared_ptr<Product> readProduct(const QByteArray &bytes) const {
        db::BinaryReader reader(m_registry, bytes.constData(), bytes.size());
        return std::static_pointer_cast<Product>(ProductAdapter().read(reader));
    }

    // The adapter is named by the caller and does not depend on the record passed in.
    template <class Adapter> QByteArray write(const db::Record &record) const {
        db::BinaryWriter writer(m_registry);
        Adapter().write(writer, record);
        return writer.takeBytes();
    }

    // The (number, value kind) pairs that an encoder wrote.
    std::vector<std::pair<int, std::size_t>> pairsOf(const QByteArray &bytes) const {
        db::BinaryReader reader(m_registry, bytes.constData(), bytes.size());
        std::vector<std::pair<int, std::size_t>> pairs;
        const int count = reader.readByte();
        for (int i = 0; i < count; ++i) {
            const int number = reader.readByte();
            // index() tells which alternative the value holds, and 0 is none. The kind is kept
            // instead of the value because the tests check how a field was written.
            pairs.emplace_back(number, reader.read().data.index());
        }
        // The pairs must use up the bytes exactly; anything left over would mean that the count is
        // too small.
        EXPECT_EQ(reader.available(), 0);
        return pairs;
    }

    db::TypeRegistry m_registry;
};

const QDateTime kWhen(QDate(2015, 10, 21), QTime(7, 28, 0, 123), Qt::UTC);

} // namespace

TEST_F(RecordCodec, WritesEveryFieldInDeclaredOrderAndReadsItBack) {
    // false and -3 are set values that must not be mistaken for none or for the default 7.
    const Sample sample({.text = QStringLiteral("Café"),
                         .count = -3,
                         .amount = 12.5,
                         .enabled = false,
                         .when = kWhen,
                         .tags = QStringList{QStringLiteral("a"), QString()}});
    const QByteArray bytes = write<SampleAdapter>(sample);
    std::vector<int> numbers;
    for (const auto &pair : pairsOf(bytes))
        numbers.push_back(pair.first);
    EXPECT_EQ(numbers, (std::vector<int>{4, 0, 9, 1, 2, 3}));

    const auto back = readSample(bytes);
    EXPECT_EQ(static_cast<const SampleFields &>(*back), sample);
    // Checked apart from the fields, because two QDateTime values are equal when their instants
    // are, whatever their time spec.
    EXPECT_EQ(back->when->timeSpec(), Qt::UTC);
    EXPECT_FALSE(back->isInBox());
}

TEST_F(RecordCodec, NoneIsWrittenAndReadAsNone) {
    Sample empty;
    // Without the reset, count would hold its default 7 and be written as an integer.
    empty.count.reset();
    const QByteArray bytes = write<SampleAdapter>(empty);
    // Fields that hold none are written too, so the count stays at 6.
    EXPECT_EQ(pairsOf(bytes).size(), 6u);
    for (const auto &pair : pairsOf(bytes))
        EXPECT_EQ(pair.second, 0u) << "field " << pair.first;
    EXPECT_EQ(static_cast<const SampleFields &>(*readSample(bytes)),
              static_cast<const SampleFields &>(empty));
}

TEST_F(RecordCodec, CountZeroGivesNoneEverywhereOrFailsOnRequiredFields) {
    const auto sample = readSample(frame({}));
    EXPECT_EQ(sample->count, std::nullopt); // the default 7 does not apply
    EXPECT_EQ(static_cast<const SampleFields &>(*sample), SampleFields{.count = std::nullopt});
    // The same zero byte fails for a product, whose two flags have no value to fall back on.
    EXPECT_THROW(readProduct(frame({})), TypeError);
}

TEST_F(RecordCodec, TruncatedDataIsARangeError) {
    // tags is left at none, which takes one byte. Cutting the last byte therefore leaves field
    // number 3 with no value behind it.
    const QByteArray whole = write<SampleAdapter>(Sample({.text = QStringLiteral("abc"), .when = kWhen}));
    // Before the count, before a field number, inside a value.
    for (const qsizetype length : {qsizetype(0), qsizetype(1), qsizetype(3), whole.size() - 1}) {
        SCOPED_TRACE(length);
        try {
            readSample(whole.left(length));
            // Reached when nothing was thrown. The explicit try block is there so that the message
            // can be checked and not just the type of the error.
            ADD_FAILURE() << "read did not fail";
        } catch (const RangeError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Not enough bytes available."));
        }
    }
    // A count larger than the pairs that follow.
    EXPECT_THROW(readSample(frame(3, {{4, QStringLiteral("a")}})), RangeError);
}

TEST_F(RecordCodec, LaterPairWinsUnknownNumbersAreIgnoredTrailingBytesUnread) {
    QByteArray bytes = frame({{4, QStringLiteral("first")},
                              {77, qint64(1)},
                              {5, QStringLiteral("ignored")},
                              {4, QStringLiteral("second")}});
    // The count of 4 ends the read before these bytes. The values of 77 and 5 are read and
    // dropped, which keeps the reader in step for the second text.
    bytes.append("trailing");
    const auto sample = readSample(bytes);
    EXPECT_EQ(sample->text, QStringLiteral("second"));
    EXPECT_EQ(sample->count, std::nullopt);
}

TEST_F(RecordCodec, ValueOfAnotherKindIsATypeError) {
    // No conversion between numbers takes place here: 1.5 is refused for count and the integer 2
    // for amount, whereas the JSON reader of Product turns 2.9 into 2 and 5 into 5.0.
    const std::vector<std::pair<int, db::Value>> wrong[] = {
        {{4, qint64(1)}},                    // integer in a text field
        {{0, 1.5}},                          // real in an integer field
        {{9, qint64(2)}},                    // integer in a real field
        {{1, qint64(1)}},                    // integer in a flag field
        {{2, QStringLiteral("2015-10-21")}}, // text in a date-time field
        {{3, QStringLiteral("a")}},          // text in a text list field
        {{3, db::MixedList{db::Value(QStringLiteral("a")), db::Value(qint64(1))}}},
    };
    for (const auto &pairs : wrong) {
        SCOPED_TRACE(pairs.front().first);
        // Each frame holds just the one bad pair. The absent fields are allowed to be none, so the
        // error can come only from the value.
        EXPECT_THROW(readSample(frame(pairs)), TypeError);
    }
}

TEST_F(RecordCodec, AListOfTextsIsTakenAsATextList) {
    const auto sample = readSample(
        frame({{3, db::MixedList{db::Value(QStringLiteral("a")), db::Value(QStringLiteral("b"))}}}));
    EXPECT_EQ(sample->tags, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // An empty list of integers has no element of the wrong kind, so it reads as an empty text
    // list, which is not the same as none.
    EXPECT_EQ(readSample(frame({{3, std::vector<qint64>{}}}))->tags, QStringList());
}

TEST_F(RecordCodec, RequiredFlagMustBePresentAndAFlag) {
    const QByteArray whole = write<ProductAdapter>(Product());
    EXPECT_NO_THROW(readProduct(whole));
    EXPECT_THROW(readProduct(frame({{28, true}})), TypeError);                    // 33 missing
    EXPECT_THROW(readProduct(frame({{33, true}})), TypeError);                    // 28 missing
    EXPECT_THROW(readProduct(frame({{28, true}, {33, db::Value()}})), TypeError); // none
    EXPECT_THROW(readProduct(frame({{28, true}, {33, qint64(1)}})), TypeError);   // not a flag
    // The flags come in reverse order, so whether one is missing can be decided only after the
    // last pair has been read.
    const auto product = readProduct(frame({{33, false}, {28, true}}));
    EXPECT_TRUE(product->isSynced);
    EXPECT_FALSE(product->isUploaded);
}

TEST_F(RecordCodec, WritingARecordOfAnotherKindIsATypeError) {
    db::BinaryWriter writer(m_registry);
    // Both adapters take any db::Record, so the kind is checked at run time and not by the
    // compiler.
    EXPECT_THROW(ProductAdapter().write(writer, Sample()), TypeError);
    EXPECT_THROW(SampleAdapter().write(writer, Product()), TypeError);
    EXPECT_TRUE(ProductAdapter().accepts(Product()));
    EXPECT_FALSE(ProductAdapter().accepts(Sample()));
    EXPECT_EQ(ProductAdapter().recordType(), std::type_index(typeid(Product)));
}

TEST(RecordAdapter, EqualWithinItsClassAndHashesByTypeNumber) {
    const ProductAdapter a;
    const ProductAdapter b;
    const SampleAdapter other;
    EXPECT_EQ(a.typeId(), 3);
    EXPECT_EQ(other.typeId(), 200);
    // Separate instances of one adapter class are equal and hash alike, as hashed containers
    // require of equal keys.
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == a);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_EQ(a.hashCode(), std::hash<int>{}(3));
    EXPECT_FALSE(a == other);
    // Checked from both sides, because equality has to be symmetric.
    EXPECT_FALSE(other == a);
    EXPECT_FALSE(a.equals(nullptr));
    EXPECT_TRUE(a.equals(&b));
}
