/*
 * Builds the byte stream of one basket's receipt in two stages. First everything to be printed is
 * gathered from the stores into one SaleReceiptData, then the print functions work from that
 * alone, so a failed look-up ends the build before any byte is written. The receipt copy is
 * rendered once and repeated as often as the copies setting asks, with the card slips and an
 * optional drawer kick after it. Title, customer block and tender rows vary with the basket's
 * status, customer and tenders.
 */
#include "printing/sale_receipt.h"

#include "models/basket.h"
#include "models/basket_line.h"
#include "models/community.h"
#include "models/general_setting.h"
#include "models/number_bounds.h"
#include "models/receipt_printer.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/user.h"
#include "platform/log.h"
#include "printing/card_slip.h"
#include "printing/receipt_command_generator.h"
#include "printing/receipt_layout.h"
#include "printing/slip_format.h"

#include <cmath>
#include <limits>

namespace vantro {

namespace {

using slip::amount;
using slip::textOr;

// Everything one receipt prints, looked up once before the first byte is written.
struct SaleReceiptData {
    // Both references point at the arguments of buildReceipt, so this struct must not outlive that
    // call.
    const Basket &basket;
    const RecordList<BasketLine> &lines;
    std::shared_ptr<const Site> site{};
    std::shared_ptr<const User> cashier{};
    std::shared_ptr<const Community> customer{}; // set when the basket names one
    RecordList<const Tender> tenders{};
    slip::ProductsByGuid products{}; // of the printed lines
    slip::ReceiptTexts texts{};
    bool showBalance = false;
    int width = slip::kDefaultLineWidth;
    QString date{};
    QString time{};
};

// A missing status counts as 0 and gets the plain title, as does any number outside 1 to 6.
QString saleTitle(const std::optional<qint64> &status) {
    switch (status.value_or(0)) {
    case 1:
    case 2:
    case 3:
    case 4:
        return QStringLiteral("TAX INVOICE");
    case 5:
        return QStringLiteral("ACCOUNT PAYMENT");
    case 6:
        return QStringLiteral("PETTY CASH RECEIPT");
    default:
        return QStringLiteral("RECEIPT");
    }
}

// Skips null entries; the title must match exactly, case included, and a tender without a title
// matches nothing.
bool hasTenderTitled(const RecordList<const Tender> &tenders, const QString &title) {
    for (const auto &tender : tenders) {
        if (tender && tender->title == title)
            return true;
    }
    return false;
}

SaleReceiptData gatherSaleReceipt(const Basket &basket, const RecordList<BasketLine> &lines,
                                  const ReceiptStores &stores, const ReceiptPrinter &printer) {
    SaleReceiptData data{.basket = basket, .lines = lines};
    data.site = slip::signedInSite(stores.sites);
    data.cashier = slip::cashierOf(basket, stores.users);
    data.products = slip::productsOfPrintedLines(lines, stores.products);
    data.customer = slip::customerOf(basket, stores.communities);
    // Without a guid the list stays empty: the receipt then has no tender rows, no balance rows
    // and no drawer kick on account of a cash tender.
    if (basket.guid)
        data.tenders = stores.tenders.tendersOfBasket(*basket.guid);
    data.texts = slip::receiptTexts(stores.receiptLines);
    // Needs the tenders fetched above: the setting alone does not show the balance, the basket
    // must also have an "Account" tender.
    data.showBalance =
        stores.generalSettings.isSettingEnabled(QStringLiteral("show_account_balance_on_tax_invoices")) &&
        hasTenderTitled(data.tenders, QStringLiteral("Account"));
    data.width = slip::lineWidth(printer);
    // Used for the card slips; the receipt top is handed the basket itself instead.
    data.date = slip::dateText(basket.updatedAt);
    data.time = slip::timeText(basket.updatedAt);
    return data;
}

// The balance before this basket: the balance now, less what this basket put on the account.
double balanceBefore(const Community &customer, const RecordList<const Tender> &tenders) {
    // With a balance now of 150.00 and account tenders of 30.00 and 20.00, the result is 100.00; a
    // missing amount or balance counts as 0.
    double onAccount = 0.0;
    for (const auto &tender : tenders) {
        if (tender && tender->title == QStringLiteral("Account"))
            onAccount += tender->amount.value_or(0.0);
    }
    return customer.currentBalance.value_or(0.0) - onAccount;
}

// The caller must make sure that data.customer is set.
void printCustomerBlock(ReceiptCommandGenerator &generator, const SaleReceiptData &data) {
    const Community &customer = *data.customer;
    generator.feedLine();
    slip::printCustomerRows(generator, customer);
    slip::printAddress(generator, customer.address1, customer.address2, customer.address3, customer.city);
    generator.setAlignment(2);
    if (customer.type == QStringLiteral("0") && data.showBalance) {
        generator.printLine(QString(QStringLiteral("Account Balance Before: ") +
                                    amount(balanceBefore(customer, data.tenders))));
        // currentBalance is taken to include this basket already, so it is printed unchanged.
        generator.printLine(
            QString(QStringLiteral("Account Balance After: ") + amount(customer.currentBalance)));
    }
    generator.setAlignment(0);
    generator.feedLine();
    generator.printSeparator(data.width);
}

void printTenderRows(ReceiptCommandGenerator &generator, const SaleReceiptData &data) {
    const Basket &basket = data.basket;
    generator.setAlignment(2);
    for (const auto &tender : data.tenders) {
        if (!tender)
            continue;
        QString title;
        // Without a customer an account tender falls through to its plain title.
        if (tender->title == QStringLiteral("Account") && data.customer)
            title = QStringLiteral("Account (") +
                    textOr(data.customer->name, QStringLiteral("Unkown Customer")) + QLatin1Char(')');
        else
            title = textOr(tender->title, QStringLiteral("Unknown Method"));
        generator.printLine(QString(title + QStringLiteral(" Tendered: ") + amount(tender->amount)));
    }
    // Both sums come from the basket as stored and are not added up from the rows above.
    generator.printLine(QString(QStringLiteral("Tendered Total: ") + amount(basket.tenderTotal)));
    generator.printLine(QString(QStringLiteral("Change: ") + amount(basket.tenderChange)));
    generator.setAlignment(0);
}

// One copy of the receipt, ending with its cut.
QByteArray buildSaleCopy(const SaleReceiptData &data) {
    const Basket &basket = data.basket;
    const Site &site = *data.site;
    const int width = data.width;
    QByteArray commands;
    ReceiptCommandGenerator generator(commands);

    slip::printReceiptTop(generator,
                          {.title = saleTitle(basket.status),
                           .site = site,
                           .cashier = *data.cashier,
                           .header = data.texts.header,
                           .width = width,
                           .noteRow = true},
                          basket);

    if (data.customer)
        printCustomerBlock(generator, data);

    slip::printItemRows(generator, data.lines, data.products, width);
    generator.printSeparator(width);
    slip::printAdjustmentRows(generator, basket, width);
    slip::printTotalsBlock(generator, basket, width);

    printTenderRows(generator, data);
    generator.feedLine();
    generator.printSeparator(width);
    slip::printReceiptClosing(generator, data.texts.footer, width);
    return commands;
}

} // namespace

int numberOfReceipts(const GeneralSettingSource &settings) {
    int copies = 1;
    const auto setting = settings.firstSetting(QStringLiteral("number_of_receipts"));
    if (setting && setting->value && !setting->value->isEmpty()) {
        const QString &value = *setting->value;
        // A plain decimal only, as the setting's field takes it: "1e1" or "0x10" from an older
        // version or the back end is no number.
        const std::optional<double> parsed = plainDecimalOf(value);
        // Traced: "2.5" becomes 3 and "25" is capped to 10, while "0.4" becomes 0, meets no branch
        // and leaves 1. The 0.0 for a failed parse is only a filler, as the next test catches that
        // case first.
        const double rounded = parsed ? std::round(*parsed) : 0.0;
        // The int limit parts an unusable number from a merely high count: 3000000000 falls back
        // to 1 copy, whereas 25 gives 10.
        if (!parsed || !std::isfinite(rounded) || rounded > double(std::numeric_limits<int>::max())) {
            debugLog(QStringLiteral(
                         "Error parsing numberOfReceipts: Invalid number: \"%1\", using default value 1")
                         .arg(value));
        } else if (rounded > double(kMaxReceiptCopies)) {
            // A mistyped setting must not build a stream no printer or memory can hold.
            debugLog(QStringLiteral("numberOfReceipts: %1 is more than %2 copies, printing %2")
                         .arg(value)
                         .arg(kMaxReceiptCopies));
            copies = kMaxReceiptCopies;
        } else if (rounded >= 1.0) {
            copies = int(rounded);
        }
    }
    debugLog(QStringLiteral("numberOfReceipts: %1").arg(copies));
    return copies;
}

QByteArray buildReceipt(const Basket &basket, const RecordList<BasketLine> &lines,
                        const ReceiptStores &stores, bool openDrawer, const ReceiptPrinter &printer) {
    const SaleReceiptData data = gatherSaleReceipt(basket, lines, stores, printer);
    const int copies = numberOfReceipts(stores.generalSettings);
    // Rendered once, so the copies are byte for byte the same.
    const QByteArray copy = buildSaleCopy(data);

    QByteArray commands;
    ReceiptCommandGenerator generator(commands);
    // buildSaleCopy does not call this, so it has to come before the first copy.
    generator.initializePrinter();
    // Only an estimate to avoid regrowing: 3 copies of 2000 bytes reserve 10098, with 4096 of that
    // for the slips and the kick; a longer stream still grows.
    commands.reserve(2 + copy.size() * copies + 4096);
    for (int i = 0; i < copies; ++i)
        commands.append(copy);

    const CardSlipContext context{basket, *data.site, *data.cashier, data.date, data.time, data.width};
    // The generator and the append above write to the same array, so the call order here is the
    // order on paper.
    printMerchantCopy(generator, context, data.tenders, false);
    printMerchantCopy(generator, context, data.tenders, true);

    // The caller's wish is not enough: a basket paid by card with change 0.0 gets no kick.
    if (openDrawer &&
        (hasTenderTitled(data.tenders, QStringLiteral("Cash")) || basket.tenderChange.value_or(0.0) != 0.0))
        generator.openCashDrawer();
    return commands;
}

} // namespace vantro
