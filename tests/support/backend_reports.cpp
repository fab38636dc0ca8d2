// The stand-in's report endpoints: the sales summary, the sales audit and the sales per customer
// worked out from the baskets, lines and tenders it holds, so that the demo's reports show what was
// rung up there.
#include "support/backend_data.h"
#include "support/fake_backend.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <xlsxwriter.h>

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
        if (!created)
            return false;
        const QDateTime local = created->toLocalTime();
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
    if (const auto found = index.lines.find(guid); found != index.lines.end()) {
        for (const Json *line : found->second) {
            const LineFigures figures = LineFigures::of(*line);
            basketTotals.add(figures);
            const Json *product = index.find(index.products, line->value("product_guid", Json()));
            Json entry{
                {"sku", toStd(valueText(line->value("sku", Json())))},
                {"product_name", product ? toStd(valueText(product->value("name", Json()))) : std::string()},
                {"line_note", toStd(valueText(line->value("note", Json())))}};
            entry.update(figures.toJson());
            lines.push_back(std::move(entry));
        }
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
    // The figures each sale counts into, by the sale's guid.
    std::unordered_map<std::string, SummaryFigures *> saleFigures;
    for (const Json *basket : periodSales(data, query, sites)) {
        SummaryFigures &figures = bySite[reportKey(*basket, "sguid")];
        saleFigures[reportKey(*basket, "guid")] = &figures;
        // A refund is no sale: only its amounts count, negatively, through its lines.
        if (reportKey(*basket, "original_guid").empty())
            ++figures.totalSales;
    }
    for (const Json &line : data.records(QStringLiteral("basketlines"))) {
        const auto owner = saleFigures.find(reportKey(line, "basket_guid"));
        if (owner == saleFigures.end() || !reportFieldIsNull(line, "deleted_at"))
            continue;
        if (!reportKey(line, "parent_guid").empty())
            continue; // a composite's parts are priced in their parent line
        const double qty = reportAmount(line, "qty");
        const double sell = reportAmount(line, "sell") * qty;
        const double sellExcl = sell / (1 + reportAmount(line, "vat") / 100);
        SummaryFigures &figures = *owner->second;
        figures.sell += sell;
        figures.sellExcl += sellExcl;
        figures.vat += sell - sellExcl;
        figures.cost += reportAmount(line, "cost") * qty;
        figures.discount += reportAmount(line, "discount") * qty;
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
    if (report.contains("totals")) {
        lines << QStringLiteral("Store  Total Sales  Discount  Cost  Sell Excl  VAT  Sell  GP Amount  GP %");
        for (const Json &row : report.value("sites", Json::array()))
            lines << figures(row, valueText(row.value("site_name", Json())));
        const Json totals = report.value("totals", Json::object());
        if (!totals.empty())
            lines << figures(totals, QStringLiteral("Total"));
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

// The lines as a PDF, one page or more: enough for a till to save and open. Needs a GUI
// application (the demo runs Qt's offscreen platform).
QByteArray reportPdf(const QString &title, const QString &period, const QStringList &lines) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setResolution(72);
        QPainter painter(&writer);
        const int lineHeight = 16;
        const int bottom = writer.height() - 40;
        int y = 40;
        for (const QString &text : QStringList{title, period} + lines) {
            if (y > bottom) {
                writer.newPage();
                y = 40;
            }
            painter.drawText(40, y, text);
            y += lineHeight;
        }
    }
    return bytes;
}

// The lines as a workbook of one sheet, a row per line and a cell per column (columns are two
// blanks apart; numbers are written as numbers). Empty when the workbook cannot be written.
QByteArray reportXlsx(const QString &title, const QString &period, const QStringList &lines) {
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString path = dir.filePath(QStringLiteral("report.xlsx"));
    lxw_workbook *workbook = workbook_new(QFile::encodeName(path).constData());
    if (!workbook)
        return {};
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_row_t row = 0;
    for (const QString &line : QStringList{title, period} + lines) {
        const QStringList cells = line.trimmed().split(QStringLiteral("  "), Qt::SkipEmptyParts);
        for (qsizetype column = 0; column < cells.size(); ++column) {
            bool number = false;
            const double value = cells[column].toDouble(&number);
            if (number)
                worksheet_write_number(sheet, row, lxw_col_t(column), value, nullptr);
            else
                worksheet_write_string(sheet, row, lxw_col_t(column), cells[column].toUtf8().constData(),
                                       nullptr);
        }
        ++row;
    }
    if (workbook_close(workbook) != LXW_NO_ERROR)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The report as JSON, or its export when the query asks for one.
Answer reportAnswer(const Json &report, const ReportQuery &query, const RecordedRequest &request) {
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
        return {Answer::Kind::reply,
                200,
                reportPdf(query.type, query.start + QStringLiteral(" - ") + query.end, reportLines(report)),
                "application/pdf",
                {}};
    }
    if (asked("excel")) {
        QByteArray workbook =
            reportXlsx(query.type, query.start + QStringLiteral(" - ") + query.end, reportLines(report));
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
            return reportAnswer(salesSummary(*m_data, query), query, request);
        if (query.type == QLatin1String("Sales Audit"))
            return reportAnswer(salesAudit(*m_data, query), query, request);
        if (query.type == QLatin1String("Sales Per Customer"))
            return reportAnswer(salesPerCustomer(*m_data, query), query, request);
        return reportMessage(404, QStringLiteral("Unknown report type: ") + query.type);
    });
    route(QStringLiteral("GET"), QStringLiteral("/top_report"), [](const RecordedRequest &request) {
        ReportQuery query;
        if (std::optional<Answer> refused = readReportQuery(request, query))
            return *refused;
        return reportMessage(404, QStringLiteral("Unknown report type: ") + query.type);
    });
}

} // namespace vantro::test
