// Local times in a zone with summer time: readings in the hour skipped in spring and in the hour
// repeated in autumn, through every reader that builds a local time, and a fetched record with
// such a date through its box file.
#include "db/binary_io.h"
#include "db/box_database.h"
#include "db/type_adapter.h"
#include "models/date_text.h"
#include "models/product.h"
#include "support/temp_dir.h"

#include <QtEndian>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>

using namespace vantro;

namespace {

// Runs a test in another time zone and puts the fixed test zone back afterwards.
class SummerTimeZone : public test::TempDirTest {
protected:
    SummerTimeZone()
        : m_previous(qgetenv("TZ")) {
        qputenv("TZ", "Europe/Berlin"); // +01:00, +02:00 from 2024-03-31 02:00 to 2024-10-27 03:00
        ::tzset();
    }
    ~SummerTimeZone() override {
        qputenv("TZ", m_previous);
        ::tzset();
    }

private:
    QByteArray m_previous;
};

QDateTime utcAt(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// A stored value of type 16 (zone-less) or 18 with the local mark, at the given instant.
std::optional<QDateTime> readStoredTime(quint8 type, const QDateTime &instant) {
    QByteArray bytes(1, char(type));
    const double msecs = double(instant.toMSecsSinceEpoch());
    quint64 bits;
    std::memcpy(&bits, &msecs, 8);
    QByteArray number(8, Qt::Uninitialized);
    qToLittleEndian(bits, number.data());
    bytes += number;
    if (type == 18)
        bytes += '\0';
    const db::TypeRegistry registry;
    db::BinaryReader reader(registry, bytes.constData(), bytes.size());
    return reader.read().as<QDateTime>();
}

} // namespace

TEST_F(SummerTimeZone, EveryReadingGivesAValidLocalTime) {
    const struct {
        const char *reader;
        std::function<std::optional<QDateTime>()> read;
        QDateTime instant; // what it must mean
        const char *shown; // and how the record writes it
    } cases[] = {
        // Skipped hour: moved forward by the gap.
        {"http 02:30 in the gap", [] { return parseDate(QStringLiteral("Sun, 31 Mar 2024 02:30:00 GMT")); },
         utcAt(2024, 3, 31, 1, 30), "2024-03-31T03:30:00.000"},
        {"http 02:00 opens the gap",
         [] { return parseDate(QStringLiteral("Sun, 31 Mar 2024 02:00:00 GMT")); }, utcAt(2024, 3, 31, 1, 0),
         "2024-03-31T03:00:00.000"},
        {"http 01:59:59 before it", [] { return parseDate(QStringLiteral("Sun, 31 Mar 2024 01:59:59 GMT")); },
         utcAt(2024, 3, 31, 0, 59, 59), "2024-03-31T01:59:59.000"},
        {"http 03:00 after it", [] { return parseDate(QStringLiteral("Sun, 31 Mar 2024 03:00:00 GMT")); },
         utcAt(2024, 3, 31, 1, 0), "2024-03-31T03:00:00.000"},
        {"iso in the gap", [] { return tryParseIsoDate(QStringLiteral("2024-03-31T02:30:00")); },
         utcAt(2024, 3, 31, 1, 30), "2024-03-31T03:30:00.000"},
        {"iso last millisecond of the gap",
         [] { return tryParseIsoDate(QStringLiteral("2024-03-31 02:59:59.999")); },
         utcAt(2024, 3, 31, 1, 59, 59, 999), "2024-03-31T03:59:59.999"},
        {"iso with a zone mark is no local time",
         [] { return tryParseIsoDate(QStringLiteral("2024-03-31T02:30:00Z")); }, utcAt(2024, 3, 31, 2, 30),
         "2024-03-31T02:30:00.000Z"},
        // Repeated hour: the first occurrence, still in summer time.
        {"http in the repeated hour",
         [] { return parseDate(QStringLiteral("Sun, 27 Oct 2024 02:30:00 GMT")); }, utcAt(2024, 10, 27, 0, 30),
         "2024-10-27T02:30:00.000"},
        {"iso in the repeated hour", [] { return tryParseIsoDate(QStringLiteral("2024-10-27T02:00")); },
         utcAt(2024, 10, 27, 0, 0), "2024-10-27T02:00:00.000"},
        {"iso after the repeated hour", [] { return tryParseIsoDate(QStringLiteral("2024-10-27T03:00")); },
         utcAt(2024, 10, 27, 2, 0), "2024-10-27T03:00:00.000"},
        // Box values: an instant, whichever hour it shows.
        {"box zone-less", [] { return readStoredTime(16, utcAt(2024, 3, 31, 1, 30)); }, utcAt(2024, 3, 31, 1, 30),
         "2024-03-31T03:30:00.000"},
        {"box local, second of the repeated hours", [] { return readStoredTime(18, utcAt(2024, 10, 27, 1, 30)); },
         utcAt(2024, 10, 27, 1, 30), "2024-10-27T02:30:00.000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reader);
        const std::optional<QDateTime> read = c.read();
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->isValid());
        EXPECT_EQ(read->toMSecsSinceEpoch(), c.instant.toMSecsSinceEpoch());
        EXPECT_EQ(isoDateText(*read).toStdString(), c.shown);
    }
}

// Before, a fetched record with such a date could never be stored.
TEST_F(SummerTimeZone, FetchedRecordWithADateInTheGapIsStoredAndReadBack) {
    const auto product = Product::fromJson(Json::parse(
        R"({"guid": "p-1", "created_at": "Sun, 31 Mar 2024 02:30:00 GMT", "updated_at": "Sun, 27 Oct 2024 02:30:00 GMT"})"));
    {
        db::BoxDatabase database;
        database.setDirectory(path());
        database.registerAdapter(std::make_shared<ProductAdapter>());
        database.openBox<Product>(QStringLiteral("productBox")).add(product);
    }
    db::BoxDatabase database;
    database.setDirectory(path());
    database.registerAdapter(std::make_shared<ProductAdapter>());
    const auto back = database.openBox<Product>(QStringLiteral("productBox")).get(quint32(0));
    ASSERT_TRUE(back && back->createdAt && back->updatedAt);
    EXPECT_EQ(*back->createdAt, utcAt(2024, 3, 31, 1, 30));
    EXPECT_EQ(*back->updatedAt, utcAt(2024, 10, 27, 0, 30));
    EXPECT_EQ(back->toJson()["createdAt"], "2024-03-31T03:30:00.000");
}
