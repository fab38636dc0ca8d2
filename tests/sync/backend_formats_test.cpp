// Every kind the till writes, sent through its store's own write and read back through the till's own
// reader from the stand-in back end: each field the form carries comes back as it went.
#include "blocs/barcode_bloc.h"
#include "blocs/basket_bloc.h"
#include "blocs/cash_up_bloc.h"
#include "blocs/category_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/general_setting_bloc.h"
#include "blocs/product_bloc.h"
#include "blocs/promotion_bloc.h"
#include "blocs/promotion_product_bloc.h"
#include "blocs/receipt_line_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "blocs/supplier_order_bloc.h"
#include "blocs/tender_bloc.h"
#include "models/barcode.h"
#include "models/promotion.h"
#include "models/promotion_product.h"
#include "models/onhand.h"
#include "models/receipt_line.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "support/qt_printers.h"
#include "sync/http_utility.h"
#include "sync_fixture.h"

#include <functional>

namespace vantro {
namespace {

using test::runTask;

// Whole seconds: the back end's date texts carry no fractions.
const QDateTime kStart(QDate(2026, 12, 18), QTime(2, 59, 25));
// The three sample times differ in both date and time of day, so a start read into the end field,
// or a creation time into either, shows as a difference. They name no time zone, which Qt takes as
// local time.
const QDateTime kEnd(QDate(2027, 1, 31), QTime(23, 59, 59));
const QDateTime kMade(QDate(2026, 12, 1), QTime(8, 30, 0));

// The JSON form of the named fields of a record, as it is when the till sends it (a store's sync
// marking changes the record after the send).
template <class R> std::map<QString, Json> sentFields(const R &record, const QStringList &fields) {
    // Holds JSON values of its own, not references into the record, so what happens to the record
    // during the send cannot reach this snapshot.
    std::map<QString, Json> out;
    // Walks the record's own table, not the requested names, so a name the table lacks is dropped
    // here without a word. differences() reports it later as "no such field".
    for (const RecordField<R> &field : R::table())
        if (fields.contains(QString::fromLatin1(field.name)))
            out[QString::fromLatin1(field.name)] = field.writeJson(record);
    return out;
}

// The fields whose JSON form differs between what was sent and what was read, as
// "field: sent ..., read ...".
template <class R>
QStringList differences(const std::map<QString, Json> &sent, const R *read, const QStringList &fields) {
    // withGuid() gives null when the reader returned no such record. One entry in the list is
    // enough to fail the comparison with an empty list, and it keeps the code below from
    // dereferencing null.
    if (!read)
        return {QStringLiteral("not read back")};
    QStringList out;
    // Catches a misspelt name in a case's list. sentFields() left it out of the map, so without
    // this loop the field would go unchecked and the case would still pass.
    for (const QString &name : fields)
        if (!sent.count(name))
            out.append(name + QStringLiteral(": no such field"));
    // Going through the table again gives the writer for the record that was read. Both sides are
    // thus in the form of the same writeJson, and they differ in the value alone, not in how it
    // was written.
    for (const RecordField<R> &field : R::table()) {
        const auto found = sent.find(QString::fromLatin1(field.name));
        // A field of the record that the case did not list is skipped, so values set by the store
        // or the back end on other fields do not count as differences.
        if (found == sent.end())
            continue;
        const Json b = field.writeJson(*read);
        // Tested before the comparison because null sent and null read are equal: a field the case
        // lists but leaves empty would pass while proving nothing. It is reported even when the
        // reader also gives null.
        if (found->second.is_null())
            out.append(found->first + QStringLiteral(": nothing sent"));
        else if (found->second != b)
            out.append(QStringLiteral("%1: sent %2, read %3")
                           .arg(found->first, fromStd(found->second.dump()), fromStd(b.dump())));
    }
    return out;
}

// Finds the first record with this guid and lends a plain pointer to it. The list keeps ownership,
// so it must outlive the pointer; the cases below hold it in a local named `read` until
// differences() has returned.
template <class R> const R *withGuid(const RecordList<R> &records, const QString &guid) {
    for (const auto &record : records)
        if (record->guid == guid)
            return record.get();
    // An empty list ends here as well; differences() turns the null into "not read back".
    return nullptr;
}

// Fixture for the round trips. It adds to the sync set-up the boxes for further record types, a
// small seed on the back end and the reader, which the kinds below share.
class BackendFormatsTest : public test::SyncTest {
protected:
    // The base set-up comes first, since the lines after it already use the database and the back
    // end.
    void SetUp() override {
        SyncTest::SetUp();
        // The record type and the box name go together: a case that calls stored<Promotion> has to
        // name "promotionBox", and likewise for the boxes that follow.
        database->openBox<Promotion>("promotionBox");
        database->openBox<PromotionProduct>("promotionProductBox");
        database->openBox<Barcode>("barcodeBox");
        database->openBox<ReceiptLine>("receiptLineBox");
        database->openBox<SupplierOrder>("supplierOrderBox");
        database->openBox<SupplierOrderLine>("supplierOrderLineBox");
        database->openBox<StockTake>("stockTakeBox");
        database->openBox<StockTakeLine>("stockTakeLineBox");
        database->openBox<Onhand>("onhandBox");
        // One company and one site that belongs to it are enough for the reads below, which ask by
        // company-1, by site-1 or by a parent document's guid. Other guids in the cases, such as
        // site-2 or cust-1, have no record in this seed and travel as plain references.
        backend.data().load(parseJson(QByteArrayLiteral(R"({"collections": {
            "companies": [{"guid": "company-1"}],
            "sites": [{"guid": "site-1", "cguid": "company-1", "name": "Main Street"}]}})")));
        backend.addReadEndpoints();
    }

    HttpUtility http;
};

// The kinds share one back end and run in the order listed, so records sent by an earlier kind are
// still there for a later one. Each case looks up its own guid, which is why a new kind needs a
// guid of its own.
TEST_F(BackendFormatsTest, EveryKindComesBackInTheReadersFormFieldForField) {
    struct Kind {
        const char *name;
        // Sends one record, reads it back and returns the differences; an empty list means that
        // the kind passed.
        std::function<QStringList()> roundTrip;
    };
    // The lambdas capture the fixture by reference and do nothing until the loop at the end calls
    // them. Each one fills a record, takes the snapshot, sends the record through its bloc, reads
    // by the company, site or parent it was filled with, and compares.
    const std::vector<Kind> kinds = {
        {"promotion",
         [&] {
             auto sent = stored<Promotion>("promotionBox", [](Promotion &r) {
                 r.guid = QStringLiteral("pr-1");
                 r.cguid = QStringLiteral("company-1");
                 r.name = QStringLiteral("Winter 10%");
                 r.type = QStringLiteral("percentage");
                 // Two entries here and one in internalLinks, so a list is tried both with and
                 // without something between its items.
                 r.sguids = QStringList{QStringLiteral("site-1"), QStringLiteral("site-2")};
                 r.internalLinks = QStringList{QStringLiteral("cust-1")};
                 r.discountValue = 10;
                 r.startDate = kStart;
                 r.endDate = kEnd;
                 // Priority 2 and stackable 1 differ on purpose of the check: if the two were
                 // exchanged on the way, both would be reported.
                 r.priority = 2;
                 r.stackable = 1;
                 r.couponCode = QStringLiteral("WINTER");
                 r.createdAt = kMade;
             });
             // What is compared is this list, not what was set above. A field added to the record
             // has to be added here too, or its loss would go unnoticed.
             const QStringList fields = {"guid",          "cguid",         "name",      "type",    "sguids",
                                         "internalLinks", "discountValue", "startDate", "endDate", "priority",
                                         "stackable",     "couponCode",    "createdAt"};
             const auto before = sentFields(*sent, fields);
             runTask(registry->get<PromotionBloc>().insertPromotionTransporter(sent));
             const auto read = runTask(http.getPromotions(QStringLiteral("company-1")));
             return differences(before, withGuid(read, QStringLiteral("pr-1")), fields);
         }},
        {"promotion product",
         [&] {
             // The record below names neither a company nor a site, while the read asks by site.
             // This promotion supplies the link: pp-1 points to pr-2, pr-2 to company-1, and
             // company-1 owns site-1. Using pr-2 instead of pr-1 keeps the case independent of the
             // one before.
             backend.data().put("promotions", Json{{"guid", "pr-2"}, {"cguid", "company-1"}});
             auto sent = stored<PromotionProduct>("promotionProductBox", [](PromotionProduct &r) {
                 r.guid = QStringLiteral("pp-1");
                 r.promotionGuid = QStringLiteral("pr-2");
                 r.productGuid = QStringLiteral("p-1");
                 // 12.5 has an exact binary form, so the comparison does not depend on rounding.
                 r.discountPercentage = 12.5;
                 r.discountValue = 12.5;
                 r.createdAt = kMade;
             });
             const QStringList fields = {
                 "guid", "promotionGuid", "productGuid", "discountPercentage", "discountValue", "createdAt"};
             const auto before = sentFields(*sent, fields);
             runTask(registry->get<PromotionProductBloc>().insertPromotionProductTransporter(sent));
             const auto read = runTask(http.getPromotionProducts(QStringLiteral("site-1")));
             return differences(before, withGuid(read, QStringLiteral("pp-1")), fields);
         }},
        {"supplier document",
         [&] {
             auto sent = stored<SupplierOrder>("supplierOrderBox", [](SupplierOrder &r) {
                 r.guid = QStringLiteral("so-1");
                 r.sguid = QStringLiteral("site-1");
                 r.supplierGuid = QStringLiteral("sup-1");
                 r.type = 1;
                 // The amounts agree with each other: 100 without VAT plus 15 VAT is 115. In this
                 // record `vat` is an amount, whereas the product case below uses it for a rate.
                 r.excl = 100;
                 r.incl = 115;
                 r.vat = 15;
                 r.taxTypeGuid = QStringLiteral("15");
                 // Zero is a value to be carried like any other: if it came back as null, the case
                 // would report a difference.
                 r.status = 0;
                 r.docNumber = QStringLiteral("REF-7");
                 r.note = QStringLiteral("Before noon");
                 r.name = QStringLiteral("SO-AB1");
                 r.city = QStringLiteral("Stellenbosch");
                 r.deliveryDate = kStart;
                 // Sender and receiver are different sites, so a mix-up of the two fields is seen.
                 r.sendingLocationGuid = QStringLiteral("site-1");
                 r.receivingLocationGuid = QStringLiteral("site-2");
             });
             const QStringList fields = {"guid",
                                         "sguid",
                                         "supplierGuid",
                                         "type",
                                         "excl",
                                         "incl",
                                         "vat",
                                         "taxTypeGuid",
                                         "status",
                                         "docNumber",
                                         "note",
                                         "name",
                                         "city",
                                         "deliveryDate",
                                         "sendingLocationGuid",
                                         "receivingLocationGuid"};
             const auto before = sentFields(*sent, fields);
             runTask(registry->get<SupplierOrderBloc>().insertOrderTransporter(sent));
             const auto read = runTask(http.getOrders(QStringLiteral("site-1")));
             return differences(before, withGuid(read, QStringLiteral("so-1")), fields);
         }},
        {"supplier document line",
         [&] {
             auto sent = stored<SupplierOrderLine>("supplierOrderLineBox", [](SupplierOrderLine &r) {
                 r.guid = QStringLiteral("sol-1");
                 // The read below asks by this order guid. No document so-9 is sent, as the
                 // supplier document above is so-1, so the line has to come back on its own.
                 r.orderGuid = QStringLiteral("so-9");
                 r.lineNumber = 1;
                 r.status = 0;
                 r.productGuid = QStringLiteral("p-1");
                 r.qty = 3;
                 r.cost = 30;
                 r.sell = 15;
                 r.discount = 3;
                 r.discountPercentage = 10;
                 // Follows from the figures above: 10% of 30 is 3, and 15% VAT on the remaining 27
                 // is 4.05. Unlike 12.5, 4.05 has no exact binary form, so it must come back as
                 // the very same nearest double.
                 r.vat = 4.05;
                 r.note = QStringLiteral("Dented");
             });
             const QStringList fields = {"guid", "orderGuid", "lineNumber", "status",   "productGuid",
                                         "qty",  "cost",      "sell",       "discount", "discountPercentage",
                                         "vat",  "note"};
             const auto before = sentFields(*sent, fields);
             runTask(registry->get<SupplierOrderBloc>().insertOrderLineTransporter(sent));
             const auto read = runTask(http.getOrderLines(QStringLiteral("so-9")));
             return differences(before, withGuid(read, QStringLiteral("sol-1")), fields);
         }},
        {"sale",
         [&] {
             auto sent = stored<Basket>("basketBox", [](Basket &r) {
                 r.guid = QStringLiteral("b-1");
                 r.sguid = QStringLiteral("site-1");
                 // Status 3 is a completed sale.
                 r.status = 3;
                 r.documentNumber = QStringLiteral("S-1");
                 // 100 with 15% VAT included is 100 / 1.15 = 86.9565, rounded to 86.96, which
                 // leaves 13.04 as VAT.
                 r.excl = 86.96;
                 r.vat = 13.04;
                 r.incl = 100;
                 r.tenderTotal = 100;
                 r.tenderChange = 0;
                 r.tillGuid = QStringLiteral("till-1");
                 r.deviceGuid = QStringLiteral("device-1");
                 r.lineQty = 2;
                 r.note = QStringLiteral("Gift");
                 r.communityGuid = QStringLiteral("cust-1");
                 r.cashierGuid = QStringLiteral("user-1");
                 // 5 is 5% of the 100 total, and the tip of 2 is 2% of it.
                 r.discount = 5;
                 r.discountPercentage = 5;
                 r.tip = 2;
                 r.tipPercentage = 2;
             });
             // tenderChange is set above but not listed, so this case says nothing about whether
             // it comes back.
             const QStringList fields = {"guid",          "sguid",        "status",   "documentNumber",
                                         "excl",          "vat",          "incl",     "tenderTotal",
                                         "tillGuid",      "deviceGuid",   "lineQty",  "note",
                                         "communityGuid", "cashierGuid",  "discount", "discountPercentage",
                                         "tip",           "tipPercentage"};
             const auto before = sentFields(*sent, fields);
             runTask(registry->get<BasketBloc>().insertBasketTransporter(sent));
             const auto read = runTask(http.getBaskets(QStringLiteral("site-1")));
             return differences(before, withGuid(read, QStringLiteral("b-1")), fields);
         }},
        {"barcode",
         [&] {
             auto sent = stored<Barcode>("barcodeBox", [](Barcode &r) {
                 r.guid = QStringLiteral("bc-1");
                 r.cguid = QStringLiteral("company-1");
                 r.sguid = QStringLiteral("site-1");
                 r.productGuid = QStringLiteral("p-1");
                 // Thirteen digits go beyond the range of a 32-bit integer, so the code is held
                 // and compared as text.
                 r.barcode = QStringLiteral("6001234500001");
                 r.createdAt = kMade;
             });
             const QStringList fields = {"guid", "cguid", "sguid", "productGuid", "barcode", "createdAt"};
             const auto before = sentFields(*sent, fields);
             runTask(registry->get<BarcodeBloc>().insertBarcodeTransporter(sent));
             const auto read = runTask(http.getBarcodes(QStringLiteral("company-1")));
             return differences(before, withGuid(read, QStringLiteral("bc-1")), fields);
         }},
        {"receipt line",
         [&] {
             auto sent = stored<ReceiptLine>("receiptLineBox", [](ReceiptLine &r) {
                 r.guid = QStringLiteral("rl-1");
                 r.cguid = QStringLiteral("company-1");
                 r.sguid = QStringLiteral("site-1");
                 r.top = 1;
                 r.content = QStringLiteral("Thank you");
                 r.createdAt = kMade;
             });
             const QStringList fields = {"guid", "cguid", "sguid", "top", "content", "createdAt"};
             const auto before = sentFields(*sent, fields);
             runTask(registry->get<ReceiptLineBloc>().insertReceiptLineTransporter(sent));
             // Despite its singular name, this call returns a list, in which the line is looked up
             // by guid like the other kinds.
             const auto read = runTask(http.getReceiptLine(QStringLiteral("site-1")));
             return differences(before, withGuid(read, QStringLiteral("rl-1")), fields);
         }},
        {"setting",
         [&] {
             auto sent = stored<GeneralSetting>("generalSettingBox", [](GeneralSetting &r) {
                 r.guid = QStringLiteral("gs-1");
                 r.cguid = QStringLiteral("company-1");
                 r.sguid = QStringLiteral("site-1");
                 r.setting = QStringLiteral("auto_print_receipts");
                 // The value is text while `active` below is a number, so the two ones are not in
                 // the same form.
                 r.value = QStringLiteral("1");
                 r.active = 1;
                 r.createdAt = kMade;
             });
             const QStringList fields = {"guid", "cguid", "sguid", "setting", "value", "active", "createdAt"};
             const auto before = sentFields(*sent, fields);
             runTask(registry->get<GeneralSettingBloc>().insertGeneralSettingTransporter(sent));
             // This read takes both the company and the site, so the record needs both guids set
             // as above.
             const auto read =
                 runTask(http.getGeneralSettings(QStringLiteral("company-1"), QStringLiteral("site-1")));
             return differences(before, withGuid(read, QStringLiteral("gs-1")), fields);
         }},
        {"customer",
         [&] {
             auto sent = stored<Community>("communityBox", [](Community &r) {
                 r.guid = QStringLiteral("cm-1");
                 r.cguid = QStringLiteral("company-1");
                 // Type and live are texts in this record although they look like numbers. Type
                 // "0" marks a customer; a supplier has 1.
                 r.type = QStringLiteral("0");
                 r.name = QStringLiteral("Ann Smith");
                 r.fname = QStringLiteral("Ann");
                 r.sname = QStringLiteral("Smith");
                 r.email = QStringLiteral("ann@example.invalid");
                 r.currentBalance = 12.5;
                 r.creditLimit = 500;
                 r.dailyLimit = 100;
                 r.city = QStringLiteral("Paarl");
                 r.live = QStringLiteral("1");
             });
             const QStringList fields = {"guid",        "cguid",      "type",  "name",
                                         "fname",       "sname",      "email", "currentBalance",
                                         "creditLimit", "dailyLimit", "city",  "live"};
             const auto before = sentFields(*sent, fields);
             runTask(registry->get<CommunityBloc>().createCustomerTransporter(sent));
             // The record carries no site, so the customer is read back by its company.
             const auto read = runTask(http.getCommunities(QStringLiteral("company-1")));
             return differences(before, withGuid(read, QStringLiteral("cm-1")), fields);
         }},
        {"tender",
         [&] {
             auto sent = stored<Tender>("tenderBox", [](Tender &r) {
                 r.guid = QStringLiteral("t-1");
                 r.sguid = QStringLiteral("site-1");
                 // Refers to the sale sent earlier in this list, so moving this case ahead of that
                 // one would send a tender whose basket is not yet there.
                 r.basketGuid = QStringLiteral("b-1");
                 r.tenderTypeGuid = QStringLiteral("tt-cash");
                 r.category = QStringLiteral("0");
                 r.title = QStringLiteral("Cash");
                 r.amount = 100;
                 r.checked = 0;
             });
             const QStringList fields = {"guid",     "sguid", "basketGuid", "tenderTypeGuid",
                                         "category", "title", "amount",     "checked"};
             const auto before = sentFields(*sent, fields);
             runTask(registry->get<TenderBloc>().insertTenderTransporter(sent));
             const auto read = runTask(http.getTenders(QStringLiteral("site-1")));
             return differences(before, withGuid(read, QStringLiteral("t-1")), fields);
         }},
        {"product",
         [&] {
             auto sent = stored<Product>("productBox", [](Product &r) {
                 // Not p-1, which other cases name as a plain reference without creating it.
                 r.guid = QStringLiteral("p-9");
                 r.cguid = QStringLiteral("company-1");
                 r.name = QStringLiteral("Rye Loaf");
                 r.description = QStringLiteral("Dark rye");
                 r.live = QStringLiteral("1");
                 r.sku = QStringLiteral("RY1");
                 r.categoryGuid = QStringLiteral("cat-1");
                 r.brandGuid = QStringLiteral("brand-1");
                 r.cost = 12.5;
                 // 25 plus 15% VAT is 28.75, so without VAT the product sells for twice its cost
                 // of 12.5. `vat` here is the rate in percent.
                 r.sell = 28.75;
                 r.vat = 15;
                 r.tax = QStringLiteral("tax-15");
                 r.weight = 0.8;
                 r.type = 1;
                 // A value above 1 shows that the number itself is carried: a reader that took it
                 // for a yes or no would give 1 and fail.
                 r.favourite = 3;
                 r.printLabel = QStringLiteral("1");
                 r.unit = QStringLiteral("each");
                 r.isPhysical = 1;
                 // Stock of 4 and a warning level of 5 differ, so one read in place of the other
                 // is reported.
                 r.qty = 4;
                 r.lowStockWarningAmount = 5;
                 r.ecommerce = 0;
                 r.ecommerceManageStock = 0;
             });
             const QStringList fields = {"guid",         "cguid",
                                         "name",         "description",
                                         "live",         "sku",
                                         "categoryGuid", "brandGuid",
                                         "cost",         "sell",
                                         "vat",          "tax",
                                         "weight",       "type",
                                         "favourite",    "printLabel",
                                         "unit",         "isPhysical",
                                         "qty",          "lowStockWarningAmount",
                                         "ecommerce",    "ecommerceManageStock"};
             const auto before = sentFields(*sent, fields);
             runTask(registry->get<ProductBloc>().insertProductTransporter(sent));
             const auto read =
                 runTask(http.getProducts(QStringLiteral("company-1"), QStringLiteral("site-1")));
             return differences(before, withGuid(read, QStringLiteral("p-9")), fields);
         }},
        {"category",
         [&] {
             auto sent = stored<VCategory>("categoryBox", [](VCategory &r) {
                 r.guid = QStringLiteral("cat-9");
                 r.cguid = QStringLiteral("company-1");
                 r.name = QStringLiteral("Bakery");
                 // Six hex digits without a leading hash sign; an added sign or a change of letter
                 // case would count as a difference.
                 r.color = QStringLiteral("6D4C41");
                 r.live = QStringLiteral("1");
             });
             const QStringList fields = {"guid", "cguid", "name", "color", "live"};
             const auto before = sentFields(*sent, fields);
             runTask(registry->get<CategoryBloc>().insertCategoryTransporter(sent));
             const auto read = runTask(http.getCategories(QStringLiteral("company-1")));
             return differences(before, withGuid(read, QStringLiteral("cat-9")), fields);
         }},
        {"cash-up",
         [&] {
             auto sent = stored<CashUp>("cashUpBox", [](CashUp &r) {
                 r.guid = QStringLiteral("cu-9");
                 r.sguid = QStringLiteral("site-1");
                 r.userGuid = QStringLiteral("user-1");
                 r.cashupType = 1;
                 // A shortage, so the minus sign has to survive the trip along with the fraction.
                 r.difference = -2.5;
                 r.total = 480;
                 r.checked = 0;
                 r.deviceName = QStringLiteral("Front till");
                 r.deviceGuid = QStringLiteral("device-1");
                 r.note = QStringLiteral("Short");
                 r.step = 3;
             });
             const QStringList fields = {"guid",       "sguid", "userGuid", "cashupType",
                                         "difference", "total", "checked",  "deviceName",
                                         "deviceGuid", "note",  "step"};
             const auto before = sentFields(*sent, fields);
             runTask(registry->get<CashUpBloc>().insertCashUpTransporter(sent));
             const auto read = runTask(http.getCashups(QStringLiteral("site-1")));
             return differences(before, withGuid(read, QStringLiteral("cu-9")), fields);
         }},
        {"stock-take line",
         [&] {
             auto sent = stored<StockTakeLine>("stockTakeLineBox", [](StockTakeLine &r) {
                 r.guid = QStringLiteral("stl-9");
                 // The parent's guid is what the read below asks by. No stock take st-9 is sent,
                 // so the line stands alone here too.
                 r.stocktakeGuid = QStringLiteral("st-9");
                 r.productGuid = QStringLiteral("p-1");
                 r.expected = 10;
                 r.actual = 8.5;
                 // Actual less expected: 8.5 - 10 = -1.5.
                 r.difference = -1.5;
                 r.note = QStringLiteral("Two broken");
                 r.checked = 1;
                 // A true boolean beside the number 1 in `checked`: the two fields hold their
                 // flags in different types, and both must return in the form they were sent.
                 r.counted = true;
             });
             const QStringList fields = {"guid",       "stocktakeGuid", "productGuid", "expected", "actual",
                                         "difference", "note",          "checked",     "counted"};
             const auto before = sentFields(*sent, fields);
             runTask(registry->get<StockTakeBloc>().insertStocktakeLineTransporter(sent));
             const auto read = runTask(http.getStocktakeLines(QStringLiteral("st-9")));
             return differences(before, withGuid(read, QStringLiteral("stl-9")), fields);
         }},
    };
    // An EXPECT, not an ASSERT, lets the remaining kinds run after a failure. Comparing with an
    // empty list, not testing for emptiness, makes the failure message print the differing fields
    // next to the kind's name.
    for (const Kind &kind : kinds)
        EXPECT_EQ(kind.roundTrip(), QStringList()) << kind.name;
    // Checked after the loop, so that an error gathered during any of the round trips fails the
    // test even when the fields themselves matched.
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join('\n').toStdString();
}

} // namespace
} // namespace vantro
