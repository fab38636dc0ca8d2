/*
 * Looks up the box of currency records, using no back end.
 */
#include "blocs/currency_bloc.h"

namespace vantro {

CurrencyBloc::CurrencyBloc(const StoreServices &services)
    : Bloc(services, BackEnd::none)
    , m_currencyBox(lookUpBox<Currency>(QStringLiteral("currencyBox"))) {}

} // namespace vantro
