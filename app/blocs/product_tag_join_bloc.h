// The links between products and tags. The store only holds the box: screens read a product's
// links through it and the upload pass finds the unsent ones in it; the product store makes, sends
// and removes the links.
#pragma once

#include "blocs/bloc.h"
#include "models/product_tag_join.h"

namespace vantro {

class ProductTagJoinBloc : public Bloc {
    Q_OBJECT
public:
    explicit ProductTagJoinBloc(const StoreServices &services);

    db::Box<ProductTagJoin> productTagJoinBox() const { return m_productTagJoinBox; }

private:
    db::Box<ProductTagJoin> m_productTagJoinBox;
};

} // namespace vantro
