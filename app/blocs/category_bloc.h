// The company's product categories. The category editors build a category themselves and store it
// here (new, or under its key), then send it; the upload pass sends unsynced ones through the
// same writes. A deletion is only sent: nothing changes locally.
#pragma once

#include "blocs/bloc.h"
#include "models/v_category.h"

#include <optional>

namespace vantro {

class CategoryBloc : public Bloc {
    Q_OBJECT
public:
    explicit CategoryBloc(const StoreServices &services);

    db::Box<VCategory> categoryBox() const { return m_categoryBox; }

    // Adds the category, notifies, logs "category_created". Failures: "Error creating category: ".
    QCoro::Task<> createCategory(std::shared_ptr<VCategory> category);
    // Saves a category the box holds under its own key; notifies, logs "category_updated".
    // Failures (a category not in the box): "Error updating category: ", nothing changes.
    QCoro::Task<> updateCategory(std::shared_ptr<VCategory> category);

    // POST / PATCH /categories with guid, cguid, cat and name (both the name), color and live,
    // "null" for a missing value. Up to 299 the category is marked synced with createdAt now, on
    // every acceptance; above, "Error: <body>" is logged and it stays unsynced. A request without
    // an answer fails to the caller.
    QCoro::Task<> insertCategoryTransporter(std::shared_ptr<VCategory> category);
    QCoro::Task<> updateCategoryTransporter(std::shared_ptr<VCategory> category);
    QCoro::Task<> updateCategorySync(std::shared_ptr<VCategory> category);
    // DELETE /categories with the guid through a client made for it; only 200 counts.
    QCoro::Task<> deleteCategoryTransporter(std::shared_ptr<VCategory> category);

    // Fetched categories: added as received, or colour, live and name copied and the save started
    // (flags and stamps kept). Listeners are not told.
    QCoro::Task<> createCategoryFromDB(std::shared_ptr<VCategory> category);
    QCoro::Task<> updateCategoryFromDB(std::shared_ptr<VCategory> category, std::optional<QString> color,
                                       std::optional<QString> live, std::optional<QString> name);

private:
    db::Box<VCategory> m_categoryBox;
};

} // namespace vantro
