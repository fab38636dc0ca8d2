// The kitchen's ticket for one kitchen printer: the document number, who rang it up and where, and
// the items with their quantities, units and notes in large type, without prices. A printer limited
// to some categories gets only the items of those categories (a variant goes by its parent's).
#pragma once

#include "printing/receipt_sources.h"

#include <QByteArray>
#include <QDateTime>

namespace vantro {

struct Basket;
struct BasketLine;
struct ReceiptPrinter;

// Builds the ticket, dated now; reads the stores and writes nothing. Throws NoElementError when
// the signed-in site, the cashier, the product of a printed line or, on a printer with categories,
// the category a line is routed by is not stored. Logs each line's filter decision.
QByteArray buildKitchenOrder(const Basket &basket, const RecordList<BasketLine> &lines,
                             const CategorySource &categories, const ReceiptPrinter &printer,
                             const ProductSource &products, const SiteSource &sites, const UserSource &users);
// The same, dated at the given moment (local time).
QByteArray buildKitchenOrder(const Basket &basket, const RecordList<BasketLine> &lines,
                             const CategorySource &categories, const ReceiptPrinter &printer,
                             const ProductSource &products, const SiteSource &sites, const UserSource &users,
                             const QDateTime &now);

} // namespace vantro
