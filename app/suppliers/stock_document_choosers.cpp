/*
 * Builds the two searchable dropdowns that hand a record's guid to a callback. Each factory looks
 * up the stored name for the guid it opens with and passes it as the hint text, so the opening
 * guid itself never goes into the dropdown. The rows come from a loader coroutine that reads the
 * store's box when it runs, not when the chooser is built. The loaders keep only a raw pointer to
 * the registry.
 */
#include "suppliers/stock_document_choosers.h"

#include "blocs/community_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "models/community.h"
#include "models/site.h"

namespace vantro {

namespace stock_document_choosers_detail {

QString chooserHint(const QString &name) {
    return name.isEmpty() ? QStringLiteral("Select...") : name;
}

} // namespace stock_document_choosers_detail

QString storedCommunityName(StoreRegistry &registry, const QString &guid) {
    // The text "null" is refused as well as an empty guid here; the site lookup below tests for
    // the empty guid alone.
    if (guid.isEmpty() || guid == QLatin1String("null"))
        return {};
    for (const auto &community : registry.get<CommunityBloc>().communityBox().values())
        if (community->guid == guid)
            return community->name.value_or(QString());
    return {};
}

QString storedSiteName(StoreRegistry &registry, const QString &guid) {
    if (guid.isEmpty())
        return {};
    for (const auto &site : registry.get<SiteBloc>().siteBox().values())
        if (site->guid == guid)
            return site->name.value_or(QString());
    return {};
}

VDropdownCommunities *newSupplierChooser(StoreRegistry &registry, const QString &guid,
                                         std::function<void(const QString &)> onChosen) {
    StoreRegistry *stores = &registry;
    // The body awaits nothing and a QCoro task starts at once, so the captured pointer is read
    // while the loader is being called and not later.
    RecordLoader<Community> suppliers = [stores]() -> QCoro::Task<std::vector<std::shared_ptr<Community>>> {
        std::vector<std::shared_ptr<Community>> offered;
        for (auto &community : stores->get<CommunityBloc>().communityBox().values())
            if (community->type == QLatin1String("1") && community->live == QLatin1String("1"))
                offered.push_back(std::move(community));
        co_return offered;
    };
    return new VDropdownCommunities(
        stock_document_choosers_detail::chooserHint(storedCommunityName(registry, guid)),
        std::move(suppliers), [onChosen = std::move(onChosen)](const std::optional<QString> &chosen) {
            onChosen(chosen.value_or(QString()));
        });
}

VDropdownStores *newSiteChooser(StoreRegistry &registry, const QString &guid,
                                std::function<void(const QString &)> onChosen) {
    StoreRegistry *stores = &registry;
    RecordLoader<Site> sites = [stores]() -> QCoro::Task<std::vector<std::shared_ptr<Site>>> {
        std::vector<std::shared_ptr<Site>> offered;
        // A site's live flag is compared with the number 1, while a community's is compared with
        // the text "1"; the two tests can't be swapped.
        for (auto &site : stores->get<SiteBloc>().siteBox().values())
            if (site->live == 1)
                offered.push_back(std::move(site));
        co_return offered;
    };
    return new VDropdownStores(stock_document_choosers_detail::chooserHint(storedSiteName(registry, guid)),
                               std::move(sites),
                               [onChosen = std::move(onChosen)](const std::optional<QString> &chosen) {
                                   onChosen(chosen.value_or(QString()));
                               });
}

} // namespace vantro
