// The stand-in's report endpoints: the sales summary, the sales audit and the sales per customer
// worked out from the baskets, lines and tenders it holds, so that the demo's reports show what was
// rung up there.
#include "platform/uncaught.h"
#include "support/backend_data.h"
#include "support/backend_exports.h"
#include "support/fake_backend.h"

#include <QGuiApplication>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

namespace vantro::test {

namespace {

QByteArray reportJsonBody(const Json &value) {
    const std::string text = value.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

Answer reportMessage(int status, const QString &message) {
    return Answer::json(status, reportJsonBody(Json{{"message", toStd(message)}}));
}

// A field of a record, not copied; none when absent.
const Json *reportField(const Json &record, const char *key) {
    const auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

bool reportFieldIsNull(const Json &record, const char *key) {
    const Json *value = reportField(record, key);
    return !value || value->is_null();
}

// A key field (a guid) as valueText gives it: texts as they are, numbers in decimal, null empty.
std::string reportKey(const Json &record, const char *key) {
    const Json *value = reportField(record, key);
    if (!value || value->is_null())
        return {};
    if (value->is_string())
        return value->get_ref<const std::string &>();
    return value->dump();
}

// An amount: a number, or a text holding one (blanks around it allowed); anything else is 0.
double reportAmount(const Json &record, const char *key) {
    const Json *value = reportField(record, key);
    if (!value)
        return 0;
    if (value->is_number())
        return value->get<double>();
    if (value->is_string()) {
        const std::string &text = value->get_ref<const std::string &>();
        bool ok = false;
        const double number =
            QByteArray::fromRawData(text.data(), qsizetype(text.size())).trimmed().toDouble(&ok);
        return ok ? number : 0;
    }
    return 0;
}

double toCents(double amount) {
    return std::round(amount * 100) / 100;
}

struct SummaryFigures {
    qint64 totalSales = 0;
    double discount = 0, cost = 0, sellExcl = 0, vat = 0, sell = 0;

    void add(const SummaryFigures &other) {
        totalSales += other.totalSales;
        discount += other.discount;
        cost += other.cost;
        sellExcl += other.sellExcl;
        vat += other.vat;
        sell += other.sell;
    }
    Json toJson() const {
        const double gpAmount = toCents(sellExcl - cost);
        const double excl = toCents(sellExcl);
        return Json{
            {"total_sales", totalSales}, {"discount", toCents(discount)},
            {"cost", toCents(cost)},     {"sell_excl", excl},
            {"vat", toCents(vat)},       {"sell", toCents(sell)},
            {"gp_amount", gpAmount},     {"gp_percent", excl == 0 ? 0.0 : toCents(gpAmount / excl * 100)}};
    }
};

// The query of a report request, checked: report_type, cguid and the two period texts are needed.
struct ReportQuery {
    QString type, cguid, sguid, start, end;
    bool siteFilter = false;
    QString customerGuid; // with customer_filter "true"
    QString categoryGuid, productGuid, cashierGuid;
    QString sortOrder;
    QString zeroQuantity;
    QString movementType;
    QString statementCustomer; // customer_guid without customer_filter
};

std::optional<Answer> readReportQuery(const RecordedRequest &request, ReportQuery &query) {
    // The query as a back end reads it: "+" is a blank.
    const TextPairs pairs = parseForm(request.rawQuery.toLatin1());
    auto value = [&pairs](const char *key) {
        for (const auto &[name, text] : pairs)
            if (name == QLatin1String(key))
                return text;
        return QString();
    };
    query.type = value("report_type");
    query.cguid = value("cguid");
    query.sguid = value("sguid");
    query.start = value("date_start");
    query.end = value("date_end");
    query.siteFilter = value("site_filter") == QLatin1String("true");
    if (value("customer_filter") == QLatin1String("true"))
        query.customerGuid = value("customer_guid");
    query.categoryGuid = value("category_guid");
    query.productGuid = value("product_guid");
    query.cashierGuid = value("cashier_guid");
    query.sortOrder = value("sort_order");
    query.zeroQuantity = value("zeroquantity");
    query.movementType = value("movement_type");
    query.statementCustomer = value("customer_guid");
    if (query.type.isEmpty() || query.cguid.isEmpty() || query.start.isEmpty() || query.end.isEmpty())
        return reportMessage(400, QStringLiteral("report_type, cguid, date_start and date_end are required"));
    return std::nullopt;
}

// The period of a report: a sale's local created_at lies within the two texts, ends included. Texts
// of the form yyyy-MM-dd HH:mm:ss are compared as times (as their texts compare), others as texts.
class ReportPeriod {
public:
    ReportPeriod(const QString &start, const QString &end)
        : m_start(start)
        , m_end(end)
        , m_from(wallClockSeconds(start))
        , m_to(wallClockSeconds(end)) {}

    bool holds(const Json &record) const {
        const std::optional<QDateTime> created = recordDate(record, "created_at");
        return created && holdsAt(*created);
    }
    bool holdsAt(const QDateTime &at) const {
        const QDateTime local = at.toLocalTime();
        if (m_from && m_to) {
            const qint64 at = local.date().toJulianDay() * 86400 + local.time().msecsSinceStartOfDay() / 1000;
            return at >= *m_from && at <= *m_to;
        }
        const QString text = local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return text >= m_start && text <= m_end;
    }

private:
    static std::optional<qint64> wallClockSeconds(const QString &text) {
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        const QDateTime read = QDateTime::fromString(text, format);
        if (!read.isValid() || read.date().year() < 1000 || read.toString(format) != text)
            return std::nullopt;
        return read.date().toJulianDay() * 86400 + read.time().msecsSinceStartOfDay() / 1000;
    }

    QString m_start, m_end;
    std::optional<qint64> m_from, m_to;
};

bool isHeldSale(const Json &basket) {
    const Json *status = reportField(basket, "status");
    return status && *status == 3 && reportFieldIsNull(basket, "deleted_at");
}

// The sales of a period: baskets of status 3 at one of the sites whose local created_at lies
// within the period, ends included, in the order held.
std::vector<const Json *> periodSales(BackendData &data, const ReportQuery &query,
                                      const std::vector<std::pair<std::string, std::string>> &sites) {
    const ReportPeriod period(query.start, query.end);
    std::vector<const Json *> sales;
    for (const Json &basket : data.records(QStringLiteral("baskets"))) {
        if (!isHeldSale(basket))
            continue;
        const std::string site = reportKey(basket, "sguid");
        if (std::none_of(sites.begin(), sites.end(), [&](const auto &each) { return each.first == site; }))
            continue;
        if (period.holds(basket))
            sales.push_back(&basket);
    }
    return sales;
}

// The company's sites the report covers (guid, name): with siteFilter only sguid's, otherwise all.
std::vector<std::pair<std::string, std::string>> reportSites(BackendData &data, const ReportQuery &query,
                                                             bool siteFilter) {
    std::vector<std::pair<std::string, std::string>> sites;
    for (const Json &site : data.records(QStringLiteral("sites"))) {
        if (valueText(site.value("cguid", Json())) != query.cguid ||
            !site.value("deleted_at", Json()).is_null())
            continue;
        const std::string guid = toStd(valueText(site.value("guid", Json())));
        if (!siteFilter || guid == toStd(query.sguid))
            sites.push_back({guid, toStd(valueText(site.value("name", Json())))});
    }
    return sites;
}

// A line's figures (qty, discount, cost, sell_excl, vat, sell) as plain numbers.
struct LineFigures {
    double qty = 0, discount = 0, cost = 0, sellExcl = 0, vat = 0, sell = 0;

    static LineFigures of(const Json &line) {
        LineFigures figures;
        figures.qty = reportAmount(line, "qty");
        figures.sell = reportAmount(line, "sell") * figures.qty;
        figures.sellExcl = figures.sell / (1 + reportAmount(line, "vat") / 100);
        figures.vat = figures.sell - figures.sellExcl;
        figures.cost = reportAmount(line, "cost") * figures.qty;
        figures.discount = reportAmount(line, "discount") * figures.qty;
        return figures;
    }
    void add(const LineFigures &other) {
        qty += other.qty;
        discount += other.discount;
        cost += other.cost;
        sellExcl += other.sellExcl;
        vat += other.vat;
        sell += other.sell;
    }
    Json toJson() const {
        const double excl = toCents(sellExcl);
        const double gpAmount = toCents(sellExcl - cost);
        return Json{{"qty", qty},
                    {"discount", toCents(discount)},
                    {"cost", toCents(cost)},
                    {"sell_excl", excl},
                    {"vat", toCents(vat)},
                    {"sell", toCents(sell)},
                    {"gp_amount", gpAmount},
                    {"gp_percent", excl == 0 ? 0.0 : toCents(gpAmount / excl * 100)}};
    }
};

// The records of the collections the audit reads, by guid, and the lines and tenders by basket.
struct AuditIndex {
    std::map<std::string, const Json *> products, users, communities, tenderTypes;
    std::unordered_map<std::string, std::vector<const Json *>> lines, tenders;

    explicit AuditIndex(BackendData &data) {
        auto byGuid = [&data](const char *collection, std::map<std::string, const Json *> &into) {
            for (const Json &record : data.records(QString::fromLatin1(collection)))
                into[toStd(valueText(record.value("guid", Json())))] = &record;
        };
        byGuid("products", products);
        byGuid("users", users);
        byGuid("communities", communities);
        byGuid("tender_types", tenderTypes);
        for (const Json &line : data.records(QStringLiteral("basketlines")))
            if (reportFieldIsNull(line, "deleted_at") && reportKey(line, "parent_guid").empty())
                lines[reportKey(line, "basket_guid")].push_back(&line);
        for (const Json &tender : data.records(QStringLiteral("tenders")))
            if (reportFieldIsNull(tender, "deleted_at"))
                tenders[reportKey(tender, "basket_guid")].push_back(&tender);
    }
    const Json *find(const std::map<std::string, const Json *> &in, const Json &key) const {
        const auto found = in.find(toStd(valueText(key)));
        return found == in.end() ? nullptr : found->second;
    }
    // An account tender: its tender type's category is the account kind (2, or its label).
    bool isAccount(const Json &tender) const {
        const Json *type = find(tenderTypes, tender.value("tender_type_id", Json()));
        if (!type)
            return false;
        const QString category = valueText(type->value("category", Json())).trimmed().toLower();
        return category == QLatin1String("2") || category == QLatin1String("account");
    }
};

// A sale's lines with their figures, the sale's own discount spread over them by what each sells
// for: it lowers their sell, sell excl and VAT and counts as their discount. A completed basket's
// `discount` holds its lines' discounts (each line's `discount` x `qty`, promotions among them),
// which the lines' `sell` has already taken off, so the sale's own discount is what is left of it
// after them. A refund's `discount` has the sale's sign: its lines' discounts (the returned
// quantities' share) and the part of the sale's discount that it keeps back. Its lines are
// negative, and so is their share: it lowers what the refund pays back. The basket's `tip` is taken
// with its lines, spread over them in the same way at their VAT, though not as a discount; a
// refund's is negative, like its lines: it pays the tip back.
std::vector<std::pair<const Json *, LineFigures>> saleLineFigures(const AuditIndex &index,
                                                                  const Json &basket) {
    std::vector<std::pair<const Json *, LineFigures>> out;
    double total = 0, lineDiscounts = 0;
    if (const auto found = index.lines.find(reportKey(basket, "guid")); found != index.lines.end())
        for (const Json *line : found->second) {
            out.push_back({line, LineFigures::of(*line)});
            total += out.back().second.sell;
            lineDiscounts += out.back().second.discount;
        }
    const double sign = reportKey(basket, "original_guid").empty() ? 1 : -1;
    const double off = toCents(reportAmount(basket, "discount") - sign * lineDiscounts);
    const double tip = toCents(reportAmount(basket, "tip"));
    if ((off == 0 && tip == 0) || total == 0)
        return out;
    for (auto &[line, figures] : out) {
        const double share = off * figures.sell / std::abs(total);
        const double added = tip * figures.sell / total - share;
        const double rate = reportAmount(*line, "vat") / 100;
        figures.sell += added;
        figures.sellExcl += added / (1 + rate);
        figures.vat = figures.sell - figures.sellExcl;
        figures.discount += share;
    }
    return out;
}

QString personName(const Json &record) {
    const QString name = valueText(record.value("name", Json()));
    if (!name.isEmpty())
        return name;
    return QString(valueText(record.value("fname", Json())) + QLatin1Char(' ') +
                   valueText(record.value("sname", Json())))
        .trimmed();
}

// One basket as the audit shows it; adds its line figures to `totals`.
Json auditBasket(const AuditIndex &index, const Json &basket, LineFigures &totals) {
    const std::string guid = reportKey(basket, "guid");
    Json lines = Json::array();
    LineFigures basketTotals;
    for (const auto &[line, figures] : saleLineFigures(index, basket)) {
        basketTotals.add(figures);
        const Json *product = index.find(index.products, line->value("product_guid", Json()));
        Json entry{
            {"sku", toStd(valueText(line->value("sku", Json())))},
            {"product_name", product ? toStd(valueText(product->value("name", Json()))) : std::string()},
            {"line_note", toStd(valueText(line->value("note", Json())))}};
        entry.update(figures.toJson());
        // A line shows its own discount in percent; the totals add up amounts.
        entry["discount"] = toCents(reportAmount(*line, "discount_percentage"));
        lines.push_back(std::move(entry));
    }
    totals.add(basketTotals);
    Json tenders = Json::array();
    if (const auto found = index.tenders.find(guid); found != index.tenders.end())
        for (const Json *tender : found->second)
            tenders.push_back(Json{{"title", toStd(valueText(tender->value("title", Json())))},
                                   {"amount", toCents(reportAmount(*tender, "amount"))}});
    const Json *cashier = index.find(index.users, basket.value("cashier", Json()));
    const Json *customer = index.find(index.communities, basket.value("community_guid", Json()));
    const std::optional<QDateTime> created = recordDate(basket, "created_at");
    Json entry{
        {"document_number", toStd(valueText(basket.value("document_number", Json())))},
        {"created_at", created ? toStd(created->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                               : std::string()},
        {"cashier",
         cashier ? toStd(personName(*cashier)) : toStd(valueText(basket.value("cashier", Json())))},
        {"note", toStd(valueText(basket.value("note", Json())))},
        {"customer_name", customer ? toStd(personName(*customer)) : std::string()},
        {"customer_number", customer ? toStd(valueText(customer->value("number", Json()))) : std::string()},
        {"customer_email", customer ? toStd(valueText(customer->value("email", Json()))) : std::string()},
        {"basket_lines", std::move(lines)},
        {"basket_line_totals", basketTotals.toJson()},
        {"incl", toCents(basketTotals.sell)},
        {"tenders", std::move(tenders)},
        {"tender_total", toCents(reportAmount(basket, "tender_total"))},
        {"tender_change", toCents(reportAmount(basket, "tender_change"))}};
    return entry;
}

// The audit: per site its baskets with their lines and tenders, and the site's totals.
Json salesAudit(BackendData &data, const ReportQuery &query) {
    const auto sites = reportSites(data, query, query.siteFilter);
    const AuditIndex index(data);
    std::map<std::string, Json> baskets;
    std::map<std::string, LineFigures> totals;
    for (const Json *basket : periodSales(data, query, sites)) {
        const std::string site = toStd(valueText(basket->value("sguid", Json())));
        baskets.try_emplace(site, Json::array())
            .first->second.push_back(auditBasket(index, *basket, totals[site]));
    }
    Json rows = Json::array();
    for (const auto &[guid, name] : sites) {
        const auto found = baskets.find(guid);
        rows.push_back(Json{{"site_name", name},
                            {"site_totals", totals[guid].toJson()},
                            {"baskets", found == baskets.end() ? Json::array() : found->second}});
    }
    return Json{{"sites", rows}};
}

// Per customer: the store's sales to customers, grouped by customer in the order the customers are
// held; account_sale_total sums their account tenders.
Json salesPerCustomer(BackendData &data, const ReportQuery &query) {
    const auto sites = reportSites(data, query, true);
    const AuditIndex index(data);
    std::map<std::string, Json> baskets;
    std::map<std::string, double> account;
    for (const Json *basket : periodSales(data, query, sites)) {
        const std::string customer = toStd(valueText(basket->value("community_guid", Json())));
        if (customer.empty() || (!query.customerGuid.isEmpty() && customer != toStd(query.customerGuid)))
            continue;
        LineFigures ignored;
        baskets.try_emplace(customer, Json::array())
            .first->second.push_back(auditBasket(index, *basket, ignored));
        if (const auto found = index.tenders.find(toStd(valueText(basket->value("guid", Json()))));
            found != index.tenders.end())
            for (const Json *tender : found->second)
                if (index.isAccount(*tender))
                    account[customer] += reportAmount(*tender, "amount");
    }
    Json customers = Json::array();
    for (const Json &community : data.records(QStringLiteral("communities"))) {
        const std::string guid = toStd(valueText(community.value("guid", Json())));
        const auto found = baskets.find(guid);
        if (found == baskets.end())
            continue;
        customers.push_back(Json{{"customer_name", toStd(personName(community))},
                                 {"account_sale_total", toCents(account[guid])},
                                 {"baskets", found->second}});
    }
    return Json{{"customers", customers}};
}

// The summary of the sales at the company's sites: sites in the order held, each with the figures
// of its sales (status 3) whose local created_at lies within the period, ends included.
Json salesSummary(BackendData &data, const ReportQuery &query) {
    const auto sites = reportSites(data, query, query.siteFilter);
    std::map<std::string, SummaryFigures> bySite;
    for (const auto &site : sites)
        bySite[site.first];
    const AuditIndex index(data);
    for (const Json *basket : periodSales(data, query, sites)) {
        SummaryFigures &figures = bySite[reportKey(*basket, "sguid")];
        // A refund is no sale: only its amounts count, negatively, through its lines.
        if (reportKey(*basket, "original_guid").empty())
            ++figures.totalSales;
        // A composite's parts are priced in their parent line, which alone is listed.
        for (const auto &[line, each] : saleLineFigures(index, *basket)) {
            figures.sell += each.sell;
            figures.sellExcl += each.sellExcl;
            figures.vat += each.vat;
            figures.cost += each.cost;
            figures.discount += each.discount;
        }
    }
    Json rows = Json::array();
    SummaryFigures totals;
    for (const auto &[guid, name] : sites) {
        const SummaryFigures &figures = bySite[guid];
        Json row{{"site_name", name}};
        row.update(figures.toJson());
        rows.push_back(std::move(row));
        totals.add(figures);
    }
    return Json{{"sites", rows}, {"totals", rows.empty() ? Json::object() : totals.toJson()}};
}

// A tender's label in the reports: its tender type's name (so change, taken from the cash type,
// nets into cash), else its title.
QString reportTenderLabel(const AuditIndex &index, const Json &tender) {
    if (const Json *type = index.find(index.tenderTypes, tender.value("tender_type_id", Json()))) {
        const QString name = valueText(type->value("name", Json()));
        if (!name.isEmpty())
            return name;
    }
    return valueText(tender.value("title", Json()));
}

// The figures of a day (or of the period) in the daily summary.
struct DayFigures {
    qint64 sales = 0;
    LineFigures lines;
    Json tenders = Json::object();

    void addTender(const QString &label, double amount) {
        const std::string key = toStd(label);
        tenders[key] = tenders.value(key, 0.0) + amount;
    }
    Json toJson() const {
        const Json figures = lines.toJson();
        Json rounded = Json::object();
        for (auto it = tenders.begin(); it != tenders.end(); ++it)
            rounded[it.key()] = toCents(it.value().get<double>());
        return Json{{"sales", sales},
                    {"tenders", std::move(rounded)},
                    {"discount", figures["discount"]},
                    {"total", figures["sell"]},
                    {"gp_amount", figures["gp_amount"]},
                    {"gp_percent", figures["gp_percent"]}};
    }
};

// The daily summary of sguid's store: a day per local date with sales, in date order.
Json salesDailySummary(BackendData &data, const ReportQuery &query) {
    const auto sites = reportSites(data, query, true);
    const AuditIndex index(data);
    std::map<QString, DayFigures> days;
    DayFigures period;
    for (const Json *basket : periodSales(data, query, sites)) {
        const std::optional<QDateTime> created = recordDate(*basket, "created_at");
        DayFigures &day = days[created->toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"))];
        const std::string guid = reportKey(*basket, "guid");
        if (reportKey(*basket, "original_guid").empty()) {
            ++day.sales;
            ++period.sales;
        }
        for (const auto &[line, figures] : saleLineFigures(index, *basket)) {
            day.lines.add(figures);
            period.lines.add(figures);
        }
        if (const auto found = index.tenders.find(guid); found != index.tenders.end())
            for (const Json *tender : found->second) {
                const QString label = reportTenderLabel(index, *tender);
                day.addTender(label, reportAmount(*tender, "amount"));
                period.addTender(label, reportAmount(*tender, "amount"));
            }
    }
    Json rows = Json::object();
    for (const auto &[date, figures] : days)
        rows[toStd(date)] = figures.toJson();
    return Json{{"days", std::move(rows)}, {"totals", days.empty() ? Json::object() : period.toJson()}};
}

// The detailed summary: per site, cashier, category and product what was sold, with on-hand from
// the site's stock; category_guid, product_guid and cashier_guid narrow it. Sites, cashiers,
// categories and products come in the order the back end holds them (products without a category
// last, as "Uncategorized").
Json salesDetailedSummary(BackendData &data, const ReportQuery &query) {
    const auto sites = reportSites(data, query, query.siteFilter);
    const AuditIndex index(data);
    auto orderOf = [&data](const char *collection) {
        std::unordered_map<std::string, int> order;
        int position = 0;
        for (const Json &record : data.records(QString::fromLatin1(collection)))
            order.emplace(reportKey(record, "guid"), position++);
        return order;
    };
    const auto userOrder = orderOf("users");
    const auto categoryOrder = orderOf("categories");
    const auto productOrder = orderOf("products");
    std::map<std::string, const Json *> categories;
    for (const Json &category : data.records(QStringLiteral("categories")))
        categories[reportKey(category, "guid")] = &category;
    std::map<std::pair<std::string, std::string>, double> onhand;
    for (const Json &stock : data.records(QStringLiteral("onhand")))
        onhand[{reportKey(stock, "sguid"), reportKey(stock, "pguid")}] += reportAmount(stock, "onhand");
    auto ordered = [](const std::unordered_map<std::string, int> &order, const std::string &guid) {
        const auto found = order.find(guid);
        return std::pair{found == order.end() ? std::numeric_limits<int>::max() : found->second, guid};
    };
    using Key = std::pair<int, std::string>;
    struct ProductLine {
        std::string sku, name;
        LineFigures figures;
    };
    using Products = std::map<Key, ProductLine>;
    using Categories = std::map<Key, Products>;
    using Cashiers = std::map<Key, Categories>;
    std::map<std::string, Cashiers> bySite;
    for (const Json *basket : periodSales(data, query, sites)) {
        const std::string cashier = reportKey(*basket, "cashier");
        if (!query.cashierGuid.isEmpty() && cashier != toStd(query.cashierGuid))
            continue;
        for (const auto &[line, figures] : saleLineFigures(index, *basket)) {
            const std::string productGuid = reportKey(*line, "product_guid");
            const Json *product = index.find(index.products, line->value("product_guid", Json()));
            const std::string categoryGuid = product ? reportKey(*product, "category_id") : std::string();
            if (!query.productGuid.isEmpty() && productGuid != toStd(query.productGuid))
                continue;
            if (!query.categoryGuid.isEmpty() && categoryGuid != toStd(query.categoryGuid))
                continue;
            ProductLine &entry =
                bySite[reportKey(*basket, "sguid")][ordered(userOrder, cashier)]
                      [ordered(categoryOrder, categoryGuid)][ordered(productOrder, productGuid)];
            if (entry.name.empty() && product) {
                entry.name = toStd(valueText(product->value("name", Json())));
                entry.sku = toStd(valueText(product->value("sku", Json())));
            }
            if (entry.sku.empty())
                entry.sku = toStd(valueText(line->value("sku", Json())));
            entry.figures.add(figures);
        }
    }
    auto withOnhand = [](const LineFigures &figures, double stock) {
        Json json = figures.toJson();
        Json out{{"qty", json["qty"]}, {"onhand", stock}};
        for (auto it = json.begin(); it != json.end(); ++it)
            if (it.key() != "qty")
                out[it.key()] = it.value();
        return out;
    };
    Json rows = Json::array();
    LineFigures grand;
    double grandStock = 0;
    for (const auto &[siteGuid, siteName] : sites) {
        const auto site = bySite.find(siteGuid);
        if (site == bySite.end())
            continue;
        Json cashierRows = Json::array();
        for (const auto &[cashierKey, categoryMap] : site->second) {
            const Json *user = index.find(index.users, Json(cashierKey.second));
            Json categoryRows = Json::array();
            for (const auto &[categoryKey, productMap] : categoryMap) {
                const auto category = categories.find(categoryKey.second);
                Json products = Json::object();
                LineFigures categoryTotals;
                double categoryStock = 0;
                for (const auto &[productKey, line] : productMap) {
                    const auto stock = onhand.find({siteGuid, productKey.second});
                    const double held = stock == onhand.end() ? 0.0 : stock->second;
                    Json entry{{"sku", line.sku}, {"product_name", line.name}};
                    entry.update(withOnhand(line.figures, held));
                    products[productKey.second] = std::move(entry);
                    categoryTotals.add(line.figures);
                    categoryStock += held;
                }
                grand.add(categoryTotals);
                grandStock += categoryStock;
                categoryRows.push_back(
                    Json{{"category_name", category == categories.end()
                                               ? std::string("Uncategorized")
                                               : toStd(valueText(category->second->value("name", Json())))},
                         {"products", std::move(products)},
                         {"category_totals", withOnhand(categoryTotals, categoryStock)}});
            }
            cashierRows.push_back(Json{{"cashier_name", user ? toStd(personName(*user)) : cashierKey.second},
                                       {"categories", std::move(categoryRows)}});
        }
        rows.push_back(Json{{"site_name", siteName}, {"cashiers", std::move(cashierRows)}});
    }
    return Json{{"sites", rows}, {"totals", rows.empty() ? Json::object() : withOnhand(grand, grandStock)}};
}

// The products sold at sguid's store, by category in the order held (products without one last,
// under a null name), each category's products ranked from 1 by quantity sold ("Total Quantity",
// also the default) or by gross profit ("Total Gross Profit"), keyed by guid in rank order.
Json topProducts(BackendData &data, const ReportQuery &query) {
    const auto sites = reportSites(data, query, true);
    const AuditIndex index(data);
    std::map<std::string, double> stock;
    for (const Json &held : data.records(QStringLiteral("onhand")))
        if (reportKey(held, "sguid") == toStd(query.sguid))
            stock[reportKey(held, "pguid")] += reportAmount(held, "onhand");
    struct Sold {
        LineFigures figures;
    };
    std::map<std::string, Sold> sold;
    for (const Json *basket : periodSales(data, query, sites))
        for (const auto &[line, figures] : saleLineFigures(index, *basket))
            sold[reportKey(*line, "product_guid")].figures.add(figures);
    const bool byProfit = query.sortOrder == QLatin1String("Total Gross Profit");
    std::set<std::string> knownCategories;
    for (const Json &category : data.records(QStringLiteral("categories")))
        knownCategories.insert(reportKey(category, "guid"));
    Json categories = Json::array();
    auto addCategory = [&](const Json *category, const std::string &guid) {
        std::vector<std::pair<const Json *, const Sold *>> products;
        for (const Json &product : data.records(QStringLiteral("products"))) {
            const auto found = sold.find(reportKey(product, "guid"));
            if (found == sold.end())
                continue;
            const std::string categoryGuid = reportKey(product, "category_id");
            const bool ownCategory = category ? categoryGuid == guid : !knownCategories.count(categoryGuid);
            if (ownCategory)
                products.push_back({&product, &found->second});
        }
        if (products.empty())
            return;
        auto key = [byProfit](const Sold &entry) {
            return byProfit ? entry.figures.sellExcl - entry.figures.cost : entry.figures.qty;
        };
        std::stable_sort(products.begin(), products.end(),
                         [&](const auto &a, const auto &b) { return key(*a.second) > key(*b.second); });
        Json entries = Json::object();
        int rank = 0;
        for (const auto &[product, entry] : products) {
            const std::string productGuid = reportKey(*product, "guid");
            const Json figures = entry->figures.toJson();
            const auto held = stock.find(productGuid);
            entries[productGuid] = Json{{"rank", ++rank},
                                        {"sku", toStd(valueText(product->value("sku", Json())))},
                                        {"name", toStd(valueText(product->value("name", Json())))},
                                        {"onhand", held == stock.end() ? Json() : Json(held->second)},
                                        {"total_sold", figures["qty"]},
                                        {"gp_amount", figures["gp_amount"]},
                                        {"gp_percent", figures["gp_percent"]}};
        }
        categories.push_back(
            Json{{"name", category ? Json(toStd(valueText(category->value("name", Json())))) : Json()},
                 {"products", std::move(entries)}});
    };
    for (const Json &category : data.records(QStringLiteral("categories")))
        addCategory(&category, reportKey(category, "guid"));
    addCategory(nullptr, std::string());
    return Json{{"categories", Json{{"categories", std::move(categories)}}}};
}

// The customers who bought at sguid's store, ranked from 1 by what they spent ("Total Spent", also
// the default), their average sale ("Average Amount") or their number of sales ("Total Sales");
// the values as texts with two decimals.
Json topCustomers(BackendData &data, const ReportQuery &query) {
    const auto sites = reportSites(data, query, true);
    const AuditIndex index(data);
    struct Bought {
        int sales = 0;
        double spent = 0;
    };
    std::map<std::string, Bought> bought;
    for (const Json *basket : periodSales(data, query, sites)) {
        const std::string customer = reportKey(*basket, "community_guid");
        if (customer.empty())
            continue;
        Bought &entry = bought[customer];
        if (reportKey(*basket, "original_guid").empty())
            ++entry.sales;
        for (const auto &[line, figures] : saleLineFigures(index, *basket))
            entry.spent += figures.sell;
    }
    std::vector<std::pair<const Json *, Bought>> ranked;
    for (const Json &community : data.records(QStringLiteral("communities")))
        if (const auto found = bought.find(reportKey(community, "guid")); found != bought.end())
            ranked.push_back({&community, found->second});
    auto average = [](const Bought &entry) { return entry.sales ? entry.spent / entry.sales : 0.0; };
    auto key = [&](const Bought &entry) {
        if (query.sortOrder == QLatin1String("Average Amount"))
            return average(entry);
        if (query.sortOrder == QLatin1String("Total Sales"))
            return double(entry.sales);
        return entry.spent;
    };
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](const auto &a, const auto &b) { return key(a.second) > key(b.second); });
    Json customers = Json::array();
    int rank = 0;
    for (const auto &[community, entry] : ranked)
        customers.push_back(Json{{"rank", ++rank},
                                 {"name", toStd(personName(*community))},
                                 {"sale_count", entry.sales},
                                 {"total_value", toStd(QString::number(toCents(entry.spent), 'f', 2))},
                                 {"avg_value", toStd(QString::number(toCents(average(entry)), 'f', 2))}});
    return Json{{"customers", std::move(customers)}};
}

bool reportLive(const Json &record) {
    return valueText(record.value("live", Json())) == QLatin1String("1") &&
           reportFieldIsNull(record, "deleted_at");
}

// The on-hand stock of sguid's store by product guid.
std::map<std::string, double> storeStock(BackendData &data, const QString &sguid) {
    std::map<std::string, double> stock;
    for (const Json &held : data.records(QStringLiteral("onhand")))
        if (reportKey(held, "sguid") == toStd(sguid))
            stock[reportKey(held, "pguid")] += reportAmount(held, "onhand");
    return stock;
}

// The stock on hand of sguid's store: the live products by category in the order held (those
// without a known category last, under a null name) with unit cost and sell, cost and sell of
// what is held, gross profit on the sell excl. VAT and its percentage of it (0 when that is 0),
// category totals and the grand total; zeroquantity "true" leaves out what has nothing on hand;
// the guids narrow it.
Json inStock(BackendData &data, const ReportQuery &query) {
    const std::map<std::string, double> stock = storeStock(data, query.sguid);
    struct Figures {
        double unitCost = 0, unitSell = 0, onhand = 0, cost = 0, sell = 0, sellExcl = 0;
        void add(const Figures &other) {
            unitCost += other.unitCost;
            unitSell += other.unitSell;
            onhand += other.onhand;
            cost += other.cost;
            sell += other.sell;
            sellExcl += other.sellExcl;
        }
        // Gross profit is what the stock sells for without VAT less what it cost.
        Json toJson() const {
            const double profit = toCents(sellExcl - cost);
            const double excl = toCents(sellExcl);
            return Json{{"unit_cost", toCents(unitCost)},
                        {"unit_sell", toCents(unitSell)},
                        {"onhand", onhand},
                        {"cost", toCents(cost)},
                        {"sell", toCents(sell)},
                        {"gross_profit", profit},
                        {"gross_profit_percent", excl == 0 ? 0.0 : toCents(profit / excl * 100)}};
        }
    };
    std::set<std::string> known;
    for (const Json &category : data.records(QStringLiteral("categories")))
        known.insert(reportKey(category, "guid"));
    Json categories = Json::array();
    Figures grand;
    auto addCategory = [&](const Json *category) {
        const std::string guid = category ? reportKey(*category, "guid") : std::string();
        if (!query.categoryGuid.isEmpty() && guid != toStd(query.categoryGuid))
            return;
        Json products = Json::object();
        Figures totals;
        for (const Json &product : data.records(QStringLiteral("products"))) {
            const std::string productGuid = reportKey(product, "guid");
            const std::string own = reportKey(product, "category_id");
            if (!reportLive(product) || (category ? own != guid : known.count(own) > 0))
                continue;
            if (!query.productGuid.isEmpty() && productGuid != toStd(query.productGuid))
                continue;
            const auto held = stock.find(productGuid);
            const double onhand = held == stock.end() ? 0.0 : held->second;
            if (query.zeroQuantity == QLatin1String("true") && onhand == 0)
                continue;
            Figures figures;
            figures.unitCost = reportAmount(product, "cost");
            figures.unitSell = reportAmount(product, "sell");
            figures.onhand = onhand;
            figures.cost = figures.unitCost * onhand;
            figures.sell = figures.unitSell * onhand;
            figures.sellExcl = figures.sell / (1 + reportAmount(product, "vat") / 100);
            Json row{{"sku", toStd(valueText(product.value("sku", Json())))},
                     {"name", toStd(valueText(product.value("name", Json())))}};
            row.update(figures.toJson());
            products[productGuid] = std::move(row);
            totals.add(figures);
        }
        if (products.empty())
            return;
        grand.add(totals);
        categories.push_back(
            Json{{"name", category ? Json(toStd(valueText(category->value("name", Json())))) : Json()},
                 {"products", std::move(products)},
                 {"totals", totals.toJson()}});
    };
    for (const Json &category : data.records(QStringLiteral("categories")))
        addCategory(&category);
    if (query.categoryGuid.isEmpty())
        addCategory(nullptr);
    return Json{{"instock", Json{{"categories", categories}}},
                {"totals", categories.empty() ? Json::object() : grand.toJson()}};
}

// The live products of sguid's store that hold less than their low-stock warning amount.
Json lowStock(BackendData &data, const ReportQuery &query) {
    const std::map<std::string, double> stock = storeStock(data, query.sguid);
    Json rows = Json::array();
    for (const Json &product : data.records(QStringLiteral("products"))) {
        const double threshold = reportAmount(product, "low_stock_warning_amount");
        if (!reportLive(product) || threshold <= 0)
            continue;
        const auto held = stock.find(reportKey(product, "guid"));
        const double onhand = held == stock.end() ? 0.0 : held->second;
        if (onhand >= threshold)
            continue;
        rows.push_back(Json{{"sku", toStd(valueText(product.value("sku", Json())))},
                            {"name", toStd(valueText(product.value("name", Json())))},
                            {"low_stock_warning_amount", threshold},
                            {"onhand", onhand}});
    }
    return Json{{"low_stock", std::move(rows)}};
}

// One movement of stock at a site: a sale, received stock, a return, a transfer (out at the
// sender, "Transfer Received" at the receiver) or a completed stock take's difference, per product
// line, with the quantity it moved (negative out of the site) and its value.
struct StockMovement {
    std::string site;
    QString type;
    QDateTime at; // UTC
    std::string product;
    double qty = 0, excl = 0, vat = 0;
    const Json *document = nullptr; // the supplier document, when it is one
    int lines = 0;                  // the document's lines
    bool movesStock = true;         // false: a composite's value alone (its parts move the stock)
};

// Whether a product's stock is kept: a composite's is kept in its parts, that of a product with
// variants in its variants.
bool reportKeepsStock(const AuditIndex &index, const std::string &product) {
    const auto found = index.products.find(product);
    if (found == index.products.end())
        return true;
    const QString type = valueText(found->second->value("type", Json()));
    return type != QLatin1String("2") && type != QLatin1String("3");
}

std::vector<StockMovement> stockMovements(BackendData &data) {
    std::vector<StockMovement> movements;
    const AuditIndex index(data);
    std::unordered_map<std::string, std::vector<const Json *>> partLines, documentLines, countLines;
    for (const Json &line : data.records(QStringLiteral("basketlines")))
        if (reportFieldIsNull(line, "deleted_at") && !reportKey(line, "parent_guid").empty())
            partLines[reportKey(line, "basket_guid")].push_back(&line);
    for (const Json &line : data.records(QStringLiteral("supplierorderlines")))
        if (reportFieldIsNull(line, "deleted_at"))
            documentLines[reportKey(line, "order_guid")].push_back(&line);
    for (const Json &line : data.records(QStringLiteral("stocktakelines")))
        if (reportFieldIsNull(line, "deleted_at"))
            countLines[reportKey(line, "stocktakeguid")].push_back(&line);
    std::unordered_map<std::string, double> productCost;
    for (const Json &product : data.records(QStringLiteral("products")))
        productCost[reportKey(product, "guid")] = reportAmount(product, "cost");

    for (const Json &basket : data.records(QStringLiteral("baskets"))) {
        const std::optional<QDateTime> at = recordDate(basket, "created_at");
        if (!isHeldSale(basket) || !at)
            continue;
        // The value of a sale is in its listed lines; the stock of a composite moves through its parts.
        for (const auto &[line, figures] : saleLineFigures(index, basket)) {
            const std::string product = reportKey(*line, "product_guid");
            const bool stock = reportKeepsStock(index, product);
            movements.push_back({reportKey(basket, "sguid"), QStringLiteral("Sale"), *at, product,
                                 stock ? -figures.qty : 0.0, figures.sellExcl, figures.vat, nullptr, 0,
                                 stock});
        }
        for (const Json *part : partLines[reportKey(basket, "guid")])
            movements.push_back({reportKey(basket, "sguid"), QStringLiteral("Sale"), *at,
                                 reportKey(*part, "product_guid"), -reportAmount(*part, "qty"), 0, 0});
    }
    for (const Json &document : data.records(QStringLiteral("supplierorder"))) {
        const std::optional<QDateTime> at = recordDate(document, "created_at");
        const Json *status = reportField(document, "status");
        if (!at || !status || valueText(*status) != QLatin1String("1") ||
            !reportFieldIsNull(document, "deleted_at"))
            continue;
        const qint64 type = valueText(document.value("type", Json())).toLongLong();
        const auto &lines = documentLines[reportKey(document, "guid")];
        auto add = [&](const std::string &site, const QString &name, double sign) {
            // A line's cost is its amount (unit price times quantity) and its vat the VAT amount.
            for (const Json *line : lines)
                movements.push_back({site, name, *at, reportKey(*line, "product_guid"),
                                     sign * reportAmount(*line, "qty"), reportAmount(*line, "cost"),
                                     reportAmount(*line, "vat"), &document, int(lines.size())});
        };
        auto location = [&document](const char *key) {
            const std::string guid = reportKey(document, key);
            return guid.empty() || guid == "null" ? reportKey(document, "sguid") : guid;
        };
        // Stock arrives where the document receives it and leaves where it is sent from; a transfer
        // arrives through the incoming document (type 5) that its receiving location processes.
        if (type == 2)
            add(location("receiving_location_guid"), QStringLiteral("Received"), 1);
        else if (type == 5)
            add(location("receiving_location_guid"), QStringLiteral("Transfer Received"), 1);
        else if (type == 3)
            add(location("sending_location_guid"), QStringLiteral("Return"), -1);
        else if (type == 4)
            add(location("sending_location_guid"), QStringLiteral("Transfer"), -1);
    }
    for (const Json &count : data.records(QStringLiteral("stocktake"))) {
        const std::optional<QDateTime> at = recordDate(count, "created_at");
        const Json *status = reportField(count, "status");
        const QString state = status ? valueText(*status) : QString();
        if (!at || state.isEmpty() || state == QLatin1String("0") || state == QLatin1String("2") ||
            !reportFieldIsNull(count, "deleted_at"))
            continue;
        for (const Json *line : countLines[reportKey(count, "guid")]) {
            const double difference = reportAmount(*line, "difference");
            if (difference == 0)
                continue;
            const std::string product = reportKey(*line, "pguid");
            movements.push_back({reportKey(count, "sguid"), QStringLiteral("Stock Take Difference"), *at,
                                 product, difference, difference * productCost[product], 0});
        }
    }
    return movements;
}

const QStringList &movementTypeOrder() {
    static const QStringList order{
        QStringLiteral("Sale"),   QStringLiteral("Received"), QStringLiteral("Transfer Received"),
        QStringLiteral("Return"), QStringLiteral("Transfer"), QStringLiteral("Stock Take Difference")};
    return order;
}

Json movementAmounts(double excl, double vat) {
    return Json{{"excl", toCents(excl)}, {"vat", toCents(vat)}, {"incl", toCents(excl + vat)}};
}

// The value of the period's movements per type and site (site_filter: sguid's site, else every
// site of the company), with each type's totals.
Json movementSummary(BackendData &data, const ReportQuery &query) {
    const auto sites = reportSites(data, query, query.siteFilter);
    const ReportPeriod period(query.start, query.end);
    std::map<std::pair<QString, std::string>, std::pair<double, double>> sums;
    for (const StockMovement &movement : stockMovements(data)) {
        if (period.holdsAt(movement.at)) {
            auto &sum = sums[{movement.type, movement.site}];
            sum.first += movement.excl;
            sum.second += movement.vat;
        }
    }
    Json movements = Json::array();
    for (const QString &type : movementTypeOrder()) {
        Json rows = Json::array();
        double excl = 0, vat = 0;
        for (const auto &[guid, name] : sites) {
            const auto found = sums.find({type, guid});
            if (found == sums.end())
                continue;
            Json row{{"site", name}};
            row.update(movementAmounts(found->second.first, found->second.second));
            rows.push_back(std::move(row));
            excl += found->second.first;
            vat += found->second.second;
        }
        if (!rows.empty())
            movements.push_back(Json{
                {"type", toStd(type)}, {"sites", std::move(rows)}, {"totals", movementAmounts(excl, vat)}});
    }
    return Json{{"movements", std::move(movements)}};
}

// The period's supplier documents per site and type, a row each, with each type's totals.
Json supplierSummary(BackendData &data, const ReportQuery &query) {
    const auto sites = reportSites(data, query, query.siteFilter);
    const ReportPeriod period(query.start, query.end);
    const AuditIndex index(data);
    struct Row {
        const Json *document;
        int lines;
        double excl = 0, vat = 0;
    };
    std::map<std::pair<std::string, QString>, std::vector<Row>> groups;
    for (const StockMovement &movement : stockMovements(data)) {
        if (!movement.document || !period.holds(*movement.document))
            continue;
        std::vector<Row> &rows = groups[{movement.site, movement.type}];
        if (rows.empty() || rows.back().document != movement.document)
            rows.push_back({movement.document, movement.lines});
        rows.back().excl += movement.excl;
        rows.back().vat += movement.vat;
    }
    Json stores = Json::array();
    for (const auto &[guid, name] : sites) {
        Json types = Json::array();
        for (const QString &type : movementTypeOrder()) {
            const auto found = groups.find({guid, type});
            if (found == groups.end())
                continue;
            Json orders = Json::array();
            double lines = 0, excl = 0, vat = 0;
            for (const Row &row : found->second) {
                const Json *supplier =
                    index.find(index.communities, row.document->value("supplierguid", Json()));
                const std::optional<QDateTime> created = recordDate(*row.document, "created_at");
                Json entry{{"created_at", created ? toStd(created->toLocalTime().toString(
                                                        QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                                  : std::string()},
                           {"supplier", supplier ? toStd(personName(*supplier)) : std::string()},
                           {"reference", toStd(valueText(row.document->value("doc_number", Json())))},
                           {"lines", row.lines}};
                entry.update(movementAmounts(row.excl, row.vat));
                orders.push_back(std::move(entry));
                lines += row.lines;
                excl += row.excl;
                vat += row.vat;
            }
            Json totals{{"lines", lines}};
            totals.update(movementAmounts(excl, vat));
            types.push_back(
                Json{{"type", toStd(type)}, {"orders", std::move(orders)}, {"totals", std::move(totals)}});
        }
        if (!types.empty())
            stores.push_back(Json{{"site", name}, {"types", std::move(types)}});
    }
    return Json{{"movements", std::move(stores)}};
}

// Per product of sguid's site the period's movements, the closing balance (on-hand now less what
// moved after the period) and the opening balance (closing less the period's movements), by
// category; movement_type, category_guid and product_guid narrow it.
Json itemAudit(BackendData &data, const ReportQuery &query) {
    const std::map<std::string, double> stock = storeStock(data, query.sguid);
    const ReportPeriod period(query.start, query.end);
    const std::optional<qint64> endSeconds = [&]() -> std::optional<qint64> {
        const QDateTime end = QDateTime::fromString(query.end, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return end.isValid() ? std::optional<qint64>(end.toSecsSinceEpoch()) : std::nullopt;
    }();
    struct Audit {
        std::vector<const StockMovement *> movements;
        double inPeriod = 0, after = 0;
    };
    const std::vector<StockMovement> movements = stockMovements(data);
    std::map<std::string, Audit> audits;
    for (const StockMovement &movement : movements) {
        if (movement.site != toStd(query.sguid) || !movement.movesStock)
            continue;
        if (!query.productGuid.isEmpty() && movement.product != toStd(query.productGuid))
            continue;
        if (period.holdsAt(movement.at)) {
            Audit &audit = audits[movement.product];
            audit.inPeriod += movement.qty;
            if (query.movementType.isEmpty() || movement.type == query.movementType)
                audit.movements.push_back(&movement);
        } else if (endSeconds && movement.at.toSecsSinceEpoch() > *endSeconds) {
            audits[movement.product].after += movement.qty;
        }
    }
    std::set<std::string> known;
    for (const Json &category : data.records(QStringLiteral("categories")))
        known.insert(reportKey(category, "guid"));
    auto balance = [](double value) { return toStd(QString::number(value, 'f', 2)); };
    Json categories = Json::array();
    auto addCategory = [&](const Json *category) {
        const std::string guid = category ? reportKey(*category, "guid") : std::string();
        if (!query.categoryGuid.isEmpty() && guid != toStd(query.categoryGuid))
            return;
        Json products = Json::array();
        for (const Json &product : data.records(QStringLiteral("products"))) {
            const std::string own = reportKey(product, "category_id");
            if (category ? own != guid : known.count(own) > 0)
                continue;
            const auto found = audits.find(reportKey(product, "guid"));
            if (found == audits.end() || found->second.movements.empty())
                continue;
            const auto held = stock.find(reportKey(product, "guid"));
            const double now = held == stock.end() ? 0.0 : held->second;
            const double closing = now - found->second.after;
            std::vector<const StockMovement *> dated = found->second.movements;
            std::stable_sort(dated.begin(), dated.end(),
                             [](const StockMovement *a, const StockMovement *b) { return a->at < b->at; });
            Json rows = Json::array();
            for (const StockMovement *movement : dated)
                rows.push_back(Json{{"date", toStd(movement->at.toLocalTime().toString(
                                                 QStringLiteral("yyyy-MM-dd HH:mm:ss")))},
                                    {"type", toStd(movement->type)},
                                    {"qty", balance(movement->qty)}});
            products.push_back(Json{{"product_name", toStd(valueText(product.value("name", Json())))},
                                    {"onhand", toStd(QString::number(now))},
                                    {"opening_balance", toCents(closing - found->second.inPeriod)},
                                    {"closing_balance", balance(closing)},
                                    {"movements", std::move(rows)}});
        }
        if (!products.empty())
            categories.push_back(
                Json{{"category_name", category ? Json(toStd(valueText(category->value("name", Json()))))
                                                : Json("Uncategorized")},
                     {"products", std::move(products)}});
    };
    for (const Json &category : data.records(QStringLiteral("categories")))
        addCategory(&category);
    if (query.categoryGuid.isEmpty())
        addCategory(nullptr);
    return Json{{"categories", std::move(categories)}};
}

// The company's account customers with their balance and contacts.
Json customerBalances(BackendData &data, const ReportQuery &query) {
    Json rows = Json::array();
    for (const Json &community : data.records(QStringLiteral("communities"))) {
        if (valueText(community.value("type", Json())) != QLatin1String("0") ||
            !reportFieldIsNull(community, "deleted_at"))
            continue;
        const QString cguid = valueText(community.value("cguid", Json()));
        if (!cguid.isEmpty() && cguid != query.cguid)
            continue;
        rows.push_back(Json{
            {"customer", toStd(valueText(community.value("name", Json())))},
            {"customer_name", toStd(QString(valueText(community.value("fname", Json())) + QLatin1Char(' ') +
                                            valueText(community.value("sname", Json())))
                                        .trimmed())},
            {"email", toStd(valueText(community.value("email", Json())))},
            {"number", toStd(valueText(community.value("number", Json())))},
            {"tax_ref", toStd(valueText(community.value("tax_reference", Json())))},
            {"balance", toCents(reportAmount(community, "current_balance"))}});
    }
    return Json{{"customers", std::move(rows)}};
}

// One customer's account: the sales it took on account (its account tenders) and the payments
// into it (account payments) at sguid's store; the closing balance is the balance now less what
// happened after the period, the opening balance the closing less the period's.
Json customerStatement(BackendData &data, const ReportQuery &query) {
    const AuditIndex index(data);
    const Json *customer = index.find(index.communities, Json(toStd(query.statementCustomer)));
    const ReportPeriod period(query.start, query.end);
    const QDateTime end = QDateTime::fromString(query.end, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    std::map<std::string, std::string> siteNames;
    for (const Json &site : data.records(QStringLiteral("sites")))
        siteNames[reportKey(site, "guid")] = toStd(valueText(site.value("name", Json())));
    Json rows = Json::array();
    double inPeriod = 0, after = 0;
    for (const Json &basket : data.records(QStringLiteral("baskets"))) {
        const Json *status = reportField(basket, "status");
        const qint64 state = status ? valueText(*status).toLongLong() : 0;
        if ((state != 3 && state != 5) || !reportFieldIsNull(basket, "deleted_at") ||
            reportKey(basket, "community_guid") != toStd(query.statementCustomer) ||
            reportKey(basket, "sguid") != toStd(query.sguid))
            continue;
        const std::optional<QDateTime> at = recordDate(basket, "created_at");
        if (!at)
            continue;
        const auto found = index.tenders.find(reportKey(basket, "guid"));
        if (found == index.tenders.end())
            continue;
        for (const Json *tender : found->second) {
            // A sale moves the account by its account tenders; a payment by all of its tenders.
            const bool payment = state == 5;
            if (!payment && !index.isAccount(*tender))
                continue;
            const double amount = (payment ? -1 : 1) * reportAmount(*tender, "amount");
            if (period.holdsAt(*at)) {
                inPeriod += amount;
                rows.push_back(
                    Json{{"date", toStd(at->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))},
                         {"site", siteNames[reportKey(basket, "sguid")]},
                         {"type", payment ? "Payment" : "Sale"},
                         {"tender", toStd(reportTenderLabel(index, *tender))},
                         {"doc_number", toStd(valueText(basket.value("document_number", Json())))},
                         {"amount", toCents(amount)}});
            } else if (end.isValid() && *at > end) {
                after += amount;
            }
        }
    }
    const double closing = (customer ? reportAmount(*customer, "current_balance") : 0) - after;
    return Json{{"customer", customer ? toStd(personName(*customer)) : std::string("Unknown Customer")},
                {"opening_balance", toCents(closing - inPeriod)},
                {"closing_balance", toCents(closing)},
                {"transactions", std::move(rows)}};
}

// The period's completed sales at sguid's store per customer (all, or the one of customer_filter),
// in the order the customers are held: the summary's rows and totals, or every basket line by line.
Json customerPurchases(BackendData &data, const ReportQuery &query, bool detailed) {
    const auto sites = reportSites(data, query, true);
    const AuditIndex index(data);
    struct Bought {
        Json baskets = Json::array();
        LineFigures figures;
    };
    std::map<std::string, Bought> bought;
    for (const Json *basket : periodSales(data, query, sites)) {
        const std::string customer = reportKey(*basket, "community_guid");
        if (customer.empty() || (!query.customerGuid.isEmpty() && customer != toStd(query.customerGuid)))
            continue;
        Bought &entry = bought[customer];
        LineFigures figures;
        Json audited = auditBasket(index, *basket, figures);
        entry.figures.add(figures);
        if (detailed) {
            entry.baskets.push_back(std::move(audited));
            continue;
        }
        Json titles = Json::array();
        for (const Json &tender : audited["tenders"])
            titles.push_back(Json{{"title", tender.value("title", Json(""))}});
        entry.baskets.push_back(Json{{"created_at", audited["created_at"]},
                                     {"document_number", audited["document_number"]},
                                     {"excl", toCents(figures.sellExcl)},
                                     {"vat", toCents(figures.vat)},
                                     {"incl", toCents(figures.sell)},
                                     {"tenders", std::move(titles)}});
    }
    Json customers = Json::array();
    for (const Json &community : data.records(QStringLiteral("communities"))) {
        const auto found = bought.find(reportKey(community, "guid"));
        if (found == bought.end())
            continue;
        const LineFigures &figures = found->second.figures;
        Json totals = detailed ? Json{{"qty", figures.qty},
                                      {"sell_excl", toCents(figures.sellExcl)},
                                      {"vat", toCents(figures.vat)},
                                      {"sell", toCents(figures.sell)}}
                               : Json{{"excl", toCents(figures.sellExcl)},
                                      {"vat", toCents(figures.vat)},
                                      {"incl", toCents(figures.sell)}};
        customers.push_back(Json{{"customer_name", toStd(personName(community))},
                                 {"sales_total", toCents(figures.sell)},
                                 {"baskets", std::move(found->second.baskets)},
                                 {"totals", std::move(totals)}});
    }
    return Json{{"customers", std::move(customers)}};
}

// The report's rows as text lines: the summary's stores and total, or the baskets of the audit's
// stores and of the customers.
QStringList reportLines(const Json &report) {
    QStringList lines;
    auto figures = [](const Json &row, const QString &name) {
        QStringList cells{name};
        for (const char *key :
             {"total_sales", "discount", "cost", "sell_excl", "vat", "sell", "gp_amount", "gp_percent"})
            cells << valueText(row.value(key, Json()));
        return cells.join(QStringLiteral("  "));
    };
    if (report.contains("days")) {
        lines << QStringLiteral("Date  Sales  Discount  Total  GP Amount  GP %");
        for (auto it = report.at("days").begin(); it != report.at("days").end(); ++it) {
            QStringList cells{fromStd(it.key())};
            for (const char *key : {"sales", "discount", "total", "gp_amount", "gp_percent"})
                cells << valueText(it.value().value(key, Json()));
            lines << cells.join(QStringLiteral("  "));
        }
        return lines;
    }
    if (report.contains("totals") && report.value("sites", Json::array()).size() > 0 &&
        report.at("sites").at(0).contains("cashiers")) {
        lines << QStringLiteral("Store  Cashier  Category  SKU  Product  Qty  Sell");
        for (const Json &site : report.at("sites"))
            for (const Json &cashier : site.value("cashiers", Json::array()))
                for (const Json &category : cashier.value("categories", Json::array()))
                    for (const Json &product : category.value("products", Json::object()))
                        lines << QStringList{valueText(site.value("site_name", Json())),
                                             valueText(cashier.value("cashier_name", Json())),
                                             valueText(category.value("category_name", Json())),
                                             valueText(product.value("sku", Json())),
                                             valueText(product.value("product_name", Json())),
                                             valueText(product.value("qty", Json())),
                                             valueText(product.value("sell", Json()))}
                                     .join(QStringLiteral("  "));
        return lines;
    }
    if (report.contains("totals") && report.contains("sites")) {
        lines << QStringLiteral("Store  Total Sales  Discount  Cost  Sell Excl  VAT  Sell  GP Amount  GP %");
        for (const Json &row : report.value("sites", Json::array()))
            lines << figures(row, valueText(row.value("site_name", Json())));
        const Json totals = report.value("totals", Json::object());
        if (!totals.empty())
            lines << figures(totals, QStringLiteral("Total"));
        return lines;
    }
    if (!report.contains("sites") && !report.contains("customers")) {
        // Any other shape: a line per object that holds only plain values, in reading order.
        std::function<void(const Json &)> walk = [&](const Json &value) {
            if (!value.is_object() && !value.is_array())
                return;
            QStringList cells;
            bool plain = value.is_object();
            for (const Json &member : value) {
                if (member.is_object() || member.is_array()) {
                    plain = false;
                    walk(member);
                } else if (plain) {
                    cells << valueText(member);
                }
            }
            if (plain && !cells.isEmpty())
                lines << cells.join(QStringLiteral("  "));
        };
        walk(report);
        return lines;
    }
    for (const char *group : {"sites", "customers"})
        for (const Json &entry : report.value(group, Json::array())) {
            lines << valueText(
                entry.value(group == std::string("sites") ? "site_name" : "customer_name", Json()));
            for (const Json &basket : entry.value("baskets", Json::array()))
                lines << QStringLiteral("  ") + valueText(basket.value("document_number", Json())) +
                             QStringLiteral("  ") + valueText(basket.value("incl", Json()));
        }
    return lines;
}

// The report as a document: the screen's own layout for the reports that have one here, else one
// table of the report's rows (the first line its header).
ExportDocument exportDocument(BackendData &data, const Json &report, const ReportQuery &query) {
    ExportDocument document = reportDocument(query.type, report);
    document.period = query.start + QStringLiteral(" - ") + query.end;
    // The reports that cover every store unless site_filter narrows them to sguid's are headed
    // "All Stores" then; the others are always sguid's store's.
    static const QStringList allStoresTypes{QStringLiteral("Sales Summary"), QStringLiteral("Sales Audit"),
                                            QStringLiteral("Sales Detailed Summary"),
                                            QStringLiteral("Movement Summary"), QStringLiteral("Supplier Summary")};
    const Json *site = data.find(QStringLiteral("sites"), query.sguid);
    if (!query.siteFilter && allStoresTypes.contains(query.type))
        document.location = QStringLiteral("All Stores");
    else
        document.location = site ? valueText(site->value("name", Json())) : QString();
    if (document.laidOut)
        return document;
    // The rows of the report's lines; a first line of column titles is the header row.
    const QStringList lines = reportLines(report);
    ExportSection section;
    qsizetype widest = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList cells = lines[i].trimmed().split(QStringLiteral("  "), Qt::SkipEmptyParts);
        widest = std::max(widest, cells.size());
        if (i == 0 && (cells.value(0) == QLatin1String("Store") || cells.value(0) == QLatin1String("Date"))) {
            section.columns = cells;
            continue;
        }
        ExportRow row;
        for (const QString &cell : cells) {
            bool number = false;
            const double value = cell.toDouble(&number);
            row.cells.push_back({cell, number ? std::optional<double>(value) : std::nullopt});
        }
        section.rows.push_back(std::move(row));
    }
    while (section.columns.size() < widest)
        section.columns.append(QString());
    document.sections.push_back(std::move(section));
    return document;
}

// The report as JSON, or its export when the query asks for one.
Answer reportAnswer(BackendData &data, const Json &report, const ReportQuery &query,
                    const RecordedRequest &request) {
    const TextPairs pairs = parseForm(request.rawQuery.toLatin1());
    auto asked = [&pairs](const char *key) {
        for (const auto &[name, text] : pairs)
            if (name == QLatin1String(key))
                return text == QLatin1String("true");
        return false;
    };
    if (asked("pdf")) {
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return reportMessage(501, QStringLiteral("PDF export needs a GUI application"));
        try {
            return {Answer::Kind::reply,
                    200,
                    exportPdf(exportDocument(data, report, query)),
                    "application/pdf",
                    {}};
        } catch (...) {
            return reportMessage(500, QStringLiteral("The PDF could not be written: ") +
                                          errorText(std::current_exception()));
        }
    }
    if (asked("excel")) {
        QByteArray workbook = exportXlsx(exportDocument(data, report, query));
        if (workbook.isEmpty())
            return reportMessage(500, QStringLiteral("The workbook could not be written"));
        return {Answer::Kind::reply,
                200,
                std::move(workbook),
                "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                {}};
    }
    return Answer::json(200, reportJsonBody(report));
}

} // namespace

void FakeBackend::addReportEndpoints() {
    route(QStringLiteral("GET"), QStringLiteral("/sales_report"), [this](const RecordedRequest &request) {
        ReportQuery query;
        if (std::optional<Answer> refused = readReportQuery(request, query))
            return *refused;
        if (query.type == QLatin1String("Sales Summary"))
            return reportAnswer(*m_data, salesSummary(*m_data, query), query, request);
        if (query.type == QLatin1String("Sales Audit"))
            return reportAnswer(*m_data, salesAudit(*m_data, query), query, request);
        if (query.type == QLatin1String("Sales Per Customer"))
            return reportAnswer(*m_data, salesPerCustomer(*m_data, query), query, request);
        if (query.type == QLatin1String("Sales Daily Summary"))
            return reportAnswer(*m_data, salesDailySummary(*m_data, query), query, request);
        if (query.type == QLatin1String("Sales Detailed Summary"))
            return reportAnswer(*m_data, salesDetailedSummary(*m_data, query), query, request);
        return reportMessage(404, QStringLiteral("Unknown report type: ") + query.type);
    });
    route(QStringLiteral("GET"), QStringLiteral("/stock_report"), [this](const RecordedRequest &request) {
        ReportQuery query;
        if (std::optional<Answer> refused = readReportQuery(request, query))
            return *refused;
        if (query.type == QLatin1String("In Stock"))
            return reportAnswer(*m_data, inStock(*m_data, query), query, request);
        if (query.type == QLatin1String("Low Stock"))
            return reportAnswer(*m_data, lowStock(*m_data, query), query, request);
        return reportMessage(404, QStringLiteral("Unknown report type: ") + query.type);
    });
    route(QStringLiteral("GET"), QStringLiteral("/movement_report"), [this](const RecordedRequest &request) {
        ReportQuery query;
        if (std::optional<Answer> refused = readReportQuery(request, query))
            return *refused;
        if (query.type == QLatin1String("Movement Summary"))
            return reportAnswer(*m_data, movementSummary(*m_data, query), query, request);
        if (query.type == QLatin1String("Supplier Summary"))
            return reportAnswer(*m_data, supplierSummary(*m_data, query), query, request);
        if (query.type == QLatin1String("Item Audit"))
            return reportAnswer(*m_data, itemAudit(*m_data, query), query, request);
        return reportMessage(404, QStringLiteral("Unknown report type: ") + query.type);
    });
    route(QStringLiteral("GET"), QStringLiteral("/community_report"), [this](const RecordedRequest &request) {
        ReportQuery query;
        if (std::optional<Answer> refused = readReportQuery(request, query))
            return *refused;
        if (query.type == QLatin1String("Customer Balances"))
            return reportAnswer(*m_data, customerBalances(*m_data, query), query, request);
        if (query.type == QLatin1String("Customer Statement"))
            return reportAnswer(*m_data, customerStatement(*m_data, query), query, request);
        if (query.type == QLatin1String("Purchase Summary"))
            return reportAnswer(*m_data, customerPurchases(*m_data, query, false), query, request);
        if (query.type == QLatin1String("Purchase Detailed"))
            return reportAnswer(*m_data, customerPurchases(*m_data, query, true), query, request);
        return reportMessage(404, QStringLiteral("Unknown report type: ") + query.type);
    });
    route(QStringLiteral("GET"), QStringLiteral("/top_report"), [this](const RecordedRequest &request) {
        ReportQuery query;
        if (std::optional<Answer> refused = readReportQuery(request, query))
            return *refused;
        if (query.type == QLatin1String("Top Products"))
            return reportAnswer(*m_data, topProducts(*m_data, query), query, request);
        if (query.type == QLatin1String("Top Customers"))
            return reportAnswer(*m_data, topCustomers(*m_data, query), query, request);
        return reportMessage(404, QStringLiteral("Unknown report type: ") + query.type);
    });
}

} // namespace vantro::test
