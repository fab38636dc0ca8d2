// The pro-forma slip: a priced quotation of the basket being paid, printed before any tender is
// taken. It is the receipt without tenders, change or balance rows, titled "PRO FORMA".
#pragma once

#include "printing/receipt_sources.h"

#include <QByteArray>

namespace vantro {

struct Basket;
struct BasketLine;
struct ReceiptPrinter;

// Builds the slip for one printer; reads the stores and writes nothing. Throws NoElementError
// when the signed-in site, the cashier or the product of a printed line is not stored; a customer
// that is not stored prints as "Unkown".
QByteArray buildProForma(const Basket &basket, const RecordList<BasketLine> &lines,
                         const CommunitySource &communities, const ReceiptPrinter &printer,
                         const ProductSource &products, const ReceiptLineSource &receiptLines,
                         const SiteSource &sites, const UserSource &users);

} // namespace vantro
