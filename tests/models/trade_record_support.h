// Helpers shared by the tests of the trade records: a table form for the JSON readers, a record
// with a distinct value in every stored field, and the stored pairs that an encoder writes.
#pragma once

#include "db/binary_io.h"
#include "db/type_adapter.h"
#include "models/record.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantro::test {

enum class JsonOutcome { Reads, TypeError, FormatError, ArgumentError };

// One back-end key and value, and what the reader makes of it, seen through toJson.
struct JsonCase {
    std::string key;
    std::optional<Json> value; // none: the key is absent
    std::string field;         // the toJson key that shows the field
    Json expected = nullptr;   // unused when the read fails
    JsonOutcome outcome = JsonOutcome::Reads;
};

inline JsonCase fails(std::string key, std::optional<Json> value, JsonOutcome outcome) {
    return {std::move(key), std::move(value), {}, nullptr, outcome};
}

// Runs every case on `base` with the case's key set (or removed when the value is absent).
template <class R>
void checkJsonCases(const std::vector<JsonCase> &cases, const Json &base = Json::object()) {
    for (const JsonCase &c : cases) {
        SCOPED_TRACE(c.key + " = " + (c.value ? c.value->dump() : std::string("absent")));
        Json input = base;
        if (c.value)
            input[c.key] = *c.value;
        else
            input.erase(c.key);
        try {
            const auto record = R::fromJson(input);
            ASSERT_EQ(c.outcome, JsonOutcome::Reads) << "the read did not fail";
            const Json out = record->toJson();
            ASSERT_TRUE(out.contains(c.field)) << c.field;
            EXPECT_EQ(out[c.field], c.expected) << c.field;
            EXPECT_EQ(out[c.field].type(), c.expected.type()) << c.field << " " << out[c.field].dump();
        } catch (const ArgumentError &e) {
            EXPECT_EQ(c.outcome, JsonOutcome::ArgumentError) << e.what();
        } catch (const FormatError &e) {
            EXPECT_EQ(c.outcome, JsonOutcome::FormatError) << e.what();
        } catch (const TypeError &e) {
            EXPECT_EQ(c.outcome, JsonOutcome::TypeError) << e.what();
        }
    }
}

// A record with a value in every stored field that no other field shares, its flags alternating.
template <class R> std::shared_ptr<R> filledRecord() {
    auto record = std::make_shared<R>();
    const QDateTime base(QDate(2024, 3, 5), QTime(8, 0), Qt::LocalTime);
    bool flag = true;
    for (const RecordField<R> &f : R::table()) {
        db::Value value;
        switch (f.kind) {
        case FieldKind::Text:
            value = QStringLiteral("text %1").arg(f.number);
            break;
        case FieldKind::Integer:
            value = qint64(1000 + f.number);
            break;
        case FieldKind::Real:
            value = f.number + 0.25;
            break;
        case FieldKind::Flag:
            value = flag;
            flag = !flag;
            break;
        case FieldKind::DateTime:
            value = base.addSecs(60 * f.number).addMSecs(f.number);
            break;
        case FieldKind::TextList:
            value = QStringList{QString::number(f.number)};
            break;
        }
        f.load(*record, f.number, &value);
    }
    return record;
}

// The stored pairs of one record, number and value, in the order written.
inline std::vector<std::pair<int, db::Value>> storedPairs(const db::TypeRegistry &registry,
                                                          const QByteArray &bytes) {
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

// Hand-made stored data: a count byte and the given pairs.
inline QByteArray storedFrame(const db::TypeRegistry &registry,
                              const std::vector<std::pair<int, db::Value>> &pairs) {
    db::BinaryWriter writer(registry);
    writer.writeByte(quint8(pairs.size()));
    for (const auto &[number, value] : pairs) {
        writer.writeByte(quint8(number));
        writer.write(value);
    }
    return writer.takeBytes();
}

template <class Adapter> QByteArray writeStored(const db::TypeRegistry &registry, const db::Record &record) {
    db::BinaryWriter writer(registry);
    Adapter().write(writer, record);
    return writer.takeBytes();
}

template <class R, class Adapter>
std::shared_ptr<R> readStored(const db::TypeRegistry &registry, const QByteArray &bytes) {
    db::BinaryReader reader(registry, bytes.constData(), bytes.size());
    return std::static_pointer_cast<R>(Adapter().read(reader));
}

} // namespace vantro::test
