// Where fetched records of the kinds whose stores are not in this build yet meet their boxes:
// categories, attributes and their options, barcodes, on-hand stock, stocktakes and their lines,
// supplier documents and their lines, and card-terminal advices. Each kind has its own create and
// update here, doing what its store's FromDB routines will do (add the record as received; copy
// the named fields onto the stored one and save it), so that the retrieval calls the store instead
// once the store exists. None of them tells anybody; each catches and logs its own failure.
//
// An update whose fields are all equal already writes nothing: the whole-list kinds here (barcodes,
// on-hand stock) come back in full on every start.
#pragma once

#include <memory>
#include <vector>

namespace vantro {

class StoreRegistry;
struct Advise;
struct Attribute;
struct AttributeLine;
struct Barcode;
struct Onhand;
struct StockTake;
struct StockTakeLine;
struct SupplierOrder;
struct SupplierOrderLine;
struct VCategory;

namespace fetched_records {

void createCategory(StoreRegistry &stores, std::shared_ptr<VCategory> category);
// name, color, live.
void updateCategory(const std::shared_ptr<VCategory> &local, const VCategory &fetched);

void createAttribute(StoreRegistry &stores, std::shared_ptr<Attribute> attribute);
// name, live, createdAt, updatedAt.
void updateAttribute(const std::shared_ptr<Attribute> &local, const Attribute &fetched);

void createAttributeLine(StoreRegistry &stores, std::shared_ptr<AttributeLine> line);
// attributeGuid, name, live, createdAt, updatedAt.
void updateAttributeLine(const std::shared_ptr<AttributeLine> &local, const AttributeLine &fetched);

void createBarcode(StoreRegistry &stores, std::shared_ptr<Barcode> barcode);
// Many in order, in one write; a failed write adds none and is logged.
void createBarcodes(StoreRegistry &stores, std::vector<std::shared_ptr<Barcode>> barcodes);
// guid, cguid, sguid, productGuid, barcode.
void updateBarcode(const std::shared_ptr<Barcode> &local, const Barcode &fetched);

void createOnhand(StoreRegistry &stores, std::shared_ptr<Onhand> onhand);
void createOnhands(StoreRegistry &stores, std::vector<std::shared_ptr<Onhand>> rows);
// sguid, productGuid, onhandQty, checked, sell, cost.
void updateOnhand(const std::shared_ptr<Onhand> &local, const Onhand &fetched);

void createStocktake(StoreRegistry &stores, std::shared_ptr<StockTake> stocktake);
// type, expected, actual, difference, total, status, deviceId.
void updateStocktake(const std::shared_ptr<StockTake> &local, const StockTake &fetched);

void createStocktakeLine(StoreRegistry &stores, std::shared_ptr<StockTakeLine> line);
// stocktakeGuid, productGuid, expected, actual, difference, note, checked.
void updateStocktakeLine(const std::shared_ptr<StockTakeLine> &local, const StockTakeLine &fetched);

void createOrder(StoreRegistry &stores, std::shared_ptr<SupplierOrder> order);
// supplierGuid, excl, incl, taxTypeGuid, vat, status, docNumber, note, name, the address, the
// coordinates, state, zip, countryCode, city, deliveryDate.
void updateOrder(const std::shared_ptr<SupplierOrder> &local, const SupplierOrder &fetched);

void createOrderLine(StoreRegistry &stores, std::shared_ptr<SupplierOrderLine> line);
// lineNumber, status, productGuid, qty, cost, sell, discount, discountPercentage, vat,
// movementGuid, note, taxTypeGuid.
void updateOrderLine(const std::shared_ptr<SupplierOrderLine> &local, const SupplierOrderLine &fetched);

void createAdvise(StoreRegistry &stores, std::shared_ptr<Advise> advise);
// xml, status, mid, tid, and isSynced set.
void updateAdvise(const std::shared_ptr<Advise> &local, const Advise &fetched);

} // namespace fetched_records

} // namespace vantro
