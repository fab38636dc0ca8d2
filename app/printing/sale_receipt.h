// The printed receipt of a finished basket: a tax invoice for a sale (refunds included), an
// account-payment receipt or a pay-out receipt, for one receipt printer. The stream holds, in
// order: the printer initialisation, the copies that "number_of_receipts" asks for (each ending
// with a cut), the card slips of the basket (merchant copies, then customer copies) and, when
// asked for, the drawer kick, so the drawer opens only after the last cut.
#pragma once

#include "printing/receipt_sources.h"

#include <QByteArray>

namespace vantro {

struct Basket;
struct BasketLine;
struct ReceiptPrinter;

// Builds the stream; reads the stores once each and writes nothing. openDrawer is the caller's
// wish (true after a sale with a cash or change tender); the kick is added only when the basket
// also has a tender titled "Cash" or a change that is not zero. Throws NoElementError when the
// signed-in site, the cashier or the product of a printed line is not stored.
QByteArray buildReceipt(const Basket &basket, const RecordList<BasketLine> &lines,
                        const ReceiptStores &stores, bool openDrawer, const ReceiptPrinter &printer);

// The number of copies from the first "number_of_receipts" setting (active or not): its value as
// a decimal number rounded half away from zero, at least 1; 1 when there is none, it is empty, or
// it is no usable number (logged); at most kMaxReceiptCopies (logged when capped). Logs the result.
constexpr int kMaxReceiptCopies = 10;
int numberOfReceipts(const GeneralSettingSource &settings);

} // namespace vantro
