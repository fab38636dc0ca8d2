// What the five trade kinds share: the pairs their encoders write (count, order, where the two sync
// flags sit), the stored fields they cannot do without, a round trip through a real box file and
// the keys of their JSON form.
#include "db/box_database.h"
#include "models/advise.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/record_types.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "support/temp_dir.h"
#include "trade_record_support.h"

#include <gtest/gtest.h>
#include <numeric>

using namespace vantro;
using namespace vantro::test;

namespace {

// Runs one set of checks over five kinds of stored record. For each kind a Kind specialization
// states the expected field numbers, box name and JSON keys, and the typed tests read them through
// K. The tests encode a record, take the bytes apart into numbered pairs, alter some and decode
// them again, then repeat the trip through a file on disk. The list builders here spell out the
// expected orders; numbers includes both ends, so numbers(2, 10) holds nine values.
std::vector<int> numbers(int from, int to) {
    std::vector<int> out(std::size_t(to - from + 1));
    std::iota(out.begin(), out.end(), from);
    return out;
}

// Appends the parts as given and does not sort, because the order of writing is itself under test:
// {0, 1, 20}, 2 to 19 and {21, 22} give 23 numbers with 20 in third place.
std::vector<int> joined(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> out;
    for (const auto &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Left without a definition, so a type added to TradeKinds without its own specialization stops
// the build instead of running without expectations.
template <class R> struct Kind;

template <> struct Kind<Basket> {
    using Fields = BasketFields;
    using Adapter = BasketAdapter;
    static constexpr int typeId = 9;
    static constexpr const char *box = "basketBox";
    static constexpr int syncedNumber = 29, uploadedNumber = 30;
    // Number 23 is skipped, so the highest number is 31 and the count of pairs is 31 as well.
    static std::vector<int> order() { return joined({numbers(0, 22), numbers(24, 31)}); }
    static std::vector<int> required() { return {29, 30}; }
    static std::vector<std::string> jsonKeys() {
        return {"id",
                "guid",
                "sguid",
                "status",
                "documentNumber",
                "excl",
                "vat",
                "incl",
                "tenderTotal",
                "tenderChange",
                "deviceGuid",
                "lat",
                "long",
                "customerTaxNumber",
                "lineQty",
                "note",
                "communityGuid",
                "cashierGuid",
                "ecommerce",
                "createdAt",
                "updatedAt",
                "deletedAt",
                "tillGuid",
                "discount",
                "discountPercentage",
                "tip",
                "tipPercentage",
                "originalGuid",
                "isSynced",
                "isUploaded",
                "coupon"};
    }
};

template <> struct Kind<BasketLine> {
    using Fields = BasketLineFields;
    using Adapter = BasketLineAdapter;
    static constexpr int typeId = 10;
    static constexpr const char *box = "basketLineBox";
    static constexpr int syncedNumber = 19, uploadedNumber = 21;
    // Field 20 is written right after 1, so the flags 19 and 21 end up next to each other in the
    // bytes.
    static std::vector<int> order() { return joined({{0, 1, 20}, numbers(2, 19), {21, 22}}); }
    static std::vector<int> required() { return {19, 21}; }
    static std::vector<std::string> jsonKeys() {
        return {"id",        "guid",         "basketGuid", "lineNumber", "productGuid", "sku",
                "qty",       "serial",       "cost",       "sell",       "discount",    "discountPercentage",
                "vat",       "movementGuid", "note",       "taxTypeId",  "createdAt",   "updatedAt",
                "deletedAt", "parent",       "isSynced",   "isUploaded", "isWeighted"};
    }
};

template <> struct Kind<Tender> {
    using Fields = TenderFields;
    using Adapter = TenderAdapter;
    static constexpr int typeId = 8;
    static constexpr const char *box = "tenderBox";
    static constexpr int syncedNumber = 13, uploadedNumber = 12;
    // Field 11 comes third, and 3 + 9 + 23 numbers make 35 pairs, four more than the JSON form has
    // keys.
    static std::vector<int> order() { return joined({{0, 1, 11}, numbers(2, 10), numbers(12, 34)}); }
    static std::vector<int> required() { return {12, 13}; }
    static std::vector<std::string> jsonKeys() {
        return {"id",         "guid",         "sguid",      "basketGuid",   "tenderTypeGuid",
                "category",   "title",        "amount",     "checked",      "createdAt",
                "updatedAt",  "deletedAt",    "isUploaded", "isSynced",     "mid",
                "tid",        "rrn",          "authId",     "cardMasked",   "resCode",
                "resDesc",    "posEntryCode", "cvr",        "identifier",   "tvr",
                "statusinfo", "certificate",  "cvmresults", "budgetperiod", "transactionType",
                "eftuuid"};
    }
};

template <> struct Kind<TenderType> {
    using Fields = TenderTypeFields;
    using Adapter = TenderTypeAdapter;
    static constexpr int typeId = 18;
    static constexpr const char *box = "tenderTypeBox";
    static constexpr int syncedNumber = 11, uploadedNumber = 10;
    static std::vector<int> order() { return numbers(0, 11); }
    static std::vector<int> required() { return {10, 11}; }
    // No flags, and the kind's name at the end.
    static std::vector<std::string> jsonKeys() {
        return {"id",   "guid",      "cguid",     "name",      "category",  "index",
                "live", "createdAt", "updatedAt", "deletedAt", "tenderType"};
    }
};

template <> struct Kind<Advise> {
    using Fields = AdviseFields;
    using Adapter = AdviseAdapter;
    static constexpr int typeId = 44;
    static constexpr const char *box = "adviseBox";
    static constexpr int syncedNumber = 8, uploadedNumber = 9;
    static std::vector<int> order() { return numbers(0, 12); }
    // The xml text, number 7, is required along with both flags, so a new advice must already
    // write a text there and not null.
    static std::vector<int> required() { return {7, 8, 9}; }
    static std::vector<std::string> jsonKeys() {
        return {"id",  "guid",     "cguid",      "sguid",  "createdAt", "updatedAt", "deletedAt",
                "xml", "isSynced", "isUploaded", "status", "mid",       "tid"};
    }
};

// Gives each typed test its expectations and a direct way to and from bytes. The write and read
// helpers call the kind's adapter themselves; openDatabase is the one that goes through registered
// adapters.
template <class R> class TradeRecordEncoding : public TempDirTest {
protected:
    using K = Kind<R>;
    using Fields = typename K::Fields;
    using Adapter = typename K::Adapter;

    QByteArray write(const R &record) const { return writeStored<Adapter>(m_registry, record); }
    std::shared_ptr<R> read(const QByteArray &bytes) const {
        return readStored<R, Adapter>(m_registry, bytes);
    }

    // A database over the fixture's directory with every kind's encoder registered.
    std::unique_ptr<db::BoxDatabase> openDatabase() const {
        auto database = std::make_unique<db::BoxDatabase>();
        database->setDirectory(path());
        registerRecordAdapters(database->registry());
        return database;
    }

    db::TypeRegistry m_registry;
};

using TradeKinds = ::testing::Types<Basket, BasketLine, Tender, TenderType, Advise>;
TYPED_TEST_SUITE(TradeRecordEncoding, TradeKinds);

} // namespace

// A new record carries none in every optional field, so its only non-null pairs are the flags (and
// an advice's xml text); their positions show where each kind keeps them.
TYPED_TEST(TradeRecordEncoding, WritesItsPairsInDeclaredOrderWithTheFlagsInPlace) {
    using K = typename TestFixture::K;
    TypeParam record;
    EXPECT_FALSE(record.isSynced);
    EXPECT_FALSE(record.isUploaded);
    // Only one flag is set, so that exchanged numbers would show: true must appear under
    // syncedNumber and false under uploadedNumber.
    record.isSynced = true;
    const QByteArray bytes = this->write(record);
    ASSERT_EQ(quint8(bytes.at(0)), K::order().size());

    std::vector<int> written;
    for (const auto &[number, value] : storedPairs(this->m_registry, bytes)) {
        written.push_back(number);
        if (number == K::syncedNumber)
            EXPECT_TRUE(value.template is<bool>() && value.template as<bool>()) << "isSynced at " << number;
        else if (number == K::uploadedNumber)
            EXPECT_TRUE(value.template is<bool>() && !value.template as<bool>())
                << "isUploaded at " << number;
        else if (value.template is<QString>())
            EXPECT_EQ(number, 7) << "only an advice's xml is a text on a new record";
        else
            EXPECT_TRUE(value.isNull()) << "field " << number;
    }
    EXPECT_EQ(written, K::order());
}

TYPED_TEST(TradeRecordEncoding, ReadsTheFlagsFromTheirOwnNumbers) {
    using K = typename TestFixture::K;
    // Starts from a new record, whose flags are both false, and gives them the opposite values to
    // the write test, so uploaded must be found under its own number.
    auto pairs = storedPairs(this->m_registry, this->write(TypeParam()));
    for (auto &[number, value] : pairs) {
        if (number == K::syncedNumber)
            value = false;
        if (number == K::uploadedNumber)
            value = true;
    }
    const auto back = this->read(storedFrame(this->m_registry, pairs));
    EXPECT_FALSE(back->isSynced);
    EXPECT_TRUE(back->isUploaded);
}

TYPED_TEST(TradeRecordEncoding, StoredDataWithoutARequiredFieldCannotBeRead) {
    using K = typename TestFixture::K;
    const auto pairs = storedPairs(this->m_registry, this->write(*filledRecord<TypeParam>()));
    // The unchanged pairs must be readable first; otherwise the failures below could come from the
    // rebuilt frame and not from the altered field.
    EXPECT_NO_THROW(this->read(storedFrame(this->m_registry, pairs)));
    for (const int required : K::required()) {
        SCOPED_TRACE(required);
        // Three ways to spoil a required field: the pair left out, a null in its place, and an
        // integer where a flag or text belongs. With the pair left out, storedFrame writes a
        // smaller count, 30 instead of 31 for a basket, so the reader meets a well-formed frame
        // and not a short one.
        for (const auto &replacement : {std::optional<db::Value>(), std::optional<db::Value>(db::Value()),
                                        std::optional<db::Value>(db::Value(qint64(1)))}) {
            std::vector<std::pair<int, db::Value>> changed;
            for (const auto &pair : pairs) {
                if (pair.first != required)
                    changed.push_back(pair);
                else if (replacement)
                    changed.emplace_back(required, *replacement);
            }
            EXPECT_THROW(this->read(storedFrame(this->m_registry, changed)), TypeError);
        }
    }
    // A frame with a count of zero is well formed too, yet lacks every required field.
    EXPECT_THROW(this->read(storedFrame(this->m_registry, {})), TypeError);
}

TYPED_TEST(TradeRecordEncoding, RoundTripsThroughABoxFile) {
    using K = typename TestFixture::K;
    using Fields = typename TestFixture::Fields;
    const auto written = filledRecord<TypeParam>();
    {
        // The inner block ends the first box and database before the second pair is opened on the
        // same directory, so what comes back was read from the file and is not the object that was
        // put in.
        const auto database = this->openDatabase();
        auto box = database->template openBox<TypeParam>(QLatin1String(K::box));
        box.put(QStringLiteral("one"), written);
        EXPECT_TRUE(written->isInBox());
    }
    const auto database = this->openDatabase();
    auto box = database->template openBox<TypeParam>(QLatin1String(K::box));
    ASSERT_EQ(box.length(), 1);
    const auto back = box.get(QStringLiteral("one"));
    ASSERT_TRUE(back);
    // The cast to the Fields part limits the comparison to the record's data; being in a box is
    // checked separately.
    EXPECT_EQ(static_cast<const Fields &>(*back), static_cast<const Fields &>(*written));
    EXPECT_TRUE(back->isInBox());
}

TYPED_TEST(TradeRecordEncoding, IsRegisteredUnderItsTypeNumber) {
    using K = typename TestFixture::K;
    const auto types = recordTypes();
    const auto it =
        std::find_if(types.begin(), types.end(), [](const RecordType &t) { return t.typeId == K::typeId; });
    ASSERT_NE(it, types.end());
    EXPECT_EQ(QLatin1String(it->boxName), QLatin1String(K::box));
    // The type number is held both in the registration entry and in the adapter, and the two must
    // agree.
    EXPECT_EQ(it->makeAdapter()->typeId(), K::typeId);
    EXPECT_TRUE(it->makeAdapter()->accepts(TypeParam()));
}

TYPED_TEST(TradeRecordEncoding, WritesItsJsonKeysInDeclaredOrder) {
    using K = typename TestFixture::K;
    const auto record = filledRecord<TypeParam>();
    // The category from filledRecord is 1000 plus the field number, which toJson would refuse with
    // an ArgumentError. With if constexpr the assignment is not compiled for the other kinds,
    // whose records need not have such a member.
    if constexpr (std::is_same_v<TypeParam, TenderType>)
        record->category = 13; // toJson names the kind, so it must be one
    const Json json = record->toJson();
    std::vector<std::string> keys;
    for (const auto &item : json.items())
        keys.push_back(item.key());
    // Comparing whole lists checks order as well as presence, and relies on Json keeping its keys
    // as inserted; a sorted object would not begin with id and guid.
    EXPECT_EQ(keys, K::jsonKeys());
}
