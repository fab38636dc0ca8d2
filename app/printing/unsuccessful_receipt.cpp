/*
 * Both public builders go through buildDeclined, which first looks up the site, the cashier and
 * the products, then writes the receipt and the two declined slips into one stream. An account
 * payment takes the same path with null pointers for lines and products, which leaves out the item
 * part. The basket supplies the title, the totals and the times, while the terminal's reply and
 * the amount go to the slips alone.
 */
#include "printing/unsuccessful_receipt.h"

#include "models/basket.h"
#include "models/basket_line.h"
#include "printing/card_slip.h"
#include "printing/receipt_command_generator.h"
#include "printing/receipt_layout.h"
#include "printing/slip_format.h"

namespace vantro {

namespace {

// A basket without a status counts as 0 and falls to the default, "RECEIPT". The title follows the
// basket's status and not the terminal's reply: status 4 still gives "TAX INVOICE" here.
QString unsuccessfulTitle(const std::optional<qint64> &status) {
    switch (status.value_or(0)) {
    case 1:
    case 2:
    case 3:
    case 5:
        return QStringLiteral("UNSUCCESSFUL TRANSACTION");
    case 4:
        return QStringLiteral("TAX INVOICE");
    case 6:
        return QStringLiteral("PETTY CASH RECEIPT");
    default:
        return QStringLiteral("RECEIPT");
    }
}

// lines is null for an account payment, which has no item rows.
QByteArray buildDeclined(const QString &amountInCents, const Basket &basket,
                         const RecordList<BasketLine> *lines, const ReceiptPrinter &printer,
                         const ProductSource *products, const ReceiptLineSource &receiptLines,
                         const SiteSource &sites, const Tender &reply, const UserSource &users) {
    // The lookups come before the first command is written, so a missing record ends the call with
    // an exception and not with half a receipt.
    const auto site = slip::signedInSite(sites);
    const auto cashier = slip::cashierOf(basket, users);
    // products is read only when lines is set, so a caller that passes lines must pass products
    // too.
    const slip::ProductsByGuid lineProducts =
        lines ? slip::productsOfPrintedLines(*lines, *products) : slip::ProductsByGuid();
    const slip::ReceiptTexts texts = slip::receiptTexts(receiptLines);
    const int width = slip::lineWidth(printer);
    // The slips carry the time of the basket's last update, not the current time.
    const QString date = slip::dateText(basket.updatedAt);
    const QString time = slip::timeText(basket.updatedAt);

    QByteArray commands;
    ReceiptCommandGenerator generator(commands);
    generator.initializePrinter();
    slip::printReceiptTop(generator,
                          {.title = unsuccessfulTitle(basket.status),
                           .site = *site,
                           .cashier = *cashier,
                           .header = texts.header,
                           .width = width,
                           .noteRow = false},
                          basket);
    // The separator and the adjustment rows belong to the item part, so an account payment goes
    // straight from the top to the totals.
    if (lines) {
        slip::printItemRows(generator, *lines, lineProducts, width);
        generator.printSeparator(width);
        slip::printAdjustmentRows(generator, basket, width);
    }
    slip::printTotalsBlock(generator, basket, width);
    generator.printSeparator(width);
    slip::printReceiptClosing(generator, texts.footer, width);

    const CardSlipContext context{basket, *site, *cashier, date, time, width};
    // The two calls differ only in the last flag: false gives the merchant's slip, true the
    // customer's.
    printDeclinedMerchantCopy(generator, context, reply, amountInCents, false);
    printDeclinedMerchantCopy(generator, context, reply, amountInCents, true);
    return commands;
}

} // namespace

QByteArray buildUnsuccessfulReceipt(const QString &amountInCents, const Basket &basket,
                                    const RecordList<BasketLine> &lines, const ReceiptPrinter &printer,
                                    const ProductSource &products, const ReceiptLineSource &receiptLines,
                                    const SiteSource &sites, const Tender &reply, const UserSource &users) {
    return buildDeclined(amountInCents, basket, &lines, printer, &products, receiptLines, sites, reply,
                         users);
}

QByteArray buildUnsuccessfulAccountPaymentReceipt(const QString &amountInCents, const Basket &basket,
                                                  const ReceiptPrinter &printer,
                                                  const ReceiptLineSource &receiptLines,
                                                  const SiteSource &sites, const Tender &reply,
                                                  const UserSource &users) {
    return buildDeclined(amountInCents, basket, nullptr, printer, nullptr, receiptLines, sites, reply, users);
}

} // namespace vantro
