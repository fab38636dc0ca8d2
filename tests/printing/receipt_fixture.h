// A small shop's records for the receipt tests: one signed-in site, a cashier, products, and a
// basket that each test changes before it builds the stream.
#pragma once

#include "escpos_text.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/community.h"
#include "models/general_setting.h"
#include "models/product.h"
#include "models/receipt_line.h"
#include "models/receipt_printer.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/user.h"
#include "printing/receipt_sources.h"
#include "printing/sale_receipt.h"

#include <QDateTime>
#include <QStringList>

namespace vantro::test {

// Holds the parts of a basket line that few tests need. The default initialisers let a caller name
// just the fields it wants, as in {.parent = "l-3"}; the rest stay unset rather than zero, and a
// discount of 0.0 is therefore a different input from no discount.
struct LineExtras {
    std::optional<double> discount{};
    std::optional<double> discountPercentage{};
    std::optional<QString> note{};
    std::optional<QString> parent{};
};

// Ties the line to "basket-1", the guid of the fixture's basket. Quantity and price are optional
// so that a line can also be made without them.
inline std::shared_ptr<BasketLine> basketLine(const QString &guid, const QString &product,
                                              std::optional<double> qty, std::optional<double> sell,
                                              LineExtras extras = {}) {
    return std::make_shared<BasketLine>(BasketLineFields{.guid = guid,
                                                         .basketGuid = "basket-1",
                                                         .productGuid = product,
                                                         .qty = qty,
                                                         .sell = sell,
                                                         .discount = extras.discount,
                                                         .discountPercentage = extras.discountPercentage,
                                                         .note = extras.note,
                                                         .parent = extras.parent});
}

// The title decides how a tender is treated: "Cash", "Change", "Account" and "PAX" each have
// effects that the tests check. Pass another basket guid to make a tender that belongs to a
// different sale.
inline std::shared_ptr<Tender> basketTender(const QString &title, double amount,
                                            const QString &basket = "basket-1") {
    return std::make_shared<Tender>(TenderFields{.basketGuid = basket, .title = title, .amount = amount});
}

// Each test makes its own fixture, edits the public members and then calls build() or text(),
// which read the members as they stand at that moment. The records in the lists are held by shared
// pointer, so a copied fixture would share them with its source; the basket is held by value.
struct ReceiptFixture {
    // The signed-in site comes second, so code that merely took the first record would print
    // "Other Branch". The text "null" in address3 counts as no value: the golden receipt goes
    // straight from Observatory to Cape Town.
    RecordList<Site> sites{std::make_shared<Site>(SiteFields{.guid = "site-0", .name = "Other Branch"}),
                           std::make_shared<Site>(SiteFields{.guid = "site-1",
                                                             .name = "Corner Shop",
                                                             .address1 = "1 Main Road",
                                                             .address2 = "Observatory",
                                                             .address3 = "null",
                                                             .city = "Cape Town",
                                                             .isSignedIn = true,
                                                             .phoneNumber = "021 555 0101",
                                                             .email = "shop@example.test"})};
    RecordList<User> users{
        std::make_shared<User>(UserFields{.guid = "user-1", .fname = "Thandi", .sname = "Mokoena"})};
    RecordList<Product> products{
        std::make_shared<Product>(ProductFields{.guid = "p-flat", .name = "Flat White"}),
        std::make_shared<Product>(ProductFields{.guid = "p-crois", .name = "Croissant"}),
        std::make_shared<Product>(ProductFields{.guid = "p-combo", .name = "Breakfast Combo"}),
    };
    // The figures fit together: 115.00 less 100.00 gives the printed VAT of 15.00, and 120.00
    // tendered less 115.00 gives the change of 5.00. No customer is set, so the golden receipts
    // have no customer block.
    Basket basket{BasketFields{.guid = "basket-1",
                               .status = 3,
                               .documentNumber = "S-CTM-1",
                               .excl = 100.0,
                               .incl = 115.0,
                               .tenderTotal = 120.0,
                               .tenderChange = 5.0,
                               .cashierGuid = "user-1",
                               .updatedAt = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))}};
    // The three printed lines come to 25.00 + 30.00 + 60.00 = 115.00, the basket's total. Row
    // totals are quantity times price without the discount. The first line has a percentage but a
    // discount amount of zero and so prints no discount row, while the second prints "-10.00%
    // Discount".
    RecordList<BasketLine> lines{
        basketLine("l-1", "p-flat", 2.0, 12.5, {.discount = 0.0, .discountPercentage = 10.0}),
        basketLine("l-2", "p-crois", 1.0, 30.0,
                   {.discount = 3.0, .discountPercentage = 10.0, .note = "Warm it"}),
        basketLine("l-3", "p-combo", 1.0, 60.0),
        // A component of the combo: never printed, so its product is never looked up.
        basketLine("l-4", "p-not-stored", 1.0, 20.0, {.parent = "l-3"}),
    };
    // The last tender belongs to another basket. It must be left out by its basket guid, or the
    // receipt would show a second cash row of 99.00.
    RecordList<Tender> tenders{basketTender("Cash", 120.0), basketTender("Change", -5.0),
                               basketTender("Cash", 99.0, "another-basket")};
    RecordList<Community> communities{};
    // The footer text (top 0) is stored before the header text (top 1), so the value of top has to
    // decide the place, not the order in the list.
    RecordList<ReceiptLine> receiptLines{
        std::make_shared<ReceiptLine>(ReceiptLineFields{.content = "Returns within 30 days", .top = 0}),
        std::make_shared<ReceiptLine>(ReceiptLineFields{.content = "Welcome to Corner Shop", .top = 1}),
    };
    RecordList<GeneralSetting> settings{};
    ReceiptPrinter printer{};

    // Appends a record and does not replace an earlier one with the same key. Order matters when a
    // key is set twice, because the first record is the one used for the number of copies.
    void setting(const QString &key, std::optional<QString> value, qint64 active = 1) {
        settings.push_back(std::make_shared<GeneralSetting>(
            GeneralSettingFields{.setting = key, .value = value, .active = active}));
    }

    QByteArray build(bool openDrawer = false) const {
        // The lists are given by position, so their order must follow the fields they initialise.
        // The object is a named local so that it outlives the call that works on its stores.
        const RecordListSources sources(
            {sites, users, communities, products, tenders, receiptLines, settings});
        return buildReceipt(basket, lines, sources.stores(), openDrawer, printer);
    }
    QString text(bool openDrawer = false) const { return escposText(build(openDrawer)); }
};

// The printed lines of a readable stream (split at line feeds).
inline QStringList printedLines(const QString &text) {
    // Empty parts are kept, so blank rows appear as empty strings and positions in the list match
    // rows on the paper.
    return text.split(QLatin1Char('\n'));
}

} // namespace vantro::test
