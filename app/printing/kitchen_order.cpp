/*
 * Turns a basket into the byte stream of a ticket for one kitchen printer. The lookups and the
 * category filter run first and may throw; only afterwards does the generator start writing,
 * working on lines already paired with their products. Those pairs are plain pointers into the
 * caller's lines and the local product map, so both must stay unchanged until the item loop ends.
 * Size, weight and alignment are printer state that lasts until the next command, which is why the
 * set calls around the printed rows depend on their order.
 */
#include "printing/kitchen_order.h"

#include "models/basket.h"
#include "models/basket_line.h"
#include "models/product.h"
#include "models/receipt_printer.h"
#include "models/site.h"
#include "models/user.h"
#include "models/v_category.h"
#include "platform/log.h"
#include "printing/receipt_command_generator.h"
#include "printing/receipt_layout.h"
#include "printing/slip_format.h"

#include <vector>

namespace vantro {

namespace {

using slip::textOr;

// Whether the printer takes this product, logging the decision. The category is looked up only
// when the printer is limited to some.
bool kitchenTakes(const Product &product, const QStringList &printerCategories,
                  const CategorySource &categories, const ProductSource &products) {
    // An empty list means no limit. As this returns before any lookup, a product whose category is
    // not stored still prints here, while on a limited printer it makes the build throw.
    if (printerCategories.isEmpty()) {
        debugLog(QStringLiteral("Printed (all categories)}"));
        return true;
    }
    std::shared_ptr<const Product> parent;
    if (product.parent)
        parent = products.productByGuid(*product.parent);
    // With a stored parent, the product's own category is ignored: a variant in "c2" whose parent
    // is in "c1" prints on a printer limited to "c1". If the parent guid is unknown, the variant
    // falls back to its own category.
    const Product &routing = parent ? *parent : product;
    // A product without a categoryGuid is looked up under an empty guid. When no category comes
    // back, required throws and the whole ticket fails, rather than the line being dropped
    // silently.
    const auto category = slip::required(categories.categoryByGuid(routing.categoryGuid.value_or(QString())));
    const bool taken = printerCategories.contains(category->guid.value_or(QString()));
    debugLog(QString((taken ? QStringLiteral("Printed: Product: ") : QStringLiteral("Skipped: Product: ")) +
                     textOr(product.name) + QStringLiteral(" - Category: ") + textOr(category->name)));
    return taken;
}

} // namespace

QByteArray buildKitchenOrder(const Basket &basket, const RecordList<BasketLine> &lines,
                             const CategorySource &categories, const ReceiptPrinter &printer,
                             const ProductSource &products, const SiteSource &sites,
                             const UserSource &users) {
    return buildKitchenOrder(basket, lines, categories, printer, products, sites, users,
                             QDateTime::currentDateTime());
}

QByteArray buildKitchenOrder(const Basket &basket, const RecordList<BasketLine> &lines,
                             const CategorySource &categories, const ReceiptPrinter &printer,
                             const ProductSource &products, const SiteSource &sites, const UserSource &users,
                             const QDateTime &now) {
    const auto site = slip::signedInSite(sites);
    const auto cashier = slip::cashierOf(basket, users);
    // Covers the lines the filter will later skip as well, so a missing product stops the ticket
    // even if this printer would not have taken the line.
    const slip::ProductsByGuid lineProducts = slip::productsOfPrintedLines(lines, products);
    const QStringList printerCategories = printer.kitchenPrinterCategories.value_or(QStringList());
    // Decided before the first byte so that a missing category leaves no half-built ticket.
    std::vector<std::pair<const BasketLine *, const Product *>> taken;
    for (const auto &line : lines) {
        // Must stay the same test as in productsOfPrintedLines: a line let through here but not
        // there has no map entry, and the dereference below would hit a null pointer.
        if (!line || !slip::isPrintedLine(*line))
            continue;
        // The pointer returned by value() is a temporary, but the map holds its own share of the
        // product, so the reference and the address stored in taken remain valid.
        const Product &product = *lineProducts.value(line->productGuid.value_or(QString()));
        if (kitchenTakes(product, printerCategories, categories, products))
            taken.emplace_back(line.get(), &product);
    }

    const int width = slip::lineWidth(printer);
    QByteArray commands;
    ReceiptCommandGenerator generator(commands);
    generator.initializePrinter();
    generator.setAlignment(1);
    generator.setFontSize(2, 2);
    generator.setBold(true);
    generator.printLine(textOr(basket.documentNumber, QStringLiteral("B-0001")));
    generator.feedLine();
    generator.setFontSize(2, 1);
    generator.setBold(false);
    generator.printLine(u"KITCHEN ORDER");
    generator.setFontSize(1, 1);
    generator.feedLine();

    generator.setAlignment(0);
    generator.setBold(true);
    generator.printLine(ReceiptCommandGenerator::formatColumns(QStringLiteral("Date: ") + slip::dateText(now),
                                                               QStringLiteral("Time: ") + slip::timeText(now),
                                                               width));
    generator.setBold(false);
    generator.printLine(
        QString(QStringLiteral("Store: ") + textOr(site->name, QStringLiteral("Unknown Store"))));
    generator.printLine(QString(QStringLiteral("Cashier: ") +
                                textOr(cashier->fname, QStringLiteral("Unkown Cashier")) + QLatin1Char(' ') +
                                textOr(cashier->sname)));
    generator.printLine(QString(QStringLiteral("Printer: ") +
                                textOr(printer.description, QStringLiteral("Unknown Printer"))));
    generator.feedLine();
    generator.printSeparator(width);

    // When the filter took nothing, this loop is skipped and a ticket with its heading and closing
    // rows but no items is still returned.
    for (const auto &[line, product] : taken) {
        // A missing quantity shows as 0 here, whereas the item rows of the receipt-shaped slips
        // count it as 1.
        const QString qty = line->qty ? slip::quantity(*line->qty) : QStringLiteral("0");
        // Laid out on the full width but printed at double width: the kitchen reads it over two lines.
        generator.setFontSize(1, 2);
        generator.setBold(true);
        generator.printLine(ReceiptCommandGenerator::formatThreeColumns(
            qty, textOr(product->unit, QStringLiteral("  ")), textOr(product->name, QStringLiteral("Unkown")),
            width));
        generator.setBold(false);
        // Back to normal size before the note. The closing rows rely on this too, since a
        // separator of width dashes at double width would run over two lines.
        generator.setFontSize(1, 1);
        if (line->note && !line->note->isEmpty())
            generator.printLine(QString(QStringLiteral("   Note: ") + *line->note));
    }

    generator.feedLine();
    generator.printSeparator(width);
    generator.printLine(QString(QStringLiteral("Note: ") + textOr(basket.note, QStringLiteral("No note"))));
    generator.feedLine();
    generator.printSeparator(width);
    generator.feedLine();
    generator.feedLine();
    generator.cutPaper();
    return commands;
}

} // namespace vantro
