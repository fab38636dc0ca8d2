// Record kinds and helpers shared by the box database tests.
#pragma once

#include "db/binary_io.h"
#include "db/box_database.h"
#include "db/box_object.h"
#include "db/type_adapter.h"
#include "platform/errors.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>
#include <optional>

namespace vantro::test {

// The till's local configuration as the database sees it: type number 39, two fields.
class LocalConfig : public db::BoxObject {
public:
    // An empty optional is written as a null value, and a null leaves the field empty on reading,
    // so both directions agree.
    std::optional<QString> guid;
    std::optional<bool> isOnline;
};

class LocalConfigAdapter : public db::TypeAdapter {
public:
    int typeId() const override { return 39; }
    std::type_index recordType() const override { return typeid(LocalConfig); }
    bool accepts(const db::Record &record) const override {
        return dynamic_cast<const LocalConfig *>(&record);
    }

    // Writes the field count, then each field as its number and its value. Both fields are written
    // even when empty, so the count is fixed at 2.
    void write(db::BinaryWriter &writer, const db::Record &record) const override {
        // The cast is unchecked, so the record must be a LocalConfig, which is what accepts tests
        // for.
        const auto &config = static_cast<const LocalConfig &>(record);
        writer.writeByte(2);
        writer.writeByte(0);
        writer.write(config.guid ? db::Value(*config.guid) : db::Value());
        writer.writeByte(1);
        writer.write(config.isOnline ? db::Value(*config.isOnline) : db::Value());
    }

    db::RecordPtr read(db::BinaryReader &reader) const override {
        auto config = std::make_shared<LocalConfig>();
        const int count = reader.readByte();
        for (int i = 0; i < count; ++i) {
            const int field = reader.readByte();
            // The value is read before the field number is looked at. A field with an unknown
            // number is thus consumed and dropped, and the reader stands at the next field.
            const db::Value value = reader.read();
            if (field == 0 && !value.isNull()) {
                // Checked before as is called, so a wrong type in the file ends in a TypeError
                // that names the field.
                if (!value.is<QString>())
                    throw TypeError(QStringLiteral("guid is not a text"));
                config->guid = value.as<QString>();
            } else if (field == 1 && !value.isNull()) {
                if (!value.is<bool>())
                    throw TypeError(QStringLiteral("isOnline is not a truth value"));
                config->isOnline = value.as<bool>();
            }
        }
        return config;
    }
};

inline std::shared_ptr<LocalConfig> makeConfig(const QString &guid, bool online = true) {
    auto config = std::make_shared<LocalConfig>();
    config->guid = guid;
    config->isOnline = online;
    return config;
}

inline QByteArray readFile(const QString &path) {
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    // A failed ASSERT returns only from this helper, and the calling test runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray le32(quint32 value) {
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A whole frame around key and value bytes, with its length and a right check value.
inline QByteArray frame(const QByteArray &keyAndValue) {
    // The 8 added bytes are the length field and the checksum: a 5-byte key alone gives 13. The
    // checksum covers the length field too, so it is taken over the bytes built so far.
    QByteArray bytes = le32(quint32(keyAndValue.size() + 8)) + keyAndValue;
    return bytes + le32(db::frameChecksum(bytes.constData(), bytes.size()));
}

inline QByteArray intKey(quint32 key) {
    // The leading zero is the type byte of an integer key.
    return QByteArray(1, '\0') + le32(key);
}

} // namespace vantro::test
