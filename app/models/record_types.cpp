#include "models/record_types.h"

#include "db/type_adapter.h"
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/community.h"
#include "models/product.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"

#include <array>

namespace vantro {

namespace {

template <class Adapter> std::shared_ptr<const RecordAdapterBase> makeAdapter() {
    return std::make_shared<const Adapter>();
}

// A row whose number differs from its encoder's does not compile.
template <class Adapter> consteval RecordType row(int typeId, const char *recordClass, const char *boxName) {
    if (typeId != Adapter::kTypeId)
        throw "type number differs from the encoder's";
    return {typeId, recordClass, boxName, &makeAdapter<Adapter>};
}

// One line per kind, by type number.
constexpr auto kRecordTypes = std::to_array<RecordType>({
    row<CommunityAdapter>(2, "Community", "communityBox"),
    row<ProductAdapter>(3, "Product", "productBox"),
    row<CashUpAdapter>(17, "CashUp", "cashUpBox"),
    row<CashUpLineAdapter>(19, "CashUpLine", "cashUpLineBox"),
    row<StockTakeAdapter>(20, "StockTake", "stockTakeBox"),
    row<StockTakeLineAdapter>(21, "StockTakeLine", "stockTakeLineBox"),
    row<SupplierOrderAdapter>(22, "SupplierOrder", "supplierOrderBox"),
    row<SupplierOrderLineAdapter>(23, "SupplierOrderLine", "supplierOrderLineBox"),
});

} // namespace

std::span<const RecordType> recordTypes() {
    return kRecordTypes;
}

void registerRecordAdapters(db::TypeRegistry &registry) {
    for (const RecordType &type : kRecordTypes)
        registry.registerAdapter(type.makeAdapter());
}

} // namespace vantro
