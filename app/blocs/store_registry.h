// The store registry: one provider per store, in one fixed list. A store is created at the first
// look-up of its type, once per run, and owned by the registry until it goes (stores are disposed
// in the reverse order of their creation). Screens and routines receive the registry, or the
// stores they need, from whoever made them: there is no global instance.
//
// The registry must be built after every box is open.
#pragma once

#include "blocs/store_services.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace vantro {

class StoreRegistry {
public:
    using Factory = std::function<std::unique_ptr<QObject>(const StoreServices &)>;

    struct Provider {
        QString storeName;
        std::optional<std::type_index> type; // none for a store that is not built yet
        Factory create;
    };

    explicit StoreRegistry(StoreServices services);
    ~StoreRegistry();
    StoreRegistry(const StoreRegistry &) = delete;
    StoreRegistry &operator=(const StoreRegistry &) = delete;

    // The store of type S, created now if nobody has looked it up before. Throws NoElementError
    // for a type the list does not provide.
    template <class S> S &get() { return static_cast<S &>(lookUp(typeid(S))); }
    template <class S> bool isCreated() const { return m_byType.contains(typeid(S)); }
    qsizetype createdCount() const { return qsizetype(m_created.size()); }

    // Every provider, in registration order; 39 of them.
    static const std::vector<Provider> &providers();

    const StoreServices &services() const { return m_services; }

private:
    QObject &lookUp(std::type_index type);

    StoreServices m_services;
    std::vector<std::unique_ptr<QObject>> m_created; // in creation order
    std::unordered_map<std::type_index, QObject *> m_byType;
};

} // namespace vantro
