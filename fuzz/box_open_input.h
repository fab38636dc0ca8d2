// One fuzz input: arbitrary bytes as a box file. The box is opened, read, written back and opened
// again. Only the database's own errors may come out; anything else, or a reopened box that lost
// or gained keys, is a finding. Shared by the fuzz target and the test that replays its seeds.
#pragma once

#include "db/binary_io.h"
#include "db/box_database.h"
#include "db/box_object.h"
#include "db/type_adapter.h"
#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <cstdlib>

namespace vantro::fuzz {

// A record kind that keeps whatever fields it reads, so every value kind can sit inside a record.
class FuzzRecord : public db::BoxObject {
public:
    std::vector<std::pair<quint8, db::Value>> fields;
};

class FuzzRecordAdapter : public db::TypeAdapter {
public:
    int typeId() const override { return 7; }
    std::type_index recordType() const override { return typeid(FuzzRecord); }
    bool accepts(const db::Record &record) const override {
        return dynamic_cast<const FuzzRecord *>(&record);
    }
    void write(db::BinaryWriter &writer, const db::Record &record) const override {
        const auto &fields = static_cast<const FuzzRecord &>(record).fields;
        writer.writeByte(quint8(fields.size()));
        for (const auto &[number, value] : fields) {
            writer.writeByte(number);
            writer.write(value);
        }
    }
    db::RecordPtr read(db::BinaryReader &reader) const override {
        auto record = std::make_shared<FuzzRecord>();
        const int count = reader.readByte();
        for (int i = 0; i < count; ++i) {
            const quint8 number = reader.readByte();
            record->fields.emplace_back(number, reader.read());
        }
        return record;
    }
    // Records of plain values only, as the till's record kinds vouch for theirs: the box reads
    // those when they are first asked for.
    bool vouch(db::BinaryReader &reader) const override {
        std::array<quint8, 256> types;
        return reader.skipPlainFields(types);
    }
};

inline void openBoxFromBytes(const QString &directory, const QByteArray &bytes) {
    const QString name = QStringLiteral("fuzz");
    // A damaged input is kept under recovery/ before it is cut: the copies of earlier inputs go.
    QDir(directory + QStringLiteral("/recovery")).removeRecursively();
    {
        QFile file(directory + QStringLiteral("/fuzz.box"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
    }
    db::BoxDatabase database;
    database.setDirectory(directory);
    database.registerAdapter(std::make_shared<FuzzRecordAdapter>());
    std::vector<db::Key> keys;
    try {
        auto box = database.openBox<db::Record>(name);
        db::BoxBase &base = box.base();
        std::vector<db::Key> read = base.keys();
        std::vector<db::Value> values;
        try {
            values = base.values();
        } catch (const vantro::Error &) {
            std::abort(); // a box that opened reads every record it holds
        }
        // Whatever was read can be written again (replacing everything may compact the file).
        db::KeyedValues entries;
        for (size_t i = 0; i < read.size(); ++i)
            entries.emplace_back(read[i], values[i]);
        base.putAll(std::move(entries));
        if (!base.isEmpty())
            base.deleteAt(base.length() / 2);
        base.add(db::Value(qint64(bytes.size())));
        keys = base.keys();
        base.close();
    } catch (const vantro::Error &) {
        database.deleteBoxFromDisk(name);
        return;
    }
    // What this database wrote must open again with the same keys.
    try {
        if (database.openBox<db::Record>(name).keys() != keys)
            std::abort();
    } catch (const vantro::Error &) {
        std::abort();
    }
    database.deleteBoxFromDisk(name);
}

} // namespace vantro::fuzz
