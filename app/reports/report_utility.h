// The one way the report screens ask the back end for a report.
//
// Every operation is one row of a table (report_utility.cpp: path, report type, the keys it adds,
// file name start, failure message) run by one routine. The routine sends one GET of the row's
// path whose query is report_type, cguid, sguid, date_start, date_end and then the row's keys in
// order, each key and value encoded as a URL query component (a blank as "+"), an empty value as
// the bare key. It sends no headers of its own and gives up on a connection silent for a minute
// (Durations::reportIdleMs) and on an answer not whole by the report's stated minute
// (Durations::reportWholeMs), however steadily it trickles, or past the report's cap
// (AnswerCaps::reportBytes); a back end that is gone fails with the report's message.
//
// Answers:
// - a report (neither pdf nor excel): status 200 gives the decoded JSON object; any other status
//   logs the status and the body and fails with ReadFailure carrying the row's message; a body
//   that is not JSON fails with FormatError, JSON that is not an object with TypeError. The request
//   is sent, read and decoded on a thread of its own, so that a year's answer leaves the event loop
//   free; only the decoded object comes back to it;
// - an export (pdf or excel): status 200 saves the bytes through the FileSaver as the row's file
//   name start, the local time YYYY-MM-DD HH:MM:SS and ".pdf" or ".xlsx", and completes once the
//   file is written and opened (a write failure fails the operation); any other status fails with
//   "Failed to download the file. Status: " and the status. Asking for both exports is refused
//   before anything is sent.
// A request that gets no answer fails with NetworkError. Nothing is caught here.
//
// A flag given as false counts as absent. Named inputs that an operation does not take are
// ignored. Any number of operations may run at once; each answer goes to its own caller.
#pragma once

#include "net/flavor.h"
#include "platform/json_fwd.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantro {

class FileSaver;

// The named inputs of the operations, absent unless given.
struct ReportOptions {
    bool pdf = false;
    bool excel = false;
    bool siteFilter = false;
    std::optional<QString> categoryGuid;
    std::optional<QString> productGuid;
    std::optional<QString> cashierGuid;
    std::optional<QString> customerGuid;
    std::optional<QString> movementType;
};

enum class ReportKind {
    saleSummary,
    saleDetailedSummary,
    saleDailySummary,
    salePerCustomer,
    saleAudit,
    topProducts,
    topCustomers,
    inStock,
    lowStock,
    movementSummary,
    supplierSummary,
    itemAudit,
    customerBalances,
    customerStatement,
    customerPurchaseSummary,
    customerPurchaseDetailed,
};

// What one operation is given: the common inputs, the named ones, and the plain ones of the few
// operations that take them (sort order; the stock report's zero-quantity choice; the statement's
// cashier and customer).
struct ReportInputs {
    QString cguid;
    QString sguid;
    QString dateStart;
    QString dateEnd;
    ReportOptions options;
    std::optional<QString> sortOrder;
    QString zeroQuantity;
    QString statementCashier;
    std::optional<QString> statementCustomer;
};

class ReportUtility {
public:
    using Clock = std::function<QDateTime()>;

    // The saver must outlive every operation started; the clock (local time) names exported files
    // and defaults to the current time.
    explicit ReportUtility(FileSaver &saver, Clock clock = {});

    // The report as its decoded object, or nothing for an export.
    using Result = QCoro::Task<std::optional<Json>>;

    Result getSaleSummary(QString cguid, QString sguid, QString dateStart, QString dateEnd,
                          ReportOptions options = {});
    Result getSaleDetailedSummary(QString cguid, QString sguid, QString dateStart, QString dateEnd,
                                  ReportOptions options = {});
    Result getSaleDailySummary(QString cguid, QString sguid, QString dateStart, QString dateEnd,
                               ReportOptions options = {});
    Result getSalePerCustomer(QString cguid, QString sguid, QString dateStart, QString dateEnd,
                              ReportOptions options = {});
    Result getSaleAudit(QString cguid, QString sguid, QString dateStart, QString dateEnd,
                        ReportOptions options = {});
    Result getTopProducts(QString cguid, QString sguid, QString dateStart, QString dateEnd,
                          std::optional<QString> sortOrder, ReportOptions options = {});
    Result getTopCustomers(QString cguid, QString sguid, QString dateStart, QString dateEnd,
                           std::optional<QString> sortOrder, ReportOptions options = {});
    Result getInStock(QString cguid, QString sguid, QString dateStart, QString dateEnd, QString zeroQuantity,
                      ReportOptions options = {});
    Result getLowStock(QString cguid, QString sguid, QString dateStart, QString dateEnd,
                       ReportOptions options = {});
    Result getMovementSummary(QString cguid, QString sguid, QString dateStart, QString dateEnd,
                              ReportOptions options = {});
    Result getSupplierSummary(QString cguid, QString sguid, QString dateStart, QString dateEnd,
                              ReportOptions options = {});
    Result getItemAudit(QString cguid, QString sguid, QString dateStart, QString dateEnd,
                        ReportOptions options = {});
    Result getCustomerBalances(QString cguid, QString sguid, QString dateStart, QString dateEnd,
                               ReportOptions options = {});
    Result getCustomerStatement(QString cguid, QString sguid, QString dateStart, QString dateEnd,
                                QString cashierGuid, std::optional<QString> customerGuid,
                                ReportOptions options = {});
    Result getCustomerPurchaseSummary(QString cguid, QString sguid, QString dateStart, QString dateEnd,
                                      ReportOptions options = {});
    Result getCustomerPurchaseDetailed(QString cguid, QString sguid, QString dateStart, QString dateEnd,
                                       ReportOptions options = {});

    // The one routine every operation runs.
    Result fetch(ReportKind kind, ReportInputs inputs);

    // The query of an operation, in order, before encoding.
    static QueryPairs reportQuery(ReportKind kind, const ReportInputs &inputs);
    // The whole address: base address, path and the encoded query.
    static QString reportAddress(ReportKind kind, const ReportInputs &inputs);
    // Key=value pairs joined by "&", each encoded as a URL query component (a blank as "+"); a pair
    // whose value is empty is the bare key.
    static QString encodeReportQuery(const QueryPairs &query);

private:
    FileSaver &m_saver;
    Clock m_clock;
};

} // namespace vantro
