// What every store is built with. The registry holds one for the run and hands it to each store it
// creates; everything it refers to must outlive every store.
//
// - database: the open box database (the stores look their boxes up by name).
// - analytics: the one entry to analytics (Bloc::logEvent).
// - toasts: the main window's notices, for the few store routines that show one.
// - makeHttpClient: makes the write client of a store with its own client, and the client of each
//   one-off delete; a test may hand in its own.
// - registry: the other stores (Bloc::store<S>()), set by the registry itself.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace vantro {

namespace db {
class BoxDatabase;
}
class AnalyticsService;
class PerformanceHttpClient;
class StoreRegistry;
class ToastService;

using HttpClientFactory = std::function<std::unique_ptr<PerformanceHttpClient>()>;

struct StoreServices {
    StoreServices(db::BoxDatabase &database, AnalyticsService &analytics, ToastService &toasts,
                  HttpClientFactory makeHttpClient = {})
        : database(database)
        , analytics(analytics)
        , toasts(toasts)
        , makeHttpClient(std::move(makeHttpClient)) {}

    db::BoxDatabase &database;
    AnalyticsService &analytics;
    ToastService &toasts;
    HttpClientFactory makeHttpClient; // none: createPerformanceHttpClient
    StoreRegistry *registry = nullptr;
};

} // namespace vantro
