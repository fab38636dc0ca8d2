/*
 * Looks up productTagJoinBox once at construction, without a back-end client, then notifies
 * listeners.
 */
#include "blocs/product_tag_join_bloc.h"

namespace vantro {

ProductTagJoinBloc::ProductTagJoinBloc(const StoreServices &services)
    : Bloc(services, BackEnd::none)
    , m_productTagJoinBox(lookUpBox<ProductTagJoin>(QStringLiteral("productTagJoinBox"))) {
    notifyListeners();
}

} // namespace vantro
