// The sale receipt: golden streams at both paper widths, copies, the customer and balance rows,
// fallbacks, the drawer kick and the texts that must not reach the printer as commands.
#include "escpos_text.h"
#include "platform/errors.h"
#include "printing/sale_receipt.h"
#include "receipt_fixture.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace vantro;
using test::ReceiptFixture;

namespace {

// One copy of the fixture's sale, 42 characters a line ("{...}" are commands, see escpos_text.h).
const char *const kSaleAt42 = R"golden({init}{align 1}{size 17}{bold 1}TAX INVOICE

{size 1}Corner Shop
{size 0}{bold 0}S-CTM-1

{align 0}{bold 1}Date: 05-03-2024            Time: 14:07:09
{bold 0}Store: Corner Shop
Email: shop@example.test
Phone: 021 555 0101
Address: 1 Main Road
         Observatory
         Cape Town
Cashier: Thandi Mokoena
Note: 

------------------------------------------
Welcome to Corner Shop

------------------------------------------
{bold 1}Flat White                           25.00
{bold 0}   2.0 X 12.50
{bold 1}Croissant                            30.00
{bold 0}   1.0 X 30.00
   -10.00% Discount
   Note: Warm it
{bold 1}Breakfast Combo                      60.00
{bold 0}   1.0 X 60.00
------------------------------------------
{align 2}{size 16}{bold 1}TOTAL          115.00
{bold 0}{size 0}{align 0}------------------------------------------

Total Excl. = 100.00
Total VAT   = 15.00
Total Incl. = 115.00

{align 2}Cash Tendered: 120.00
Change Tendered: -5.00
Tendered Total: 120.00
Change: 5.00
{align 0}
------------------------------------------
Returns within 30 days
------------------------------------------

{align 1}Powered by Vantro 2.0
Thank you!


{cut})golden";

// The same sale on 48-character paper: wider separators and rows, TOTAL laid out on 24.
const char *const kSaleAt48 = R"golden({init}{align 1}{size 17}{bold 1}TAX INVOICE

{size 1}Corner Shop
{size 0}{bold 0}S-CTM-1

{align 0}{bold 1}Date: 05-03-2024                  Time: 14:07:09
{bold 0}Store: Corner Shop
Email: shop@example.test
Phone: 021 555 0101
Address: 1 Main Road
         Observatory
         Cape Town
Cashier: Thandi Mokoena
Note: 

------------------------------------------------
Welcome to Corner Shop

------------------------------------------------
{bold 1}Flat White                                 25.00
{bold 0}   2.0 X 12.50
{bold 1}Croissant                                  30.00
{bold 0}   1.0 X 30.00
   -10.00% Discount
   Note: Warm it
{bold 1}Breakfast Combo                            60.00
{bold 0}   1.0 X 60.00
------------------------------------------------
{align 2}{size 16}{bold 1}TOTAL             115.00
{bold 0}{size 0}{align 0}------------------------------------------------

Total Excl. = 100.00
Total VAT   = 15.00
Total Incl. = 115.00

{align 2}Cash Tendered: 120.00
Change Tendered: -5.00
Tendered Total: 120.00
Change: 5.00
{align 0}
------------------------------------------------
Returns within 30 days
------------------------------------------------

{align 1}Powered by Vantro 2.0
Thank you!


{cut})golden";

// The length is given because the last byte is zero; without it the array would end before that
// byte and the comparisons would look for a shorter sequence.
const QByteArray kCut("\x1d\x56\x42\x00", 4);
// The zero byte in the middle makes the explicit length necessary here too.
const QByteArray kKick("\x1b\x70\x00\x32\x32", 5);

} // namespace

// The first check leaves the width unset and the second sets 42, which proves that 42 is the
// default. TOTAL is printed double width and so has half the columns: 5 letters, 10 blanks and 6
// digits and point make 21 of 42. The fixture is reused, so building a receipt must leave nothing
// behind that alters the next one.
TEST(SaleReceipt, GoldenAt42And48Characters) {
    ReceiptFixture f;
    EXPECT_EQ(f.text(), QString::fromUtf8(kSaleAt42));
    f.printer.charactersPerLine = 42;
    EXPECT_EQ(f.text(), QString::fromUtf8(kSaleAt42));
    f.printer.charactersPerLine = 48;
    EXPECT_EQ(f.text(), QString::fromUtf8(kSaleAt48));
}

TEST(SaleReceipt, CopiesFollowTheSetting) {
    // The first two bytes initialise the printer and occur once per stream, however many copies
    // follow. Cutting them off leaves the block that is repeated for each copy.
    const QByteArray oneCopy = ReceiptFixture().build().mid(2); // without the one initialisation
    // An empty list of records means that the setting does not exist, which differs from a record
    // without a value. The expected results separate three paths to a single copy: values below
    // one or empty are raised quietly, unreadable ones are logged as parse errors, and a missing
    // record uses the default.
    struct {
        const char *name;
        std::vector<std::pair<std::optional<QString>, qint64>> records; // value, active
        int copies;
        bool parseError;
    } const cases[] = {
        {"no record", {}, 1, false},
        {"2", {{"2", 1}}, 2, false},
        {"0", {{"0", 1}}, 1, false},
        {"-1", {{"-1", 1}}, 1, false},
        {"2.5 rounds half away from zero", {{"2.5", 1}}, 3, false},
        {"1.4", {{"1.4", 1}}, 1, false},
        {"blanks around", {{" 2 ", 1}}, 2, false},
        {"letters", {{"abc", 1}}, 1, true},
        {"NaN", {{"NaN", 1}}, 1, true},
        {"too many to count", {{"1e12", 1}}, 1, true},
        {"10 is the most", {{"10", 1}}, 10, false},
        {"11 is capped", {{"11", 1}}, 10, false},
        {"the largest int is capped", {{"2147483647", 1}}, 10, false},
        {"empty", {{"", 1}}, 1, false},
        {"no value", {{std::nullopt, 1}}, 1, false},
        {"inactive still counts", {{"3", 0}}, 3, false},
        {"the first record wins", {{"2", 0}, {"4", 1}}, 2, false},
    };
    for (const auto &c : cases) {
        ReceiptFixture f;
        // A different setting with a valid number stands first in the list. A lookup that ignored
        // the key would print five copies in each case.
        f.setting("auto_print_receipts", "5");
        for (const auto &[value, active] : c.records)
            f.setting("number_of_receipts", value, active);
        // The capture has to exist before the build, since the messages checked below are written
        // while the receipt is made. A new one for each case keeps messages from adding up.
        test::LogCapture log;
        const QByteArray stream = f.build();
        // Compares the whole stream, so the copies must be identical and have nothing between
        // them. For "2.5" that is the initialisation followed by three equal blocks.
        EXPECT_EQ(stream, QByteArray("\x1b\x40", 2) + oneCopy.repeated(c.copies)) << c.name;
        EXPECT_EQ(test::countOf(stream, kCut), c.copies) << c.name;
        // The logged number is the one actually used, after the default and the cap: 10 for "11"
        // and 1 for "abc".
        EXPECT_TRUE(log.contains(QStringLiteral("numberOfReceipts: %1").arg(c.copies))) << c.name;
        // The message is checked by its beginning and its end, each of which must occur in exactly
        // one log line. The reason in between is left open.
        const bool logged = log.lines().filter("Error parsing numberOfReceipts: ").size() == 1 &&
                            log.lines().filter(", using default value 1").size() == 1;
        // Compares in both directions, so a case such as "0" or an empty value also fails if it
        // logs a parse error.
        EXPECT_EQ(logged, c.parseError) << c.name << "\n" << log.lines().join('\n').toStdString();
        // Works out from the input whether the cap applies. The order of the conditions matters:
        // the size is tested before the first record is read, and the value's presence before it
        // is converted. "1e12" is above 10 but counts as a parse error, so it falls back to one
        // copy and must not log the cap.
        const bool capped = c.records.size() == 1 && c.records[0].first &&
                            c.records[0].first->toDouble() > 10 && !c.parseError;
        EXPECT_EQ(log.lines().filter("copies, printing 10").size(), capped ? 1 : 0) << c.name;
    }
}

// Statuses 1 to 4 share one title, 5 and 6 have their own, and values just outside that range or
// no status at all give the plain "RECEIPT".
TEST(SaleReceipt, TitleFollowsTheStatus) {
    const std::pair<std::optional<qint64>, QString> cases[] = {
        {1, "TAX INVOICE"}, {2, "TAX INVOICE"},     {3, "TAX INVOICE"},
        {4, "TAX INVOICE"}, {5, "ACCOUNT PAYMENT"}, {6, "PETTY CASH RECEIPT"},
        {0, "RECEIPT"},     {7, "RECEIPT"},         {std::nullopt, "RECEIPT"},
    };
    for (const auto &[status, title] : cases) {
        ReceiptFixture f;
        f.basket.status = status;
        // The title is on the first row, behind the commands that centre and enlarge it, so the
        // whole row is compared. In the failure message -1 stands for a missing status.
        EXPECT_EQ(test::printedLines(f.text()).first(), "{init}{align 1}{size 17}{bold 1}" + title)
            << (status ? *status : -1);
    }
}

// Each case removes or changes one value and names the rows that must result. The misspelt
// "Unkown" is part of the expected output and differs from "Unknown", which other fallbacks use,
// so the two cannot be swapped freely. A receipt line with the text "null" still takes up a blank
// row between the separators.
TEST(SaleReceipt, MissingValuesPrintTheirFallbacks) {
    struct {
        const char *name;
        std::function<void(ReceiptFixture &)> change;
        // The rows are joined with line feeds before the search, so they must be adjacent and in
        // this order. The last one may match just the beginning of a longer row.
        QStringList expectedLines; // printed one after the other
        // For a second effect of the same change in another part of the receipt. Left empty it
        // matches any text, so cases that do not need it pass that check.
        QString elsewhere{};       // printed anywhere
    } const cases[] = {
        {"no document number",
         [](ReceiptFixture &f) { f.basket.documentNumber.reset(); },
         {"{size 0}{bold 0}B-0001"}},
        {"no time stamp",
         [](ReceiptFixture &f) { f.basket.updatedAt.reset(); },
         {"{align 0}{bold 1}Date: 00-00-0000            Time: 00:00:00"}},
        {"a note", [](ReceiptFixture &f) { f.basket.note = "Table 4"; }, {"Note: Table 4"}},
        {"site without name",
         [](ReceiptFixture &f) { f.sites[1]->name.reset(); },
         {"{size 1}Unknown Store"},
         "\n{bold 0}Store: Unknown\n"},
        {"site with address line 3",
         [](ReceiptFixture &f) { f.sites[1]->address3 = "Block B"; },
         {"         Observatory", "         Block B", "         Cape Town"}},
        {"cashier without names",
         [](ReceiptFixture &f) { f.users[0] = std::make_shared<User>(UserFields{.guid = "user-1"}); },
         {"Cashier: Unkown ", "Note: "}},
        {"product without name",
         [](ReceiptFixture &f) { f.products[0]->name.reset(); },
         {"{bold 1}Unkown" + QString(31, ' ') + "25.00"}},
        {"line without quantity or price",
         [](ReceiptFixture &f) {
             // A missing quantity counts as one and a missing price as zero, which gives "1.0 X
             // 0.00" and a row total of 0.00.
             f.lines[0]->qty.reset();
             f.lines[0]->sell.reset();
         },
         {"{bold 1}Flat White" + QString(28, ' ') + "0.00", "{bold 0}   1.0 X 0.00"}},
        {"weighed quantity",
         [](ReceiptFixture &f) { f.lines[0]->qty = 0.5; },
         {"{bold 1}Flat White" + QString(28, ' ') + "6.25", "{bold 0}   0.5 X 12.50"}},
        {"discount and tip",
         [](ReceiptFixture &f) {
             // Both rows fill the 42 columns: "Discount" takes 8, the blanks 30 and "4.50" 4;
             // "Tip" takes 3, the blanks 34 and "10.00" 5. Neither row appears in the golden
             // receipt, where the basket has no discount or tip.
             f.basket.discount = 4.5;
             f.basket.tip = 10.0;
         },
         {"Discount" + QString(30, ' ') + "4.50", "Tip" + QString(34, ' ') + "10.00"}},
        {"tender without title",
         [](ReceiptFixture &f) { f.tenders[0]->title.reset(); },
         {"{align 2}Unknown Method Tendered: 120.00"}},
        {"account tender without customer",
         [](ReceiptFixture &f) { f.tenders[0]->title = "Account"; },
         {"{align 2}Account Tendered: 120.00"}},
        {"receipt line of null",
         [](ReceiptFixture &f) { f.receiptLines[0]->content = "null"; },
         {"{align 0}", QString(42, '-'), "", QString(42, '-'), "", "{align 1}Powered by Vantro 2.0"}},
    };
    for (const auto &c : cases) {
        // A new fixture for each case, because the changes write into its records and would
        // otherwise carry over to the next one.
        ReceiptFixture f;
        c.change(f);
        const QString text = f.text();
        EXPECT_TRUE(text.contains(c.expectedLines.join('\n'))) << c.name << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(c.elsewhere)) << c.name;
    }
}

namespace {

// Makes a customer whose type "0" allows balance rows; the tests pass "2" or no type for customers
// that get none. The balance of 150.00 already includes the sale being printed. address2 is left
// unset on purpose of the address check: the customer block keeps an indented blank row for it.
std::shared_ptr<Community> acmeCustomer(std::optional<QString> type = "0") {
    return std::make_shared<Community>(CommunityFields{.guid = "cust-1",
                                                       .name = "Acme Traders",
                                                       .email = "accounts@acme.test",
                                                       .number = "021 000 1111",
                                                       .type = type,
                                                       .currentBalance = 150.0,
                                                       .taxReference = "4123456789",
                                                       .address1 = "2 Dock Road",
                                                       .address3 = "Unit 3",
                                                       .city = "Cape Town"});
}

} // namespace

// The balance before the sale is the stored 150.00 less the 100.00 put on the account, which gives
// 50.00; the balance after it is the stored value itself. The customer block comes between the
// header texts and the product lines.
TEST(SaleReceipt, CustomerBlockWithTheAccountBalance) {
    ReceiptFixture f;
    // Must equal the guid in acmeCustomer(), since the customer is looked up by it; any other
    // value would print the fallback texts.
    f.basket.communityGuid = "cust-1";
    f.basket.tenderTotal = 100.0;
    f.basket.tenderChange = 0.0;
    f.communities = {acmeCustomer()};
    // Replaces the fixture's tenders, including its cash. The exact title "Account" is what puts
    // the customer's name into the tender row and makes the amount count towards the balance.
    f.tenders = {test::basketTender("Account", 100.0)};
    f.setting("show_account_balance_on_tax_invoices", "1");
    const QString sep(42, '-');
    // One joined text checks the order and completeness of the block. It starts with an empty
    // entry so that the match begins with a line feed, and ends with the first product to show
    // that nothing else comes between.
    const QString expected = QStringList{"",
                                         sep,
                                         "",
                                         "Customer: Acme Traders",
                                         "Customer Phone: 021 000 1111",
                                         "Customer Email: accounts@acme.test",
                                         "Customer VAT: 4123456789",
                                         "Address: 2 Dock Road",
                                         "         ",
                                         "         Unit 3",
                                         "         Cape Town",
                                         "{align 2}Account Balance Before: 50.00",
                                         "Account Balance After: 150.00",
                                         "{align 0}",
                                         sep,
                                         "{bold 1}Flat White"}
                                 .join('\n');
    const QString text = f.text();
    EXPECT_TRUE(text.contains(expected)) << text.toStdString();
    EXPECT_TRUE(
        text.contains("\n{align 2}Account (Acme Traders) Tendered: 100.00\nTendered Total: 100.00\n"));
}

// The balance before the sale takes back only what this basket put on the account: a sale paid
// partly in cash must not lower it further.
TEST(SaleReceipt, BalanceRowsAndWhenTheyAreLeftOut) {
    // The rows need an account tender, a customer of type "0" and a setting that is both "1" and
    // active; the last five cases each break one of these. Unlike the number of copies, this
    // setting does not count when inactive.
    struct {
        const char *name;
        std::optional<QString> type;
        // Only account tenders are taken off the 150.00: 60.00 beside cash and change gives 90.00,
        // and 30.00 plus 20.00 gives 100.00. The basket's own tenderTotal stays at 120.00
        // throughout, so a result derived from it would be wrong.
        std::vector<std::pair<QString, double>> tenders;
        std::pair<std::optional<QString>, qint64> setting; // value, active
        QString before;                                    // empty: no balance rows
    } const cases[] = {
        {"account only", "0", {{"Account", 100.0}}, {"1", 1}, "50.00"},
        {"account and cash", "0", {{"Account", 60.0}, {"Cash", 50.0}, {"Change", -10.0}}, {"1", 1}, "90.00"},
        {"two account tenders", "0", {{"Account", 30.0}, {"Account", 20.0}}, {"1", 1}, "100.00"},
        {"setting off", "0", {{"Account", 100.0}}, {"0", 1}, ""},
        {"setting inactive", "0", {{"Account", 100.0}}, {"1", 0}, ""},
        {"no account tender", "0", {{"Cash", 100.0}}, {"1", 1}, ""},
        {"customer without an account", "2", {{"Account", 100.0}}, {"1", 1}, ""},
        {"customer of no type", std::nullopt, {{"Account", 100.0}}, {"1", 1}, ""},
    };
    for (const auto &c : cases) {
        ReceiptFixture f;
        f.basket.communityGuid = "cust-1";
        f.communities = {acmeCustomer(c.type)};
        f.tenders.clear();
        for (const auto &[title, amount] : c.tenders)
            f.tenders.push_back(test::basketTender(title, amount));
        f.setting("show_account_balance_on_tax_invoices", c.setting.first, c.setting.second);
        const QString text = f.text();
        // The customer's details are printed in every case; only the balance rows depend on the
        // conditions.
        EXPECT_TRUE(text.contains("\nCustomer: Acme Traders\n")) << c.name;
        // Without the rows the two alignment commands are still sent, one directly after the
        // other, and the line feed after them remains. Checking this as well as the missing text
        // fixes the layout of the gap.
        if (c.before.isEmpty()) {
            EXPECT_FALSE(text.contains("Account Balance")) << c.name;
            EXPECT_TRUE(text.contains("         Cape Town\n{align 2}{align 0}\n")) << c.name;
        } else {
            // The balance after the sale is 150.00 whatever was tendered, because it is the stored
            // balance; only the one before it is calculated.
            EXPECT_TRUE(text.contains("{align 2}Account Balance Before: " + c.before +
                                      "\nAccount Balance After: 150.00\n{align 0}\n"))
                << c.name << "\n"
                << text.toStdString();
        }
    }
}

// A customer that cannot be found does not stop the receipt, unlike a missing site, cashier or
// product. The block is printed with fallback texts and blank address rows, and the balance rows
// are left out although the setting is on and an account tender exists.
TEST(SaleReceipt, CustomerThatIsNotStored) {
    ReceiptFixture f;
    f.basket.communityGuid = "cust-gone";
    // The list holds a different customer, so the lookup has to compare guids and must not settle
    // for the only record there is.
    f.communities = {acmeCustomer()};
    f.tenders = {test::basketTender("Account", 20.0)};
    f.setting("show_account_balance_on_tax_invoices", "1");
    const QString text = f.text();
    EXPECT_TRUE(text.contains(QStringList{"Customer: Unkown", "Customer Phone: Unkown",
                                          "Customer Email: Unkown", "Customer VAT: Unkown",
                                          "Address: ", "         ", "         ", "{align 2}{align 0}"}
                                  .join('\n')))
        << text.toStdString();
    EXPECT_TRUE(text.contains("{align 2}Account (Unkown) Tendered: 20.00\n"));

    // Now the record exists but has no name. This case has its own text, "Unkown Customer", in
    // both the customer block and the tender row, so a found record without a name can be told
    // from a missing one.
    f.communities = {std::make_shared<Community>(CommunityFields{.guid = "cust-gone"})};
    const QString unnamed = f.text();
    EXPECT_TRUE(unnamed.contains("\nCustomer: Unkown Customer\n"));
    EXPECT_TRUE(unnamed.contains("{align 2}Account (Unkown Customer) Tendered: 20.00\n"));
}

// Two conditions must hold: the caller asks for it, and either a tender titled "Cash" exists or
// the basket records change above zero. A card sale with 5.00 change therefore opens the drawer,
// while a tender titled "Change" does not do so by itself.
TEST(SaleReceipt, DrawerKickOnlyWhenAskedAndCashWasTaken) {
    struct {
        const char *name;
        bool flag;
        std::vector<std::pair<QString, double>> tenders;
        // This is the change recorded on the basket, separate from any tender titled "Change". No
        // value counts as no change.
        std::optional<double> change;
        bool kick;
    } const cases[] = {
        {"not asked, cash", false, {{"Cash", 120.0}, {"Change", -5.0}}, 5.0, false},
        {"not asked, no cash", false, {{"Card", 115.0}}, 0.0, false},
        {"asked, cash", true, {{"Cash", 115.0}}, 0.0, true},
        {"asked, card and change", true, {{"Card", 120.0}}, 5.0, true},
        {"asked, card only", true, {{"Card", 115.0}}, 0.0, false},
        {"asked, card and no change recorded", true, {{"Card", 115.0}}, std::nullopt, false},
        {"asked, only a change tender", true, {{"Change", -5.0}}, 0.0, false},
    };
    for (const auto &c : cases) {
        ReceiptFixture f;
        f.basket.tenderChange = c.change;
        // The fixture's own cash tender has to go first, or the cases without cash would still
        // qualify.
        f.tenders.clear();
        for (const auto &[title, amount] : c.tenders)
            f.tenders.push_back(test::basketTender(title, amount));
        const QByteArray stream = f.build(c.flag);
        EXPECT_EQ(test::countOf(stream, kKick), c.kick ? 1 : 0) << c.name;
        if (c.kick) {
            // The kick comes after the last cut and ends the stream. The sum is converted
            // explicitly because, with Qt's string builder switched on, the plus operator yields a
            // helper type instead of a QByteArray.
            EXPECT_TRUE(stream.endsWith(QByteArray(kCut + kKick))) << c.name;
        }
    }
}

// These records have no fallback: the build throws and the caller gets no stream at all. A basket
// without a cashier guid fails in the same way as one whose cashier is not stored. The product
// rule holds for printed lines only, so the fixture's combo component with its unknown product
// does no harm.
TEST(SaleReceipt, FailsWithoutSiteCashierOrProduct) {
    struct {
        const char *name;
        std::function<void(ReceiptFixture &)> change;
    } const cases[] = {
        {"no signed-in site", [](ReceiptFixture &f) { f.sites[1]->isSignedIn = false; }},
        {"cashier not stored", [](ReceiptFixture &f) { f.basket.cashierGuid = "user-gone"; }},
        {"basket without cashier", [](ReceiptFixture &f) { f.basket.cashierGuid.reset(); }},
        {"product of a printed line not stored",
         [](ReceiptFixture &f) { f.lines[1]->productGuid = "p-gone"; }},
    };
    for (const auto &c : cases) {
        ReceiptFixture f;
        c.change(f);
        // The drawer is requested here and the fixture has a cash tender, so the error must win
        // over a kick that would otherwise be due.
        EXPECT_THROW(f.build(true), NoElementError) << c.name;
    }
}

TEST(SaleReceipt, WithoutHeaderLinesTheSeparatorBeforeThemGoes) {
    ReceiptFixture f;
    // Removes the last record, which is the header text, and keeps the footer. A single separator
    // then stands between the note and the first product instead of two.
    f.receiptLines.pop_back();
    EXPECT_TRUE(f.text().contains("\nNote: \n\n\n" + QString(42, '-') + "\n{bold 1}Flat White"));
    // With the footer gone as well, one of the two separators around it goes too, and the closing
    // text follows after a blank row.
    f.receiptLines.clear();
    EXPECT_TRUE(f.text().contains("\n{align 0}\n" + QString(42, '-') + "\n\n{align 1}Powered by Vantro 2.0"));
}

// Names, notes and receipt lines come from the back office and from customers; nothing in them
// may reach the printer as a command.
TEST(SaleReceipt, RecordTextsCannotKickTheDrawerOrCutThePaper) {
    ReceiptFixture f;
    f.printer.charactersPerLine = 48;
    // A control character becomes one blank, so "Evil", the bytes and the letters between them
    // print as "Evil p 22 VB ". The last two characters have 1b and 1d as their low bytes: cutting
    // them down to one byte would produce command prefixes, so they must become question marks.
    // QStringLiteral keeps the zero characters inside the text.
    f.products[0]->name =
        QStringLiteral("Evil\x1bp\x00\x32\x32\x1dV\x42\x00") + QChar(0x011b) + QChar(0x011d);
    f.lines[1]->note = QStringLiteral("\x1b@\x1b\x61\x02");
    // A line feed is replaced by a blank too, so a note stays on one row and cannot add rows of
    // its own to the receipt.
    f.basket.note = QStringLiteral("Line one\nLine two");
    f.basket.communityGuid = "cust-1";
    f.communities = {acmeCustomer()};
    f.communities[0]->name = QStringLiteral("\u011bp\u011dVB");
    // Record 1 is the header text. Its control characters turn into blanks, which leaves " VB " as
    // a row.
    f.receiptLines[1]->content = QStringLiteral("\x1dVB\x00");
    // A tender titled "PAX" adds two card slips to the stream, which brings the masked card number
    // to the printer through a different part of the code than the receipt itself.
    f.tenders.push_back(test::basketTender("PAX", 1.0));
    f.tenders.back()->cardMasked = QStringLiteral("\x1b\x70\x00\x32\x32");
    // The drawer is not requested, so a kick found in the stream could only have come from one of
    // the texts.
    const QByteArray stream = f.build(false);
    EXPECT_EQ(test::countOf(stream, QByteArray("\x1b\x70", 2)), 0);
    EXPECT_EQ(test::countOf(stream, QByteArray("\x1d\x56", 2)), 3); // one copy, two card slips
    // The receipt and both card slips share a single initialisation; a second one would have come
    // from the line's note.
    EXPECT_EQ(test::countOf(stream, QByteArray("\x1b\x40", 2)), 1);
    const QString text = test::escposText(stream);
    EXPECT_FALSE(text.contains("{x")) << text.toStdString();
    EXPECT_TRUE(text.contains("{bold 1}Evil p 22 VB ??"));
    EXPECT_TRUE(text.contains("   Note:  @ a \n"));
    EXPECT_TRUE(text.contains("\nNote: Line one Line two\n"));
    EXPECT_TRUE(text.contains("\nCustomer: ?p?VB\n"));
    EXPECT_TRUE(text.contains("\n VB \n"));
    // The slip uses the same width as the receipt: 12 characters of label, 31 blanks and the 5 of
    // " p 22" make 48.
    EXPECT_TRUE(text.contains("\nCard Number:" + QString(31, ' ') + " p 22\n")) << text.toStdString();
}
