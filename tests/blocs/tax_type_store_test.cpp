// The tax-type store's built-in table, seeded into a real box file.
#include "blocs/tax_type_bloc.h"
#include "sale_store_fixture.h"

#include <set>

namespace vantro {
namespace {

// The store is always reached through the registry, and nothing creates it before a test asks for
// it. That lets a test fill the box first and then watch what the store does with a box that is
// empty or already holds records.
class TaxTypeTest : public test::SaleStoreTest {
protected:
    TaxTypeBloc &store() { return registry->get<TaxTypeBloc>(); }
};

// Builds a stamp in local time, because QDateTime defaults to that spec when given only a date and
// a time.
QDateTime taxLocal(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

TEST_F(TaxTypeTest, EmptyBoxIsSeededWithTheWholeTableInOneWrite) {
    // The counter is read before the first store() call, so the seeding falls between the two
    // readings. A difference of 1 means the 314 rows went in as one batch and not row by row.
    const int writesBefore = taxTypeBoxWrites;
    const auto records = store().taxTypeBox().values();
    EXPECT_EQ(taxTypeBoxWrites - writesBefore, 1);
    ASSERT_EQ(records.size(), 314u);

    std::vector<qint64> expectedIds;
    // Id 291 is a gap in the table, so ids 1 to 315 give 314 rows. The later comparison of whole
    // vectors also fixes their order: ascending by id.
    for (qint64 id = 1; id <= 315; ++id)
        if (id != 291)
            expectedIds.push_back(id);
    std::vector<qint64> ids;
    std::set<QString> guids;
    int noTaxRows = 0;
    for (const auto &record : records) {
        ids.push_back(record->id.value_or(-1));
        // A missing guid is inserted as an empty string, so two rows without one would collapse in
        // the set and make its size fall short of 314.
        guids.insert(record->guid.value_or(QString()));
        // Rows up to id 20 carry no update stamp and later ones do: row 20 has none, row 28 has
        // one.
        EXPECT_EQ(bool(record->updatedAt), *record->id > 20) << *record->id;
        EXPECT_TRUE(record->createdAt && record->createdAt->isValid());
        EXPECT_FALSE(record->deletedAt);
        if (record->name == "No Tax" && record->guid->endsWith("-6829-11e5-ac2d-0635fcfcede1")) {
            ++noTaxRows;
            EXPECT_EQ(record->noTax, 1);
            EXPECT_EQ(record->percentage, 0.0);
            EXPECT_EQ(record->abbreviation, "VAT");
        }
    }
    EXPECT_EQ(ids, expectedIds);
    EXPECT_EQ(guids.size(), 314u);
    // The count proves that the checks inside the branch really ran; a changed name or guid ending
    // would otherwise skip them silently.
    EXPECT_EQ(noTaxRows, 239);

    // What the file holds after a restart, also for the stamps read as local wall-clock time.
    const auto stored = savedRecords<TaxType>("taxTypeBox");
    ASSERT_EQ(stored.size(), 314u);
    struct Telling {
        qint64 id;
        const char *countryCode;
        const char *guid;
        QDateTime createdAt;
        std::optional<QDateTime> updatedAt;
    };
    // Update stamp shared by several sampled rows; row 28 has its own, and rows 1 and 20 have
    // none.
    const QDateTime seeded = taxLocal(2018, 6, 6, 11, 45, 52);
    const Telling telling[] = {
        {1, "na", "0254cc3e-be79-11e5-92d1-026d0056d6fd", taxLocal(2016, 1, 19, 6, 51, 4), std::nullopt},
        {20, "gb", "28964257-554f-11e5-b77c-028c0b94dfe9", taxLocal(2015, 9, 7, 10, 56, 57), std::nullopt},
        {28, "ke", "36a961cc-950d-11e5-92d1-026d0056d7js", taxLocal(2022, 8, 2, 11, 22, 53),
         taxLocal(2022, 8, 2, 11, 23, 54)},
        {29, "af", "376c88ce-6829-11e5-ac2d-0635fcfcede1", taxLocal(2015, 10, 1, 10, 43, 13), seeded},
        {273, "za", "3a8bf3cc-25e1-11e8-93fe-0a1b024cecd0", taxLocal(2018, 3, 27, 10, 7, 7), seeded},
        {290, "za", "8cb586e0-b77f-11e4-af9f-005056b26337", taxLocal(2015, 2, 24, 21, 29, 3), seeded},
        {292, "za", "8cc1218d-b77f-11e4-af9f-005056b26337", taxLocal(2015, 2, 24, 21, 29, 3), seeded},
        {315, "id", "376faf62-6829-11e5-ac2d-0635fcfcede1", taxLocal(2015, 10, 1, 10, 43, 13), seeded},
    };
    for (const Telling &row : telling) {
        const auto found = std::find_if(stored.begin(), stored.end(),
                                        [&](const auto &record) { return record->id == row.id; });
        // Must stop the test here, since the next line dereferences the iterator.
        ASSERT_NE(found, stored.end()) << row.id;
        const TaxType &record = **found;
        EXPECT_EQ(record.countryCode, row.countryCode) << row.id;
        EXPECT_EQ(record.guid, row.guid) << row.id;
        EXPECT_EQ(record.createdAt, row.createdAt) << row.id;
        // Comparing two QDateTime values compares moments, so a stamp in UTC could still be equal.
        // The spec therefore needs its own check.
        EXPECT_EQ(record.createdAt->timeSpec(), Qt::LocalTime) << row.id;
        EXPECT_EQ(record.updatedAt, row.updatedAt) << row.id;
    }
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(uncaught.isEmpty());
}

// The rows come in id order, so these are 273, 290 and 292. Two of them have a rate of 0, and only
// the noTax flag tells exempt (0) from zero rated (1).
TEST_F(TaxTypeTest, TheOnlyRowsOfferedAreTheThreeSouthAfricanOnesInOrder) {
    struct Row {
        QString name;
        double percentage;
        qint64 noTax;
    };
    std::vector<Row> offered;
    for (const auto &record : store().taxTypeBox().values())
        if (record->countryCode == "za")
            offered.push_back({*record->name, *record->percentage, *record->noTax});
    ASSERT_EQ(offered.size(), 3u);
    const Row expected[] = {
        {"Standard VAT", 15.0, 0}, {"Exempt From VAT", 0.0, 0}, {"Zero Rated VAT", 0.0, 1}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(offered[i].name, expected[i].name);
        EXPECT_EQ(offered[i].percentage, expected[i].percentage);
        EXPECT_EQ(offered[i].noTax, expected[i].noTax);
    }
}

TEST_F(TaxTypeTest, BoxHoldingAnythingIsLeftAlone) {
    auto own = test::makeRecord<TaxType>([](TaxType &t) {
        t.id = 999;
        t.countryCode = QStringLiteral("za");
        t.name = QStringLiteral("Own rate");
    });
    // The record has to be in the box before store() is first called, because the store decides
    // about seeding when it is created.
    box<TaxType>("taxTypeBox").add(own);
    const int writesBefore = taxTypeBoxWrites;
    ASSERT_EQ(store().taxTypeBox().length(), 1);
    EXPECT_EQ(store().taxTypeBox().valueAt(0), own);
    EXPECT_EQ(taxTypeBoxWrites, writesBefore);

    // Emptied later in the run (signing into another company): stays empty until the next start.
    store().taxTypeBox().clear();
    EXPECT_TRUE(registry->get<TaxTypeBloc>().taxTypeBox().isEmpty());
    EXPECT_EQ(savedRecords<TaxType>("taxTypeBox").size(), 0u); // not yet created again
    EXPECT_EQ(store().taxTypeBox().length(), 314);
}

} // namespace
} // namespace vantro
