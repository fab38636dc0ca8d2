/*
 * Turns a report kind and its inputs into one GET request, then either returns the decoded JSON
 * object or saves the answer as a PDF or Excel file. A table with a row per kind supplies the
 * path, query keys and texts; the public operations only fill a ReportInputs and call fetch, which
 * looks up the row and builds the address. An export awaits its bytes directly and passes them to
 * the saver. A report is requested and decoded on a worker thread, comes back through a QPromise,
 * and has its outcome checked in fetch, which throws the errors.
 */
#include "reports/report_utility.h"

#include "net/http_client.h"
#include "net/log_redaction.h"
#include "platform/errors.h"
#include "platform/file_saver.h"
#include "platform/json.h"
#include "platform/log.h"
#include "sync/http_utility.h"

#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <vector>

namespace vantro {

namespace report_utility_detail {

// The keys an operation adds after the flags, each from one of its inputs.
enum class AddedKey {
    // The order of these values has no effect on a request; the order in a row's `added` list
    // does.
    siteFilter,        // site_filter "true"
    categoryGuid,      // category_guid
    productGuid,       // product_guid
    cashierGuid,       // cashier_guid
    customer,          // customer_filter "true", then customer_guid
    sortOrder,         // sort_order (plain input)
    movementType,      // movement_type
    statementCustomer, // customer_guid alone (plain input)
};

// A plain input sent straight after date_end, always.
enum class LeadingKey { none, zeroQuantity, statementCashier };

// What sets one report apart from another. The table fills the rows by position, so a field moved
// or added here must be moved or added in each row too.
struct ReportRow {
    ReportKind kind;
    const char *path;
    // Sent as the value of report_type, which tells apart the reports that share a path.
    const char *reportType;
    // Goes out even when its text is empty, whereas the keys in `added` depend on an input being
    // given.
    LeadingKey leading;
    // reportQuery walks this list in order, so it fixes the order of the keys in the address.
    std::vector<AddedKey> added;
    const char *fileNameStart;
    // Begins the messages for a report that can't be read; a failed export has its own message in
    // fetch.
    const char *failure;
    // When false, fetch leaves the address out of the debug log.
    bool logsAddress;
};

using K = AddedKey;
using L = LeadingKey;
using R = ReportKind;

// clang-format off
const std::vector<ReportRow> &reportRows() {
    // Built on the first call and kept until the program ends, so the references given out by
    // rowOf stay valid. A new ReportKind needs a row here, or rowOf throws for it.
    static const std::vector<ReportRow> rows{
        {R::saleSummary,              "/sales_report",     "Sales Summary",          L::none,             {K::siteFilter},                                      "Sales-Summary-",          "Failed to load sale summary",          false},
        {R::saleDetailedSummary,      "/sales_report",     "Sales Detailed Summary", L::none,             {K::siteFilter, K::categoryGuid, K::productGuid, K::cashierGuid}, "Sales-Detailed-Summary-", "Failed to load sale detailed summary", false},
        {R::saleDailySummary,         "/sales_report",     "Sales Daily Summary",    L::none,             {},                                                   "Sales-Daily-Summary-",    "Failed to load sale daily summary",    false},
        {R::salePerCustomer,          "/sales_report",     "Sales Per Customer",     L::none,             {K::customer},                                        "Sales-Per-Customer-",     "Failed to load sale per customer",     true},
        {R::saleAudit,                "/sales_report",     "Sales Audit",            L::none,             {K::siteFilter},                                      "Sales-Audit-",            "Failed to load sale audit",            false},
        {R::topProducts,              "/top_report",       "Top Products",           L::none,             {K::sortOrder},                                       "Top-Products-",           "Failed to load top products",          true},
        {R::topCustomers,             "/top_report",       "Top Customers",          L::none,             {K::sortOrder},                                       "Top-Customers-",          "Failed to load top customers",         true},
        {R::inStock,                  "/stock_report",     "In Stock",               L::zeroQuantity,     {K::categoryGuid, K::productGuid},                    "In-Stock-",               "Failed to load in stock",              true},
        {R::lowStock,                 "/stock_report",     "Low Stock",              L::none,             {},                                                   "Low-Stock-",              "Failed to load low stock",             true},
        {R::movementSummary,          "/movement_report",  "Movement Summary",       L::none,             {K::siteFilter},                                      "Movement-Summary-",       "Failed to load movement summary",      false},
        {R::supplierSummary,          "/movement_report",  "Supplier Summary",       L::none,             {K::siteFilter},                                      "Supplier-Summary-",       "Failed to load supplier summary",      false},
        {R::itemAudit,                "/movement_report",  "Item Audit",             L::none,             {K::movementType, K::categoryGuid, K::productGuid},   "Item-Audit-",             "Failed to load item audit",            true},
        {R::customerBalances,         "/community_report", "Customer Balances",      L::none,             {},                                                   "Customer-Balances-",      "Failed to load customer balances",     true},
        {R::customerStatement,        "/community_report", "Customer Statement",     L::statementCashier, {K::statementCustomer},                               "Customer-Statement-",     "Failed to load customer statement",    true},
        {R::customerPurchaseSummary,  "/community_report", "Purchase Summary",       L::none,             {K::customer},                                        "Purchase-Summary-",       "Failed to load purchase summary",      true},
        {R::customerPurchaseDetailed, "/community_report", "Purchase Detailed",      L::none,             {K::customer},                                        "Purchase-Detailed-",      "Failed to load purchase detailed",     true},
    };
    // Returned by reference, so that a lookup doesn't copy the rows and their key lists.
    return rows;
}
// clang-format on

const ReportRow &rowOf(ReportKind kind) {
    // A plain scan is enough for 16 rows, run a few times per request. If a kind had two rows, the
    // first would win.
    for (const ReportRow &row : reportRows())
        if (row.kind == kind)
            return row;
    // Reached only by a kind that has no row in the table.
    throw ArgumentError(QStringLiteral("Unknown report"));
}

// The customer identifier an operation was given, if it takes one.
std::optional<QString> customerOf(const ReportRow &row, const ReportInputs &inputs) {
    // No row lists both customer keys, so the first match is the only one. The result is also
    // empty when the report takes a customer but none was given.
    for (const AddedKey key : row.added) {
        if (key == AddedKey::customer)
            return inputs.options.customerGuid;
        if (key == AddedKey::statementCustomer)
            return inputs.statementCustomer;
    }
    return std::nullopt;
}

// Percent-encodes the UTF-8 text and writes a space as "+", as in form encoding: "Sales Summary"
// becomes "Sales+Summary", and " 00:00:00" becomes "+00%3A00%3A00". A real "+" is already "%2B" by
// then and a typed "%20" is "%2520", so neither is mistaken for a space. The encoded bytes are
// plain ASCII, which makes fromLatin1 lossless.
QString encodedComponent(const QString &text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text).replace("%20", "+"));
}

// The outcome is carried as a value and not thrown, so the worker needs no knowledge of the
// report's error text; fetch adds that. `value` is meant for use only when the outcome is
// `object`.
struct Decoded {
    Json value;
    enum class Outcome { object, notObject, malformed } outcome = Outcome::object;
};

// Any valid JSON that isn't an object, such as a list or a number, gives `notObject`.
Decoded decodeReport(const QByteArray &bytes) {
    Decoded decoded;
    try {
        decoded.value = parseJson(bytes);
        if (!decoded.value.is_object())
            decoded.outcome = Decoded::Outcome::notObject;
    } catch (const Json::exception &) {
        // Only JSON errors are turned into an outcome; any other exception goes on to the worker's
        // own catch and ends up in Fetched::failure.
        decoded.outcome = Decoded::Outcome::malformed;
    }
    return decoded;
}

// What the worker brings back: the answer's status (and, when it is not 200, its body for the log),
// the decoded report, or the failure of a request that got no answer.
struct Fetched {
    // Stays 0 when the request got no answer, so `failure` has to be looked at before the status.
    int statusCode = 0;
    QByteArray failedBody;
    QString contentType;
    Decoded decoded;
    // Carries an exception from the worker to the awaiting coroutine, where fetch throws it again.
    std::exception_ptr failure;
};

// A report asked for and read on a thread of its own, with its own connection and event loop, and
// decoded there: a year's answer costs the screen's event loop nothing but the hand-over. The
// thread ends when its answer is in, and goes once its end reaches the thread that started it.
class ReportFetchThread final : public QThread {
public:
    // The promise is shared so that it lives as long as the thread object needs it, after
    // fetchOffLoop has returned.
    ReportFetchThread(QString address, std::shared_ptr<QPromise<std::shared_ptr<Fetched>>> promise)
        : m_address(std::move(address))
        , m_promise(std::move(promise)) {}

protected:
    // Runs the request inside a local event loop and publishes the result after that loop has
    // ended. `fetched` is shared by the coroutine and this method; both run on the worker thread,
    // so it needs no lock.
    void run() override {
        auto fetched = std::make_shared<Fetched>();
        // Kept outside the timer's lambda, because the coroutine goes on long after that lambda
        // has returned.
        std::optional<QCoro::Task<>> task;
        // Started from this thread's own loop, so that the reply lives and signals here.
        QTimer::singleShot(0, [this, &task, fetched] {
            // The coroutine's lambda captures nothing and gets all it needs as parameters.
            // Parameters are copied into the coroutine's frame, while captures would belong to a
            // temporary lambda that is gone after the first suspension.
            task.emplace([](QString address, std::shared_ptr<Fetched> into, QThread *thread) -> QCoro::Task<> {
                try {
                    HttpResponse response = co_await sendGetRequest(std::move(address), TimeLimit::report, AnswerKind::report);
                    into->statusCode = response.statusCode;
                    into->contentType = response.contentType;
                    // Only a 200 is decoded. Any other answer keeps its raw body, which fetch
                    // writes to the log in redacted form.
                    if (response.statusCode == 200)
                        into->decoded = decodeReport(response.bytes);
                    else
                        into->failedBody = std::move(response.bytes);
                } catch (...) {
                    // Everything is caught here: an exception that escaped would skip the quit()
                    // below, and the thread would wait in exec() for good with the promise never
                    // finished.
                    into->failure = std::current_exception();
                }
                // Reached after success and failure alike; it ends the exec() below.
                thread->quit();
            }(m_address, fetched, this));
        });
        // Blocks this thread until the coroutine calls quit(), while the loop delivers the network
        // signals.
        exec();
        // Destroys the coroutine on the thread it ran on, before the result is published.
        task.reset();
        // The worker gives up its reference here, so it can't touch the result once the awaiting
        // side has it.
        m_promise->addResult(std::move(fetched));
        // Completes the future; without it the co_await in fetch would not resume normally.
        m_promise->finish();
    }

private:
    QString m_address;
    std::shared_ptr<QPromise<std::shared_ptr<Fetched>>> m_promise;
};

// Starts the worker and returns at once with the future that fetch awaits.
QFuture<std::shared_ptr<Fetched>> fetchOffLoop(QString address) {
    auto promise = std::make_shared<QPromise<std::shared_ptr<Fetched>>>();
    // Taken before the promise is moved into the thread, since the local pointer is empty
    // afterwards.
    QFuture<std::shared_ptr<Fetched>> future = promise->future();
    promise->start();
    auto *thread = new ReportFetchThread(std::move(address), std::move(promise));
    // The thread object has no parent, so this connection is what frees it. It is made before
    // start(), as a short run could otherwise finish unnoticed.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return future;
}

// Used for exports, whose bytes are passed on undecoded and so gain nothing from the worker. It
// uses the same time limit and answer kind as the worker's request.
QCoro::Task<HttpResponse> getReport(QString url) {
    return sendGetRequest(std::move(url), TimeLimit::report, AnswerKind::report);
}

} // namespace report_utility_detail

namespace rud = report_utility_detail;

// The saver is held by reference and not owned, so it must outlive the exports. An empty clock is
// replaced by the current local time, because calling an empty std::function throws.
ReportUtility::ReportUtility(FileSaver &saver, Clock clock)
    : m_saver(saver)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {}

// Builds the pairs in a fixed order: the five common keys, the row's leading key, pdf or excel,
// then the row's added keys. An In Stock export to PDF with a category thus ends in zeroquantity,
// pdf, category_guid. An option that the row doesn't list is dropped without an error.
QueryPairs ReportUtility::reportQuery(ReportKind kind, const ReportInputs &inputs) {
    const rud::ReportRow &row = rud::rowOf(kind);
    const QString yes = QStringLiteral("true");
    QueryPairs query{{QStringLiteral("report_type"), QString::fromLatin1(row.reportType)},
                     {QStringLiteral("cguid"), inputs.cguid},
                     {QStringLiteral("sguid"), inputs.sguid},
                     {QStringLiteral("date_start"), inputs.dateStart},
                     {QStringLiteral("date_end"), inputs.dateEnd}};
    // These inputs are plain texts, not optionals, so the key is sent even for an empty one.
    if (row.leading == rud::LeadingKey::zeroQuantity)
        query.append({QStringLiteral("zeroquantity"), inputs.zeroQuantity});
    else if (row.leading == rud::LeadingKey::statementCashier)
        query.append({QStringLiteral("cashier_guid"), inputs.statementCashier});
    const ReportOptions &options = inputs.options;
    if (options.pdf)
        query.append({QStringLiteral("pdf"), yes});
    if (options.excel)
        query.append({QStringLiteral("excel"), yes});
    // Leaves the key out when no value was given. A value that is given but empty still adds the
    // key, which encodeReportQuery then writes without "=".
    auto addGiven = [&query](const char *key, const std::optional<QString> &value) {
        if (value)
            query.append({QString::fromLatin1(key), *value});
    };
    // Only the keys of this row are looked at, in the row's order.
    for (const rud::AddedKey key : row.added) {
        switch (key) {
        case rud::AddedKey::siteFilter:
            if (options.siteFilter)
                query.append({QStringLiteral("site_filter"), yes});
            break;
        case rud::AddedKey::categoryGuid:
            addGiven("category_guid", options.categoryGuid);
            break;
        case rud::AddedKey::productGuid:
            addGiven("product_guid", options.productGuid);
            break;
        case rud::AddedKey::cashierGuid:
            addGiven("cashier_guid", options.cashierGuid);
            break;
        case rud::AddedKey::customer:
            // Both keys go out together or not at all, so the filter is never switched on without
            // a customer.
            if (options.customerGuid) {
                query.append({QStringLiteral("customer_filter"), yes});
                query.append({QStringLiteral("customer_guid"), *options.customerGuid});
            }
            break;
        case rud::AddedKey::sortOrder:
            addGiven("sort_order", inputs.sortOrder);
            break;
        case rud::AddedKey::movementType:
            addGiven("movement_type", options.movementType);
            break;
        // Sends the same customer_guid key as above but from a separate input and without
        // customer_filter.
        case rud::AddedKey::statementCustomer:
            addGiven("customer_guid", inputs.statementCustomer);
            break;
        }
    }
    return query;
}

// Keeps the order of the pairs. An empty value leaves just the key: ("sguid", "") gives "sguid",
// not "sguid=".
QString ReportUtility::encodeReportQuery(const QueryPairs &query) {
    QStringList parts;
    parts.reserve(query.size());
    for (const auto &[key, value] : query)
        parts << (value.isEmpty()
                      ? rud::encodedComponent(key)
                      : rud::encodedComponent(key) + QLatin1Char('=') + rud::encodedComponent(value));
    return parts.join(QLatin1Char('&'));
}

// For a Low Stock report the address is the base address, then
// "/stock_report?report_type=Low+Stock&cguid=" and so on.
QString ReportUtility::reportAddress(ReportKind kind, const ReportInputs &inputs) {
    return baseAddress() + QString::fromLatin1(rud::rowOf(kind).path) + QLatin1Char('?') +
           encodeReportQuery(reportQuery(kind, inputs));
}

// The one path behind all the operations. It is a coroutine and takes its arguments by value, so
// they are kept in its frame across the waits. It gives a JSON object for a report and nullopt for
// a finished export; failures are thrown.
ReportUtility::Result ReportUtility::fetch(ReportKind kind, ReportInputs inputs) {
    const rud::ReportRow &row = rud::rowOf(kind);
    const bool pdf = inputs.options.pdf;
    const bool excel = inputs.options.excel;
    // Checked before anything is logged or requested, as one call can save only one file.
    if (pdf && excel)
        throw ArgumentError(QStringLiteral("Export a report as PDF or as Excel, not both at once"));
    if (const std::optional<QString> customer = rud::customerOf(row, inputs))
        debugLog(QStringLiteral("Customer passed correctly (") + *customer +
                 QStringLiteral("), adding query param"));
    // Built before the first wait, as it needs the utility itself, which may not outlast the
    // request.
    const QString address = reportAddress(kind, inputs);
    if (row.logsAddress)
        debugLog(QStringLiteral("URL: ") + address);

    // The saver is taken before the wait: the utility may be gone when the answer comes.
    FileSaver &saver = m_saver;
    // Read before the wait for the same reason: m_clock belongs to the utility.
    const QDateTime now = m_clock();
    const QString fileNameStart = QString::fromLatin1(row.fileNameStart);
    const QString failure = QString::fromLatin1(row.failure);

    if (pdf || excel) {
        const HttpResponse response = co_await rud::getReport(address);
        if (response.statusCode != 200)
            throw Error(QStringLiteral("Failed to download the file. Status: ") +
                        QString::number(response.statusCode));
        // Named by the time the export was asked for.
        const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString fileName =
            fileNameStart + stamp + (pdf ? QStringLiteral(".pdf") : QStringLiteral(".xlsx"));
        // `response` is a local of this coroutine, so its bytes stay alive until the saver is
        // done.
        co_await saver.platformSpecificDownloadFile(response.bytes, fileName);
        // No JSON to show: the answer went to a file.
        co_return std::nullopt;
    }
    // A report is read and decoded away from the event loop.
    const std::shared_ptr<rud::Fetched> fetched = co_await rud::fetchOffLoop(address);
    // Comes before the status check: a request without an answer has status 0 and would otherwise
    // be reported as a bad status.
    if (fetched->failure)
        std::rethrow_exception(fetched->failure);
    if (fetched->statusCode != 200) {
        debugLog(QString::number(fetched->statusCode));
        debugLog(redactedForLog(fetched->failedBody, fetched->contentType));
        // Carries the status along with the text, so a caller can tell one refusal from another.
        throw ReadFailure(failure, fetched->statusCode);
    }
    // Both outcomes below belong to a 200 answer with an unusable body; they throw different types
    // so that callers can tell them apart.
    if (fetched->decoded.outcome == rud::Decoded::Outcome::malformed)
        throw FormatError(failure + QStringLiteral(": the answer is not JSON"));
    if (fetched->decoded.outcome == rud::Decoded::Outcome::notObject)
        throw TypeError(failure + QStringLiteral(": the answer is not an object"));
    // Moved, not copied, as the JSON of a long period can be large.
    co_return std::optional<Json>(std::move(fetched->decoded.value));
}

namespace report_utility_detail {
// Sets what all reports share. The sort order, zero quantity and the two statement inputs keep
// their defaults, so an operation that needs one must set it before calling fetch.
ReportInputs commonInputs(QString cguid, QString sguid, QString dateStart, QString dateEnd,
                          ReportOptions options) {
    ReportInputs inputs;
    inputs.cguid = std::move(cguid);
    inputs.sguid = std::move(sguid);
    inputs.dateStart = std::move(dateStart);
    inputs.dateEnd = std::move(dateEnd);
    inputs.options = std::move(options);
    return inputs;
}
} // namespace report_utility_detail

// Defines an operation that needs only the common inputs. The result isn't awaited here; the
// caller gets fetch's own task. Reports with a further input are written out below.
#define VANTRO_REPORT_OPERATION(name, kind)                                                                  \
    ReportUtility::Result ReportUtility::name(QString cguid, QString sguid, QString dateStart,               \
                                              QString dateEnd, ReportOptions options) {                      \
        return fetch(ReportKind::kind,                                                                       \
                     rud::commonInputs(std::move(cguid), std::move(sguid), std::move(dateStart),             \
                                       std::move(dateEnd), std::move(options)));                             \
    }

// These 12 operations and the four below cover the 16 rows of the table. The first argument is the
// method, the second its ReportKind; a wrong pairing would compile and request another report.
VANTRO_REPORT_OPERATION(getSaleSummary, saleSummary)
VANTRO_REPORT_OPERATION(getSaleDetailedSummary, saleDetailedSummary)
VANTRO_REPORT_OPERATION(getSaleDailySummary, saleDailySummary)
VANTRO_REPORT_OPERATION(getSalePerCustomer, salePerCustomer)
VANTRO_REPORT_OPERATION(getSaleAudit, saleAudit)
VANTRO_REPORT_OPERATION(getLowStock, lowStock)
VANTRO_REPORT_OPERATION(getMovementSummary, movementSummary)
VANTRO_REPORT_OPERATION(getSupplierSummary, supplierSummary)
VANTRO_REPORT_OPERATION(getItemAudit, itemAudit)
VANTRO_REPORT_OPERATION(getCustomerBalances, customerBalances)
VANTRO_REPORT_OPERATION(getCustomerPurchaseSummary, customerPurchaseSummary)
VANTRO_REPORT_OPERATION(getCustomerPurchaseDetailed, customerPurchaseDetailed)

#undef VANTRO_REPORT_OPERATION

ReportUtility::Result ReportUtility::getTopProducts(QString cguid, QString sguid, QString dateStart,
                                                    QString dateEnd, std::optional<QString> sortOrder,
                                                    ReportOptions options) {
    ReportInputs inputs = rud::commonInputs(std::move(cguid), std::move(sguid), std::move(dateStart),
                                            std::move(dateEnd), std::move(options));
    // Without a value, sort_order is left out of the request.
    inputs.sortOrder = std::move(sortOrder);
    return fetch(ReportKind::topProducts, std::move(inputs));
}

ReportUtility::Result ReportUtility::getTopCustomers(QString cguid, QString sguid, QString dateStart,
                                                     QString dateEnd, std::optional<QString> sortOrder,
                                                     ReportOptions options) {
    ReportInputs inputs = rud::commonInputs(std::move(cguid), std::move(sguid), std::move(dateStart),
                                            std::move(dateEnd), std::move(options));
    // Handled as for the top products; only the kind differs, and with it the report type and
    // texts.
    inputs.sortOrder = std::move(sortOrder);
    return fetch(ReportKind::topCustomers, std::move(inputs));
}

ReportUtility::Result ReportUtility::getInStock(QString cguid, QString sguid, QString dateStart,
                                                QString dateEnd, QString zeroQuantity,
                                                ReportOptions options) {
    ReportInputs inputs = rud::commonInputs(std::move(cguid), std::move(sguid), std::move(dateStart),
                                            std::move(dateEnd), std::move(options));
    // Sent as zeroquantity exactly as given, ahead of the export flag; an empty text leaves the
    // bare key.
    inputs.zeroQuantity = std::move(zeroQuantity);
    return fetch(ReportKind::inStock, std::move(inputs));
}

ReportUtility::Result ReportUtility::getCustomerStatement(QString cguid, QString sguid, QString dateStart,
                                                          QString dateEnd, QString cashierGuid,
                                                          std::optional<QString> customerGuid,
                                                          ReportOptions options) {
    ReportInputs inputs = rud::commonInputs(std::move(cguid), std::move(sguid), std::move(dateStart),
                                            std::move(dateEnd), std::move(options));
    // Fills the leading cashier_guid, which is sent in each statement request. The cashier and
    // customer in `options` are not used for this report, since its row lists neither key.
    inputs.statementCashier = std::move(cashierGuid);
    // Optional, unlike the cashier: without it the request has no customer_guid and fetch logs no
    // customer.
    inputs.statementCustomer = std::move(customerGuid);
    return fetch(ReportKind::customerStatement, std::move(inputs));
}

} // namespace vantro
