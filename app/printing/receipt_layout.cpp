/*
 * Holds the lookups and print blocks from which receipt-shaped slips are put together. A slip
 * first gathers its records, since those lookups may throw, and then passes them to the blocks,
 * each of which appends to the same generator. The product map ties the halves together:
 * productsOfPrintedLines fills it and printItemRows reads it without checking. Blocks that change
 * size, weight or alignment set them back for the next one, except the closing block, which leaves
 * the text centred and ends the slip.
 */
#include "printing/receipt_layout.h"

#include "models/basket_line_rules.h"
#include "blocs/bloc.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/community.h"
#include "models/product.h"
#include "models/site.h"
#include "models/user.h"
#include "platform/errors.h"
#include "printing/receipt_command_generator.h"
#include "printing/slip_format.h"

namespace vantro::slip {

void throwNotStored() {
    throw NoElementError(QString::fromLatin1(kNoElementText));
}

// The one test for which lines count, shared by the product lookup, the item rows and the kitchen
// ticket. They have to agree, because the printing loops dereference the products that the lookup
// collected.
bool isPrintedLine(const BasketLine &line) {
    return isTopLevelLine(line);
}

std::shared_ptr<const Site> signedInSite(const SiteSource &sites) {
    return required(sites.signedInSite());
}

// A basket without a cashierGuid is looked up under an empty guid, so it ends in the same error as
// an unknown cashier when the store returns nothing.
std::shared_ptr<const User> cashierOf(const Basket &basket, const UserSource &users) {
    return required(users.userByGuid(basket.cashierGuid.value_or(QString())));
}

ProductsByGuid productsOfPrintedLines(const RecordList<BasketLine> &lines, const ProductSource &products) {
    ProductsByGuid found;
    for (const auto &line : lines) {
        if (!line || !isPrintedLine(*line))
            continue;
        const QString guid = line->productGuid.value_or(QString());
        // Several lines with the same product cost one lookup. A missing productGuid becomes an
        // empty key, and the readers of the map must use the same fallback to find the entry.
        if (!found.contains(guid))
            found.insert(guid, required(products.productByGuid(guid)));
    }
    return found;
}

std::shared_ptr<const Community> customerOf(const Basket &basket, const CommunitySource &communities) {
    if (!basket.communityGuid)
        return nullptr;
    if (auto customer = communities.communityByGuid(*basket.communityGuid))
        return customer;
    return std::make_shared<const Community>(CommunityFields{.name = QStringLiteral("Unkown")});
}

void printReceiptTop(ReceiptCommandGenerator &generator, const ReceiptTop &top, const Basket &basket) {
    generator.setAlignment(1);
    generator.setFontSize(2, 2);
    generator.setBold(true);
    generator.printLine(top.title);
    generator.feedLine();
    // Only the size changes here; bold is still on from the title, so the site's name prints bold
    // as well.
    generator.setFontSize(2, 1);
    generator.printLine(textOr(top.site.name, QStringLiteral("Unknown Store")));
    generator.setFontSize(1, 1);
    generator.setBold(false);
    generator.printLine(textOr(basket.documentNumber, QStringLiteral("B-0001")));
    generator.feedLine();

    generator.setAlignment(0);
    // Using updatedAt instead of the current time means that printing an unchanged basket again
    // gives the same date and time.
    printStoreRows(generator, top.site, top.cashier, dateText(basket.updatedAt), timeText(basket.updatedAt),
                   top.width);
    if (top.noteRow)
        generator.printLine(QString(QStringLiteral("Note: ") + textOr(basket.note)));
    generator.feedLine();
    if (!top.header.isEmpty()) {
        generator.printSeparator(top.width);
        for (const QString &text : top.header)
            generator.printLine(text);
    }
    generator.feedLine();
    generator.printSeparator(top.width);
}

void printCustomerRows(ReceiptCommandGenerator &generator, const Community &customer) {
    const QString unknown = QStringLiteral("Unkown");
    generator.printLine(
        QString(QStringLiteral("Customer: ") + textOr(customer.name, QStringLiteral("Unkown Customer"))));
    generator.printLine(QString(QStringLiteral("Customer Phone: ") + textOr(customer.number, unknown)));
    generator.printLine(QString(QStringLiteral("Customer Email: ") + textOr(customer.email, unknown)));
    generator.printLine(QString(QStringLiteral("Customer VAT: ") + textOr(customer.taxReference, unknown)));
}

void printItemRows(ReceiptCommandGenerator &generator, const RecordList<BasketLine> &lines,
                   const ProductsByGuid &products, int width, bool blankMissingQuantity) {
    for (const auto &line : lines) {
        if (!line || !isPrintedLine(*line))
            continue;
        // Relies on products having been built from these same lines by productsOfPrintedLines; a
        // line missing from the map would dereference null.
        const Product &product = *products.value(line->productGuid.value_or(QString()));
        const double sell = line->sell.value_or(0.0);
        const double qty = line->qty.value_or(1.0);
        generator.setBold(true);
        // The amount is the plain product, with no discount taken off: a quantity of 2 at 4.5
        // gives 9 even when a discount row follows.
        generator.printLine(ReceiptCommandGenerator::formatColumns(
            textOr(product.name, QStringLiteral("Unkown")), amount(sell * qty), width));
        generator.setBold(false);
        // The test goes back to line->qty because qty has already been defaulted to 1 and no
        // longer tells whether a quantity was given.
        generator.printLine(QString(QStringLiteral("   ") +
                                    (blankMissingQuantity && !line->qty ? QString() : quantity(qty)) +
                                    QStringLiteral(" X ") + amount(sell)));
        // The discount field decides whether the row appears, but the number shown is
        // discountPercentage.
        if (line->discount.value_or(0.0) != 0.0)
            generator.printLine(QString(QStringLiteral("   -") + amount(line->discountPercentage) +
                                        QStringLiteral("% Discount")));
        if (line->note && !line->note->isEmpty())
            generator.printLine(QString(QStringLiteral("   Note: ") + *line->note));
    }
}

void printAdjustmentRows(ReceiptCommandGenerator &generator, const Basket &basket, int width) {
    // Any value other than zero prints, a negative one included.
    if (basket.discount.value_or(0.0) != 0.0)
        generator.printLine(ReceiptCommandGenerator::formatColumns(QStringLiteral("Discount"),
                                                                   amount(basket.discount), width));
    if (basket.tip.value_or(0.0) != 0.0)
        generator.printLine(
            ReceiptCommandGenerator::formatColumns(QStringLiteral("Tip"), amount(basket.tip), width));
}

void printTotalsBlock(ReceiptCommandGenerator &generator, const Basket &basket, int width) {
    generator.setAlignment(2);
    generator.setFontSize(1, 2);
    generator.setBold(true);
    // Each character takes two columns at double width: on a 48-column paper the row is laid out
    // in 24 characters and covers all 48.
    generator.printLine(
        ReceiptCommandGenerator::formatColumns(QStringLiteral("TOTAL"), amount(basket.incl), width / 2));
    generator.setBold(false);
    // Size and alignment must be reset before the separator, which is counted in normal-width
    // characters.
    generator.setFontSize(1, 1);
    generator.setAlignment(0);
    generator.printSeparator(width);
    generator.feedLine();

    const double incl = basket.incl.value_or(0.0);
    const double excl = basket.excl.value_or(0.0);
    generator.printLine(QString(QStringLiteral("Total Excl. = ") + amount(excl)));
    // Taking the difference makes the three rows add up: 11.5 incl. and 10 excl. show 1.5. A
    // missing incl or excl counts as 0.
    generator.printLine(QString(QStringLiteral("Total VAT   = ") + amount(incl - excl)));
    generator.printLine(QString(QStringLiteral("Total Incl. = ") + amount(incl)));
    generator.feedLine();
}

void printReceiptClosing(ReceiptCommandGenerator &generator, const QStringList &footer, int width) {
    if (!footer.isEmpty()) {
        for (const QString &text : footer)
            generator.printLine(text);
        // Belongs to the footer: without footer lines the separator is left out too, so it does
        // not double the one a slip prints before the closing.
        generator.printSeparator(width);
    }
    generator.feedLine();
    generator.setAlignment(1);
    generator.printLine(u"Powered by Vantro 2.0");
    generator.printLine(u"Thank you!");
    generator.feedLine();
    generator.feedLine();
    // Goes last so that the closing lines and the blank lines above stay on this slip.
    generator.cutPaper();
}

} // namespace vantro::slip
