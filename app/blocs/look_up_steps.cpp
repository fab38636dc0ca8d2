/*
 * Builds the list of step functions that make the catalogue's look-up tables, products first, then
 * barcodes, then stock rows; each holds the registry by reference, so the registry must outlive
 * the list.
 */
#include "blocs/look_up_steps.h"

#include "blocs/barcode_bloc.h"
#include "blocs/onhand_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/store_registry.h"

namespace vantro {

std::vector<std::function<bool()>> catalogueLookUpSteps(StoreRegistry &registry) {
    return {
        [&registry] { return registry.get<ProductBloc>().prepareLookUps(); },
        [&registry] { return registry.get<BarcodeBloc>().prepareForScanning(); },
        [&registry] { return registry.get<OnhandBloc>().prepareLookUps(); },
    };
}

} // namespace vantro
