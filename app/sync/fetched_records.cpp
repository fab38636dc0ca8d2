/*
 * Takes records fetched from the back end into the till's local boxes. A create hands the record,
 * or a whole batch, to the box named for its kind; an update copies chosen fields from the fetched
 * record onto the local one and saves it only when something changed. Matching a fetched record to
 * its local one, and so choosing between create and update, is left to the caller. A C++ exception
 * on the way is logged here and goes no further, so a caller cannot tell from the return whether
 * the record was stored.
 */
#include "sync/fetched_records.h"

#include "blocs/store_registry.h"
#include "db/box_database.h"
#include "models/advise.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/barcode.h"
#include "models/onhand.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "models/v_category.h"
#include "platform/log.h"
#include "platform/uncaught.h"

namespace vantro::fetched_records {

namespace {

// The box name and T are paired only by the caller, so a new create function must name the box
// that holds its type. failureText ends with a colon and a space because the error text is
// appended straight to it.
template <class T>
void addFetchedToBox(StoreRegistry &stores, const char *boxName, std::shared_ptr<T> record,
                     const char *failureText) {
    // The box lookup sits inside the try as well, so a failure to get the box is logged in the
    // same way as a failure to add.
    try {
        stores.services().database.box<T>(QString::fromLatin1(boxName)).add(std::move(record));
    } catch (...) {
        debugLog(QString::fromLatin1(failureText) + errorText(std::current_exception()));
    }
}

// Hands the whole batch to the box in one call. An exception gives one log line for the batch,
// without saying which record caused it. An empty batch is passed on like any other.
template <class T>
void addAllFetchedToBox(StoreRegistry &stores, const char *boxName,
                        const std::vector<std::shared_ptr<T>> &records, const char *failureText) {
    try {
        stores.services().database.box<T>(QString::fromLatin1(boxName)).addAll(records);
    } catch (...) {
        debugLog(QString::fromLatin1(failureText) + errorText(std::current_exception()));
    }
}

// Copies the fields, then saves when any of them changed.
template <class T, class Copy>
void updateFetchedInBox(const std::shared_ptr<T> &local, Copy &&copy, const char *failureText) {
    // local must not be null: it is dereferenced at once, and a null pointer is not an exception
    // that the catch below could turn into a log line.
    try {
        // This has to be a copy by value. A reference would follow the writes that copy makes, the
        // comparison below would find both sides equal, and nothing would be saved.
        const typename T::Fields before = *local;
        // Writes into the shared record itself, so other holders of the same pointer see the new
        // values before the save.
        copy(*local);
        // The cast limits the comparison to the Fields part, so a member kept outside it would not
        // cause a save by itself. For example, a category fetched with the same name, color and
        // live is not written again, while one with a new color is saved once with all its fields.
        if (static_cast<const typename T::Fields &>(*local) != before)
            local->save();
    } catch (...) {
        debugLog(QString::fromLatin1(failureText) + errorText(std::current_exception()));
    }
}

} // namespace

void createCategory(StoreRegistry &stores, std::shared_ptr<VCategory> category) {
    addFetchedToBox(stores, "categoryBox", std::move(category), "Error creating category from DB: ");
}

// Fields missing from the copy list keep their local values. This holds for every update below, so
// a field newly sent by the back end has to be added to the list of its kind before it reaches
// existing records.
void updateCategory(const std::shared_ptr<VCategory> &local, const VCategory &fetched) {
    updateFetchedInBox(
        local,
        [&](VCategory &to) {
            to.name = fetched.name;
            to.color = fetched.color;
            to.live = fetched.live;
        },
        "Error updating category from DB: ");
}

void createAttribute(StoreRegistry &stores, std::shared_ptr<Attribute> attribute) {
    addFetchedToBox(stores, "attributeBox", std::move(attribute), "Error creating attribute from DB: ");
}

void updateAttribute(const std::shared_ptr<Attribute> &local, const Attribute &fetched) {
    updateFetchedInBox(
        local,
        [&](Attribute &to) {
            to.name = fetched.name;
            to.live = fetched.live;
            // The upload pass reads an empty createdAt as a record to create, so taking over the
            // back end's stamp makes a later local change go out as an update.
            to.createdAt = fetched.createdAt;
            to.updatedAt = fetched.updatedAt;
        },
        "Error updating attribute from DB: ");
}

void createAttributeLine(StoreRegistry &stores, std::shared_ptr<AttributeLine> line) {
    addFetchedToBox(stores, "attributeLineBox", std::move(line), "Error creating attribute line from DB: ");
}

void updateAttributeLine(const std::shared_ptr<AttributeLine> &local, const AttributeLine &fetched) {
    updateFetchedInBox(
        local,
        [&](AttributeLine &to) {
            to.attributeGuid = fetched.attributeGuid;
            to.name = fetched.name;
            to.live = fetched.live;
            to.createdAt = fetched.createdAt;
            to.updatedAt = fetched.updatedAt;
        },
        "Error updating attribute line from DB: ");
}

void createBarcode(StoreRegistry &stores, std::shared_ptr<Barcode> barcode) {
    addFetchedToBox(stores, "barcodeBox", std::move(barcode), "Error creating barcode from DB: ");
}

// Shares its failure text with the single create, so the log does not show whether one barcode or
// a batch failed.
void createBarcodes(StoreRegistry &stores, std::vector<std::shared_ptr<Barcode>> barcodes) {
    addAllFetchedToBox(stores, "barcodeBox", barcodes, "Error creating barcode from DB: ");
}

void updateBarcode(const std::shared_ptr<Barcode> &local, const Barcode &fetched) {
    updateFetchedInBox(
        local,
        [&](Barcode &to) {
            // The identifiers are overwritten too, so after this the local record answers to the
            // fetched guid, and the caller must be sure that both stand for the same barcode.
            to.guid = fetched.guid;
            to.cguid = fetched.cguid;
            to.sguid = fetched.sguid;
            to.productGuid = fetched.productGuid;
            to.barcode = fetched.barcode;
        },
        "Error updating barcode from DB: ");
}

void createOnhand(StoreRegistry &stores, std::shared_ptr<Onhand> onhand) {
    addFetchedToBox(stores, "onhandBox", std::move(onhand), "Error creating onhand: ");
}

void createOnhands(StoreRegistry &stores, std::vector<std::shared_ptr<Onhand>> rows) {
    addAllFetchedToBox(stores, "onhandBox", rows, "Error creating onhand: ");
}

void updateOnhand(const std::shared_ptr<Onhand> &local, const Onhand &fetched) {
    updateFetchedInBox(
        local,
        [&](Onhand &to) {
            to.sguid = fetched.sguid;
            to.productGuid = fetched.productGuid;
            to.onhandQty = fetched.onhandQty;
            to.checked = fetched.checked;
            to.sell = fetched.sell;
            to.cost = fetched.cost;
        },
        "Error updating onhand from DB: ");
}

void createStocktake(StoreRegistry &stores, std::shared_ptr<StockTake> stocktake) {
    addFetchedToBox(stores, "stockTakeBox", std::move(stocktake), "Error creating stocktake from DB: ");
}

void updateStocktake(const std::shared_ptr<StockTake> &local, const StockTake &fetched) {
    updateFetchedInBox(
        local,
        [&](StockTake &to) {
            to.type = fetched.type;
            to.expected = fetched.expected;
            to.actual = fetched.actual;
            // Taken as fetched, not worked out from expected and actual, so the three agree only
            // as far as the fetched record does.
            to.difference = fetched.difference;
            to.total = fetched.total;
            to.status = fetched.status;
            to.deviceId = fetched.deviceId;
        },
        "Error updating stocktake from DB: ");
}

void createStocktakeLine(StoreRegistry &stores, std::shared_ptr<StockTakeLine> line) {
    addFetchedToBox(stores, "stockTakeLineBox", std::move(line), "Error creating stocktake line from DB: ");
}

void updateStocktakeLine(const std::shared_ptr<StockTakeLine> &local, const StockTakeLine &fetched) {
    updateFetchedInBox(
        local,
        [&](StockTakeLine &to) {
            to.stocktakeGuid = fetched.stocktakeGuid;
            to.productGuid = fetched.productGuid;
            to.expected = fetched.expected;
            to.actual = fetched.actual;
            to.difference = fetched.difference;
            to.note = fetched.note;
            to.checked = fetched.checked;
        },
        "Error updating stocktake line from DB: ");
}

void createOrder(StoreRegistry &stores, std::shared_ptr<SupplierOrder> order) {
    addFetchedToBox(stores, "supplierOrderBox", std::move(order), "Error creating order from DB: ");
}

void updateOrder(const std::shared_ptr<SupplierOrder> &local, const SupplierOrder &fetched) {
    updateFetchedInBox(
        local,
        [&](SupplierOrder &to) {
            to.supplierGuid = fetched.supplierGuid;
            to.excl = fetched.excl;
            to.incl = fetched.incl;
            to.taxTypeGuid = fetched.taxTypeGuid;
            // The amounts excl, incl and vat are copied one by one without recalculation; leaving
            // one out would mix old and new totals in the same order.
            to.vat = fetched.vat;
            to.status = fetched.status;
            to.docNumber = fetched.docNumber;
            to.note = fetched.note;
            to.name = fetched.name;
            to.address1 = fetched.address1;
            to.address2 = fetched.address2;
            to.address3 = fetched.address3;
            to.latitude = fetched.latitude;
            to.longitude = fetched.longitude;
            to.state = fetched.state;
            to.zip = fetched.zip;
            to.countryCode = fetched.countryCode;
            to.city = fetched.city;
            to.deliveryDate = fetched.deliveryDate;
        },
        "Error updating order from DB: ");
}

void createOrderLine(StoreRegistry &stores, std::shared_ptr<SupplierOrderLine> line) {
    addFetchedToBox(stores, "supplierOrderLineBox", std::move(line), "Error creating order line from DB: ");
}

void updateOrderLine(const std::shared_ptr<SupplierOrderLine> &local, const SupplierOrderLine &fetched) {
    updateFetchedInBox(
        local,
        [&](SupplierOrderLine &to) {
            to.lineNumber = fetched.lineNumber;
            to.status = fetched.status;
            to.productGuid = fetched.productGuid;
            to.qty = fetched.qty;
            to.cost = fetched.cost;
            to.sell = fetched.sell;
            to.discount = fetched.discount;
            to.discountPercentage = fetched.discountPercentage;
            to.vat = fetched.vat;
            to.movementGuid = fetched.movementGuid;
            to.note = fetched.note;
            to.taxTypeGuid = fetched.taxTypeGuid;
        },
        "Error updating order line from DB: ");
}

void createAdvise(StoreRegistry &stores, std::shared_ptr<Advise> advise) {
    addFetchedToBox(stores, "adviseBox", std::move(advise), "Error creating advise from DB: ");
}

void updateAdvise(const std::shared_ptr<Advise> &local, const Advise &fetched) {
    updateFetchedInBox(
        local,
        [&](Advise &to) {
            to.xml = fetched.xml;
            to.status = fetched.status;
            to.mid = fetched.mid;
            to.tid = fetched.tid;
            // Set whatever the fetched record says: these values came from the back end, so the
            // upload pass need not send them again. No other update here touches this flag, and
            // createAdvise stores it as the record brings it.
            to.isSynced = true;
        },
        "Error updating advise from DB: ");
}

} // namespace vantro::fetched_records
