// The stored side of the catalogue kinds: field numbers and their order, the fields a stored record
// cannot do without, the type-number rows, and a round trip of each kind through a real box file.
#include "db/box_database.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/barcode.h"
#include "models/brand.h"
#include "models/composite.h"
#include "models/currency.h"
#include "models/onhand.h"
#include "models/product_tag.h"
#include "models/product_tag_join.h"
#include "models/product_variant_attribute_join.h"
#include "models/promotion.h"
#include "models/promotion_product.h"
#include "models/record_types.h"
#include "models/tax_type.h"
#include "models/v_category.h"
#include "models/v_image.h"
#include "support/temp_dir.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vantro;

namespace {

// Decodes UTF-8, so a literal such as "Größe" gives the same text on both sides of a comparison.
// The tables below hold plain C strings, and this turns them into the QString that the fields and
// box names use.
QString qs(const char *text) {
    return QString::fromUtf8(text);
}

// A local time with milliseconds and a UTC time, both kept exactly by the box file.
const QDateTime kLocal(QDate(2024, 2, 29), QTime(13, 45, 1, 250), Qt::LocalTime);
// The last millisecond of 1999 in UTC, so a shift of even one millisecond forward, or a time zone
// offset added by mistake, moves the value into another day or year and breaks the equality
// checks. kLocal sits on a leap day, which makes kLocal.addDays(1) fall on 1 March 2024.
const QDateTime kUtc(QDate(1999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);

// One field as a record body stores it: a number byte followed by a self-describing value.
// writtenPairs takes bodies apart into these and readPairs builds bodies from them, so tests can
// reorder, drop or retype single fields without handling bytes.
struct Pair {
    // Held as an int for easy comparison and printing, but readPairs narrows it to one byte, so it
    // has to stay within 0 to 255.
    int number;
    db::Value value;
};

// Fixture that gives each test its own temporary directory and its own registry with the record
// adapters in it. writtenPairs and readPairs work on bytes in memory through one adapter, while
// throughBoxFile goes through a database on disk.
class CatalogueStorage : public test::TempDirTest {
protected:
    // m_registry is declared at the end of the class but is still constructed before this body
    // runs, so it can be filled here. That happens before any test body creates a writer or reader
    // on it.
    CatalogueStorage() { registerRecordAdapters(m_registry); }

    // Calls the adapter's write directly instead of going through a box, so the buffer holds only
    // the record body: a count byte, then that many number and value pairs. They are returned in
    // the order they were written, which the order test relies on.
    template <class Adapter, class R> std::vector<Pair> writtenPairs(const R &record) const {
        db::BinaryWriter writer(m_registry);
        Adapter().write(writer, record);
        // The reader is given a raw pointer and a size, so the bytes stay in a named local that
        // lives as long as the reader does.
        const QByteArray bytes = writer.takeBytes();
        db::BinaryReader reader(m_registry, bytes.constData(), bytes.size());
        std::vector<Pair> pairs;
        // The body opens with the number of pairs in a single byte, and this has to be taken off
        // before the first field number.
        const int count = reader.readByte();
        for (int i = 0; i < count; ++i) {
            const int number = reader.readByte();
            // Reading the value moves the reader on to the next field number, whatever the value's
            // kind and length. The number therefore has to be read first, in the statement above.
            pairs.push_back({number, reader.read()});
        }
        // Bytes left over mean that the count byte promised fewer pairs than were written. The
        // check is an EXPECT because the fatal ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ(reader.available(), 0);
        return pairs;
    }

    // Stored data made of the given pairs, read by the kind's encoder.
    template <class Adapter> db::RecordPtr readPairs(const std::vector<Pair> &pairs) const {
        // The reverse of writtenPairs: it lays the pairs out as a count byte and then number and
        // value for each, exactly in the order given. Nothing is checked or completed here, so a
        // test can hand over a body with fields absent or of the wrong kind and see how the
        // adapter reacts.
        db::BinaryWriter writer(m_registry);
        // The count is a single byte, so a body can hold at most 255 pairs. An empty vector writes
        // a zero and nothing else, which is how the kinds without flags are read from no pairs.
        writer.writeByte(quint8(pairs.size()));
        for (const Pair &pair : pairs) {
            writer.writeByte(quint8(pair.number));
            writer.write(pair.value);
        }
        const QByteArray bytes = writer.takeBytes();
        db::BinaryReader reader(m_registry, bytes.constData(), bytes.size());
        // A TypeError thrown by the adapter passes straight through to the caller, where
        // EXPECT_THROW waits for it. The result has the general record type, so callers cast it to
        // the kind they expect.
        return Adapter().read(reader);
    }

    // Puts the record into the kind's box, closes the database, and reads it back from the file.
    template <class R> std::shared_ptr<R> throughBoxFile(const char *recordClass, std::shared_ptr<R> record) {
        // The box name is looked up in recordTypes() by class name instead of being passed in, so
        // the round trip also depends on the row for that kind being present. The template
        // argument R and recordClass must name the same kind.
        QString boxName;
        for (const RecordType &type : recordTypes()) {
            if (qs(type.recordClass) == qs(recordClass))
                boxName = qs(type.boxName);
        }
        // An unknown class name leaves boxName empty. The class name is added to the message
        // because the callers set no trace of their own.
        EXPECT_FALSE(boxName.isEmpty()) << recordClass;
        {
            // The inner block ends the first database's life before the second one is created.
            // Without it both would be open on the same directory, and the read would not show
            // what a closed file holds.
            db::BoxDatabase database;
            database.setDirectory(path());
            // Each database has its own registry, separate from m_registry, so the adapters are
            // registered again for both of them, and before the box that needs them is opened.
            registerRecordAdapters(database.registry());
            // The move gives away only this function's copy of the shared pointer; the test still
            // holds its own. The key is fixed, so a second call for the same kind in one test
            // replaces the first record instead of adding another.
            database.openBox<R>(boxName).put(QStringLiteral("key"), std::move(record));
        }
        // A new database object on the same directory has nothing in memory from the first, so the
        // record it returns has to come from the file.
        db::BoxDatabase database;
        database.setDirectory(path());
        registerRecordAdapters(database.registry());
        const db::Box<R> box = database.openBox<R>(boxName);
        // Stays at one even for Attribute, which is put twice in the same test, because both puts
        // use the same key.
        EXPECT_EQ(box.length(), 1);
        return box.get(QStringLiteral("key"));
    }

    // Shared by the writers and readers of writtenPairs and readPairs, so both directions work
    // with the same adapters. After the constructor the fixture only uses it from const methods.
    db::TypeRegistry m_registry;
};

// Views a record as its plain Fields base, so that EXPECT_EQ compares just the field values with a
// Fields copy. Fields is given by the caller and R is deduced. The pointer must not be null, and
// the reference lasts only as long as the record: passing the temporary from throughBoxFile is
// fine inside one expression, but the result must not be kept for later.
template <class Fields, class R> const Fields &fieldsOf(const std::shared_ptr<R> &record) {
    return *record;
}

} // namespace

// Every field is written on every write, in the kind's declared order, and holds none (or a false
// flag) in a record made with no arguments.
TEST_F(CatalogueStorage, WritesEveryFieldUnderItsNumberInDeclaredOrder) {
    // Shared by the kinds that have exactly ten fields written in number order.
    const std::vector<int> zeroToNine = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The pairs are produced while the table is being built, from one default-made record per
    // kind. The loop below then only compares them.
    const struct {
        const char *kind;
        std::vector<Pair> pairs;
        // The expected numbers as a sequence, not a set: their position is the order in which the
        // fields must be written.
        std::vector<int> numbers;
    } cases[] = {
        {"Composite",
         writtenPairs<CompositeAdapter>(Composite()),
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"Attribute", writtenPairs<AttributeAdapter>(Attribute()), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"AttributeLine",
         writtenPairs<AttributeLineAdapter>(AttributeLine()),
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        // guid is number 11 but written second.
        {"ProductVariantAttributeJoin",
         writtenPairs<ProductVariantAttributeJoinAdapter>(ProductVariantAttributeJoin()),
         {0, 11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}},
        {"VCategory", writtenPairs<VCategoryAdapter>(VCategory()), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"Brand", writtenPairs<BrandAdapter>(Brand()), zeroToNine},
        {"ProductTag", writtenPairs<ProductTagAdapter>(ProductTag()), zeroToNine},
        {"ProductTagJoin", writtenPairs<ProductTagJoinAdapter>(ProductTagJoin()), {0, 1, 2, 3, 4}},
        {"Barcode", writtenPairs<BarcodeAdapter>(Barcode()), zeroToNine},
        {"VImage", writtenPairs<VImageAdapter>(VImage()), zeroToNine},
        {"Onhand", writtenPairs<OnhandAdapter>(Onhand()), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"TaxType", writtenPairs<TaxTypeAdapter>(TaxType()), zeroToNine},
        {"Promotion",
         writtenPairs<PromotionAdapter>(Promotion()),
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
        {"PromotionProduct",
         writtenPairs<PromotionProductAdapter>(PromotionProduct()),
         {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"Currency", writtenPairs<CurrencyAdapter>(Currency()), {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<int> numbers;
        for (const Pair &pair : c.pairs) {
            numbers.push_back(pair.number);
            // The kind of the value decides which check applies: a flag has no empty state and
            // must be false, and anything else must be none. Which numbers hold the flags is left
            // to the next test.
            if (pair.value.is<bool>())
                EXPECT_FALSE(pair.value.as<bool>()) << pair.number;
            else
                EXPECT_TRUE(pair.value.isNull()) << pair.number;
        }
        // Comparing whole vectors catches a missing, extra, repeated or moved field at once. For
        // ProductVariantAttributeJoin, writing 11 in its numeric place near the end would fail
        // here even though the same numbers are present.
        EXPECT_EQ(numbers, c.numbers);
    }
}

// A stored record needs its two flags and nothing else; kinds without flags read from no pairs at
// all. The flags are given true here, so a record read from them alone differs from a new one.
TEST_F(CatalogueStorage, StoredDataNeedsTheFlagsAndNothingElse) {
    // Each row pairs the numbers of a kind's required flags with two functions that hide its
    // concrete types, so that one loop can serve kinds with different adapters and records.
    const struct {
        const char *kind;
        // Empty for kinds without flags. For those the loop reads a body with no pairs and has
        // nothing to remove or replace.
        std::vector<int> flagNumbers;
        // std::function gives the lambdas of the different adapters one common type. They capture
        // this because readPairs is a member that needs the fixture's registry.
        std::function<db::RecordPtr(const std::vector<Pair> &)> read;
        // Casts the record back to its kind and compares it with a Fields value where only the
        // flags are set, so any other field that came back filled makes it false. It dereferences
        // the cast without a check, so the record must not be null.
        std::function<bool(const db::RecordPtr &)> isEmptyButFlags;
    } cases[] = {
        {"Composite",
         {12, 16},
         [this](const auto &p) { return readPairs<CompositeAdapter>(p); },
         [](const db::RecordPtr &r) {
             // Designated initializers must follow the order in which the members are declared.
             // That is why isSynced comes first here, while kinds such as VCategory and Brand
             // start with isUploaded.
             return *std::dynamic_pointer_cast<Composite>(r) ==
                    CompositeFields{.isSynced = true, .isUploaded = true};
         }},
        {"Attribute",
         {6, 10},
         [this](const auto &p) { return readPairs<AttributeAdapter>(p); },
         [](const db::RecordPtr &r) {
             return *std::dynamic_pointer_cast<Attribute>(r) ==
                    AttributeFields{.isSynced = true, .isUploaded = true};
         }},
        {"AttributeLine",
         {6, 10},
         [this](const auto &p) { return readPairs<AttributeLineAdapter>(p); },
         [](const db::RecordPtr &r) {
             return *std::dynamic_pointer_cast<AttributeLine>(r) ==
                    AttributeLineFields{.isSynced = true, .isUploaded = true};
         }},
        {"ProductVariantAttributeJoin",
         {7, 12},
         [this](const auto &p) { return readPairs<ProductVariantAttributeJoinAdapter>(p); },
         [](const db::RecordPtr &r) {
             return *std::dynamic_pointer_cast<ProductVariantAttributeJoin>(r) ==
                    ProductVariantAttributeJoinFields{.isSynced = true, .isUploaded = true};
         }},
        {"VCategory",
         {9, 10},
         [this](const auto &p) { return readPairs<VCategoryAdapter>(p); },
         [](const db::RecordPtr &r) {
             // The cast picks the comparison of VCategoryFields explicitly, so only the stored
             // fields take part.
             return static_cast<const VCategoryFields &>(*std::dynamic_pointer_cast<VCategory>(r)) ==
                    VCategoryFields{.isUploaded = true, .isSynced = true};
         }},
        {"Brand",
         {8, 9},
         [this](const auto &p) { return readPairs<BrandAdapter>(p); },
         [](const db::RecordPtr &r) {
             return *std::dynamic_pointer_cast<Brand>(r) == BrandFields{.isUploaded = true, .isSynced = true};
         }},
        {"ProductTag",
         {8, 9},
         [this](const auto &p) { return readPairs<ProductTagAdapter>(p); },
         [](const db::RecordPtr &r) {
             return *std::dynamic_pointer_cast<ProductTag>(r) ==
                    ProductTagFields{.isUploaded = true, .isSynced = true};
         }},
        {"ProductTagJoin",
         {3, 4},
         [this](const auto &p) { return readPairs<ProductTagJoinAdapter>(p); },
         [](const db::RecordPtr &r) {
             return *std::dynamic_pointer_cast<ProductTagJoin>(r) ==
                    ProductTagJoinFields{.isUploaded = true, .isSynced = true};
         }},
        {"Barcode",
         {8, 9},
         [this](const auto &p) { return readPairs<BarcodeAdapter>(p); },
         [](const db::RecordPtr &r) {
             return *std::dynamic_pointer_cast<Barcode>(r) ==
                    BarcodeFields{.isUploaded = true, .isSynced = true};
         }},
        {"Onhand",
         {8, 9},
         [this](const auto &p) { return readPairs<OnhandAdapter>(p); },
         [](const db::RecordPtr &r) {
             // The flags of Onhand are not its last fields: sell and cost follow them as numbers
             // 10 and 11, and both must be none when only 8 and 9 are stored.
             return *std::dynamic_pointer_cast<Onhand>(r) ==
                    OnhandFields{.isUploaded = true, .isSynced = true};
         }},
        {"Promotion",
         {17, 18},
         [this](const auto &p) { return readPairs<PromotionAdapter>(p); },
         [](const db::RecordPtr &r) {
             return *std::dynamic_pointer_cast<Promotion>(r) ==
                    PromotionFields{.isUploaded = true, .isSynced = true};
         }},
        {"PromotionProduct",
         {7, 8},
         [this](const auto &p) { return readPairs<PromotionProductAdapter>(p); },
         [](const db::RecordPtr &r) {
             return *std::dynamic_pointer_cast<PromotionProduct>(r) ==
                    PromotionProductFields{.isUploaded = true, .isSynced = true};
         }},
        {"VImage",
         {},
         [this](const auto &p) { return readPairs<VImageAdapter>(p); },
         [](const db::RecordPtr &r) { return *std::dynamic_pointer_cast<VImage>(r) == VImageFields(); }},
        {"TaxType",
         {},
         [this](const auto &p) { return readPairs<TaxTypeAdapter>(p); },
         [](const db::RecordPtr &r) { return *std::dynamic_pointer_cast<TaxType>(r) == TaxTypeFields(); }},
        {"Currency",
         {},
         [this](const auto &p) { return readPairs<CurrencyAdapter>(p); },
         [](const db::RecordPtr &r) { return *std::dynamic_pointer_cast<Currency>(r) == CurrencyFields(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<Pair> flags;
        for (const int number : c.flagNumbers)
            flags.push_back({number, db::Value(true)});
        // First the good case, with every flag present and true. The broken bodies below are each
        // made from this same list with one change.
        const db::RecordPtr record = c.read(flags);
        // Fatal on purpose, since isEmptyButFlags dereferences the record.
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(c.isEmptyButFlags(record));
        // Breaks one flag at a time, so each is shown to be required by itself. For Composite the
        // first pass stores only 16, then stores 12 as an integer beside a correct 16; the second
        // pass does the same the other way round.
        for (std::size_t left = 0; left < flags.size(); ++left) {
            std::vector<Pair> partial = flags;
            // Iterator arithmetic takes a signed offset, hence the conversion from the unsigned
            // index.
            partial.erase(partial.begin() + qsizetype(left));
            EXPECT_THROW(c.read(partial), TypeError) << "without " << flags[left].number;
            partial = flags;
            // Starts again from the full list, so the wrong kind is the only thing amiss. The
            // value is 1 to show that an integer is refused even when it would count as true.
            partial[left].value = db::Value(qint64(1));
            EXPECT_THROW(c.read(partial), TypeError) << "integer under " << flags[left].number;
        }
    }
}

// Pins the kind of value that TaxType accepts under its numeric fields: an integer for noTax and a
// real for percentage, with no conversion between the two in either direction.
TEST_F(CatalogueStorage, TaxTypeFieldKinds) {
    // Only fields 0 to 6: the dates are none.
    const std::vector<Pair> pairs = {{0, db::Value(qint64(1))}, {1, db::Value(qs("guid"))},
                                     {2, db::Value(qs("za"))},   {3, db::Value(qs("Standard VAT"))},
                                     {4, db::Value(qs("VAT"))},  {5, db::Value(qint64(0))},
                                     {6, db::Value(15.0)}};
    const auto tax = std::dynamic_pointer_cast<TaxType>(readPairs<TaxTypeAdapter>(pairs));
    ASSERT_NE(tax, nullptr);
    // The dates are not named in the expected value and so stay none, which means the comparison
    // also covers fields 7 to 9 that were not stored. The extra parentheses around the expected
    // value keep the macro from splitting it at the commas inside the braces.
    EXPECT_EQ(static_cast<const TaxTypeFields &>(*tax), (TaxTypeFields{.id = 1,
                                                                       .guid = qs("guid"),
                                                                       .countryCode = qs("za"),
                                                                       .name = qs("Standard VAT"),
                                                                       .abbreviation = qs("VAT"),
                                                                       .noTax = 0,
                                                                       .percentage = 15.0}));
    // The list holds fields 0 to 6 in order, so an index into it is also the field number.
    std::vector<Pair> wrong = pairs;
    wrong[5].value = db::Value(1.0); // a real under noTax
    EXPECT_THROW(readPairs<TaxTypeAdapter>(wrong), TypeError);
    // Back to the good list, so that the next refusal is caused by percentage alone and not by the
    // noTax value changed above.
    wrong = pairs;
    wrong[6].value = db::Value(qint64(15)); // an integer under percentage
    EXPECT_THROW(readPairs<TaxTypeAdapter>(wrong), TypeError);
    // Tax types do not know their box.
    static_assert(!std::is_base_of_v<db::BoxObject, TaxType>);
}

// Ties each type number to one class name and one box name. Renumbering a kind or renaming its box
// in recordTypes() has to show up here, because throughBoxFile takes its box names from that same
// table and would simply follow the change.
TEST_F(CatalogueStorage, TypeNumberRows) {
    const struct {
        int typeId;
        const char *recordClass;
        const char *boxName;
    } rows[] = {
        {5, "VCategory", "categoryBox"},
        {6, "Brand", "brandBox"},
        {7, "ProductTag", "productTagBox"},
        {11, "Attribute", "attributeBox"},
        {12, "AttributeLine", "attributeLineBox"},
        {13, "Composite", "compositeBox"},
        {14, "ProductVariantAttributeJoin", "productVariantAttributeJoinBox"},
        {15, "TaxType", "taxTypeBox"},
        {25, "ProductTagJoin", "productTagJoinBox"},
        {30, "Onhand", "onhandBox"},
        {37, "Currency", "currencyBox"},
        {38, "VImage", "imageBox"},
        {42, "Barcode", "barcodeBox"},
        {45, "Promotion", "promotionBox"},
        {46, "PromotionProduct", "promotionProductBox"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.recordClass);
        int found = 0;
        for (const RecordType &type : recordTypes()) {
            // Rows with numbers that are not listed above are passed over, so recordTypes() may
            // hold further kinds without failing this test.
            if (type.typeId != row.typeId)
                continue;
            ++found;
            // Wrapping one side in std::string makes this compare the text. Two plain C strings
            // would be compared by address.
            EXPECT_EQ(std::string(type.recordClass), row.recordClass);
            EXPECT_EQ(std::string(type.boxName), row.boxName);
        }
        // Zero means the number is missing and two means that two rows share it. Counting instead
        // of stopping at the first match is what makes the second case visible.
        EXPECT_EQ(found, 1);
    }
}

// Each kind with every field set goes into its box file and comes back equal field by field.
TEST_F(CatalogueStorage, EveryKindRoundTripsThroughItsBoxFile) {
    {
        // The numbers differ from each other, as do the texts, so a value that comes back in the
        // wrong field changes the comparison.
        auto record = std::make_shared<Composite>(CompositeFields{.id = 42,
                                                                  .guid = qs("row"),
                                                                  .parentGuid = qs("parent"),
                                                                  .qty = 2.5,
                                                                  .cost = 10.0,
                                                                  .sell = 17.25,
                                                                  .markup = 50.0,
                                                                  .vat = 15.0,
                                                                  .discount = 1.5,
                                                                  .discountPercentage = 8.7,
                                                                  .productGuid = qs("part"),
                                                                  .live = qs("1"),
                                                                  .isSynced = true,
                                                                  .createdAt = kLocal,
                                                                  .updatedAt = kUtc,
                                                                  .deletedAt = kLocal.addDays(1),
                                                                  .isUploaded = false});
        // A separate copy of the fields, taken before the record is handed over. The box receives
        // a pointer to the very object the test holds, so comparing with that object later would
        // not be independent of what happens to it.
        const CompositeFields expected = *record;
        EXPECT_EQ(fieldsOf<CompositeFields>(throughBoxFile("Composite", record)), expected);
    }
    {
        // Covers text outside ASCII and a list with an empty string in the middle. The list must
        // come back with three entries, so the empty one may be neither dropped nor merged with
        // its neighbours.
        auto record =
            std::make_shared<Attribute>(AttributeFields{.id = 1,
                                                        .guid = qs("a"),
                                                        .cguid = qs("0000"),
                                                        .name = qs("Größe"),
                                                        .live = qs("0"),
                                                        .lines = QStringList{qs("S"), qs(""), qs("XL")},
                                                        .isSynced = false,
                                                        .createdAt = kUtc,
                                                        .updatedAt = kLocal,
                                                        .deletedAt = kLocal,
                                                        .isUploaded = true});
        const AttributeFields expected = *record;
        EXPECT_EQ(fieldsOf<AttributeFields>(throughBoxFile("Attribute", record)), expected);
        // An empty list stays an empty list, not none.
        record = std::make_shared<Attribute>(AttributeFields{.lines = QStringList()});
        // Uses the same box and key as the record above and replaces it. Only lines is compared,
        // since the other fields were left at their defaults.
        EXPECT_EQ(throughBoxFile("Attribute", record)->lines, QStringList());
    }
    {
        // deletedAt is left unset, so this record also carries a none through the file beside
        // fields that are filled.
        auto record = std::make_shared<AttributeLine>(AttributeLineFields{.id = 2,
                                                                          .guid = qs("l"),
                                                                          .cguid = qs("c"),
                                                                          .name = qs("Small"),
                                                                          .live = qs("1"),
                                                                          .attributeGuid = qs("a"),
                                                                          .isSynced = true,
                                                                          .createdAt = kLocal,
                                                                          .updatedAt = kUtc,
                                                                          .isUploaded = true});
        const AttributeLineFields expected = *record;
        EXPECT_EQ(fieldsOf<AttributeLineFields>(throughBoxFile("AttributeLine", record)), expected);
    }
    {
        // Number 11 goes back into guid.
        auto record = std::make_shared<ProductVariantAttributeJoin>(
            ProductVariantAttributeJoinFields{.id = 3,
                                              .guid = qs("join"),
                                              .cguid = qs("c"),
                                              .parentProductGuid = qs("parent"),
                                              .variantProductGuid = qs("variant"),
                                              .attributeGuid = qs("a"),
                                              .attributeLineGuid = qs("l"),
                                              .live = qs("1"),
                                              .isSynced = true,
                                              .createdAt = kLocal,
                                              .updatedAt = kUtc,
                                              .deletedAt = kLocal,
                                              .isUploaded = false});
        // The seven text fields all hold different values, so reading number 11 into any of the
        // other six would show up as a difference.
        const ProductVariantAttributeJoinFields expected = *record;
        EXPECT_EQ(fieldsOf<ProductVariantAttributeJoinFields>(
                      throughBoxFile("ProductVariantAttributeJoin", record)),
                  expected);
    }
    {
        // One flag is true and the other false, so a reader that mixed up the two would not give
        // back an equal record.
        auto record = std::make_shared<VCategory>(VCategoryFields{.id = 4,
                                                                  .guid = qs("cat"),
                                                                  .cguid = qs("c"),
                                                                  .name = qs("Teas"),
                                                                  .color = qs("ff8800"),
                                                                  .live = qs("1"),
                                                                  .createdAt = kLocal,
                                                                  .updatedAt = kUtc,
                                                                  .deletedAt = kLocal,
                                                                  .isUploaded = true,
                                                                  .isSynced = false});
        const VCategoryFields expected = *record;
        EXPECT_EQ(fieldsOf<VCategoryFields>(throughBoxFile("VCategory", record)), expected);
    }
    {
        // Here live is text, and "0" is a value like any other: it has to come back as that string
        // and not as none or false.
        auto record = std::make_shared<Brand>(BrandFields{.id = 5,
                                                          .guid = qs("brand"),
                                                          .cguid = qs("c"),
                                                          .name = qs("Acme"),
                                                          .live = qs("0"),
                                                          .createdAt = kUtc,
                                                          .updatedAt = kLocal,
                                                          .deletedAt = kUtc,
                                                          .isUploaded = false,
                                                          .isSynced = true});
        const BrandFields expected = *record;
        EXPECT_EQ(fieldsOf<BrandFields>(throughBoxFile("Brand", record)), expected);
    }
    {
        // updatedAt and deletedAt stay none while createdAt is set, so a present date and absent
        // ones pass through the file in the same record.
        auto record = std::make_shared<ProductTag>(ProductTagFields{.id = 6,
                                                                    .guid = qs("tag"),
                                                                    .cguid = qs("c"),
                                                                    .name = qs("Organic"),
                                                                    .live = qs("1"),
                                                                    .createdAt = kLocal,
                                                                    .isUploaded = true,
                                                                    .isSynced = true});
        const ProductTagFields expected = *record;
        EXPECT_EQ(fieldsOf<ProductTagFields>(throughBoxFile("ProductTag", record)), expected);
    }
    {
        // isSynced is not named and so keeps its default of false, opposite to isUploaded.
        auto record = std::make_shared<ProductTagJoin>(
            ProductTagJoinFields{.id = 7, .productGuid = qs("p"), .tagGuid = qs("t"), .isUploaded = true});
        const ProductTagJoinFields expected = *record;
        EXPECT_EQ(fieldsOf<ProductTagJoinFields>(throughBoxFile("ProductTagJoin", record)), expected);
    }
    {
        // The barcode is text, not a number, so its thirteen digits come back as written and no
        // integer range applies.
        auto record = std::make_shared<Barcode>(BarcodeFields{.guid = qs("b"),
                                                              .cguid = qs("c"),
                                                              .sguid = qs("s"),
                                                              .productGuid = qs("p"),
                                                              .barcode = qs("6001234567890"),
                                                              .createdAt = kLocal,
                                                              .updatedAt = kUtc,
                                                              .deletedAt = kLocal,
                                                              .isUploaded = true,
                                                              .isSynced = false});
        const BarcodeFields expected = *record;
        EXPECT_EQ(fieldsOf<BarcodeFields>(throughBoxFile("Barcode", record)), expected);
    }
    {
        // In this kind live is the integer 1, where Composite, Brand and others hold the text "1".
        // It also has no flags, and size is text with its unit included.
        auto record = std::make_shared<VImage>(VImageFields{.id = 8,
                                                            .guid = qs("owner"),
                                                            .cguid = qs("c"),
                                                            .url = qs("http://127.0.0.1/a.png"),
                                                            .size = qs("12kb"),
                                                            .live = 1,
                                                            .type = qs("Product"),
                                                            .createdAt = kUtc,
                                                            .updatedAt = kLocal,
                                                            .deletedAt = kUtc});
        const VImageFields expected = *record;
        EXPECT_EQ(fieldsOf<VImageFields>(throughBoxFile("VImage", record)), expected);
    }
    {
        // The comparison of reals is exact, with no tolerance. 0.1 and 39.99 have no exact binary
        // form, so they match only if the full double is kept, and -4.5 shows that a quantity
        // below zero keeps its sign.
        auto record = std::make_shared<Onhand>(OnhandFields{.id = 9,
                                                            .sguid = qs("s"),
                                                            .productGuid = qs("p"),
                                                            .onhandQty = -4.5,
                                                            .checked = 1,
                                                            .createdAt = kLocal,
                                                            .updatedAt = kUtc,
                                                            .deletedAt = kLocal,
                                                            .isUploaded = true,
                                                            .isSynced = true,
                                                            .sell = 39.99,
                                                            .cost = 0.1});
        const OnhandFields expected = *record;
        EXPECT_EQ(fieldsOf<OnhandFields>(throughBoxFile("Onhand", record)), expected);
    }
    {
        // noTax and percentage are set to zero, which is not the same as unset. Storing or reading
        // a zero as none would make this record unequal.
        auto record = std::make_shared<TaxType>(TaxTypeFields{.id = 1,
                                                              .guid = qs("tax"),
                                                              .countryCode = qs("za"),
                                                              .name = qs("Zero Rated VAT"),
                                                              .abbreviation = qs("VAT"),
                                                              .noTax = 0,
                                                              .percentage = 0.0,
                                                              .createdAt = kLocal});
        const TaxTypeFields expected = *record;
        EXPECT_EQ(fieldsOf<TaxTypeFields>(throughBoxFile("TaxType", record)), expected);
    }
    {
        // Carries two lists of different lengths in one record, so their entries cannot run into
        // each other unnoticed. endDate is thirty days after the leap day, 30 March 2024.
        // stackable, active and live are integers here, not flags, and stackable is a zero that
        // must not turn into none.
        auto record = std::make_shared<Promotion>(PromotionFields{.guid = qs("promo"),
                                                                  .cguid = qs("c"),
                                                                  .name = qs("Winter"),
                                                                  .type = qs("percent"),
                                                                  .sguids = QStringList{qs("s1"), qs("s2")},
                                                                  .internalLinks = QStringList{qs("cust")},
                                                                  .discountValue = 12.5,
                                                                  .startDate = kLocal,
                                                                  .endDate = kLocal.addDays(30),
                                                                  .priority = 2,
                                                                  .stackable = 0,
                                                                  .couponCode = qs("WINTER"),
                                                                  .active = 1,
                                                                  .live = 1,
                                                                  .createdAt = kUtc,
                                                                  .updatedAt = kLocal,
                                                                  .deletedAt = kUtc,
                                                                  .isUploaded = true,
                                                                  .isSynced = false});
        const PromotionFields expected = *record;
        EXPECT_EQ(fieldsOf<PromotionFields>(throughBoxFile("Promotion", record)), expected);
    }
    {
        // The two discounts have different values, so exchanging percentage and amount on the way
        // back would be seen.
        auto record = std::make_shared<PromotionProduct>(PromotionProductFields{.guid = qs("pp"),
                                                                                .promotionGuid = qs("promo"),
                                                                                .productGuid = qs("p"),
                                                                                .discountPercentage = 12.5,
                                                                                .discountValue = 3.0,
                                                                                .createdAt = kUtc,
                                                                                .updatedAt = kLocal,
                                                                                .isUploaded = false,
                                                                                .isSynced = true});
        const PromotionProductFields expected = *record;
        EXPECT_EQ(fieldsOf<PromotionProductFields>(throughBoxFile("PromotionProduct", record)), expected);
    }
    {
        // A kind without flags: all nine fields are optional values, and onStripe is an integer
        // despite reading like a yes or no.
        auto record = std::make_shared<Currency>(CurrencyFields{.id = 10,
                                                                .guid = qs("zar"),
                                                                .symbol = qs("R"),
                                                                .description = qs("South African rand"),
                                                                .onStripe = 1,
                                                                .sageId = qs("ZAR"),
                                                                .createdAt = kLocal,
                                                                .updatedAt = kUtc,
                                                                .deletedAt = kLocal});
        const CurrencyFields expected = *record;
        EXPECT_EQ(fieldsOf<CurrencyFields>(throughBoxFile("Currency", record)), expected);
    }
}
