// A day of trade sent through the till's own stores to the stand-in back end, then the stock and the
// reports read back and compared with the figures worked out by hand.
#include "blocs/basket_bloc.h"
#include "blocs/community_bloc.h"
#include "blocs/promotion_bloc.h"
#include "blocs/stock_take_bloc.h"
#include "blocs/supplier_order_bloc.h"
#include "blocs/tender_bloc.h"
#include "models/onhand.h"
#include "models/promotion.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "support/backend_exports.h"
#include "support/qt_printers.h"
#include "support/workbook_cells.h"
#include "sync/http_utility.h"
#include "sync_fixture.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QRegularExpression>
#include <zlib.h>

namespace vantro {
namespace {

using test::runTask;

// Products: a bun (cost 5.00, sells for 11.50 with 15% VAT) and jam (10.00, 23.00), and a
// breakfast that is a composite of the two. Main Street holds 20 buns and 10 jars, Harbour none.
// The coupon SPRING takes 10% off everything, and 20% off jam.
constexpr const char *kTradeSeed = R"({"collections": {
    "companies": [{"guid": "company-1", "name": "Corner Shop"}],
    "sites": [{"guid": "site-1", "cguid": "company-1", "name": "Main Street"},
              {"guid": "site-2", "cguid": "company-1", "name": "Harbour"}],
    "categories": [{"guid": "cat-1", "cguid": "company-1", "name": "Bakery"}],
    "products": [
        {"guid": "bun", "cguid": "company-1", "name": "Bun", "sku": "B1", "category_id": "cat-1", "live": 1,
         "type": 1, "is_physical": 1, "cost": "5.00", "sell": "11.50", "vat": "15.00"},
        {"guid": "jam", "cguid": "company-1", "name": "Jam", "sku": "J1", "category_id": "cat-1", "live": 1,
         "type": 1, "is_physical": 1, "cost": "10.00", "sell": "23.00", "vat": "15.00"},
        {"guid": "breakfast", "cguid": "company-1", "name": "Breakfast", "sku": "BR", "live": 1,
         "type": 2, "is_physical": 1, "cost": "15.00", "sell": "34.50", "vat": "15.00"}],
    "onhand": [{"sguid": "site-1", "pguid": "bun", "onhand": "20.00", "sell": "11.50", "cost": "5.00"},
               {"sguid": "site-1", "pguid": "jam", "onhand": "10.00", "sell": "23.00", "cost": "10.00"}],
    "communities": [{"guid": "cust-1", "cguid": "company-1", "name": "Ann Smith", "type": 0, "live": 1,
                     "current_balance": "0.00"},
                    {"guid": "sup-1", "cguid": "company-1", "name": "Mill Co", "type": 1, "live": 1}],
    "promotions": [{"guid": "promo-1", "cguid": "company-1", "name": "Spring", "discount_value": "10.00",
                    "coupon_code": "SPRING", "active": 1, "priority": 1, "stackable": 0}],
    "product_promotions": [{"guid": "pp-1", "promotion_id": "promo-1", "product_id": "jam",
                            "discount_percentage": "20.00"}],
    "tender_types": [{"guid": "tt-cash", "cguid": "company-1", "name": "Cash", "category": "cash", "live": "1"},
                     {"guid": "tt-account", "cguid": "company-1", "name": "Account", "category": "account",
                      "live": "1"}]
}})";

// One part of a zip archive (a workbook), inflated; empty when the archive has no such part.
QByteArray zipPart(const QByteArray &zip, const QByteArray &name) {
    auto number = [&zip](qsizetype at, int bytes) {
        quint32 value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = (value << 8) | quint8(zip[at + i]);
        return value;
    };
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return {};
    qsizetype entry = qsizetype(number(end + 16, 4));
    for (quint32 i = 0, count = number(end + 10, 2); i < count; ++i) {
        const quint32 method = number(entry + 10, 2);
        const quint32 packed = number(entry + 20, 4);
        const quint32 size = number(entry + 24, 4);
        const quint32 nameLength = number(entry + 28, 2);
        const qsizetype local = qsizetype(number(entry + 42, 4));
        if (zip.mid(entry + 46, nameLength) == name) {
            const qsizetype data = local + 30 + number(local + 26, 2) + number(local + 28, 2);
            if (method == 0)
                return zip.mid(data, size);
            QByteArray out(qsizetype(size), '\0');
            z_stream stream{};
            if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
                return {};
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zip.constData() + data));
            stream.avail_in = packed;
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = size;
            const int result = inflate(&stream, Z_FINISH);
            inflateEnd(&stream);
            return result == Z_STREAM_END ? out : QByteArray();
        }
        entry += 46 + nameLength + number(entry + 30, 2) + number(entry + 32, 2);
    }
    return {};
}

class BackendTradeTest : public test::SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        database->openBox<SupplierOrder>("supplierOrderBox");
        database->openBox<SupplierOrderLine>("supplierOrderLineBox");
        database->openBox<StockTake>("stockTakeBox");
        database->openBox<StockTakeLine>("stockTakeLineBox");
        database->openBox<Onhand>("onhandBox");
        database->openBox<Promotion>("promotionBox");
        backend.data().setClock([] { return QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC); });
        backend.data().load(parseJson(QByteArray(kTradeSeed)));
        backend.addReadEndpoints();
        backend.addReportEndpoints();
        backend.addPromotionEndpoints();
    }

    // A completed sale (status 3) of the lines, with its tenders, sent as the till sends a sale:
    // lines, basket, tenders.
    struct Line {
        QString product;
        double qty, cost, sell, discount = 0, percent = 0;
        QString parent = {};
    };
    // As the till completes a sale, the basket's `discount` is the sale's own discount plus each
    // line's `discount` x `qty`, and the lines' `sell` has the line discounts taken off already. A
    // refund's is in the sale's sign: its share of the sale's discount plus its lines' discounts
    // for the quantities returned.
    void sell(const QString &guid, const std::vector<Line> &lines, double saleDiscount,
              const std::vector<std::pair<QString, double>> &tenders, const QString &original = {},
              const QString &customer = {}, qint64 status = 3) {
        BasketBloc &baskets = registry->get<BasketBloc>();
        double incl = 0, lineDiscounts = 0;
        int number = 0;
        for (const Line &each : lines) {
            ++number;
            auto line = stored<BasketLine>("basketLineBox", [&](BasketLine &r) {
                r.guid = guid + QStringLiteral("-line-") + QString::number(number);
                r.basketGuid = guid;
                r.lineNumber = number;
                r.productGuid = each.product;
                r.qty = each.qty;
                r.cost = each.cost;
                r.sell = each.sell;
                r.discount = each.discount;
                r.discountPercentage = each.percent;
                r.vat = 15;
                if (!each.parent.isEmpty())
                    r.parent = guid + QStringLiteral("-line-") + each.parent;
            });
            if (each.parent.isEmpty()) {
                incl += each.qty * each.sell;
                lineDiscounts += std::abs(each.qty) * each.discount;
            }
            runTask(baskets.insertBasketLineTransporter(line));
        }
        auto basket = stored<Basket>("basketBox", [&](Basket &r) {
            r.guid = guid;
            r.sguid = QStringLiteral("site-1");
            r.status = status;
            r.documentNumber = guid.toUpper();
            r.incl = incl + (original.isEmpty() ? -saleDiscount : saleDiscount);
            r.discount = saleDiscount + lineDiscounts;
            r.cashierGuid = QStringLiteral("user-1");
            if (!original.isEmpty())
                r.originalGuid = original;
            if (!customer.isEmpty())
                r.communityGuid = customer;
        });
        runTask(baskets.insertBasketTransporter(basket));
        number = 0;
        for (const auto &[type, amount] : tenders) {
            auto tender = stored<Tender>("tenderBox", [&](Tender &r) {
                r.guid = guid + QStringLiteral("-tender-") + QString::number(++number);
                r.sguid = QStringLiteral("site-1");
                r.basketGuid = guid;
                r.tenderTypeGuid = type;
                r.title = amount < 0                         ? QStringLiteral("Change")
                          : type == QLatin1String("tt-cash") ? QStringLiteral("Cash")
                                                             : QStringLiteral("Account");
                r.amount = amount;
            });
            runTask(registry->get<TenderBloc>().insertTenderTransporter(tender));
        }
    }

    // A supplier document with one line per (product, qty, line amount, VAT amount), processed.
    std::shared_ptr<SupplierOrder>
    process(const QString &guid, qint64 type, const QString &name,
            const std::vector<std::tuple<QString, double, double, double>> &lines, const QString &from,
            const QString &to) {
        SupplierOrderBloc &documents = registry->get<SupplierOrderBloc>();
        int number = 0;
        double excl = 0, vat = 0;
        for (const auto &[product, qty, amount, lineVat] : lines) {
            auto line = stored<SupplierOrderLine>("supplierOrderLineBox", [&](SupplierOrderLine &r) {
                r.guid = guid + QStringLiteral("-line-") + QString::number(++number);
                r.orderGuid = guid;
                r.lineNumber = number;
                r.status = 0;
                r.productGuid = product;
                r.qty = qty;
                r.cost = amount;
                r.sell = amount / qty;
                r.vat = lineVat;
            });
            excl += amount;
            vat += lineVat;
            runTask(documents.insertOrderLineTransporter(line));
        }
        auto document = stored<SupplierOrder>("supplierOrderBox", [&](SupplierOrder &r) {
            r.guid = guid;
            r.sguid = QStringLiteral("site-1");
            r.type = type;
            r.status = 1;
            r.name = name;
            r.docNumber = QStringLiteral("REF-") + name;
            r.excl = excl;
            r.vat = vat;
            r.incl = excl + vat;
            if (type == 2 || type == 3)
                r.supplierGuid = QStringLiteral("sup-1");
            if (!from.isEmpty())
                r.sendingLocationGuid = from;
            if (!to.isEmpty())
                r.receivingLocationGuid = to;
        });
        runTask(documents.insertOrderTransporter(document));
        runTask(documents.processOrderTransporter(document));
        return document;
    }

    HttpResponse fetch(const char *path, const char *type, const QueryPairs &extra) {
        QueryPairs query{{QStringLiteral("report_type"), QString::fromLatin1(type)},
                         {QStringLiteral("cguid"), QStringLiteral("company-1")},
                         {QStringLiteral("sguid"), QStringLiteral("site-1")},
                         {QStringLiteral("date_start"), QStringLiteral("2026-03-10 00:00:00")},
                         {QStringLiteral("date_end"), QStringLiteral("2026-03-10 23:59:59")}};
        query.append(extra);
        const HttpResponse response =
            runTask(sendGetRequest(backendAddress(QString::fromLatin1(path), query)));
        EXPECT_EQ(response.statusCode, 200) << path << " " << type << ": " << response.body().toStdString();
        return response;
    }
    Json report(const char *path, const char *type, const QueryPairs &extra = {}) {
        return parseJson(fetch(path, type, extra).bytes);
    }

    double onhand(const QString &site, const QString &product) {
        for (const auto &row : runTask(http.getOnhand(site)))
            if (row->productGuid == product)
                return row->onhandQty.value_or(0);
        return 0;
    }

    // The day's trade at Main Street, steps 1 to 5.
    void tradeTheDay() {
        // 1. A sale: 2 buns and a jar of jam at 10% off (23.00 after 2.56 off), 4.60 off the sale;
        //    50.00 cash, 8.60 change. Sold for 41.40: excl 36.00, VAT 5.40, cost 20.00.
        sell("s1", {{"bun", 2, 5, 11.5}, {"jam", 1, 10, 23, 2.56, 10}}, 4.6,
             {{"tt-cash", 50}, {"tt-cash", -8.6}});
        // 2. A breakfast (composite: a bun and a jar, priced in its own line) on account: 34.50.
        sell("s2", {{"breakfast", 1, 15, 34.5}, {"bun", 1, 5, 0, 0, 0, "1"}, {"jam", 1, 10, 0, 0, 0, "1"}}, 0,
             {{"tt-account", 34.5}}, {}, "cust-1");
        // 3. A refund of one bun of the first sale: -11.50.
        sell("r1", {{"bun", -1, 5, 11.5}}, 0, {{"tt-cash", -11.5}}, "s1");
        // 4. The customer pays 20.00 into the account.
        sell("p1", {}, 0, {{"tt-cash", 20}}, {}, "cust-1", 5);
        //    The till keeps the customer's balance and sends it: 34.50 - 20.00.
        auto customer = stored<Community>("communityBox", [](Community &r) {
            r.guid = QStringLiteral("cust-1");
            r.cguid = QStringLiteral("company-1");
            r.type = QStringLiteral("0");
            r.name = QStringLiteral("Ann Smith");
            r.live = QStringLiteral("1");
            r.currentBalance = 14.5;
        });
        runTask(registry->get<CommunityBloc>().updateCustomerTransporter(customer));
        // 5. Five jars received (50.00 and 7.50 VAT), two buns returned (10.00, 1.50), three buns sent to
        //    the harbour (15.00, 2.25).
        process("d1", 2, "IN-MS1", {{"jam", 5, 50, 7.5}}, {}, "site-1");
        process("d2", 3, "RE-MS1", {{"bun", 2, 10, 1.5}}, "site-1", {});
        process("d3", 4, "TR-MS1", {{"bun", 3, 15, 2.25}}, "site-1", "site-2");
    }

    // A stock take at Main Street that counts 12 jars and 13 buns.
    void countTheEvening() {
        auto take = stored<StockTake>("stockTakeBox", [](StockTake &r) {
            r.guid = QStringLiteral("st-1");
            r.sguid = QStringLiteral("site-1");
            r.type = 0;
            r.expected = 26;
            r.actual = 25;
            r.difference = -1;
        });
        StockTakeBloc &counts = registry->get<StockTakeBloc>();
        runTask(counts.finaliseStocktakeTransporter(take));
        for (const auto &[guid, product, expected, actual] :
             std::vector<std::tuple<QString, QString, double, double>>{{"stl-1", "jam", 13, 12},
                                                                       {"stl-2", "bun", 13, 13}}) {
            auto line = stored<StockTakeLine>("stockTakeLineBox", [&](StockTakeLine &r) {
                r.guid = guid;
                r.stocktakeGuid = QStringLiteral("st-1");
                r.productGuid = product;
                r.expected = expected;
                r.actual = actual;
                r.difference = actual - expected;
                r.counted = true;
            });
            runTask(counts.insertStocktakeLineTransporter(line));
        }
    }

    HttpUtility http;
};

TEST_F(BackendTradeTest, ADayOfTradeBooksTheStockAndTheReportsFollowIt) {
    tradeTheDay();

    // Main Street: buns 20 - 2 - 1 + 1 - 2 - 3 = 13, jam 10 - 1 - 1 + 5 = 13; nothing for the
    // breakfast itself.
    EXPECT_EQ(onhand("site-1", "bun"), 13);
    EXPECT_EQ(onhand("site-1", "jam"), 13);
    EXPECT_EQ(onhand("site-1", "breakfast"), 0);
    EXPECT_EQ(onhand("site-2", "bun"), 0) << "nothing arrives before the harbour receives it";

    // The transfer waits at the harbour as a numbered incoming draft with the transfer's lines.
    const RecordList<SupplierOrder> arriving = runTask(http.getOrdersReceived(QStringLiteral("site-2")));
    ASSERT_EQ(arriving.size(), 1u);
    const std::shared_ptr<SupplierOrder> arrival = arriving.front();
    EXPECT_EQ(arrival->type, 5);
    EXPECT_EQ(arrival->status, 0);
    EXPECT_EQ(arrival->name, "IN-MS1");
    EXPECT_EQ(arrival->sguid, "site-2");
    const RecordList<SupplierOrderLine> arrivedLines = runTask(http.getOrderLines(*arrival->guid));
    ASSERT_EQ(arrivedLines.size(), 1u);
    EXPECT_EQ(arrivedLines.front()->productGuid, "bun");
    EXPECT_EQ(arrivedLines.front()->qty, 3);
    // The harbour receives it: three buns there.
    arrival->status = 1;
    arrival->receivingLocationGuid = QStringLiteral("site-2");
    box<SupplierOrder>("supplierOrderBox").add(arrival);
    runTask(registry->get<SupplierOrderBloc>().insertOrderTransporter(arrival));
    runTask(registry->get<SupplierOrderBloc>().processOrderTransporter(arrival));
    runTask(registry->get<SupplierOrderBloc>().processOrderTransporter(arrival));
    EXPECT_EQ(onhand("site-2", "bun"), 3) << "a document is booked once";

    // 6. The evening's count at Main Street: 12 jars, all buns there.
    countTheEvening();
    EXPECT_EQ(onhand("site-1", "jam"), 12);
    EXPECT_EQ(onhand("site-1", "bun"), 13);

    // Sales Summary at Main Street: the sale 41.40 (36.00, 5.40, cost 20.00), the breakfast 34.50
    // (30.00, 4.50, cost 15.00) and the refund -11.50 (-10.00, -1.50, cost -5.00); the discount is the
    // jam's 2.56 and the sale's 4.60.
    const Json summary = report("/sales_report", "Sales Summary", {{"site_filter", "true"}});
    ASSERT_EQ(summary["sites"].size(), 1u);
    const Json &store = summary["sites"][0];
    EXPECT_EQ(store["total_sales"], 2);
    EXPECT_EQ(store["sell"], 64.4);
    EXPECT_EQ(store["sell_excl"], 56.0);
    EXPECT_EQ(store["vat"], 8.4);
    EXPECT_EQ(store["cost"], 30.0);
    EXPECT_EQ(store["discount"], 7.16);
    EXPECT_EQ(store["gp_amount"], 26.0);

    // Sales Audit: each line shows its own discount in percent, the totals the amounts.
    const Json audit = report("/sales_report", "Sales Audit", {{"site_filter", "true"}});
    const Json &firstSale = audit["sites"][0]["baskets"][0];
    EXPECT_EQ(firstSale["document_number"], "S1");
    EXPECT_EQ(firstSale["basket_lines"][0]["discount"], 0.0);
    EXPECT_EQ(firstSale["basket_lines"][1]["discount"], 10.0);
    EXPECT_EQ(firstSale["basket_line_totals"]["discount"], 7.16);
    EXPECT_EQ(firstSale["basket_line_totals"]["sell"], 41.4);
    EXPECT_EQ(firstSale["incl"], 41.4);

    // Daily summary: cash 50.00 - 8.60 - 11.50 = 29.90 (the account payment is no sale), account 34.50.
    const Json daily = report("/sales_report", "Sales Daily Summary");
    const Json &day = daily["days"]["2026-03-10"];
    EXPECT_EQ(day["sales"], 2);
    EXPECT_EQ(day["tenders"]["Cash"], 29.9);
    EXPECT_EQ(day["tenders"]["Account"], 34.5);
    EXPECT_EQ(day["total"], 64.4);

    // Movement Summary at Main Street, each document valued at its lines' amounts.
    const Json movements = report("/movement_report", "Movement Summary", {{"site_filter", "true"}});
    std::map<std::string, std::pair<double, double>> byType;
    for (const Json &type : movements["movements"])
        byType[type["type"].get<std::string>()] = {type["totals"]["excl"].get<double>(),
                                                   type["totals"]["vat"].get<double>()};
    const std::map<std::string, std::pair<double, double>> expected{{"Sale", {56.0, 8.4}},
                                                                    {"Received", {50.0, 7.5}},
                                                                    {"Return", {10.0, 1.5}},
                                                                    {"Transfer", {15.0, 2.25}},
                                                                    {"Stock Take Difference", {-10.0, 0.0}}};
    EXPECT_EQ(byType, expected);

    // Sales Detailed Summary, buns: 2 sold for 20.70 after their 2.30 share of the sale's discount
    // (18.00 excl, cost 10.00), one refunded (-11.50, -10.00, -5.00); 13 on hand after the count.
    const Json detailed = report("/sales_report", "Sales Detailed Summary", {{"site_filter", "true"}});
    const Json &bakery = detailed["sites"][0]["cashiers"][0]["categories"][0];
    EXPECT_EQ(bakery["category_name"], "Bakery");
    const Json &bunsSold = bakery["products"]["bun"];
    EXPECT_EQ(bunsSold["qty"], 1.0);
    EXPECT_EQ(bunsSold["onhand"], 13.0);
    EXPECT_EQ(bunsSold["discount"], 2.3);
    EXPECT_EQ(bunsSold["sell"], 9.2);
    EXPECT_EQ(bunsSold["sell_excl"], 8.0);
    EXPECT_EQ(bunsSold["cost"], 5.0);
    EXPECT_EQ(bunsSold["gp_amount"], 3.0);

    // The customer: one sale of 34.50, all of it on account.
    const Json top = report("/top_report", "Top Customers");
    ASSERT_EQ(top["customers"].size(), 1u);
    EXPECT_EQ(top["customers"][0]["sale_count"], 1);
    EXPECT_EQ(top["customers"][0]["total_value"], "34.50");
    const Json perCustomer = report("/sales_report", "Sales Per Customer");
    ASSERT_EQ(perCustomer["customers"].size(), 1u);
    EXPECT_EQ(perCustomer["customers"][0]["account_sale_total"], 34.5);

    // Purchase Detailed: the customer's breakfast, with its line.
    const Json purchases = report("/community_report", "Purchase Detailed");
    ASSERT_EQ(purchases["customers"].size(), 1u);
    EXPECT_EQ(purchases["customers"][0]["sales_total"], 34.5);
    EXPECT_EQ(purchases["customers"][0]["baskets"][0]["basket_lines"].size(), 1u);

    // Item Audit of the buns: 20 at the start, -2 -1 (breakfast) +1 -2 -3, 13 at the close.
    const Json items = report("/movement_report", "Item Audit", {{"product_guid", "bun"}});
    ASSERT_EQ(items["categories"].size(), 1u);
    const Json &buns = items["categories"][0]["products"][0];
    EXPECT_EQ(buns["opening_balance"], 20.0);
    EXPECT_EQ(buns["closing_balance"], "13.00");
    EXPECT_EQ(buns["movements"].size(), 5u);

    // A void writes the sale's lines again at zero: the stock stays as the sale left it (a return
    // to stock is the till's own on-hand write).
    for (const auto &line : box<BasketLine>("basketLineBox").values())
        if (line->basketGuid == "s1") {
            line->qty = 0;
            runTask(registry->get<BasketBloc>().updateBasketLineTransporter(line));
        }
    EXPECT_EQ(onhand("site-1", "bun"), 13);
    EXPECT_EQ(onhand("site-1", "jam"), 12);
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join('\n').toStdString();
}

// A day with line, sale and promotion discounts together: each report's figures are the sums worked
// out by hand, every discount taken off once.
TEST_F(BackendTradeTest, LineSaleAndPromotionDiscountsAreTakenOffOnce) {
    // The coupon's rates as the till asks for them: jam's own 20%, the promotion's 10% for the bun,
    // which has no rule of its own; nothing without the coupon.
    PromotionBloc &promotions = registry->get<PromotionBloc>();
    const std::optional<double> jamRate = runTask(promotions.getPromotionDiscount("SPRING", "cust-1", "jam"));
    const std::optional<double> bunRate = runTask(promotions.getPromotionDiscount("SPRING", "cust-1", "bun"));
    const std::optional<double> noCoupon = runTask(promotions.getPromotionDiscount("null", "cust-1", "bun"));
    ASSERT_EQ(jamRate, 20.0);
    ASSERT_EQ(bunRate, 10.0);
    EXPECT_EQ(noCoupon.value_or(0), 0.0);

    // 1. Two buns at 2.30 off each (9.20) and a jar at 4.60 off (18.40), then 10% (3.68) off the
    //    sale: 33.12 paid with 40.00 cash, 6.88 change. Each line carries half of the sale's
    //    discount: 16.56 (14.40 excl), so excl 28.80, VAT 4.32, cost 20.00; discount 12.88.
    sell("s1", {{"bun", 2, 5, 9.2, 2.3, 20}, {"jam", 1, 10, 18.4, 4.6, 20}}, 3.68,
         {{"tt-cash", 40}, {"tt-cash", -6.88}});
    // 2. With the coupon, on account: two jars at 20% (18.40 each) and a bun at 10% (10.35):
    //    47.15, excl 41.00, VAT 6.15, cost 25.00; discount 10.35.
    const double jamOff = 23 * *jamRate / 100, bunOff = 11.5 * *bunRate / 100;
    sell("s2", {{"jam", 2, 10, 23 - jamOff, jamOff, *jamRate}, {"bun", 1, 5, 11.5 - bunOff, bunOff, *bunRate}}, 0,
         {{"tt-account", 47.15}}, {}, "cust-1");
    // 3. One bun of the first sale back, at the 9.20 it was sold for: -9.20 cash (excl -8.00, VAT
    //    -1.20, cost -5.00, discount -2.30).
    sell("r1", {{"bun", -1, 5, 9.2, 2.3, 20}}, 0, {{"tt-cash", -9.2}}, "s1");
    // 4. The customer pays 20.00 into the account: 47.15 - 20.00 owed.
    sell("p1", {}, 0, {{"tt-cash", 20}}, {}, "cust-1", 5);
    auto customer = stored<Community>("communityBox", [](Community &r) {
        r.guid = QStringLiteral("cust-1");
        r.cguid = QStringLiteral("company-1");
        r.type = QStringLiteral("0");
        r.name = QStringLiteral("Ann Smith");
        r.live = QStringLiteral("1");
        r.currentBalance = 27.15;
    });
    runTask(registry->get<CommunityBloc>().updateCustomerTransporter(customer));

    // The day: sell 33.12 + 47.15 - 9.20 = 71.07, excl 28.80 + 41.00 - 8.00 = 61.80, VAT 9.27, cost
    // 40.00, GP 21.80 (35.28% of 61.80), discount 12.88 + 10.35 - 2.30 = 20.93.
    const Json summary = report("/sales_report", "Sales Summary", {{"site_filter", "true"}});
    ASSERT_EQ(summary["sites"].size(), 1u);
    const Json expectedDay{{"site_name", "Main Street"}, {"total_sales", 2}, {"discount", 20.93},
                           {"cost", 40.0}, {"sell_excl", 61.8}, {"vat", 9.27}, {"sell", 71.07},
                           {"gp_amount", 21.8}, {"gp_percent", 35.28}};
    EXPECT_EQ(summary["sites"][0], expectedDay);

    const Json audit = report("/sales_report", "Sales Audit", {{"site_filter", "true"}});
    const Json &baskets = audit["sites"][0]["baskets"];
    ASSERT_EQ(baskets.size(), 3u);
    const Json &first = baskets[0];
    EXPECT_EQ(first["incl"], 33.12);
    EXPECT_EQ(first["basket_line_totals"]["discount"], 12.88);
    EXPECT_EQ(first["basket_line_totals"]["sell_excl"], 28.8);
    EXPECT_EQ(first["basket_line_totals"]["gp_amount"], 8.8);
    EXPECT_EQ(first["basket_lines"][0]["discount"], 20.0);
    EXPECT_EQ(first["basket_lines"][0]["sell"], 16.56);
    EXPECT_EQ(baskets[1]["incl"], 47.15);
    EXPECT_EQ(baskets[1]["basket_line_totals"]["discount"], 10.35);
    EXPECT_EQ(baskets[2]["incl"], -9.2);
    EXPECT_EQ(baskets[2]["basket_line_totals"]["sell_excl"], -8.0);
    EXPECT_EQ(audit["sites"][0]["site_totals"]["sell"], 71.07);
    EXPECT_EQ(audit["sites"][0]["site_totals"]["gp_amount"], 21.8);

    // The daily total is what was tendered: cash 40.00 - 6.88 - 9.20 = 23.92, account 47.15.
    const Json day = report("/sales_report", "Sales Daily Summary")["days"]["2026-03-10"];
    EXPECT_EQ(day["tenders"]["Cash"], 23.92);
    EXPECT_EQ(day["tenders"]["Account"], 47.15);
    EXPECT_EQ(day["total"], 71.07);
    EXPECT_EQ(day["discount"], 20.93);
    EXPECT_EQ(day["gp_amount"], 21.8);

    // Per product: buns 16.56 + 10.35 - 9.20 = 17.71 (15.40 excl, cost 10.00, discount 4.60 + 1.84 +
    // 1.15 - 2.30 = 5.29); jam 16.56 + 36.80 = 53.36 (46.40 excl, cost 30.00, discount 4.60 + 1.84 +
    // 9.20 = 15.64). On hand: buns 20 - 2 - 1 + 1 = 18, jam 10 - 1 - 2 = 7.
    const Json detailed = report("/sales_report", "Sales Detailed Summary", {{"site_filter", "true"}});
    const Json &bakery = detailed["sites"][0]["cashiers"][0]["categories"][0]["products"];
    struct ProductDay {
        const char *guid;
        double qty, onhand, discount, sell, excl, cost, gp;
    };
    for (const ProductDay &expected : {ProductDay{"bun", 2, 18, 5.29, 17.71, 15.4, 10, 5.4},
                                       ProductDay{"jam", 3, 7, 15.64, 53.36, 46.4, 30, 16.4}}) {
        SCOPED_TRACE(expected.guid);
        const Json &row = bakery[expected.guid];
        EXPECT_EQ(row["qty"], expected.qty);
        EXPECT_EQ(row["onhand"], expected.onhand);
        EXPECT_EQ(row["discount"], expected.discount);
        EXPECT_EQ(row["sell"], expected.sell);
        EXPECT_EQ(row["sell_excl"], expected.excl);
        EXPECT_EQ(row["cost"], expected.cost);
        EXPECT_EQ(row["gp_amount"], expected.gp);
    }
    const Json top = report("/top_report", "Top Products", {{"sort_order", "Total Gross Profit"}});
    const Json &ranked = top["categories"]["categories"][0]["products"];
    EXPECT_EQ(ranked["jam"]["rank"], 1);
    EXPECT_EQ(ranked["jam"]["gp_amount"], 16.4);
    EXPECT_EQ(ranked["bun"]["gp_amount"], 5.4);

    // Stock at cost and at sell excl.: buns 18 x (10.00 - 5.00) = 90.00, jam 7 x (20.00 - 10.00) =
    // 70.00, half of what each sells for without VAT.
    const Json stock = report("/stock_report", "In Stock", {{"zeroquantity", "true"}});
    const Json &held = stock["instock"]["categories"][0]["products"];
    EXPECT_EQ(held["bun"]["sell"], 207.0);
    EXPECT_EQ(held["bun"]["gross_profit"], 90.0);
    EXPECT_EQ(held["bun"]["gross_profit_percent"], 50.0);
    EXPECT_EQ(held["jam"]["gross_profit"], 70.0);
    EXPECT_EQ(stock["totals"]["cost"], 160.0);
    EXPECT_EQ(stock["totals"]["gross_profit"], 160.0);
    EXPECT_EQ(stock["totals"]["gross_profit_percent"], 50.0);
    const Json movements = report("/movement_report", "Movement Summary", {{"site_filter", "true"}});
    ASSERT_EQ(movements["movements"].size(), 1u);
    EXPECT_EQ(movements["movements"][0]["type"], "Sale");
    EXPECT_EQ(movements["movements"][0]["totals"]["excl"], 61.8);
    EXPECT_EQ(movements["movements"][0]["totals"]["vat"], 9.27);
    const Json items = report("/movement_report", "Item Audit", {{"product_guid", "jam"}});
    EXPECT_EQ(items["categories"][0]["products"][0]["closing_balance"], "7.00");

    // The customer's reports charge the 47.15 the account was charged.
    const Json statement = report("/community_report", "Customer Statement", {{"customer_guid", "cust-1"}});
    ASSERT_EQ(statement["transactions"].size(), 2u);
    EXPECT_EQ(statement["transactions"][0]["amount"], 47.15);
    EXPECT_EQ(statement["transactions"][1]["amount"], -20.0);
    EXPECT_EQ(statement["opening_balance"], 0.0);
    EXPECT_EQ(statement["closing_balance"], 27.15);
    const Json purchases = report("/community_report", "Purchase Summary");
    ASSERT_EQ(purchases["customers"].size(), 1u);
    EXPECT_EQ(purchases["customers"][0]["sales_total"], 47.15);
    const Json purchasesTotals{{"excl", 41.0}, {"vat", 6.15}, {"incl", 47.15}};
    EXPECT_EQ(purchases["customers"][0]["totals"], purchasesTotals);
    const Json detailedPurchases = report("/community_report", "Purchase Detailed");
    ASSERT_EQ(detailedPurchases["customers"].size(), 1u);
    const Json detailedTotals{{"qty", 3.0}, {"sell_excl", 41.0}, {"vat", 6.15}, {"sell", 47.15}};
    EXPECT_EQ(detailedPurchases["customers"][0]["totals"], detailedTotals);
    const Json perCustomer = report("/sales_report", "Sales Per Customer");
    ASSERT_EQ(perCustomer["customers"].size(), 1u);
    EXPECT_EQ(perCustomer["customers"][0]["account_sale_total"], 47.15);
    EXPECT_EQ(perCustomer["customers"][0]["baskets"][0]["incl"], 47.15);
    const Json topCustomers = report("/top_report", "Top Customers");
    ASSERT_EQ(topCustomers["customers"].size(), 1u);
    EXPECT_EQ(topCustomers["customers"][0]["total_value"], "47.15");
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join('\n').toStdString();
}

// Each export holds its report as the screen shows it: the title, period and location, the
// headings, the header rows, the rows with their totals and balances; a workbook's figures are
// number cells.
TEST_F(BackendTradeTest, ExportsHoldTheReportsAsTheScreensShowThem) {
    tradeTheDay();
    countTheEvening();
    struct Case {
        const char *path;
        const char *type;
        QueryPairs extra;
        QStringList texts;   // in the PDF's text and among the workbook's texts
        QStringList figures; // in the PDF's text and number cells of the workbook
        const char *location = "Main Street";
    };
    const std::vector<Case> cases = {
        // Buns: 13 at 5.00 and 11.50 (65.00, 149.50); jam: 12 at 10.00 and 23.00 (120.00, 276.00);
        // each sells for twice its cost without VAT: GP 50.00%.
        {"/stock_report",
         "In Stock",
         {{"zeroquantity", "true"}},
         {"Bakery", "SKU", "Product", "Unit Cost", "Unit Sell", "Onhand", "GP Amount", "GP %", "Bun", "Jam",
          "Total", "Grand Total"},
         {"65.00", "149.50", "120.00", "276.00", "185.00", "425.50", "50.00"}},
        // Buns: 20 at the start, 13 at the close.
        {"/movement_report",
         "Item Audit",
         {{"product_guid", "bun"}},
         {"Bakery", "Bun", "Currently in-stock: 13", "Date", "Movement", "Qty", "Opening Balance", "Sale",
          "Return", "Transfer", "Closing Balance"},
         {"20.00", "-2.00", "-3.00", "13.00"}},
        {"/community_report",
         "Customer Statement",
         {{"customer_guid", "cust-1"}},
         {"Ann Smith", "Date", "Store", "Type", "Payment Method", "Doc. No.", "Amount", "Opening Balance",
          "Sale", "Payment", "S2", "P1", "Closing Balance"},
         {"0.00", "34.50", "-20.00", "14.50"}},
        {"/community_report",
         "Purchase Detailed",
         {},
         {"Ann Smith (Sales Total: 34.50)", "S2", "Breakfast", "SKU", "Sell Excl", "Total", "Grand Total",
          "Cashier: user-1", "Account: 34.50"},
         {"30.00", "4.50", "34.50"}},
        {"/movement_report",
         "Movement Summary",
         {{"site_filter", "true"}},
         {"Sale", "Received", "Return", "Transfer", "Stock Take Difference", "Store", "Excl.", "Incl.",
          "Total"},
         {"56.00", "64.40", "57.50", "-10.00"}},
        {"/movement_report",
         "Supplier Summary",
         {{"site_filter", "true"}},
         {"Received", "Date", "Supplier", "Reference", "Lines", "Mill Co", "REF-IN-MS1", "Total"},
         {"50.00", "7.50", "57.50"}},
        {"/community_report", "Customer Balances", {}, {"Ann Smith", "Customer Name", "Balance"}, {"14.50"}},
        {"/community_report",
         "Purchase Summary",
         {},
         {"Ann Smith", "Total Sales: 34.5", "Doc No.", "Tenders", "S2", "Account", "Total"},
         {"30.00", "4.50", "34.50"}},
        {"/sales_report",
         "Sales Summary",
         {{"site_filter", "true"}},
         {"Store", "Total Sales", "Discount", "Sell Excl", "Main Street", "Total"},
         {"7.16", "56.00", "64.40", "26.00"}},
        {"/sales_report",
         "Sales Audit",
         {{"site_filter", "true"}},
         {"S1", "R1", "Jam (Disc. 10.0%)", "Cash: 50.0", "Change: -8.6", "Grand Total", "Cashier: user-1"},
         {"41.40", "-11.50", "64.40"}},
        {"/sales_report",
         "Sales Daily Summary",
         {},
         {"Date", "Sales", "Cash", "Account", "2026-03-10", "Total"},
         {"29.90", "34.50", "64.40"}},
        {"/top_report", "Top Products", {}, {"Rank", "Total Sold", "Bakery", "Bun", "Jam"}, {"1.00"}},
        // Without site_filter the summaries cover every store, and say so.
        {"/sales_report", "Sales Summary", {}, {"Main Street", "Harbour", "Total"}, {"64.40"}, "All Stores"},
        {"/movement_report", "Movement Summary", {}, {"Sale", "Main Street"}, {"56.00"}, "All Stores"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.type);
        const QStringList top{QString::fromLatin1(each.type), QString::fromLatin1(each.location),
                              QStringLiteral("2026-03-10 00:00:00")};
        QueryPairs asPdf = each.extra;
        asPdf.append({QStringLiteral("pdf"), QStringLiteral("true")});
        QByteArray pdf = fetch(each.path, each.type, asPdf).bytes;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        ASSERT_EQ(document.status(), QPdfDocument::Status::Ready);
        QString text;
        for (int page = 0; page < document.pageCount(); ++page)
            text += document.getAllText(page).text() + QLatin1Char('\n');
        for (const QString &expected : top + each.texts + each.figures)
            EXPECT_TRUE(text.contains(expected)) << "PDF lacks " << expected.toStdString() << ":\n"
                                                 << text.toStdString();

        QueryPairs asWorkbook = each.extra;
        asWorkbook.append({QStringLiteral("excel"), QStringLiteral("true")});
        const QByteArray workbook = fetch(each.path, each.type, asWorkbook).bytes;
        const QString strings = QString::fromUtf8(zipPart(workbook, "xl/sharedStrings.xml"));
        const QString sheet = QString::fromUtf8(zipPart(workbook, "xl/worksheets/sheet1.xml"));
        // A line's labelled figure ("Cash: 50.0") is its label's text cell and its amount's number.
        static const QRegularExpression labelled(QStringLiteral(R"re(^(.+): (-?[0-9]+(?:\.[0-9]+)?)$)re"));
        for (const QString &expected : QStringList{top[0]} + each.texts) {
            const QRegularExpressionMatch figure = labelled.match(expected);
            const QString label = figure.hasMatch() ? figure.captured(1) + QLatin1Char(':') : expected;
            EXPECT_TRUE(strings.contains(QStringLiteral("<t>") + label + QStringLiteral("</t>")))
                << "workbook lacks " << label.toStdString();
            if (figure.hasMatch())
                EXPECT_TRUE(sheet.contains(QStringLiteral("<v>") +
                                           QString::number(figure.captured(2).toDouble(), 'g',
                                                           QLocale::FloatingPointShortest) +
                                           QStringLiteral("</v>")))
                    << "workbook lacks the number of " << expected.toStdString();
        }
        for (const QString &figure : each.figures)
            // In the shortest form that reads back as the figure ("64.4", no float noise).
            EXPECT_TRUE(sheet.contains(QStringLiteral("<v>") +
                                       QString::number(figure.toDouble(), 'g', QLocale::FloatingPointShortest) +
                                       QStringLiteral("</v>")))
                << "workbook lacks the number " << figure.toStdString();
    }
}

// Every money cell of an exported workbook is a number rounded to the cent in a money format, a
// percentage the same with its sign, and a count a plain number: sums of doubles carry no float
// noise into the sheet (96.81999999999999, -9.800000000000001), and no count reads as money.
TEST_F(BackendTradeTest, WorkbookCellsHoldFiguresInTheirKindsForm) {
    test::ExportDocument document;
    document.title = QStringLiteral("Sales Summary");
    test::ExportSection section;
    section.columns = {QStringLiteral("Store"), QStringLiteral("Total Sales"), QStringLiteral("Sell"),
                       QStringLiteral("Discount"), QStringLiteral("GP %")};
    const auto row = [](double sales, double sell, double discount, double percent, bool bold) {
        return test::ExportRow{{test::ExportCell{QStringLiteral("Main"), std::nullopt},
                                test::ExportCell{QString::number(sales), sales, test::ExportForm::count},
                                test::ExportCell{QString::number(sell, 'f', 2), sell},
                                test::ExportCell{QString::number(discount, 'f', 2), discount},
                                test::ExportCell{QString::number(percent, 'f', 2), percent, test::ExportForm::percent}},
                               bold};
    };
    section.rows.push_back(row(2, 0.1 + 96.72, 0.2 - 10.0, 36.0300000000001, false));
    section.rows.push_back(row(1.5, -0.004, 1e-12, 0, true));
    document.sections.push_back(section);
    const std::map<QString, test::WorkbookCell> cells = test::workbookCells(test::exportXlsx(document));
    struct Expected {
        const char *cell;
        const char *value;
        const char *format;
    };
    const QString money = QStringLiteral("#,##0.00;-#,##0.00");
    const QString percent = QStringLiteral("0.00\"%\"");
    const Expected expected[] = {
        {"B6", "2", "General"},  {"C6", "96.82", "money"},  {"D6", "-9.8", "money"}, {"E6", "36.03", "percent"},
        {"B7", "1.5", "General"}, {"C7", "0", "money"},     {"D7", "0", "money"},    {"E7", "0", "percent"},
    };
    for (const Expected &each : expected) {
        SCOPED_TRACE(each.cell);
        const auto found = cells.find(QString::fromLatin1(each.cell));
        ASSERT_NE(found, cells.end());
        EXPECT_EQ(found->second.value, QString::fromLatin1(each.value));
        const QString format = QString::fromLatin1(each.format);
        EXPECT_EQ(found->second.format, format == "money" ? money : format == "percent" ? percent : format);
    }
}

// The products export writes cost and sell as money cells: numbers to the cent in a money format
// (the bun's 5.00 and 11.50 as sent, a price with float noise rounded), the other columns as texts.
TEST_F(BackendTradeTest, TheProductsExportHoldsMoneyAsNumbers) {
    backend.addImpexEndpoints();
    Json noisy = parseJson(QByteArray(R"({"guid": "tea", "cguid": "company-1", "name": "Tea", "sku": "T1",
        "cost": 96.81999999999999, "sell": -9.800000000000001})"));
    backend.data().records(QStringLiteral("products")).push_back(noisy);
    const HttpResponse exported = runTask(sendGetRequest(backendAddress(
        "/impex", {{"cguid", "company-1"}, {"sguid", "site-1"}, {"type", "Products"}, {"file", "XLSX"}})));
    ASSERT_EQ(exported.statusCode, 200);
    const QString sheet = QString::fromUtf8(zipPart(exported.bytes, "xl/worksheets/sheet1.xml"));
    const QString styles = QString::fromUtf8(zipPart(exported.bytes, "xl/styles.xml"));
    EXPECT_TRUE(styles.contains(QStringLiteral(R"re(<numFmt numFmtId="164" formatCode="#,##0.00;-#,##0.00"/>)re")));
    EXPECT_TRUE(styles.contains(QStringLiteral(R"re(<xf numFmtId="164")re")));
    for (const char *money : {"5", "11.5", "96.82", "-9.8"})
        EXPECT_TRUE(sheet.contains(QStringLiteral(R"re(<c s="1"><v>)re") + QString::fromLatin1(money) +
                                   QStringLiteral("</v></c>")))
            << money << "\n" << sheet.toStdString();
    EXPECT_FALSE(sheet.contains(QStringLiteral("96.8199")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<t>T1</t>")));
}

} // namespace
} // namespace vantro
