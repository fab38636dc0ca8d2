// The pro-forma slip: the golden stream, the customer block, totals and failures.
#include "escpos_text.h"
#include "platform/errors.h"
#include "printing/pro_forma.h"
#include "receipt_fixture.h"

#include <functional>
#include <gtest/gtest.h>

using namespace vantro;
using test::ReceiptFixture;

namespace {

// The words in braces are printer commands as test::escposText spells them; the rest is printed
// text. A normal line fills 42 characters: "Flat White" (10), 27 spaces and "25.00" (5). TOTAL is
// printed in double width and gets half of that, 5 + 10 + 6 = 21. The space after "Note: " belongs
// to the expected text, so an editor that trims line ends would break the test.
const char *const kProFormaAt42 = R"golden({init}{align 1}{size 17}{bold 1}PRO FORMA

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

------------------------------------------
Returns within 30 days
------------------------------------------

{align 1}Powered by Vantro 2.0
Thank you!


{cut})golden";

// Adds the slip to the shared receipt records. A test changes the records first and then calls
// proForma() or proFormaText(), which work on what the records hold at that moment.
struct ProFormaFixture : ReceiptFixture {
    QByteArray proForma() const {
        // Built anew on each call, so records added between two calls are seen. The one object is
        // passed for each of the sources that buildProForma takes.
        const RecordListSources sources(
            {sites, users, communities, products, tenders, receiptLines, settings});
        return buildProForma(basket, lines, sources, printer, sources, sources, sources, sources);
    }
    QString proFormaText() const { return test::escposText(proForma()); }
};

} // namespace

TEST(ProForma, GoldenWithoutTendersWhateverIsStored) {
    ProFormaFixture f;
    EXPECT_EQ(f.proFormaText(), QString::fromUtf8(kProFormaAt42));
    f.setting("number_of_receipts", "3"); // one slip, whatever the receipts ask for
    // A payment for the full 115.00, which would change the text if the slip listed tenders. The
    // comparison after it allows no difference from the first slip.
    f.tenders.push_back(test::basketTender("PAX", 115.0));
    EXPECT_EQ(f.proFormaText(), QString::fromUtf8(kProFormaAt42));
}

TEST(ProForma, Layout) {
    const QString sep42(42, '-');
    // Each case changes a fresh fixture and names lines that have to appear next to each other in
    // the slip; the rest of the text is not compared.
    struct {
        const char *name;
        std::function<void(ProFormaFixture &)> change;
        QStringList expectedLines; // printed one after the other
    } const cases[] = {
        {"TOTAL laid out on 24 at 48 characters",
         [](ProFormaFixture &f) { f.printer.charactersPerLine = 48; },
         {"{align 2}{size 16}{bold 1}TOTAL" + QString(13, ' ') + "115.00",
          "{bold 0}{size 0}{align 0}" + QString(48, '-')}},
        {"VAT is the difference, not the stored value",
         [](ProFormaFixture &f) { f.basket.vat = 99.0; },
         {"Total Excl. = 100.00", "Total VAT   = 15.00", "Total Incl. = 115.00"}},
        {"no totals count as zero",
         [](ProFormaFixture &f) {
             // Both totals are cleared, so the VAT, as their difference, is 0.00 too. The shorter
             // amount gets more padding: 5 + 12 + 4 is still 21.
             f.basket.excl.reset();
             f.basket.incl.reset();
         },
         {"{align 2}{size 16}{bold 1}TOTAL" + QString(12, ' ') + "0.00", "{bold 0}{size 0}{align 0}" + sep42,
          "", "Total Excl. = 0.00", "Total VAT   = 0.00", "Total Incl. = 0.00"}},
        {"discount and tip",
         [](ProFormaFixture &f) {
             // Both amounts are printed above the total without being worked into it: TOTAL stays
             // at 115.00.
             f.basket.discount = 4.5;
             f.basket.tip = 10.0;
         },
         {sep42, "Discount" + QString(30, ' ') + "4.50", "Tip" + QString(34, ' ') + "10.00",
          "{align 2}{size 16}{bold 1}TOTAL          115.00"}},
        {"a note",
         [](ProFormaFixture &f) { f.basket.note = "Deliver Friday"; },
         {"Note: Deliver Friday", ""}},
        {"no time stamp",
         [](ProFormaFixture &f) { f.basket.updatedAt.reset(); },
         {"{align 0}{bold 1}Date: 00-00-0000            Time: 00:00:00"}},
        {"no document number",
         [](ProFormaFixture &f) { f.basket.documentNumber.reset(); },
         {"{size 0}{bold 0}B-0001"}},
        {"deleted receipt lines never print",
         [](ProFormaFixture &f) {
             // With the welcome text gone, the separator above it goes as well. The blank lines
             // and one separator stay in front of the first product.
             for (const auto &line : f.receiptLines)
                 line->deletedAt = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
         },
         {"Note: ", "", "", sep42, "{bold 1}Flat White"}},
        {"stored customer",
         [](ProFormaFixture &f) {
             // Has to equal the guid of the record below, otherwise the customer counts as not
             // stored, which is a case of its own further down.
             f.basket.communityGuid = "cust-1";
             // The second address line is left unset, and the slip still keeps its place with a
             // line of nine spaces. City and balance are filled in, yet the expected block has no
             // line for them.
             f.communities = {std::make_shared<Community>(CommunityFields{.guid = "cust-1",
                                                                          .name = "Acme Traders",
                                                                          .email = "accounts@acme.test",
                                                                          .number = "021 000 1111",
                                                                          .type = "0",
                                                                          .currentBalance = 150.0,
                                                                          .taxReference = "4123456789",
                                                                          .address1 = "2 Dock Road",
                                                                          .address3 = "Unit 3",
                                                                          .city = "Cape Town"})};
         },
         {"", sep42, "", "Customer: Acme Traders", "Customer Phone: 021 000 1111",
          "Customer Email: accounts@acme.test", "Customer VAT: 4123456789", "Address: 2 Dock Road",
          "         ", "         Unit 3", "", sep42, "{bold 1}Flat White"}},
        {"a missing quantity prints as empty text and counts as one",
         [](ProFormaFixture &f) { f.lines[1]->qty.reset(); },
         {"{bold 1}Croissant                            30.00", "{bold 0}    X 30.00"}},
        {"customer not stored",
         [](ProFormaFixture &f) { f.basket.communityGuid = "cust-gone"; },
         {"Customer: Unkown", "Customer Phone: Unkown", "Customer Email: Unkown", "Customer VAT: Unkown",
          "Address: ", "         ", "", sep42}},
    };
    for (const auto &c : cases) {
        ProFormaFixture f;
        c.change(f);
        const QString text = f.proFormaText();
        // Joining with newlines makes the order and the absence of lines in between part of the
        // check. As this is a substring search, the last entry may be just the start of a printed
        // line, as with "{bold 1}Flat White".
        EXPECT_TRUE(text.contains(c.expectedLines.join('\n'))) << c.name << "\n" << text.toStdString();
    }
    // Without a customer on the basket the whole block is left out, headings included.
    ProFormaFixture plain;
    EXPECT_FALSE(plain.proFormaText().contains("Customer"));
}

TEST(ProForma, FailsWithoutSiteCashierOrProduct) {
    // Each change breaks one link: no site is signed in, the cashier's guid matches no user, or
    // the third line points to no product. A single missing product fails the whole slip; its line
    // is not skipped.
    const std::function<void(ProFormaFixture &)> cases[] = {
        [](ProFormaFixture &f) { f.sites[1]->isSignedIn = false; },
        [](ProFormaFixture &f) { f.basket.cashierGuid = "user-gone"; },
        [](ProFormaFixture &f) { f.lines[2]->productGuid = "p-gone"; },
    };
    for (const auto &change : cases) {
        ProFormaFixture f;
        change(f);
        EXPECT_THROW(f.proForma(), NoElementError);
    }
}

TEST(ProForma, RecordTextsCannotBecomeCommands) {
    ProFormaFixture f;
    // U+011D is a letter, but its low byte is 0x1d. A conversion that kept just that byte would
    // turn it and the "V" after it into GS V, the cut command. The literal before it holds ESC p,
    // the drawer command, with a NUL inside that QStringLiteral keeps.
    f.products[0]->name = QStringLiteral("Evil\x1bp\x00\x32\x32") + QChar(0x011d) + "VB";
    // A customer that is not stored still prints a block, so the stream under test contains that
    // part as well.
    f.basket.communityGuid = "cust-gone";
    f.basket.note = QStringLiteral("\x1b@");
    f.receiptLines[0]->content = QStringLiteral("\x1dVB\x00");
    const QByteArray stream = f.proForma();
    // The slip has no drawer command of its own, so a single match would have come from the
    // product name.
    EXPECT_EQ(test::countOf(stream, QByteArray("\x1b\x70", 2)), 0);
    // The one match is the slip's own cut at the end; the product name and the receipt line must
    // not add to it.
    EXPECT_EQ(test::countOf(stream, QByteArray("\x1d\x56", 2)), 1);
    // The one match is the initialisation at the start; the note holds the same two bytes and
    // would make it two.
    EXPECT_EQ(test::countOf(stream, QByteArray("\x1b\x40", 2)), 1);
    EXPECT_FALSE(test::escposText(stream).contains("{x"));
}
