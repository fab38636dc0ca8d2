// Holds the box of currency records; nothing on the till writes it (signing into another company
// clears it through this handle).
#pragma once

#include "blocs/bloc.h"
#include "models/currency.h"

namespace vantro {

class CurrencyBloc : public Bloc {
    Q_OBJECT
public:
    explicit CurrencyBloc(const StoreServices &services);

    db::Box<Currency> currencyBox() const { return m_currencyBox; }

private:
    db::Box<Currency> m_currencyBox;
};

} // namespace vantro
