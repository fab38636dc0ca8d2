/*
 * Describes the brands list to the shared list screen: where its records come from, which texts it
 * shows, what is cleaned and fetched, and which store belongs to it. The constructor collects this
 * in a ListScreenKind and passes it to open() as its last step. After that the class only filters
 * by a search text or starts the creation of a brand.
 */
#include "catalogue/brands_manage_screen.h"

#include "blocs/brand_bloc.h"
#include "blocs/store_registry.h"
#include "catalogue/v_table_brands.h"
#include "models/brand.h"
#include "platform/uncaught.h"
#include "shell/permissions.h"
#include "sync/clean_up_utility.h"
#include "sync/sync_context.h"

namespace vantro {

BrandsManageScreen::BrandsManageScreen(const ScreenContext &context, OnSelect onSelect,
                                       std::function<void()> onToggleSidebar, QWidget *parent)
    : NamedListScreen(
          context, std::move(onSelect), &VTableBrands::setBrands,
          [&registry = context.registry] { return registry.get<BrandBloc>().brandBox().values(); }, parent) {
    setObjectName(QStringLiteral("BrandsManageScreen"));
    ListScreenKind kind{
        {QStringLiteral("brands"), QStringLiteral("Brands"), QStringLiteral("Loading New Brands..."),
         QStringLiteral("Search Brands..."), QStringLiteral("Create Brand"), QStringLiteral("No Brands Yet"),
         QStringLiteral("Create your first Brand, or reload the Till to get the latest data.")}};
    // The permission is read once, while the screen is built. Without it kind.add is not assigned,
    // and a right granted later counts only when the list is built anew.
    if (checkPermission(context.registry, QStringLiteral("Allow Add Brands")))
        kind.add = [this] { createBrand(); };
    kind.refresh.cleanUp = [](SyncContext sync) -> QCoro::Task<> {
        CleanUpUtility cleanUp;
        co_await cleanUp.cleanBrands(sync);
    };
    kind.refresh.fetches = {QStringLiteral("brand")};
    kind.store = &context.registry.get<BrandBloc>();
    open(&table(), std::move(onToggleSidebar), namedKind(std::move(kind)));
}

BrandsManageScreen::~BrandsManageScreen() = default;

void BrandsManageScreen::filterBrands(const QString &search) {
    listNamed(search);
}

void BrandsManageScreen::createBrand() {
    fireAndForget(
        createAndSelect([this] { return m_context.registry.get<BrandBloc>().createAndRetrieveBrand(); }));
}

} // namespace vantro
