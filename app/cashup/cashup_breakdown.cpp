/*
 * Adds up the cash of a cash-up in whole cents, once split by kind of basket and once over its
 * lines. The split first narrows the tender types to cash, then the tenders to those types, and
 * ends early when none is left; after that it indexes the baskets by guid and walks the tenders
 * against that index. Both functions keep no state and skip null entries.
 */
#include "cashup/cashup_breakdown.h"

#include "cashup/cashup_text.h"
#include "models/basket.h"
#include "models/cashup_line.h"
#include "models/cents.h"
#include "models/tender.h"
#include "models/tender_type.h"

#include <QHash>
#include <QSet>

namespace vantro {

CashUpBreakdown cashUpBreakdown(const std::vector<std::shared_ptr<Tender>> &covered,
                                const std::vector<std::shared_ptr<Basket>> &baskets,
                                const std::vector<std::shared_ptr<TenderType>> &tenderTypes,
                                BreakdownBaskets rule) {
    CashUpBreakdown breakdown;
    // The tender types of the cash kind; a type of no known kind is none of them.
    QSet<QString> cashTypes;
    for (const auto &type : tenderTypes) {
        if (!type || !type->guid)
            continue;
        try {
            if (type->tenderType() == TenderTypeEnum::cash)
                cashTypes.insert(*type->guid);
        } catch (...) {
        }
    }
    // Plain pointers are enough here: the caller's vectors own the tenders and baskets for the
    // whole call.
    std::vector<const Tender *> cash;
    for (const auto &tender : covered)
        if (tender && tender->tenderTypeGuid && cashTypes.contains(*tender->tenderTypeGuid) &&
            tender->basketGuid)
            cash.push_back(tender.get());
    if (cash.empty())
        return breakdown;
    QHash<QString, const Basket *> byGuid;
    for (const auto &basket : baskets) {
        if (!basket || !basket->guid || byGuid.contains(*basket->guid))
            continue;
        // The rule is applied before the guid is taken, so a basket it rejects does not block a
        // later one with the same guid.
        const bool passes = rule == BreakdownBaskets::skipOpen ? basket->status != 1
                                                               : basket->status != 0 && basket->status != 1;
        if (passes)
            byGuid.insert(*basket->guid, basket.get());
    }
    // A basket paid with two cash tenders still has one tip.
    QSet<const Basket *> tipped;
    for (const Tender *tender : cash) {
        const Basket *basket = byGuid.value(*tender->basketGuid, nullptr);
        if (!basket)
            continue;
        const qint64 amount = cashUpCents(tender->amount.value_or(0.0));
        if (basket->status == 6)
            breakdown.pettyCash = addCents(breakdown.pettyCash, amount);
        else
            breakdown.cashSales = addCents(breakdown.cashSales, amount);
        // A basket with a 5.00 tip, paid with cash tenders of 20.00 and 30.00, gives cashSales
        // 5000 and tips 500, so salesTotal() is 4500. Adding the tip per tender would make it
        // 4000.
        if (!tipped.contains(basket)) {
            tipped.insert(basket);
            breakdown.tips = addCents(breakdown.tips, cashUpCents(basket->tip.value_or(0.0)));
        }
    }
    return breakdown;
}

CashUpLineTotals cashUpLineTotals(const std::vector<std::shared_ptr<CashUpLine>> &lines) {
    CashUpLineTotals totals;
    // An empty list gives 0 for both sums.
    for (const auto &line : lines) {
        if (!line)
            continue;
        totals.declared = addCents(totals.declared, cashUpCents(line->declared.value_or(0.0)));
        totals.calculated = addCents(totals.calculated, cashUpCents(line->calculated.value_or(0.0)));
    }
    return totals;
}

} // namespace vantro
