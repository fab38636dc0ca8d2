// The paper slips of a card-terminal payment: a merchant copy (with the EMV details and, where the
// card asks for it, a signature row) and a customer copy, each ending with its own cut. They go
// right after the receipt they belong to, in the same stream; the builder has already initialised
// the printer.
#pragma once

#include "printing/receipt_sources.h"

#include <QString>
#include <optional>

namespace vantro {

class ReceiptCommandGenerator;
struct Basket;

// What every slip of one receipt shares; the references must outlive the call.
struct CardSlipContext {
    const Basket &basket;
    const Site &site;    // the signed-in site
    const User &cashier; // the basket's cashier
    QString date;        // as the receipt printed them
    QString time;
    int width; // the receipt's line width
};

// A sale's slips: one for each of the basket's tenders titled "PAX", in the given (store) order;
// none when there is no such tender. Called once for the merchant copies, then once for the
// customer copies.
void printMerchantCopy(ReceiptCommandGenerator &generator, const CardSlipContext &context,
                       const RecordList<const Tender> &basketTenders, bool customerCopy);

// The slip of a declined card-terminal request: the terminal's reply as an unsaved tender and the
// amount that was sent, in cents as text ("-" first for a refund).
void printDeclinedMerchantCopy(ReceiptCommandGenerator &generator, const CardSlipContext &context,
                               const Tender &reply, const QString &amountInCents, bool customerCopy);

// Whether a sale's merchant copy asks for a signature. It does when the CVM results begin with
// "5E", "1E" or "3F" followed by at least two more characters, or, when there are no CVM results,
// when the POS entry mode begins with "901", "801" or "010". Letters are compared without regard
// to case, and blanks around either value are ignored.
bool signatureRequired(const std::optional<QString> &cvmResults, const std::optional<QString> &posEntryMode);

// The declined slip's amount: the cents text read as a number and divided by 100; 0 when it is
// not a finite number.
double declinedSlipAmount(const QString &amountInCents);

} // namespace vantro
