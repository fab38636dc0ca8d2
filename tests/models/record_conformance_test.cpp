// Checks that every encoder of the type-number table keeps the common rules of the record frame:
// its number and box, the count of pairs it writes, the required fields, truncated data, values
// of the wrong kind and a round trip through a real box file. New kinds are covered as soon as
// their row is in the table.
#include "db/box_database.h"
#include "models/local_config.h"
#include "models/record.h"
#include "models/record_types.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <set>
#include <string>

using namespace vantro;

namespace {

// The record kinds of the till as stored files know them: type number, class, box, the number of
// fields the encoder writes, and whether any field is required.
struct KnownKind {
    int typeId;
    const char *recordClass;
    const char *boxName;
    int fieldCount;
    bool hasRequired;
};

// clang-format off
constexpr KnownKind kKnownKinds[] = {
    {0,  "Site",                        "siteBox",                        23, false},
    {1,  "User",                        "userBox",                        17, true},
    {2,  "Community",                   "communityBox",                   43, true},
    {3,  "Product",                     "productBox",                     31, true},
    {4,  "Company",                     "companyBox",                     12, false},
    {5,  "VCategory",                   "categoryBox",                    11, true},
    {6,  "Brand",                       "brandBox",                       10, true},
    {7,  "ProductTag",                  "productTagBox",                  10, true},
    {8,  "Tender",                      "tenderBox",                      35, true},
    {9,  "Basket",                      "basketBox",                      31, true},
    {10, "BasketLine",                  "basketLineBox",                  23, true},
    {11, "Attribute",                   "attributeBox",                   11, true},
    {12, "AttributeLine",               "attributeLineBox",               11, true},
    {13, "Composite",                   "compositeBox",                   17, true},
    {14, "ProductVariantAttributeJoin", "productVariantAttributeJoinBox", 13, true},
    {15, "TaxType",                     "taxTypeBox",                     10, false},
    {16, "SNSProfile",                  "snsProfileBox",                   8, false},
    {17, "CashUp",                      "cashUpBox",                      17, true},
    {18, "TenderType",                  "tenderTypeBox",                  12, true},
    {19, "CashUpLine",                  "cashUpLineBox",                  13, true},
    {20, "StockTake",                   "stockTakeBox",                   18, true},
    {21, "StockTakeLine",               "stockTakeLineBox",               15, true},
    {22, "SupplierOrder",               "supplierOrderBox",               31, true},
    {23, "SupplierOrderLine",           "supplierOrderLineBox",           22, true},
    {24, "CheckSum",                    "checkSumBox",                    24, false},
    {25, "ProductTagJoin",              "productTagJoinBox",               5, true},
    {26, "Role",                        "roleBox",                         8, false},
    {27, "Permission",                  "permissionBox",                   7, false},
    {28, "RoleBuilt",                   "roleBuiltBox",                   10, false},
    {29, "UserPermission",              "userPermissionBox",               7, false},
    {30, "Onhand",                      "onhandBox",                      12, true},
    {37, "Currency",                    "currencyBox",                     9, false},
    {38, "VImage",                      "imageBox",                       10, false},
    {39, "VLocalConfig",                "localConfigBox",                  6, true},
    {40, "ReceiptPrinter",              "receiptPrinterBox",              13, false},
    {41, "ReceiptLine",                 "receiptLineBox",                 10, false},
    {42, "Barcode",                     "barcodeBox",                     10, true},
    {43, "GeneralSetting",              "generalSettingBox",              11, true},
    {44, "Advise",                      "adviseBox",                      13, true},
    {45, "Promotion",                   "promotionBox",                   19, true},
    {46, "PromotionProduct",            "promotionProductBox",             9, true},
};
// clang-format on

const KnownKind *knownKind(int typeId) {
    for (const KnownKind &kind : kKnownKinds) {
        if (kind.typeId == typeId)
            return &kind;
    }
    return nullptr;
}

// A value of each field kind, none of them a default, and the date-time to the millisecond so that
// it survives the box file unchanged.
db::Value sampleOf(FieldKind kind) {
    switch (kind) {
    case FieldKind::Text:
        return QStringLiteral("Zoë's 1 ✓");
    case FieldKind::Integer:
        return qint64(-4242);
    case FieldKind::Real:
        return 12.375;
    case FieldKind::Flag:
        return true;
    case FieldKind::DateTime:
        return QDateTime(QDate(2024, 2, 29), QTime(13, 45, 1, 250), Qt::UTC);
    case FieldKind::TextList:
        return QStringList{QStringLiteral("cat-1"), QString(), QStringLiteral("cat-3")};
    }
    return {};
}

db::Value wrongValueFor(FieldKind kind) {
    return kind == FieldKind::Text ? db::Value(qint64(1)) : db::Value(QStringLiteral("1"));
}

// A database over the folder with every record kind's adapter, as the till opens its boxes.
std::unique_ptr<db::BoxDatabase> databaseIn(const QTemporaryDir &dir) {
    auto database = std::make_unique<db::BoxDatabase>();
    database->setDirectory(dir.path());
    registerRecordAdapters(database->registry());
    return database;
}

class RecordConformance : public ::testing::TestWithParam<RecordType> {
protected:
    RecordConformance()
        : m_adapter(GetParam().makeAdapter())
        , m_fields(m_adapter->fields()) {
        registerRecordAdapters(m_registry);
    }

    // Stored data: the count, then per field (in the encoder's order) its number and the value that
    // valueOf gives it.
    template <class F> QByteArray data(F &&valueOf) const {
        db::BinaryWriter writer(m_registry);
        writer.writeByte(quint8(m_fields.size()));
        for (const FieldInfo &field : m_fields) {
            writer.writeByte(quint8(field.number));
            writer.write(valueOf(field));
        }
        return writer.takeBytes();
    }
    QByteArray filledData() const {
        return data([](const FieldInfo &f) { return sampleOf(f.kind); });
    }
    // None wherever none is allowed.
    QByteArray emptiestData() const {
        return data([](const FieldInfo &f) { return f.required ? sampleOf(f.kind) : db::Value(); });
    }

    db::RecordPtr read(const QByteArray &bytes) const {
        db::BinaryReader reader(m_registry, bytes.constData(), bytes.size());
        return m_adapter->read(reader);
    }
    QByteArray write(const db::Record &record) const {
        db::BinaryWriter writer(m_registry);
        m_adapter->write(writer, record);
        return writer.takeBytes();
    }

    bool hasRequiredField() const {
        return std::any_of(m_fields.begin(), m_fields.end(), [](const FieldInfo &f) { return f.required; });
    }

    db::TypeRegistry m_registry;
    std::shared_ptr<const RecordAdapterBase> m_adapter;
    std::vector<FieldInfo> m_fields;
};

} // namespace

TEST_P(RecordConformance, MatchesTheKnownKind) {
    const RecordType &type = GetParam();
    const KnownKind *known = knownKind(type.typeId);
    ASSERT_NE(known, nullptr) << "type number " << type.typeId << " belongs to no kind";
    EXPECT_STREQ(type.recordClass, known->recordClass);
    EXPECT_STREQ(type.boxName, known->boxName);
    EXPECT_EQ(m_adapter->typeId(), type.typeId);
    EXPECT_EQ(int(m_fields.size()), known->fieldCount);
    EXPECT_EQ(hasRequiredField(), known->hasRequired);

    EXPECT_TRUE(*m_adapter == *type.makeAdapter());
    EXPECT_EQ(m_adapter->hashCode(), type.makeAdapter()->hashCode());
    for (const RecordType &other : recordTypes()) {
        if (other.typeId != type.typeId) {
            EXPECT_FALSE(*m_adapter == *other.makeAdapter()) << other.recordClass;
        }
    }
}

TEST_P(RecordConformance, RecordWithEveryFieldNoneWritesItsCountOfPairs) {
    const QByteArray written = write(*read(emptiestData()));
    EXPECT_EQ(written, emptiestData());

    db::BinaryReader reader(m_registry, written.constData(), written.size());
    ASSERT_EQ(reader.readByte(), m_fields.size());
    for (const FieldInfo &field : m_fields) {
        EXPECT_EQ(reader.readByte(), field.number);
        const db::Value value = reader.read();
        EXPECT_EQ(value.isNull(), !field.required) << field.name;
    }
    EXPECT_EQ(reader.available(), 0);
}

TEST_P(RecordConformance, CountZeroReadsOnlyWithoutRequiredFields) {
    const QByteArray zero(1, '\0');
    if (hasRequiredField()) {
        EXPECT_THROW(read(zero), TypeError);
    } else {
        const db::RecordPtr record = read(zero);
        EXPECT_EQ(write(*record), emptiestData());
    }
}

TEST_P(RecordConformance, TruncatedDataIsNotEnoughBytes) {
    const QByteArray whole = filledData();
    for (qsizetype length = 0; length < whole.size(); ++length) {
        try {
            read(whole.left(length));
            ADD_FAILURE() << "a read of " << length << " of " << whole.size() << " bytes did not fail";
        } catch (const RangeError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Not enough bytes available.")) << length;
        }
    }
}

TEST_P(RecordConformance, ValueOfAnotherKindInAnyFieldIsATypeError) {
    for (const FieldInfo &wrong : m_fields) {
        if (wrong.dropped)
            continue;
        const QByteArray bytes = data([&](const FieldInfo &f) {
            return f.number == wrong.number ? wrongValueFor(f.kind) : sampleOf(f.kind);
        });
        EXPECT_THROW(read(bytes), TypeError) << wrong.name;
    }
}

TEST_P(RecordConformance, RecordWithEveryFieldSetSurvivesABoxFile) {
    const QTemporaryDir dir;
    const QByteArray filled = filledData();
    const db::RecordPtr record = read(filled);
    const db::Record &decoded = *record;
    EXPECT_EQ(std::type_index(typeid(decoded)), m_adapter->recordType());
    {
        db::BoxDatabase database;
        database.setDirectory(dir.path());
        registerRecordAdapters(database.registry());
        database.openBox<db::Record>(QString::fromLatin1(GetParam().boxName)).put(quint32(7), record);
    }
    db::BoxDatabase database;
    database.setDirectory(dir.path());
    registerRecordAdapters(database.registry());
    const auto box = database.openBox<db::Record>(QString::fromLatin1(GetParam().boxName));
    ASSERT_EQ(box.length(), 1);
    const db::RecordPtr back = box.get(quint32(7));
    ASSERT_NE(back, nullptr);
    const db::Record &reopened = *back;
    EXPECT_EQ(std::type_index(typeid(reopened)), m_adapter->recordType());
    // Fields that the till no longer keeps come back as none.
    EXPECT_EQ(write(*back),
              data([](const FieldInfo &f) { return f.dropped ? db::Value() : sampleOf(f.kind); }));
}

// An empty text is a value: every text field holding "" writes it back as "" and not as none,
// beside fields that hold none and others that hold a text, and so does the box file.
TEST_P(RecordConformance, EmptyTextsStayApartFromNone) {
    int text = 0;
    const auto mixed = [&text](const FieldInfo &f) {
        if (f.kind != FieldKind::Text || f.required)
            return sampleOf(f.kind);
        switch (text++ % 3) {
        case 0:
            return db::Value(QString(QLatin1String("")));
        case 1:
            return db::Value();
        default:
            return sampleOf(f.kind);
        }
    };
    for (const auto &[name, valueOf] :
         std::initializer_list<std::pair<const char *, std::function<db::Value(const FieldInfo &)>>>{
             {"every text empty",
              [](const FieldInfo &f) {
                  return f.kind == FieldKind::Text ? db::Value(QString(QLatin1String(""))) : sampleOf(f.kind);
              }},
             {"empty, none and a text in turn", mixed}}) {
        SCOPED_TRACE(name);
        text = 0;
        const QByteArray stored = data(valueOf);
        text = 0;
        // Fields that the till no longer keeps come back as none.
        const QByteArray kept = data([&](const FieldInfo &f) {
            const db::Value value = valueOf(f); // in turn with the stored data's
            return f.dropped ? db::Value() : value;
        });
        EXPECT_EQ(write(*read(stored)), kept);

        const QTemporaryDir dir;
        const auto open = [&] { return databaseIn(dir); };
        open()->openBox<db::Record>(QString::fromLatin1(GetParam().boxName)).put(quint32(7), read(stored));
        const db::RecordPtr back =
            open()->openBox<db::Record>(QString::fromLatin1(GetParam().boxName)).get(quint32(7));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(write(*back), kept);
    }
}

// A box leaves a record to be read when it is first asked for if its encoder vouches for the frame
// at opening, so the encoder must vouch only for what it reads without an error, and does for the
// plain records a till stores.
TEST_P(RecordConformance, VouchesOnlyForWhatItReads) {
    const auto vouches = [&](const QByteArray &bytes) {
        db::BinaryReader probe(m_registry, bytes.constData(), bytes.size());
        if (!m_adapter->vouch(probe))
            return false;
        db::BinaryReader reader(m_registry, bytes.constData(), bytes.size());
        EXPECT_NO_THROW(m_adapter->read(reader));
        EXPECT_EQ(probe.position(), reader.position());
        return true;
    };
    const auto plain = [](const FieldInfo &f) {
        return f.kind == FieldKind::Text ? db::Value(QStringLiteral("Zoe's 1")) : sampleOf(f.kind);
    };
    const QByteArray whole = data(plain);
    EXPECT_TRUE(vouches(whole));
    EXPECT_TRUE(vouches(data([&](const FieldInfo &f) { return f.required ? plain(f) : db::Value(); })));
    EXPECT_EQ(vouches(QByteArray(1, '\0')), !hasRequiredField());
    for (qsizetype length = 0; length < whole.size(); ++length)
        EXPECT_FALSE(vouches(whole.left(length))) << length;
    for (const FieldInfo &wrong : m_fields) {
        if (wrong.dropped)
            continue;
        EXPECT_FALSE(vouches(data([&](const FieldInfo &f) {
            return f.number == wrong.number ? wrongValueFor(f.kind) : plain(f);
        }))) << wrong.name;
        if (wrong.required) {
            EXPECT_FALSE(vouches(data([&](const FieldInfo &f) {
                return f.number == wrong.number ? db::Value() : plain(f);
            }))) << wrong.name;
        }
    }

    // Texts beyond ASCII: vouched for when they are valid UTF-8, and only then (a stray
    // continuation, a surrogate, an overlong form, a byte no UTF-8 holds, a cut sequence, and a
    // character beyond U+10FFFF, each of the seven bytes of the plain text).
    for (const char *text : {"Café N crème", "İğdır Şişli", "€ 5 \xF0\x9F\x8D\xB0"})
        EXPECT_TRUE(vouches(data([&](const FieldInfo &f) {
            return f.kind == FieldKind::Text ? db::Value(QString::fromUtf8(text)) : plain(f);
        }))) << text;
    const QByteArray plainText("Zoe's 1");
    if (whole.contains(plainText))
        for (const char *bad : {"Zo\xC3(s 1", "\xED\xA0\x80's 1", "\xC0\xAF" "e's 1", "Zoe's \xF5",
                                "Zoe's \xE2", "\xF4\x90\x80\x80s 1"}) {
            QByteArray bytes = whole;
            bytes.replace(plainText, QByteArray(bad, plainText.size()));
            EXPECT_FALSE(vouches(bytes)) << QByteArray(bad).toHex().constData();
        }

    // Through a box file: the record read back when first asked for.
    const QTemporaryDir dir;
    const auto open = [&] { return databaseIn(dir); };
    {
        auto database = open();
        database->openBox<db::Record>(QString::fromLatin1(GetParam().boxName)).put(quint32(7), read(whole));
    }
    auto database = open();
    const db::RecordPtr back =
        database->openBox<db::Record>(QString::fromLatin1(GetParam().boxName)).get(quint32(7));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(write(*back), data([&](const FieldInfo &f) { return f.dropped ? db::Value() : plain(f); }));
}

// Stores and de-duplication rely on it: a record is only ever equal to itself, except that
// categories are the same category when their guids are.
TEST_P(RecordConformance, RecordsWithTheSameFieldsAreDifferentRecords) {
    const db::RecordPtr a = read(filledData());
    const db::RecordPtr b = read(filledData());
    EXPECT_TRUE(*a == *a);
    EXPECT_EQ(*a == *b, std::string(GetParam().recordClass) == "VCategory");
}

// Every real a record reads from the back end or a box is checked against the bounds of what it
// holds: a new field that comes without them fails here. From the box that is seen at work: a stored
// value no field holds (1e300, NaN, -1e20) reads as none, and the rest of the record as stored.
TEST_P(RecordConformance, EveryRealIsBoundedAsTheBackEndAndTheBoxAreRead) {
    for (const FieldInfo &field : m_fields) {
        if (field.kind != FieldKind::Real)
            continue;
        SCOPED_TRACE(field.name);
        EXPECT_FALSE(field.required) << "a bounded real reads as none when refused";
        if (!field.dropped)
            EXPECT_TRUE(field.boxBound.has_value()) << "no bound as the box is read";
        if (field.readsJson) {
            EXPECT_TRUE(field.jsonBound.has_value()) << "no bound as the back end's record is read";
            EXPECT_EQ(field.jsonBound, field.boxBound) << "read against two bounds";
        }
    }
    for (const double hostile : {1e300, std::numeric_limits<double>::quiet_NaN(), -1e20}) {
        SCOPED_TRACE(hostile);
        const QByteArray stored = data([&](const FieldInfo &f) {
            return f.kind == FieldKind::Real ? db::Value(hostile) : sampleOf(f.kind);
        });
        EXPECT_EQ(write(*read(stored)), data([](const FieldInfo &f) {
                      return f.kind == FieldKind::Real || f.dropped ? db::Value() : sampleOf(f.kind);
                  }));
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, RecordConformance,
                         ::testing::ValuesIn(recordTypes().begin(), recordTypes().end()),
                         [](const ::testing::TestParamInfo<RecordType> &info) {
                             return std::string(info.param.recordClass);
                         });

TEST(RecordTypeTable, HoldsEveryKindOnceInTypeNumberOrder) {
    std::vector<int> numbers;
    std::set<std::string> classes;
    std::set<std::string> boxes;
    for (const RecordType &type : recordTypes()) {
        numbers.push_back(type.typeId);
        EXPECT_TRUE(classes.insert(type.recordClass).second) << type.recordClass;
        EXPECT_TRUE(boxes.insert(type.boxName).second) << type.boxName;
    }
    std::vector<int> known;
    for (const KnownKind &kind : kKnownKinds)
        known.push_back(kind.typeId);
    EXPECT_EQ(numbers, known);
    EXPECT_EQ(recordTypes().size(), 41u);
}

TEST(RecordTypeTable, RegistersEveryEncoderInTableOrder) {
    db::TypeRegistry registry;
    registerRecordAdapters(registry);
    for (const RecordType &type : recordTypes()) {
        const db::TypeAdapter *adapter = registry.findById(type.typeId);
        ASSERT_NE(adapter, nullptr) << type.recordClass;
        EXPECT_EQ(adapter->typeId(), type.typeId);
    }
}

class LocalConfigFile : public test::TempDirTest {};

// The stored form that tills in use hold: one frame of 60 bytes under key 0, the guid and the
// online flag. It still reads, with no document numbers given, no whole fetch due and no refused
// write; a record written now adds the two number lists, the boxes to fetch whole and the refused
// writes, none while nothing is given: 68 bytes.
TEST_F(LocalConfigFile, IsTheKnownSixtyByteFrameAndReadsWithoutNumbers) {
    const QString guid = QStringLiteral("0b8f5a52-3b1c-4e8e-9d3a-5f0c2a7e4b19");
    const QByteArray head = QByteArray::fromHex("3c000000"
                                                "0000000000"
                                                "47"
                                                "02"
                                                "00"
                                                "0424000000") +
                            guid.toLatin1() + QByteArray::fromHex("010301");
    ASSERT_EQ(head.size(), 56);
    QByteArray frame = head;
    const quint32 check = qToLittleEndian(db::frameChecksum(head.constData(), head.size()));
    frame.append(reinterpret_cast<const char *>(&check), 4);
    {
        QFile file(filePath(QStringLiteral("localconfigbox.box")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(frame), 60);
    }
    {
        db::BoxDatabase database;
        database.setDirectory(path());
        registerRecordAdapters(database.registry());
        auto box = database.openBox<VLocalConfig>(QStringLiteral("localConfigBox"));
        const auto back = box.get(quint32(0));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->guid, guid);
        EXPECT_TRUE(back->isOnline);
        EXPECT_EQ(back->numbersGiven, std::nullopt);
        EXPECT_EQ(back->reservedSaleNumbers, std::nullopt);
        EXPECT_EQ(back->wholeFetchesDue, std::nullopt);
        EXPECT_EQ(back->refusals, std::nullopt);
        QFile::remove(filePath(QStringLiteral("localconfigbox.box")));
    }

    auto config = std::make_shared<VLocalConfig>();
    config->guid = guid;
    {
        db::BoxDatabase database;
        database.setDirectory(path());
        registerRecordAdapters(database.registry());
        database.openBox<VLocalConfig>(QStringLiteral("localConfigBox")).put(quint32(0), config);
    }
    QFile file(filePath(QStringLiteral("localconfigbox.box")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), 68);
    QByteArray expected = head;
    expected[0] = char(0x44);
    expected[10] = char(0x06);
    expected += QByteArray::fromHex("0200"
                                    "0300"
                                    "0400"
                                    "0500");
    EXPECT_EQ(bytes.left(64).toHex(), expected.toHex());
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 64), db::frameChecksum(bytes.constData(), 64));
}
