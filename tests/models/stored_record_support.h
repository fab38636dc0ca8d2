// Helpers for the record tests of cash-ups, stocktakes, supplier documents and communities: values
// that name their field number, the pairs an encoder wrote, and a round trip through real box files.
#pragma once

#include "db/box_database.h"
#include "models/record.h"
#include "models/record_types.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantro::test::stored {

// A value of each field kind that carries the field's number, so a pair shows which member it
// came from.
inline QString textOf(int number) {
    return QStringLiteral("f%1").arg(number);
}
inline qint64 integerOf(int number) {
    return 1000 + number;
}
inline double realOf(int number) {
    return number + 0.25;
}
inline QDateTime dateOf(int number) {
    return QDateTime(QDate(2024, 2, 29), QTime(8, 0, 0, 125), Qt::LocalTime).addSecs(60 * number);
}

// What "Wed, 21 Oct 2015 07:28:00 GMT" from the back end reads as: the zone word is ignored.
inline QDateTime oct21() {
    return QDateTime(QDate(2015, 10, 21), QTime(7, 28), Qt::LocalTime);
}

// The (number, value) pairs of one encoded record, in the order written.
template <class Adapter, class R> std::vector<std::pair<int, db::Value>> pairsOf(const R &record) {
    db::TypeRegistry registry;
    db::BinaryWriter writer(registry);
    Adapter().write(writer, record);
    const QByteArray bytes = writer.takeBytes();
    db::BinaryReader reader(registry, bytes.constData(), bytes.size());
    std::vector<std::pair<int, db::Value>> pairs;
    const int count = reader.readByte();
    for (int i = 0; i < count; ++i) {
        const int number = reader.readByte();
        pairs.emplace_back(number, reader.read());
    }
    EXPECT_EQ(reader.available(), 0);
    return pairs;
}

// The encoding of the given pairs without those under `missing`, behind a matching count byte.
inline QByteArray framedWithout(const std::vector<std::pair<int, db::Value>> &pairs, int missing) {
    db::TypeRegistry registry;
    db::BinaryWriter writer(registry);
    writer.writeByte(quint8(std::count_if(pairs.begin(), pairs.end(),
                                          [missing](const auto &pair) { return pair.first != missing; })));
    for (const auto &[number, value] : pairs) {
        if (number == missing)
            continue;
        writer.writeByte(quint8(number));
        writer.write(value);
    }
    return writer.takeBytes();
}

// Reads one record of the adapter's kind from bytes.
template <class Adapter> db::RecordPtr readFrom(const QByteArray &bytes) {
    db::TypeRegistry registry;
    db::BinaryReader reader(registry, bytes.constData(), bytes.size());
    return Adapter().read(reader);
}

// Checks that the pairs come numbered 0, 1, 2, ... and that each non-flag pair holds the value made
// from its own number. The flags are returned by number for the caller to check.
inline std::vector<std::pair<int, bool>>
expectPairsCarryTheirNumbers(const std::vector<std::pair<int, db::Value>> &pairs) {
    std::vector<std::pair<int, bool>> flags;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto &[number, value] = pairs[i];
        SCOPED_TRACE(number);
        EXPECT_EQ(number, int(i));
        if (const auto *text = value.getIf<QString>())
            EXPECT_EQ(*text, textOf(number));
        else if (const auto *integer = value.getIf<qint64>())
            EXPECT_EQ(*integer, integerOf(number));
        else if (const auto *real = value.getIf<double>())
            EXPECT_EQ(*real, realOf(number));
        else if (const auto *date = value.getIf<QDateTime>())
            EXPECT_EQ(*date, dateOf(number));
        else if (const auto *flag = value.getIf<bool>())
            flags.emplace_back(number, *flag);
        else if (const auto *list = value.getIf<QStringList>())
            EXPECT_EQ(*list, QStringList{textOf(number)});
        else
            ADD_FAILURE() << "pair holds no value of a field kind";
    }
    return flags;
}

// Stores records in a box file, closes the database and opens the file again in a new one, as a
// restarted till does. The reopened database lives as long as the fixture, so the records it hands
// out stay valid.
class BoxRoundTrip : public TempDirTest {
protected:
    template <class R>
    std::vector<std::shared_ptr<R>> throughBoxFile(const QString &boxName,
                                                   const std::vector<std::shared_ptr<R>> &records) {
        {
            db::BoxDatabase first;
            first.setDirectory(path());
            registerRecordAdapters(first.registry());
            auto box = first.template openBox<R>(boxName);
            for (const auto &record : records)
                box.add(record);
            first.closeAll();
        }
        m_reopened = std::make_unique<db::BoxDatabase>();
        m_reopened->setDirectory(path());
        registerRecordAdapters(m_reopened->registry());
        return m_reopened->template openBox<R>(boxName).values();
    }

    // Checks that each record reads back from the box file equal field by field (F being the kind's
    // fields struct); returns the records read back.
    template <class F, class R>
    std::vector<std::shared_ptr<R>> expectSameAfterBoxFile(const QString &boxName,
                                                           const std::vector<std::shared_ptr<R>> &records) {
        auto back = throughBoxFile(boxName, records);
        EXPECT_EQ(back.size(), records.size());
        for (std::size_t i = 0; i < back.size() && i < records.size(); ++i)
            EXPECT_EQ(static_cast<const F &>(*back[i]), static_cast<const F &>(*records[i]))
                << "record " << i;
        return back;
    }

private:
    std::unique_ptr<db::BoxDatabase> m_reopened;
};

// The keys of a JSON object in their order.
inline std::vector<std::string> keysOf(const Json &object) {
    std::vector<std::string> keys;
    for (const auto &item : object.items())
        keys.push_back(item.key());
    return keys;
}

enum class Outcome { Read, TypeError, FormatError };

// One JSON case of a kind's reader: the object, what reading it gives, and a check of the record
// when it reads.
template <class R> struct JsonCase {
    const char *json;
    Outcome outcome;
    std::function<void(const R &)> check;
};

template <class R> void runJsonCases(std::initializer_list<JsonCase<R>> cases) {
    for (const JsonCase<R> &c : cases) {
        SCOPED_TRACE(c.json);
        switch (c.outcome) {
        case Outcome::Read:
            c.check(*R::fromJson(Json::parse(c.json)));
            break;
        case Outcome::TypeError:
            EXPECT_THROW(R::fromJson(Json::parse(c.json)), TypeError);
            break;
        case Outcome::FormatError:
            EXPECT_THROW(R::fromJson(Json::parse(c.json)), FormatError);
            break;
        }
    }
}

} // namespace vantro::test::stored
