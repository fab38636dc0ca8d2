/*
 * Builds the categories list on the shared list screen: the constructor names the box to read, the
 * table's setter, the texts, the clean-up and the fetch, then opens the list with them. The add
 * action makes no record: it calls select at once with a null category and touches no store, so
 * backing out of the editor leaves nothing to undo.
 */
#include "catalogue/categories_manage_screen.h"

#include "blocs/category_bloc.h"
#include "blocs/store_registry.h"
#include "catalogue/v_table_categories.h"
#include "models/v_category.h"
#include "shell/permissions.h"
#include "sync/clean_up_utility.h"
#include "sync/sync_context.h"

namespace vantro {

CategoriesManageScreen::CategoriesManageScreen(const ScreenContext &context, OnSelect onSelect,
                                               std::function<void()> onToggleSidebar, QWidget *parent)
    : NamedListScreen(
          context, std::move(onSelect), &VTableCategories::setCategories,
          [&registry = context.registry] { return registry.get<CategoryBloc>().categoryBox().values(); },
          parent) {
    setObjectName(QStringLiteral("CategoriesManageScreen"));
    ListScreenKind kind{
        {QStringLiteral("categories"), QStringLiteral("Categories"),
         QStringLiteral("Loading New Categories..."), QStringLiteral("Search Categories..."),
         QStringLiteral("Create Category"), QStringLiteral("No Categories Yet"),
         QStringLiteral("Create your first Category, or reload the Till to get the latest data.")}};
    // The add action is given only to a user who holds the permission at this moment. It must be
    // set before the kind is moved into open() below.
    if (checkPermission(context.registry, QStringLiteral("Allow Add Categories")))
        kind.add = [this] { select(nullptr); };
    kind.refresh.cleanUp = [](SyncContext sync) -> QCoro::Task<> {
        CleanUpUtility cleanUp;
        co_await cleanUp.cleanCategories(sync);
    };
    kind.refresh.fetches = {QStringLiteral("category")};
    kind.store = &context.registry.get<CategoryBloc>();
    open(&table(), std::move(onToggleSidebar), namedKind(std::move(kind)));
}

CategoriesManageScreen::~CategoriesManageScreen() = default;

void CategoriesManageScreen::filterCategories(const QString &search) {
    listNamed(search);
}

} // namespace vantro
