/*
 * Assembles a priced slip for a basket from the shared slip blocks. The records that must exist
 * are fetched before the first byte is written, so a failed lookup returns no partial slip. The
 * blocks then append to one byte list through one generator, in the order in which they appear on
 * paper. The closing block has to come last because it cuts the paper.
 */
#include "printing/pro_forma.h"

#include "models/basket.h"
#include "models/community.h"
#include "printing/receipt_command_generator.h"
#include "printing/receipt_layout.h"
#include "printing/slip_format.h"

namespace vantro {

QByteArray buildProForma(const Basket &basket, const RecordList<BasketLine> &lines,
                         const CommunitySource &communities, const ReceiptPrinter &printer,
                         const ProductSource &products, const ReceiptLineSource &receiptLines,
                         const SiteSource &sites, const UserSource &users) {
    const auto site = slip::signedInSite(sites);
    const auto cashier = slip::cashierOf(basket, users);
    const slip::ProductsByGuid lineProducts = slip::productsOfPrintedLines(lines, products);
    const auto customer = slip::customerOf(basket, communities);
    const slip::ReceiptTexts texts = slip::receiptTexts(receiptLines);
    const int width = slip::lineWidth(printer);

    QByteArray commands;
    ReceiptCommandGenerator generator(commands);
    generator.initializePrinter();
    // The struct holds references to site, cashier and header texts, which the locals above keep
    // alive during the call.
    slip::printReceiptTop(generator,
                          {.title = QStringLiteral("PRO FORMA"),
                           .site = *site,
                           .cashier = *cashier,
                           .header = texts.header,
                           .width = width,
                           .noteRow = true},
                          basket);
    // Null only when the basket names no customer. The block's separator goes with it, as the top
    // block has already ended with one.
    if (customer) {
        generator.feedLine();
        slip::printCustomerRows(generator, *customer);
        slip::printAddressLines(generator, customer->address1, customer->address2, customer->address3);
        generator.feedLine();
        generator.printSeparator(width);
    }
    slip::printItemRows(generator, lines, lineProducts, width, /*blankMissingQuantity=*/true);
    generator.printSeparator(width);
    slip::printAdjustmentRows(generator, basket, width);
    slip::printTotalsBlock(generator, basket, width);
    generator.printSeparator(width);
    slip::printReceiptClosing(generator, texts.footer, width);
    return commands;
}

} // namespace vantro
