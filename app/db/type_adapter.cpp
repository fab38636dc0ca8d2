/*
 * Keeps the record encoders and finds one by type number in an array, or for a record by its exact
 * class and then by asking the encoders in turn. Registration makes its checks before its first
 * change, so a refused encoder leaves the registry as it was.
 */
#include "db/type_adapter.h"

#include "db/box_format.h"
#include "platform/errors.h"

namespace vantro::db {

void TypeRegistry::registerAdapter(std::shared_ptr<const TypeAdapter> adapter) {
    if (!adapter)
        throw DbError(QStringLiteral("Cannot register a missing adapter."));
    const int typeId = adapter->typeId();
    if (typeId < 0 || typeId > format::kMaxTypeNumber)
        throw DbError(
            QStringLiteral("Type number %1 is not allowed: type numbers run from 0 to 223.").arg(typeId));
    if (m_byId[typeId])
        throw DbError(QStringLiteral("An adapter for type number %1 is already registered.").arg(typeId));
    m_byId[typeId] = adapter.get();
    // A second encoder for the same class leaves the first in place here, yet findById still
    // reaches it.
    m_byType.try_emplace(adapter->recordType(), adapter.get());
    m_adapters.push_back(std::move(adapter));
}

const TypeAdapter *TypeRegistry::findById(int typeId) const {
    return typeId >= 0 && typeId <= format::kMaxTypeNumber ? m_byId[typeId] : nullptr;
}

const TypeAdapter *TypeRegistry::findFor(const Record &record) const {
    if (auto it = m_byType.find(std::type_index(typeid(record))); it != m_byType.end())
        return it->second;
    for (const auto &adapter : m_adapters) {
        if (adapter->accepts(record))
            return adapter.get();
    }
    return nullptr;
}

} // namespace vantro::db
