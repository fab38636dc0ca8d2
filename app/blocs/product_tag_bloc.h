// The company's product tags: adding a tag made by the tag editor, its back-end writes, and the
// tags the synchronisation fetched. Products carry tags through the links of ProductTagJoinBloc.
#pragma once

#include "blocs/bloc.h"
#include "models/product_tag.h"

#include <optional>

namespace vantro {

class ProductTagBloc : public Bloc {
    Q_OBJECT
public:
    explicit ProductTagBloc(const StoreServices &services);

    db::Box<ProductTag> productTagBox() const { return m_productTagBox; }

    // Adds the tag as its editor filled it in (guid and company given), notifies and logs
    // "product_tag_created". A failure is logged ("Error creating productTag: ").
    QCoro::Task<> createProductTag(std::shared_ptr<ProductTag> tag);

    // POST / PATCH /tags ("null" for a missing value); an accepted write marks the tag synced with
    // createdAt now, on every acceptance. A request without an answer fails to the caller.
    QCoro::Task<> insertProductTagTransporter(std::shared_ptr<ProductTag> tag);
    QCoro::Task<> updateProductTagTransporter(std::shared_ptr<ProductTag> tag);
    QCoro::Task<> updateTagSync(std::shared_ptr<ProductTag> tag);

    // Fetched tags: added, or their name and live copied and a save started (stamps and flags
    // kept). Listeners are not told.
    QCoro::Task<> createProductTagFromDB(std::shared_ptr<ProductTag> tag);
    QCoro::Task<> updateProducTagFromDB(std::optional<QString> live, std::optional<QString> name,
                                        std::shared_ptr<ProductTag> tag);

private:
    db::Box<ProductTag> m_productTagBox;
};

} // namespace vantro
