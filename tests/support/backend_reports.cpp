// The stand-in's report endpoints: the sales summary worked out from the baskets and lines it holds,
// so that the demo's reports show what was rung up there.
#include "support/backend_data.h"
#include "support/fake_backend.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTimeZone>
#include <cmath>
#include <map>

namespace vantro::test {

namespace {

QByteArray reportJsonBody(const Json &value) {
    const std::string text = value.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

Answer reportMessage(int status, const QString &message) {
    return Answer::json(status, reportJsonBody(Json{{"message", toStd(message)}}));
}

double reportAmount(const Json &record, const char *key) {
    const Json value = record.value(key, Json());
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double number = fromStd(value.get<std::string>()).trimmed().toDouble(&ok);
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
    if (query.type.isEmpty() || query.cguid.isEmpty() || query.start.isEmpty() || query.end.isEmpty())
        return reportMessage(400, QStringLiteral("report_type, cguid, date_start and date_end are required"));
    return std::nullopt;
}

// The summary of the sales at the company's sites: sites in the order held, each with the figures
// of its sales (status 3) whose local created_at lies within the period, ends included.
Json salesSummary(BackendData &data, const ReportQuery &query) {
    std::vector<std::pair<std::string, std::string>> sites; // guid, name
    for (const Json &site : data.records(QStringLiteral("sites"))) {
        if (valueText(site.value("cguid", Json())) != query.cguid ||
            !site.value("deleted_at", Json()).is_null())
            continue;
        const std::string guid = toStd(valueText(site.value("guid", Json())));
        if (!query.siteFilter || guid == toStd(query.sguid))
            sites.push_back({guid, toStd(valueText(site.value("name", Json())))});
    }
    std::map<std::string, SummaryFigures> bySite;
    std::map<std::string, std::string> basketSite;
    for (const Json &basket : data.records(QStringLiteral("baskets"))) {
        if (basket.value("status", Json()) != Json(3) || !basket.value("deleted_at", Json()).is_null())
            continue;
        const std::optional<QDateTime> created = recordDate(basket, "created_at");
        if (!created)
            continue;
        const QString local = created->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (local < query.start || local > query.end)
            continue;
        const std::string site = toStd(valueText(basket.value("sguid", Json())));
        basketSite[toStd(valueText(basket.value("guid", Json())))] = site;
        // A refund is no sale: only its amounts count, negatively, through its lines.
        if (valueText(basket.value("original_guid", Json())).isEmpty())
            ++bySite[site].totalSales;
    }
    for (const Json &line : data.records(QStringLiteral("basketlines"))) {
        const auto owner = basketSite.find(toStd(valueText(line.value("basket_guid", Json()))));
        if (owner == basketSite.end() || !line.value("deleted_at", Json()).is_null())
            continue;
        if (!valueText(line.value("parent_guid", Json())).isEmpty())
            continue; // a composite's parts are priced in their parent line
        const double qty = reportAmount(line, "qty");
        const double sell = reportAmount(line, "sell") * qty;
        const double sellExcl = sell / (1 + reportAmount(line, "vat") / 100);
        SummaryFigures &figures = bySite[owner->second];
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

// The report's rows as a PDF of text lines, one page or more: enough for a till to save and open.
// Needs a GUI application (the demo runs Qt's offscreen platform).
QByteArray summaryPdf(const QString &title, const QString &period, const Json &summary) {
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
        auto write = [&](const QString &text) {
            if (y > bottom) {
                writer.newPage();
                y = 40;
            }
            painter.drawText(40, y, text);
            y += lineHeight;
        };
        write(title);
        write(period);
        auto rowText = [](const Json &row, const QString &name) {
            QStringList cells{name};
            for (const char *key :
                 {"total_sales", "discount", "cost", "sell_excl", "vat", "sell", "gp_amount", "gp_percent"})
                cells << valueText(row.value(key, Json()));
            return cells.join(QStringLiteral("  "));
        };
        write(QStringLiteral("Store  Total Sales  Discount  Cost  Sell Excl  VAT  Sell  GP Amount  GP %"));
        for (const Json &row : summary.value("sites", Json::array()))
            write(rowText(row, valueText(row.value("site_name", Json()))));
        const Json totals = summary.value("totals", Json::object());
        if (!totals.empty())
            write(rowText(totals, QStringLiteral("Total")));
    }
    return bytes;
}

Answer summaryAnswer(BackendData &data, const ReportQuery &query, const RecordedRequest &request) {
    const Json summary = salesSummary(data, query);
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
                summaryPdf(query.type, query.start + QStringLiteral(" - ") + query.end, summary),
                "application/pdf",
                {}};
    }
    if (asked("excel"))
        return reportMessage(501, QStringLiteral("Excel export is not available"));
    return Answer::json(200, reportJsonBody(summary));
}

} // namespace

void FakeBackend::addReportEndpoints() {
    route(QStringLiteral("GET"), QStringLiteral("/sales_report"), [this](const RecordedRequest &request) {
        ReportQuery query;
        if (std::optional<Answer> refused = readReportQuery(request, query))
            return *refused;
        if (query.type == QLatin1String("Sales Summary"))
            return summaryAnswer(*m_data, query, request);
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
