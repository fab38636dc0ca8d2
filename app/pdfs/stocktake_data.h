// The prepared data of a stock take, for its report and its count sheet: per product the expected
// and counted quantities, the difference and the difference valued at selling price and as gross
// profit, with the totals.
#pragma once

#include "pdfs/document_sources.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vantro {

struct StockTakeFields;
struct StockTakeLine;

struct StockTakeLineDTO {
    QString productName = QStringLiteral("Unknown Product");
    QString sku;
    double expected = 0;
    double counted = 0;    // the line's actual
    double difference = 0; // as stored: counted minus expected
    double incl = 0;       // the difference at selling price
    double cost = 0;       // the product's unit cost, carried but printed nowhere
    double gp = 0;         // the difference at selling price less the difference at cost
    // gp over the difference at cost, in per cent: the product's mark-up on cost. 0 where the
    // difference at cost is 0 (no cost price, or nothing to count up).
    double gpPercentage = 0;

    bool operator==(const StockTakeLineDTO &) const = default;
};

struct StockTakeDTO {
    QString guid;
    QString siteName = QStringLiteral("Unknown Site");
    std::optional<QByteArray> logoBytes;
    QString typeName; // "Full Count" for type 0, "Partial Count" otherwise
    QDateTime date;
    double expected = 0; // sums over the rows, in row order
    double counted = 0;
    double difference = 0;
    double incl = 0;
    double gp = 0;
    double gpPercentage = 0;             // the plain mean of the rows' percentages; 0 without rows
    std::vector<StockTakeLineDTO> lines; // in the order given
};

// Reads the site (and fetches its logo) and one product per line, each a look-up by guid.
QCoro::Task<StockTakeDTO> prepareStocktakeData(StockTakeFields stocktake, RecordList<StockTakeLine> lines,
                                               DocumentStores stores);

} // namespace vantro
