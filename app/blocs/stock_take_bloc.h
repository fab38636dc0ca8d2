// The stocktakes of the site and their counted lines. A stocktake lives on the till while it is
// counted: creating it picks the countable products (all of them, or those of a brand and/or a
// category) with their on-hand quantity as the expected one; each count is stored on its line and
// the running figures are worked out again and pushed on the metrics stream; finalising drops the
// lines never counted and writes the counts into onhandBox. Only then do the stocktake and its
// lines go to the back end; each write the back end accepts sets the sync flags of what it sent,
// so that a stocktake sent only in part can be sent again (sendStockTake). The health check's
// upload pass never sends stocktakes.
//
// The lines of a stocktake are found through a hash index by stocktake guid, so a count reads the
// lines of its own stocktake only, never those of every stocktake kept on the till.
#pragma once

#include "blocs/bloc.h"
#include "blocs/record_index.h"
#include "models/onhand.h"
#include "models/product.h"
#include "models/site.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"

#include <QHash>
#include <QMetaType>
#include <vector>

namespace vantro {

// Stocktake types and states.
enum StockTakeType : qint64 { kFullStockTake = 0, kPartialStockTake = 1 };
enum StockTakeStatus : qint64 { kStockTakeInProgress = 0, kStockTakeComplete = 1, kStockTakePaused = 2 };

// The running figures of one stocktake. progress is 0 while it has no lines; accuracy is 100 when
// nothing was expected and nothing counted, and 0 when nothing was expected and something counted;
// it never falls below 0 (a count of more than twice the expected total).
struct StockTakeMetrics {
    double totalLines = 0.0;
    double progress = 0.0; // counted lines per 100 lines
    double accuracy = 0.0; // (1 - |expected - actual| / expected) * 100
    double totalExpected = 0.0;
    double totalActual = 0.0; // counted lines only
    double totalDifference = 0.0;

    bool operator==(const StockTakeMetrics &) const = default;
};

// A broadcast stream of metrics. Each push reaches the listeners connected to pushed() when it is
// delivered, in a later turn of the event loop, in the order pushed; nothing is replayed to a
// listener that connects afterwards. closed() follows the last push once the stream is closed.
class StockTakeMetricsStream : public QObject {
    Q_OBJECT
public:
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void pushed(const vantro::StockTakeMetrics &metrics);
    void closed();

private:
    friend class StockTakeBloc;
    explicit StockTakeMetricsStream(QObject *parent);
    void push(const StockTakeMetrics &metrics);
    void close();

    bool m_closed = false;
};

// The sums the figures are made of; lines are added and taken away one at a time.
struct StockTakeLineTotals {
    qsizetype lines = 0;
    qsizetype counted = 0;
    double expected = 0.0;
    double actual = 0.0; // counted lines only

    void add(const StockTakeLine &line);
    void subtract(const StockTakeLineTotals &part);
    StockTakeMetrics metrics() const;
};

class StockTakeBloc : public Bloc {
    Q_OBJECT
public:
    using Lines = std::vector<std::shared_ptr<StockTakeLine>>;

    // Pushes one all-zero StockTakeMetrics.
    explicit StockTakeBloc(const StoreServices &services);
    ~StockTakeBloc() override;

    db::Box<StockTake> stockTakeBox() const { return m_stockTakeBox; }
    db::Box<StockTakeLine> stockTakeLineBox() const { return m_stockTakeLineBox; }

    // The lines of the stocktake (stocktakeGuid its guid), in box order.
    Lines linesOf(const StockTake &stockTake) const;
    // The stocktake being counted on this till: the first in box order whose status is exactly 0.
    std::shared_ptr<StockTake> currentStockTake() const;
    std::shared_ptr<StockTake> stockTakeByGuid(const QString &guid) const;

    // ---- Counting on the till ----

    // A new stocktake of the site (type full or partial, all amounts 0.0, in progress, device
    // "0000", created and updated now), stored, then one line per countable product in product box
    // order, each expecting the product's on-hand quantity (the later row wins; 0.0 without one);
    // the lines go in one write. Logs "stockTake_created"; notifies nobody. True when the stocktake
    // and all its lines were stored. A failed write is logged ("Error creating stockTakeBox: ") and
    // takes back what was written of the stocktake, so that no stocktake without its lines opens for
    // counting.
    //
    // Full: every product that is neither composite nor variant parent, has isPhysical 1 and is
    // not inactive. Partial: products not inactive and not isPhysical 0, without composites and
    // variant parents; a variant needs its parent in the box, and both must match the brand and
    // the category when given.
    QCoro::Task<bool> createFullStockTake();
    QCoro::Task<bool> createPartialStockTake(std::optional<QString> brandGuid,
                                             std::optional<QString> categoryGuid);

    // Counts the line (counted, actual the quantity, difference quantity - expected), saves it and
    // runs updateMetrics. A later count replaces the earlier one.
    QCoro::Task<> updateStockTakeLine(std::shared_ptr<StockTake> stockTake,
                                      std::shared_ptr<StockTakeLine> line, double quantity);

    // Works out the figures of the stocktake's lines; for a stocktake in progress (status 0) it
    // stores actual and difference on it (a failed save is logged: "Error updating stocktake
    // metrics: ") and notifies. Then, whatever the status, pushes one StockTakeMetrics and
    // notifies again. Runs to its end without yielding.
    void updateMetrics(std::shared_ptr<StockTake> stockTake);
    // The sums of the stocktake's lines as they are stored. A count through updateStockTakeLine
    // keeps running totals up to date; any other write to the line box since (a refresh, a fetch,
    // a failed save) has them counted again from the lines, once.
    StockTakeLineTotals totalsOf(const StockTake &stockTake);
    StockTakeMetricsStream &stockTakeMetricsStream() const { return *m_metrics; }

    // Deletes the lines never counted; for each counted line adds the on-hand quantity of the first
    // row of its product to the stocktake's expected and then overwrites that row with the count
    // (rows are never created); difference becomes actual - expected. Status, total, stamps and
    // flags stay. Runs without yielding; a failed write fails to the caller.
    QCoro::Task<> finaliseStockTake(std::shared_ptr<StockTake> stockTake);

    // Takes the expected quantities of the stocktake's lines afresh from onhandBox (one map, the
    // later row of a product winning; 0.0 without one) and, for counted lines with an actual, their
    // difference; writes the lines in one batch and runs updateMetrics. Runs without yielding.
    void refreshExpectedQuantities(std::shared_ptr<StockTake> stockTake);

    // Removes every line of the stocktake, counted or not, then the stocktake, and notifies.
    // Nothing goes to the back end.
    void discardStockTake(std::shared_ptr<StockTake> stockTake);

    // ---- Back-end writes ----
    // The answer is logged; true when the back end accepted the write, which sets both sync flags
    // of the record and saves it (createdAt stays: it is when the count began). A refused write
    // leaves the record as it was and is not retried here. A request without an answer fails to
    // the caller (NetworkError).

    // POST /stocktake; status always goes as "1".
    QCoro::Task<bool> finaliseStocktakeTransporter(std::shared_ptr<StockTake> stockTake);
    // POST / PATCH /stocktakelines with the signed-in site's guid; without a signed-in site they
    // fail before sending (NoElementError).
    QCoro::Task<bool> insertStocktakeLineTransporter(std::shared_ptr<StockTakeLine> line);
    QCoro::Task<bool> updateStocktakeLineTransporter(std::shared_ptr<StockTakeLine> line);

    // Sends what the back end has not accepted yet of a finalised stocktake: the stocktake unless
    // it is synced, then each counted line that is not (created when its updatedAt is empty,
    // updated otherwise), one at a time. Stops at the first refusal or missing answer. Never
    // finalises again. True when nothing is left to send. Notifies once at the end.
    QCoro::Task<bool> sendStockTake(std::shared_ptr<StockTake> stockTake);
    // Whether the stocktake or one of its counted lines still waits for the back end.
    bool hasUnsentParts(const StockTake &stockTake) const;

    // ---- Fetched records (none notifies; errors are logged) ----

    QCoro::Task<> createStocktakeFromDB(std::shared_ptr<StockTake> stockTake);
    // Copies type, expected, actual, difference, total, status and deviceId; starts the save.
    QCoro::Task<> updateStocktakeFromDB(std::shared_ptr<StockTake> stockTake,
                                        std::shared_ptr<const StockTake> fetched);
    QCoro::Task<> createStocktakeLineFromDB(std::shared_ptr<StockTakeLine> line);
    // Copies stocktakeGuid, productGuid, expected, actual, difference, note and checked; starts the
    // save. counted, stamps and flags stay local.
    QCoro::Task<> updateStocktakeLineFromDB(std::shared_ptr<StockTakeLine> line,
                                            std::shared_ptr<const StockTakeLine> fetched);

    // Closes the metrics stream, then lets the listeners go.
    void dispose();

private:
    QCoro::Task<bool> createStockTake(qint64 type, std::optional<QString> brandGuid,
                                      std::optional<QString> categoryGuid);
    void removeUnfinished(StockTake &stockTake);
    std::vector<std::shared_ptr<Product>> countableProducts(bool partial,
                                                            const std::optional<QString> &brandGuid,
                                                            const std::optional<QString> &categoryGuid) const;
    void addLine(const std::shared_ptr<StockTakeLine> &line);
    QCoro::Task<bool> sendLine(bool create, std::shared_ptr<StockTakeLine> line);

    db::Box<StockTake> m_stockTakeBox;
    db::Box<StockTakeLine> m_stockTakeLineBox;
    db::Box<Product> m_productBox;
    db::Box<Onhand> m_onhandBox;
    db::Box<Site> m_siteBox;

    RecordIndex<StockTakeLine> m_lines; // stocktakeGuid
    struct RunningTotals {
        StockTakeLineTotals totals;
        quint64 atChange = 0; // the line box's change count they agree with
    };
    QHash<QString, RunningTotals> m_totals; // by stocktake guid
    StockTakeMetricsStream *m_metrics;      // a child of the store
    bool m_disposed = false;
};

// The figures of these lines by the store's rule (see StockTakeMetrics).
StockTakeMetrics stockTakeMetricsOf(const std::vector<std::shared_ptr<StockTakeLine>> &lines);

} // namespace vantro

Q_DECLARE_METATYPE(vantro::StockTakeMetrics)
