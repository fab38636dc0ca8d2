/*
 * Builds stores on demand from a provider list and answers later look-ups from a map by type. A
 * process-wide set of registry addresses, guarded by one mutex, lets the holder of a registry
 * pointer ask whether that registry still stands.
 */
#include "blocs/store_registry.h"

#include <mutex>
#include <set>

#include "platform/errors.h"

#include <algorithm>

namespace vantro {

namespace store_registry_detail {
// The registries that stand now: a store made outside one keeps a handle to it that may outlive it.
std::mutex &liveMutex() {
    static std::mutex mutex;
    return mutex;
}
std::set<const StoreRegistry *> &live() {
    static std::set<const StoreRegistry *> registries;
    return registries;
}
} // namespace store_registry_detail

bool StoreRegistry::stands(const StoreRegistry *registry) {
    const std::lock_guard<std::mutex> guard(store_registry_detail::liveMutex());
    return store_registry_detail::live().count(registry) > 0;
}

StoreRegistry::StoreRegistry(StoreServices services, std::vector<Provider> list)
    : m_services(services)
    , m_providers(std::move(list)) {
    {
        const std::lock_guard<std::mutex> guard(store_registry_detail::liveMutex());
        store_registry_detail::live().insert(this);
    }
    // Set before a store can be created, since create() is handed m_services and the new store
    // reaches the others through this pointer.
    m_services.registry = this;
}

StoreRegistry::~StoreRegistry() {
    // Popped from the back because a vector's destructor promises no order. The address leaves the
    // live set only after the last store is gone.
    while (!m_created.empty())
        m_created.pop_back();
    const std::lock_guard<std::mutex> guard(store_registry_detail::liveMutex());
    store_registry_detail::live().erase(this);
}

QObject &StoreRegistry::lookUp(std::type_index type) {
    if (const auto found = m_byType.find(type); found != m_byType.end())
        return *found->second;
    for (const Provider &entry : m_providers) {
        if (entry.type != type || !entry.create)
            continue;
        if (std::find(m_constructing.begin(), m_constructing.end(), type) != m_constructing.end())
            throw Error(QStringLiteral("Stores look each other up while they are created: ") +
                        entry.storeName);
        m_constructing.push_back(type);
        std::unique_ptr<QObject> store;
        try {
            store = entry.create(m_services);
        } catch (...) {
            m_constructing.pop_back();
            throw;
        }
        m_constructing.pop_back();
        QObject *created = store.get();
        // Added after its constructor has returned, so stores looked up in that constructor stand
        // earlier in the list and are destroyed later.
        m_created.push_back(std::move(store));
        m_byType.emplace(type, created);
        return *created;
    }
    throw NoElementError(QStringLiteral("No store is registered for ") + QString::fromLatin1(type.name()));
}

} // namespace vantro
