// The kitchen ticket: the golden stream, the category filter (variants by their parent's
// category), fallbacks, failures and texts that must not reach the printer as commands.
#include "escpos_text.h"
#include "models/v_category.h"
#include "platform/errors.h"
#include "printing/kitchen_order.h"
#include "receipt_fixture.h"
#include "support/log_capture.h"

#include <functional>
#include <gtest/gtest.h>

using namespace vantro;
using test::ReceiptFixture;

namespace {

// Builds kitchen tickets from a small shop and compares them with a golden text, single rows or
// raw bytes. A test first changes the records in KitchenFixture; kitchen() then puts them into new
// sources and runs buildKitchenOrder, and kitchenText() turns the stream into readable tokens. As
// the sources are made for each call, a change between two calls shows in the second ticket. The
// filter tests reduce a ticket to its item names and read the log for the reason a line was
// printed or skipped.
const char *const kKitchenAt42 = R"golden({init}{align 1}{size 17}{bold 1}S-CTM-1

{size 1}{bold 0}KITCHEN ORDER
{size 0}
{align 0}{bold 1}Date: 05-03-2024            Time: 14:07:09
{bold 0}Store: Corner Shop
Cashier: Thandi Mokoena
Printer: Kitchen Pass

------------------------------------------
{size 16}{bold 1}2.0                             Flat White
{bold 0}{size 0}{size 16}{bold 1}1.0                              Croissant
{bold 0}{size 0}   Note: Warm it
{size 16}{bold 1}1.0                        Breakfast Combo
{bold 0}{size 0}
------------------------------------------
Note: No note

------------------------------------------


{cut})golden";

// The fixture's shop with categories: drinks and bakery; the combo is a variant of a bakery
// product although it is filed under drinks itself.
struct KitchenFixture : ReceiptFixture {
    RecordList<VCategory> categories{
        std::make_shared<VCategory>(VCategoryFields{.guid = "cat-drinks", .name = "Drinks"}),
        std::make_shared<VCategory>(VCategoryFields{.guid = "cat-bakery", .name = "Bakery"}),
    };
    // Fixed, because the date and time row of the golden text is printed from it.
    QDateTime now = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));

    KitchenFixture() {
        printer.description = "Kitchen Pass";
        products[0]->categoryGuid = "cat-drinks";
        products[1]->categoryGuid = "cat-bakery";
        products[2]->categoryGuid = "cat-drinks";
        // With this parent the combo counts as bakery, although its own category is drinks. The
        // two differ so that a test can tell which one was used.
        products[2]->parent = "p-bread";
        // Has to stay the last product: a test removes the parent with pop_back.
        products.push_back(std::make_shared<Product>(
            ProductFields{.guid = "p-bread", .name = "Bread", .categoryGuid = "cat-bakery"}));
    }

    QByteArray kitchen() const {
        RecordListSources::Lists lists{.sites = sites, .users = users, .products = products};
        lists.categories = categories;
        const RecordListSources sources(std::move(lists));
        // One object serves as the source for several kinds of record, which is why it is passed
        // four times.
        return buildKitchenOrder(basket, lines, sources, printer, sources, sources, sources, now);
    }
    QString kitchenText() const { return test::escposText(kitchen()); }
};

QStringList itemNames(const QString &text) {
    QStringList names;
    for (const QString &line : test::printedLines(text)) {
        // Item rows are double width and bold. The heading uses size 17 and does not match. The
        // marker is searched anywhere in the line, since an item after the first begins with the
        // tokens that reset the previous one.
        if (line.contains("{size 16}{bold 1}"))
            names.append(line.section(QLatin1Char(' '), -1).trimmed());
    }
    return names;
}

} // namespace

TEST(KitchenOrder, GoldenForAPrinterOfAllCategories) {
    KitchenFixture f;
    test::LogCapture log;
    EXPECT_EQ(f.kitchenText(), QString::fromUtf8(kKitchenAt42));
    // Counted before the second ticket is built, which would log lines of its own.
    EXPECT_EQ(log.lines().filter("Printed (all categories)}").size(), 3); // not the combo's component
    // An empty category list means the same as an unset one: no filter, and not a printer that
    // prints nothing.
    f.printer.kitchenPrinterCategories = QStringList{};
    EXPECT_EQ(f.kitchenText(), QString::fromUtf8(kKitchenAt42));
}

TEST(KitchenOrder, CategoryFilterRoutesVariantsByTheirParent) {
    // The logged texts are a selection and not the full log: the bakery case names one line
    // although two items print. With "cat-drinks" the combo is skipped, because its parent's
    // category decides.
    struct {
        const char *name;
        QStringList categories;
        QStringList printed;
        QStringList logged;
    } const cases[] = {
        {"drinks: the combo goes by its parent's bakery category",
         {"cat-drinks"},
         {"White"},
         {"Printed: Product: Flat White - Category: Drinks", "Skipped: Product: Croissant - Category: Bakery",
          "Skipped: Product: Breakfast Combo - Category: Bakery"}},
        {"bakery",
         {"cat-bakery"},
         {"Croissant", "Combo"},
         {"Printed: Product: Breakfast Combo - Category: Bakery"}},
        {"both", {"cat-bakery", "cat-drinks"}, {"White", "Croissant", "Combo"}, {}},
        {"no match", {"cat-grill"}, {}, {"Skipped: Product: Flat White - Category: Drinks"}},
    };
    for (const auto &c : cases) {
        KitchenFixture f;
        f.printer.kitchenPrinterCategories = c.categories;
        test::LogCapture log;
        const QString text = f.kitchenText();
        EXPECT_EQ(itemNames(text), c.printed) << c.name;
        for (const QString &line : c.logged)
            EXPECT_TRUE(log.contains(line)) << c.name << ": " << line.toStdString();
        // This message belongs to printers without a filter, so it must not appear even when both
        // categories are chosen and all items print.
        EXPECT_TRUE(log.lines().filter("Printed (all categories)}").isEmpty()) << c.name;
        // Without items the header, both separators and the basket note still print.
        EXPECT_TRUE(text.contains("Printer: Kitchen Pass\n\n" + QString(42, '-'))) << c.name;
        EXPECT_TRUE(
            text.endsWith(QString(42, '-') + "\nNote: No note\n\n" + QString(42, '-') + "\n\n\n{cut}"))
            << c.name;
    }
}

TEST(KitchenOrder, MissingParentFallsBackToTheProductsOwnCategory) {
    KitchenFixture f;
    f.products.pop_back(); // the combo's parent
    f.printer.kitchenPrinterCategories = QStringList{"cat-drinks"};
    // With its parent gone the combo goes by its own drinks category and prints here; with the
    // parent stored, the same filter skips it.
    EXPECT_EQ(itemNames(f.kitchenText()), (QStringList{"White", "Combo"}));
}

TEST(KitchenOrder, RowsAndFallbacks) {
    // A missing quantity prints as "0" and not "0.0": 1 + 31 + 10 characters fill the 42 columns.
    // An unset basket note prints "No note", an empty one prints "Note: " with nothing behind it,
    // while an empty line note drops its row, so the next item follows at once. At 48 columns the
    // gap between date and time grows from 12 to 18 blanks.
    struct {
        const char *name;
        std::function<void(KitchenFixture &)> change;
        QStringList expectedLines; // printed one after the other
    } const cases[] = {
        {"unit and name fill the width",
         [](KitchenFixture &f) {
             f.products[0]->unit = "kg";
             f.products[0]->name = "Coffee";
         },
         {"{size 16}{bold 1}2.0 kg" + QString(30, ' ') + "Coffee"}},
        {"weighed quantity", [](KitchenFixture &f) { f.lines[0]->qty = 2.5; }, {"{size 16}{bold 1}2.5 "}},
        {"no quantity",
         [](KitchenFixture &f) { f.lines[0]->qty.reset(); },
         {"{size 16}{bold 1}0" + QString(31, ' ') + "Flat White"}},
        {"product without name",
         [](KitchenFixture &f) { f.products[0]->name.reset(); },
         {"{size 16}{bold 1}2.0" + QString(33, ' ') + "Unkown"}},
        {"no document number",
         [](KitchenFixture &f) { f.basket.documentNumber.reset(); },
         {"{init}{align 1}{size 17}{bold 1}B-0001"}},
        {"a basket note", [](KitchenFixture &f) { f.basket.note = "Table 4"; }, {"Note: Table 4", ""}},
        {"an empty basket note", [](KitchenFixture &f) { f.basket.note = ""; }, {"Note: ", ""}},
        {"site without name",
         [](KitchenFixture &f) { f.sites[1]->name.reset(); },
         {"{bold 0}Store: Unknown Store"}},
        {"cashier without names",
         [](KitchenFixture &f) { f.users[0] = std::make_shared<User>(UserFields{.guid = "user-1"}); },
         {"Cashier: Unkown Cashier ", "Printer: Kitchen Pass"}},
        {"printer without description",
         [](KitchenFixture &f) { f.printer.description.reset(); },
         {"Printer: Unknown Printer"}},
        {"empty line note",
         [](KitchenFixture &f) { f.lines[1]->note = ""; },
         {"{bold 0}{size 0}{size 16}{bold 1}1.0                        Breakfast Combo"}},
        {"48 characters",
         [](KitchenFixture &f) { f.printer.charactersPerLine = 48; },
         {"{align 0}{bold 1}Date: 05-03-2024                  Time: 14:07:09", "{bold 0}Store: Corner Shop"}},
    };
    for (const auto &c : cases) {
        KitchenFixture f;
        c.change(f);
        const QString text = f.kitchenText();
        // Joining with line breaks demands that the expected lines stand directly below each
        // other; an empty last entry demands a line break after the text.
        EXPECT_TRUE(text.contains(c.expectedLines.join('\n'))) << c.name << "\n" << text.toStdString();
    }
}

TEST(KitchenOrder, FailsWithoutSiteCashierProductOrCategory) {
    // A missing site, cashier, product or category stops the whole ticket, in contrast to a
    // missing name, which has a fallback text.
    struct {
        const char *name;
        std::function<void(KitchenFixture &)> change;
    } const cases[] = {
        {"no signed-in site", [](KitchenFixture &f) { f.sites[1]->isSignedIn = false; }},
        {"cashier not stored", [](KitchenFixture &f) { f.basket.cashierGuid = "user-gone"; }},
        {"product of a printed line not stored",
         [](KitchenFixture &f) { f.lines[1]->productGuid = "p-gone"; }},
        {"category not stored on a filtering printer",
         [](KitchenFixture &f) {
             // The filter has to be set as well, because categories are looked up for a filtering
             // printer only. The pop_back removes bakery, which the croissant needs.
             f.printer.kitchenPrinterCategories = QStringList{"cat-drinks"};
             f.categories.pop_back();
         }},
    };
    for (const auto &c : cases) {
        KitchenFixture f;
        // Applied to a new fixture each time, so one case's change does not carry over.
        c.change(f);
        EXPECT_THROW(f.kitchen(), NoElementError) << c.name;
    }
    KitchenFixture unfiltered; // without categories on the printer none is looked up
    unfiltered.categories.clear();
    EXPECT_NO_THROW(unfiltered.kitchen());
}

TEST(KitchenOrder, RecordTextsCannotBecomeCommands) {
    KitchenFixture f;
    // U+011D has the low byte 0x1D, so cutting it down to one byte in front of "VB" would give the
    // start of a cut command.
    f.products[0]->name = QStringLiteral("Evil\x1bp\x00\x32\x32") + QChar(0x011d) + "VB";
    f.products[0]->unit = QStringLiteral("\x1d\x56");
    f.lines[1]->note = QStringLiteral("\x1b@");
    f.basket.note = QStringLiteral("\x1dVB\x00");
    f.printer.description = QStringLiteral("\x1b\x70\x00\x32\x32");
    const QByteArray stream = f.kitchen();
    EXPECT_EQ(test::countOf(stream, QByteArray("\x1b\x70", 2)), 0);
    // The one match is the ticket's own cut at the end; a second would come from a record text.
    EXPECT_EQ(test::countOf(stream, QByteArray("\x1d\x56", 2)), 1);
    // Likewise, the single reset is the one that opens the ticket, and the line note's "\x1b@"
    // must not add another.
    EXPECT_EQ(test::countOf(stream, QByteArray("\x1b\x40", 2)), 1);
    // escposText writes a byte it cannot name as {xNN}, so finding none shows that no stray
    // control byte got through.
    EXPECT_FALSE(test::escposText(stream).contains("{x"));
}
