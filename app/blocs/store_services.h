// What every store is built with: the open box database and the analytics entry. The registry
// holds one for the run; both must outlive every store.
#pragma once

namespace vantro {

namespace db {
class BoxDatabase;
}
class AnalyticsService;

struct StoreServices {
    db::BoxDatabase &database;
    AnalyticsService &analytics;
};

} // namespace vantro
