// The record kinds of the box database: type number, record class, encoder and box, one row per
// kind. The shell registers the encoders before it opens any box.
#pragma once

#include "db/box_file.h"

#include <memory>
#include <span>

namespace vantro {

namespace db {
class TypeRegistry;
}
class RecordAdapterBase;

struct RecordType {
    int typeId;
    const char *recordClass;
    const char *boxName;
    std::shared_ptr<const RecordAdapterBase> (*makeAdapter)();
    // Trade records (sales, payments, cash-ups, stock documents) exist nowhere else until they are
    // sent, so their boxes are opened to flush every write.
    db::WriteSync writeSync;
};

// Every kind, in the order its encoder is registered.
std::span<const RecordType> recordTypes();

// Registers one encoder per kind, in table order. Throws DbError when a number is taken already.
void registerRecordAdapters(db::TypeRegistry &registry);

} // namespace vantro
