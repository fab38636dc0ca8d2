#include "models/record_types.h"

#include "db/type_adapter.h"
#include "models/product.h"

#include <array>

namespace vantro {

namespace {

template <class Adapter> std::shared_ptr<const RecordAdapterBase> makeAdapter() {
    return std::make_shared<const Adapter>();
}

// A row whose number differs from its encoder's does not compile.
template <class Adapter> consteval RecordType row(int typeId, const char *recordClass, const char *boxName) {
    if (typeId != Adapter::kTypeId)
        throw "type number differs from the encoder's";
    return {typeId, recordClass, boxName, &makeAdapter<Adapter>};
}

// One line per kind, by type number.
constexpr auto kRecordTypes = std::to_array<RecordType>({
    row<ProductAdapter>(3, "Product", "productBox"),
});

} // namespace

std::span<const RecordType> recordTypes() {
    return kRecordTypes;
}

void registerRecordAdapters(db::TypeRegistry &registry) {
    for (const RecordType &type : kRecordTypes)
        registry.registerAdapter(type.makeAdapter());
}

} // namespace vantro
