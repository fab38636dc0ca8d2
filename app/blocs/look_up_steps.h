// The catalogue's look-up tables that a till makes before it opens, a step at a time: the
// products' (by guid and SKU), the barcodes' and the stock rows' by product, so that the first scan
// and the products list's first opening cost what later ones do.
#pragma once

#include <functional>
#include <vector>

namespace vantro {

class StoreRegistry;

// One step function per table, in the order they are made; each makes one step and is true while a
// step remains. A caller that keeps its turns short calls one a turn and pauses between, so that
// the tables a large box makes on threads of their own come meanwhile. Each throws as a read of its
// box does when the box is closed.
std::vector<std::function<bool()>> catalogueLookUpSteps(StoreRegistry &registry);

} // namespace vantro
