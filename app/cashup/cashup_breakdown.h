// The split of a cash-up's cash into sales, tips and petty cash, shared by the overview and the
// detail of a cash-up. The cash tenders are those whose tender type is of the cash kind, the
// negative "Change" tenders included, so that the split adds up to the expected cash of the
// cash-up's lines; each is matched to the first stored basket of its guid that the caller's rule
// lets through, and a tender without one is left out. All sums are in cents.
#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace vantro {

struct Basket;
struct CashUpLine;
struct Tender;
struct TenderType;

// Which baskets a cash tender may be matched to: the overview passes over unfinished ones
// (status 0 and 1), the detail only open ones (status 1).
enum class BreakdownBaskets { skipUnfinished, skipOpen };

struct CashUpBreakdown {
    qint64 cashSales = 0; // cash of every basket but petty cash, tips included
    qint64 pettyCash = 0; // cash of petty-cash baskets (status 6)
    qint64 tips = 0;      // the tip of each basket with counted cash, once per basket

    qint64 salesTotal() const { return cashSales - tips; }
    qint64 total() const { return cashSales + pettyCash; }
};

CashUpBreakdown cashUpBreakdown(const std::vector<std::shared_ptr<Tender>> &covered,
                                const std::vector<std::shared_ptr<Basket>> &baskets,
                                const std::vector<std::shared_ptr<TenderType>> &tenderTypes,
                                BreakdownBaskets rule);

// The counted and expected amounts over a cash-up's lines, each line taken to the cent first, so
// that lines which balance come to a difference of exactly 0 (absent amounts count as 0).
struct CashUpLineTotals {
    qint64 declared = 0;
    qint64 calculated = 0;

    qint64 difference() const { return declared - calculated; }
};

CashUpLineTotals cashUpLineTotals(const std::vector<std::shared_ptr<CashUpLine>> &lines);

} // namespace vantro
