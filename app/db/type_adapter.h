// Record encoders and their registry. db/ knows no record kind: each kind brings an encoder that
// writes and reads its records under a fixed type number (0 to 223, type byte 32 + number).
#pragma once

#include "db/box_format.h"
#include "db/value.h"

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace vantro::db {

class BinaryReader;
class BinaryWriter;

class TypeAdapter {
public:
    virtual ~TypeAdapter() = default;

    virtual int typeId() const = 0;
    // The record class the encoder writes: values of exactly this class pick it first.
    virtual std::type_index recordType() const = 0;
    // Whether a record belongs to the encoder's class (a subclass included).
    virtual bool accepts(const Record &record) const = 0;

    virtual void write(BinaryWriter &writer, const Record &record) const = 0;
    virtual RecordPtr read(BinaryReader &reader) const = 0;
    // Moves past one record as read() would, without making it, and tells whether read() would
    // make it without an error; false also when the encoder cannot tell (the box then reads the
    // record at once rather than when it is first asked for).
    virtual bool vouch(BinaryReader &reader) const {
        (void)reader;
        return false;
    }
    // Gives target, a record of the encoder's class, the stored values of `stored` (one it read),
    // keeping target's place in its box. False when the encoder cannot.
    virtual bool restore(Record &target, const Record &stored) const {
        (void)target;
        (void)stored;
        return false;
    }
};

// The encoders in registration order. The built-in date-time, zone-less date-time and big-integer
// encoders come first and are not listed here.
class TypeRegistry {
public:
    // Throws DbError for a number outside 0 to 223 or one already registered.
    void registerAdapter(std::shared_ptr<const TypeAdapter> adapter);

    const TypeAdapter *findById(int typeId) const;
    // The first encoder whose class is exactly the record's class, else the first that accepts it.
    const TypeAdapter *findFor(const Record &record) const;
    bool isRegistered(int typeId) const { return findById(typeId) != nullptr; }

private:
    std::vector<std::shared_ptr<const TypeAdapter>> m_adapters;
    const TypeAdapter *m_byId[format::kMaxTypeNumber + 1] = {};
    // The first encoder registered for each exact record class.
    std::unordered_map<std::type_index, const TypeAdapter *> m_byType;
};

} // namespace vantro::db
