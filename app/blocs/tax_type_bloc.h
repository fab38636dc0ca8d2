// The till's tax rates. Nothing fetches or sends them: the store fills its box from the built-in
// table when it is created and finds the box empty, and the product editors read the box.
#pragma once

#include "blocs/bloc.h"
#include "models/tax_type.h"

namespace vantro {

class TaxTypeBloc : public Bloc {
    Q_OBJECT
public:
    explicit TaxTypeBloc(const StoreServices &services);

    db::Box<TaxType> taxTypeBox() const { return m_taxTypeBox; }

private:
    // Starts adding the built-in tax types in one batch when the box is empty; a box that holds
    // anything at all is left as it is. Nobody is told.
    static void insertPredefinedTaxTypes(db::Box<TaxType> box);

    db::Box<TaxType> m_taxTypeBox;
};

} // namespace vantro
