// The store registry: one provider per store, in one fixed list. A store is created at the first
// look-up of its type, once per run, and owned by the registry until it goes (stores are disposed
// in the reverse order of their creation). Screens and routines receive the registry, or the
// stores they need, from whoever made them: there is no global instance.
//
// Every store is built with the registry's StoreServices, whose registry points back here, so a
// store reaches the others through it when a routine needs them. A store that looks up, in its
// constructor, a store that is still being constructed is a cycle: the look-up throws Error
// instead of recursing.
//
// The registry must be built once the boxes its stores read are open or opening in the background.
#pragma once

#include "blocs/sends_in_flight.h"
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
    // Whether the registry still stands (it has not been destroyed).
    static bool stands(const StoreRegistry *registry);
    using Factory = std::function<std::unique_ptr<QObject>(const StoreServices &)>;
    template <class S> static Factory factory() {
        return [](const StoreServices &services) -> std::unique_ptr<QObject> {
            return std::make_unique<S>(services);
        };
    }

    struct Provider {
        QString storeName;
        std::optional<std::type_index> type; // none for a store that is not built yet
        Factory create;
    };

    // The till's list of providers, or another (tests).
    explicit StoreRegistry(StoreServices services, std::vector<Provider> list = providers());
    ~StoreRegistry();
    StoreRegistry(const StoreRegistry &) = delete;
    StoreRegistry &operator=(const StoreRegistry &) = delete;

    // The store of type S, created now if nobody has looked it up before. Throws NoElementError
    // for a type the list does not provide, and Error for a cycle of constructors.
    template <class S> S &get() { return static_cast<S &>(lookUp(typeid(S))); }
    template <class S> bool isCreated() const { return m_byType.contains(typeid(S)); }
    qsizetype createdCount() const { return qsizetype(m_created.size()); }

    // Every provider of the till, in registration order; 39 of them. The list is written in
    // root/store_providers.cpp: it names stores of layers above this one.
    static const std::vector<Provider> &providers();

    const StoreServices &services() const { return m_services; }

    // The records whose back-end send is under way, over all of these stores.
    SendsInFlight &sendsInFlight() { return m_sends; }

private:
    QObject &lookUp(std::type_index type);

    StoreServices m_services;
    SendsInFlight m_sends; // outlives the stores, which are destroyed first
    std::vector<Provider> m_providers;
    std::vector<std::unique_ptr<QObject>> m_created; // in creation order
    std::unordered_map<std::type_index, QObject *> m_byType;
    std::vector<std::type_index> m_constructing;
};

} // namespace vantro
