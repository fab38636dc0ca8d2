// The blocks that the receipt-shaped slips (sale receipt, declined-payment receipt, pro-forma)
// print alike, so that each slip only says which blocks it has and in what order.
#pragma once

#include "printing/receipt_sources.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace vantro {

class ReceiptCommandGenerator;
class CommunitySource;
struct Basket;
struct BasketLine;
struct Community;
struct Product;

namespace slip {

using ProductsByGuid = QHash<QString, std::shared_ptr<const Product>>;

// The record, or NoElementError when the store has none (the slips have no fallback for these).
[[noreturn]] void throwNotStored();
template <class T> std::shared_ptr<const T> required(std::shared_ptr<const T> record) {
    if (!record)
        throwNotStored();
    return record;
}

// Lines with a parent are components of a composite and never print.
bool isPrintedLine(const BasketLine &line);

// The signed-in site and the basket's cashier; throws NoElementError when either is not stored.
std::shared_ptr<const Site> signedInSite(const SiteSource &sites);
std::shared_ptr<const User> cashierOf(const Basket &basket, const UserSource &users);
// The product of every printed line; throws NoElementError when one is not stored.
ProductsByGuid productsOfPrintedLines(const RecordList<BasketLine> &lines, const ProductSource &products);
// The basket's customer: none without a communityGuid, a customer named "Unkown" (nothing else
// known) when no stored customer has that guid.
std::shared_ptr<const Community> customerOf(const Basket &basket, const CommunitySource &communities);

// What the top of a receipt shows besides the basket.
struct ReceiptTop {
    QString title;
    const Site &site;
    const User &cashier;
    const QStringList &header; // the header lines
    int width;
    bool noteRow; // "Note: " and the basket's note, before the blank line
};
// Centred, bold: the title at double size, a blank line, the site's name at double height (or
// "Unknown Store"), then at normal size and weight the document number (or "B-0001") and a blank
// line; left: the store rows dated at the basket's updatedAt, the note row when asked for and a
// blank line; a separator and the header lines when there are any, a blank line and a separator.
void printReceiptTop(ReceiptCommandGenerator &generator, const ReceiptTop &top, const Basket &basket);
// "Customer: ", "Customer Phone: ", "Customer Email: " and "Customer VAT: " with their fallbacks.
void printCustomerRows(ReceiptCommandGenerator &generator, const Community &customer);
// Per printed line: the bold name and gross amount, the quantity row, the discount and note rows.
// A line without a quantity counts as 1 in the amount; its quantity row shows 1.0, or nothing when
// blankMissingQuantity is set (the pro-forma slip).
void printItemRows(ReceiptCommandGenerator &generator, const RecordList<BasketLine> &lines,
                   const ProductsByGuid &products, int width, bool blankMissingQuantity = false);
// The "Discount" and "Tip" rows, each only when the basket's value is set and not zero.
void printAdjustmentRows(ReceiptCommandGenerator &generator, const Basket &basket, int width);
// The TOTAL row (right, double width and bold, laid out on half the width so that it fills the
// paper), a separator, a blank line, "Total Excl. = ", "Total VAT   = " (the difference of incl
// and excl, not the stored VAT), "Total Incl. = " and a blank line.
void printTotalsBlock(ReceiptCommandGenerator &generator, const Basket &basket, int width);
// The footer lines and a separator when there are any, then the closing lines and the cut.
void printReceiptClosing(ReceiptCommandGenerator &generator, const QStringList &footer, int width);

} // namespace slip
} // namespace vantro
