#include "printing/sale_receipt.h"

#include "blocs/bloc.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/community.h"
#include "models/general_setting.h"
#include "models/product.h"
#include "models/receipt_printer.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/user.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "printing/card_slip.h"
#include "printing/receipt_command_generator.h"
#include "printing/slip_format.h"

#include <cmath>
#include <limits>

namespace vantro {

namespace {

using slip::amount;
using slip::textOr;

// Everything one receipt prints, looked up once before the first byte is written.
struct SaleReceiptData {
    const Basket &basket;
    const RecordList<BasketLine> &lines;
    std::shared_ptr<const Site> site{};
    std::shared_ptr<const User> cashier{};
    std::shared_ptr<const Community> customer{}; // set when the basket names one
    RecordList<const Tender> tenders{};
    QHash<QString, std::shared_ptr<const Product>> products{}; // of the printed lines
    slip::ReceiptTexts texts{};
    bool showBalance = false;
    int width = slip::kDefaultLineWidth;
    QString date{};
    QString time{};
};

template <class T> std::shared_ptr<const T> saleRequired(std::shared_ptr<const T> record) {
    if (!record)
        throw NoElementError(QString::fromLatin1(kNoElementText));
    return record;
}

bool isPrintedLine(const BasketLine &line) {
    return !line.parent || line.parent->isEmpty();
}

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
    data.site = saleRequired(stores.sites.signedInSite());
    data.cashier = saleRequired(stores.users.userByGuid(basket.cashierGuid.value_or(QString())));
    for (const auto &line : lines) {
        if (!line || !isPrintedLine(*line))
            continue;
        const QString guid = line->productGuid.value_or(QString());
        if (!data.products.contains(guid))
            data.products.insert(guid, saleRequired(stores.products.productByGuid(guid)));
    }
    if (basket.communityGuid) {
        data.customer = stores.communities.communityByGuid(*basket.communityGuid);
        if (!data.customer)
            data.customer =
                std::make_shared<const Community>(CommunityFields{.name = QStringLiteral("Unkown")});
    }
    if (basket.guid)
        data.tenders = stores.tenders.tendersOfBasket(*basket.guid);
    data.texts = slip::receiptTexts(stores.receiptLines);
    data.showBalance =
        stores.generalSettings.isSettingEnabled(QStringLiteral("show_account_balance_on_tax_invoices")) &&
        hasTenderTitled(data.tenders, QStringLiteral("Account"));
    data.width = slip::lineWidth(printer);
    data.date = slip::dateText(basket.updatedAt);
    data.time = slip::timeText(basket.updatedAt);
    return data;
}

// The balance before this basket: the balance now, less what this basket put on the account.
double balanceBefore(const Community &customer, const RecordList<const Tender> &tenders) {
    double onAccount = 0.0;
    for (const auto &tender : tenders) {
        if (tender && tender->title == QStringLiteral("Account"))
            onAccount += tender->amount.value_or(0.0);
    }
    return customer.currentBalance.value_or(0.0) - onAccount;
}

void printCustomerBlock(ReceiptCommandGenerator &generator, const SaleReceiptData &data) {
    const Community &customer = *data.customer;
    const QString unknown = QStringLiteral("Unkown");
    generator.feedLine();
    generator.printLine(
        QString(QStringLiteral("Customer: ") + textOr(customer.name, QStringLiteral("Unkown Customer"))));
    generator.printLine(QString(QStringLiteral("Customer Phone: ") + textOr(customer.number, unknown)));
    generator.printLine(QString(QStringLiteral("Customer Email: ") + textOr(customer.email, unknown)));
    generator.printLine(QString(QStringLiteral("Customer VAT: ") + textOr(customer.taxReference, unknown)));
    slip::printAddress(generator, customer.address1, customer.address2, customer.address3, customer.city);
    generator.setAlignment(2);
    if (customer.type == QStringLiteral("0") && data.showBalance) {
        generator.printLine(QString(QStringLiteral("Account Balance Before: ") +
                                    amount(balanceBefore(customer, data.tenders))));
        generator.printLine(
            QString(QStringLiteral("Account Balance After: ") + amount(customer.currentBalance)));
    }
    generator.setAlignment(0);
    generator.feedLine();
    generator.printSeparator(data.width);
}

void printItemRows(ReceiptCommandGenerator &generator, const SaleReceiptData &data) {
    for (const auto &line : data.lines) {
        if (!line || !isPrintedLine(*line))
            continue;
        const Product &product = *data.products.value(line->productGuid.value_or(QString()));
        const double sell = line->sell.value_or(0.0);
        const double qty = line->qty.value_or(1.0);
        generator.setBold(true);
        generator.printLine(ReceiptCommandGenerator::formatColumns(
            textOr(product.name, QStringLiteral("Unkown")), amount(sell * qty), data.width));
        generator.setBold(false);
        generator.printLine(
            QString(QStringLiteral("   ") + slip::quantity(qty) + QStringLiteral(" X ") + amount(sell)));
        if (line->discount.value_or(0.0) != 0.0)
            generator.printLine(QString(QStringLiteral("   -") + amount(line->discountPercentage) +
                                        QStringLiteral("% Discount")));
        if (line->note && !line->note->isEmpty())
            generator.printLine(QString(QStringLiteral("   Note: ") + *line->note));
    }
}

void printTenderRows(ReceiptCommandGenerator &generator, const SaleReceiptData &data) {
    const Basket &basket = data.basket;
    generator.setAlignment(2);
    for (const auto &tender : data.tenders) {
        if (!tender)
            continue;
        QString title;
        if (tender->title == QStringLiteral("Account") && data.customer)
            title = QStringLiteral("Account (") +
                    textOr(data.customer->name, QStringLiteral("Unkown Customer")) + QLatin1Char(')');
        else
            title = textOr(tender->title, QStringLiteral("Unknown Method"));
        generator.printLine(QString(title + QStringLiteral(" Tendered: ") + amount(tender->amount)));
    }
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

    generator.setAlignment(1);
    generator.setFontSize(2, 2);
    generator.setBold(true);
    generator.printLine(saleTitle(basket.status));
    generator.feedLine();
    generator.setFontSize(2, 1);
    generator.printLine(textOr(site.name, QStringLiteral("Unknown Store")));
    generator.setFontSize(1, 1);
    generator.setBold(false);
    generator.printLine(textOr(basket.documentNumber, QStringLiteral("B-0001")));
    generator.feedLine();

    generator.setAlignment(0);
    slip::printStoreRows(generator, site, *data.cashier, data.date, data.time, width);
    generator.printLine(QString(QStringLiteral("Note: ") + textOr(basket.note)));
    generator.feedLine();
    if (!data.texts.header.isEmpty()) {
        generator.printSeparator(width);
        for (const QString &text : data.texts.header)
            generator.printLine(text);
    }
    generator.feedLine();
    generator.printSeparator(width);

    if (data.customer)
        printCustomerBlock(generator, data);

    printItemRows(generator, data);
    generator.printSeparator(width);
    if (basket.discount.value_or(0.0) != 0.0)
        generator.printLine(ReceiptCommandGenerator::formatColumns(QStringLiteral("Discount"),
                                                                   amount(basket.discount), width));
    if (basket.tip.value_or(0.0) != 0.0)
        generator.printLine(
            ReceiptCommandGenerator::formatColumns(QStringLiteral("Tip"), amount(basket.tip), width));

    // Double width: the row is laid out on half the characters so that it fills the paper.
    generator.setAlignment(2);
    generator.setFontSize(1, 2);
    generator.setBold(true);
    generator.printLine(
        ReceiptCommandGenerator::formatColumns(QStringLiteral("TOTAL"), amount(basket.incl), width / 2));
    generator.setBold(false);
    generator.setFontSize(1, 1);
    generator.setAlignment(0);
    generator.printSeparator(width);
    generator.feedLine();

    const double incl = basket.incl.value_or(0.0);
    const double excl = basket.excl.value_or(0.0);
    generator.printLine(QString(QStringLiteral("Total Excl. = ") + amount(excl)));
    generator.printLine(QString(QStringLiteral("Total VAT   = ") + amount(incl - excl)));
    generator.printLine(QString(QStringLiteral("Total Incl. = ") + amount(incl)));
    generator.feedLine();

    printTenderRows(generator, data);
    generator.feedLine();
    generator.printSeparator(width);
    if (!data.texts.footer.isEmpty()) {
        for (const QString &text : data.texts.footer)
            generator.printLine(text);
        generator.printSeparator(width);
    }
    generator.feedLine();
    generator.setAlignment(1);
    generator.printLine(u"Powered by Vantro 2.0");
    generator.printLine(u"Thank you!");
    generator.feedLine();
    generator.feedLine();
    generator.cutPaper();
    return commands;
}

} // namespace

int numberOfReceipts(const GeneralSettingSource &settings) {
    int copies = 1;
    const auto setting = settings.firstSetting(QStringLiteral("number_of_receipts"));
    if (setting && setting->value && !setting->value->isEmpty()) {
        const QString &value = *setting->value;
        bool ok = false;
        const double parsed = value.toDouble(&ok);
        const double rounded = std::round(parsed);
        if (!ok || !std::isfinite(rounded) || rounded > double(std::numeric_limits<int>::max())) {
            debugLog(QStringLiteral(
                         "Error parsing numberOfReceipts: Invalid number: \"%1\", using default value 1")
                         .arg(value));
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
    const QByteArray copy = buildSaleCopy(data);

    QByteArray commands;
    ReceiptCommandGenerator generator(commands);
    generator.initializePrinter();
    commands.reserve(2 + copy.size() * copies + 4096);
    for (int i = 0; i < copies; ++i)
        commands.append(copy);

    const CardSlipContext context{basket, *data.site, *data.cashier, data.date, data.time, data.width};
    printMerchantCopy(generator, context, data.tenders, false);
    printMerchantCopy(generator, context, data.tenders, true);

    if (openDrawer &&
        (hasTenderTitled(data.tenders, QStringLiteral("Cash")) || basket.tenderChange.value_or(0.0) != 0.0))
        generator.openCashDrawer();
    return commands;
}

} // namespace vantro
