/*
 * Turns a stock take and its lines into the unrounded figures that the report and the count sheet
 * print. prepareStocktakeData looks up the site, waits once, for its logo, and then takes the
 * lines through a product look-up and stocktakeLineOf, adding every finished row to the totals as
 * it goes. Missing records and values become defaults.
 */
#include "pdfs/stocktake_data.h"

#include "models/product.h"
#include "models/site.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "pdfs/tax_invoice_data.h"

namespace vantro {

namespace stocktake_data_detail {

// The row of one line; the product may be missing.
StockTakeLineDTO stocktakeLineOf(const StockTakeLine &line, const Product *product) {
    StockTakeLineDTO row;
    const double sell = product ? product->sell.value_or(0.0) : 0.0;
    const double cost = product ? product->cost.value_or(0.0) : 0.0;
    if (product && product->name)
        row.productName = *product->name;
    row.sku = product ? product->sku.value_or(QString()) : QString();
    row.expected = line.expected.value_or(0.0);
    row.counted = line.actual.value_or(0.0);
    row.difference = line.difference.value_or(0.0);
    row.incl = sell * row.difference;
    row.cost = cost;
    // A shortage gives a positive percentage, as both sides turn negative: selling at 15, costing
    // 10 and 2 short, incl is -30, the cost -20, gp -10 and the percentage 50.
    const double atCost = cost * row.difference;
    row.gp = row.incl - atCost;
    // Dividing by a zero cost of the difference would print inf or nan.
    row.gpPercentage = atCost == 0 ? 0.0 : row.gp / atCost * 100;
    return row;
}

} // namespace stocktake_data_detail

QCoro::Task<StockTakeDTO> prepareStocktakeData(StockTakeFields stocktake, RecordList<StockTakeLine> lines,
                                               DocumentStores stores) {
    using namespace document_data;
    const auto site = stores.sites.siteByGuid(stocktake.sguid.value_or(QString()));
    // Points at what site holds, and site stays in the coroutine's frame across the wait.
    const Site *logoOwner = site.get();
    auto logo = co_await fetchLogoOf(logoOwner);

    StockTakeDTO dto;
    dto.logoBytes = std::move(logo);
    dto.guid = stocktake.guid.value_or(QString());
    if (site && site->name)
        dto.siteName = *site->name;
    dto.typeName = stocktake.type == 0 ? QStringLiteral("Full Count") : QStringLiteral("Partial Count");
    dto.date = stocktake.createdAt.value_or(QDateTime::currentDateTime());

    double percentages = 0;
    dto.lines.reserve(lines.size());
    for (const auto &line : lines) {
        // A null entry leaves no row, so it does not count in the mean below either.
        if (!line)
            continue;
        const auto product = stores.products.productByGuid(line->productGuid.value_or(QString()));
        StockTakeLineDTO row = stocktake_data_detail::stocktakeLineOf(*line, product.get());
        dto.expected += row.expected;
        dto.counted += row.counted;
        dto.difference += row.difference;
        dto.incl += row.incl;
        dto.gp += row.gp;
        percentages += row.gpPercentage;
        dto.lines.push_back(std::move(row));
    }
    dto.gpPercentage = dto.lines.empty() ? 0.0 : percentages / double(dto.lines.size());
    co_return dto;
}

} // namespace vantro
