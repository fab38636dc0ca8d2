// The receipts of a card-terminal payment the terminal did not approve: the basket as it stands,
// titled "UNSUCCESSFUL TRANSACTION", then the declined merchant and customer slips with the
// terminal's reply. Always one copy and never a drawer kick; nothing is stored or changed.
#pragma once

#include "printing/receipt_sources.h"

#include <QByteArray>
#include <QString>

namespace vantro {

struct Basket;
struct BasketLine;
struct ReceiptPrinter;

// amountInCents: the amount sent to the terminal, in cents as text ("-" first for a refund); only
// the slips show it. reply: the terminal's answer as an unsaved tender. Both throw NoElementError
// when the signed-in site, the cashier or (declined sale) the product of a printed line is not
// stored.

// A declined payment of an open sale: the receipt lists the basket's top-level items.
QByteArray buildUnsuccessfulReceipt(const QString &amountInCents, const Basket &basket,
                                    const RecordList<BasketLine> &lines, const ReceiptPrinter &printer,
                                    const ProductSource &products, const ReceiptLineSource &receiptLines,
                                    const SiteSource &sites, const Tender &reply, const UserSource &users);

// A declined account payment: the receipt has no items.
QByteArray buildUnsuccessfulAccountPaymentReceipt(const QString &amountInCents, const Basket &basket,
                                                  const ReceiptPrinter &printer,
                                                  const ReceiptLineSource &receiptLines,
                                                  const SiteSource &sites, const Tender &reply,
                                                  const UserSource &users);

} // namespace vantro
