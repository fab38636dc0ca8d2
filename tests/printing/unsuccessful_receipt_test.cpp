// The receipts of a declined card-terminal payment: the golden receipt of a sale and of an account
// payment, the title table, one copy, no drawer kick, the slips that follow and failures.
#include "escpos_text.h"
#include "platform/errors.h"
#include "printing/unsuccessful_receipt.h"
#include "receipt_fixture.h"

#include <functional>
#include <gtest/gtest.h>

using namespace vantro;
using test::ReceiptFixture;

namespace {

// The goldens are written in the form escposText gives, with printer commands as {..} marks. The
// text is cut into three parts so that the sale is top + items + bottom and the account payment is
// top + bottom.
const char *const kDeclinedTop = R"golden({init}{align 1}{size 17}{bold 1}UNSUCCESSFUL TRANSACTION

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

------------------------------------------
Welcome to Corner Shop

------------------------------------------
)golden";

// The rows fill 42 columns. The line amounts 25.00, 30.00 and 60.00 add up to the 115.00 of the
// total row, and the 4.50 is the basket discount set in DeclinedFixture.
const char *const kDeclinedItems = R"golden({bold 1}Flat White                           25.00
{bold 0}   2.0 X 12.50
{bold 1}Croissant                            30.00
{bold 0}   1.0 X 30.00
   -10.00% Discount
   Note: Warm it
{bold 1}Breakfast Combo                      60.00
{bold 0}   1.0 X 60.00
------------------------------------------
Discount                              4.50
)golden";

// Size 16 is double width, so the 21 characters of the TOTAL row take up the same 42 columns as
// the dashed lines. The tax block must agree with it: 100.00 + 15.00 = 115.00.
const char *const kDeclinedBottom = R"golden({align 2}{size 16}{bold 1}TOTAL          115.00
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

// The length is given because the command ends in a zero byte, which a constructor that looks for
// the end of the text would leave out.
const QByteArray kDeclinedCut("\x1d\x56\x42\x00", 4);

// A declined payment on top of the shared receipt data. Tests change the members first and then
// call sale() or account(), which build a new stream from the current state each time.
struct DeclinedFixture : ReceiptFixture {
    Tender reply{TenderFields{.title = "PAX",
                              .mid = "M-100",
                              .tid = "T-7",
                              .cardMasked = "************1234",
                              .resCode = "05",
                              .resDesc = "Do not honour"}};
    // The terminal amount as a text in cents, 25.99 here. It differs from the basket's 115.00 on
    // purpose, so a slip printing the wrong one of the two is noticed.
    QString cents = "2599";

    DeclinedFixture() {
        basket.note = "Table 4"; // never printed here
        basket.discount = 4.5;
        // A value above one, so that the count of cuts would show it if this builder followed the
        // setting.
        setting("number_of_receipts", "3");
        tenders.push_back(test::basketTender("PAX", 115.0)); // stored tenders are not read
    }
    RecordListSources sources() const {
        return RecordListSources({sites, users, communities, products, tenders, receiptLines, settings});
    }
    // The same source object fills several parameters, since it serves the different kinds of
    // record lookups. The account variant takes no lines and one source fewer.
    QByteArray sale() const {
        const auto s = sources();
        return buildUnsuccessfulReceipt(cents, basket, lines, printer, s, s, s, reply, s);
    }
    QByteArray account() const {
        const auto s = sources();
        return buildUnsuccessfulAccountPaymentReceipt(cents, basket, printer, s, s, reply, s);
    }
};

// The receipt up to and including its cut, and the slips after it.
std::pair<QString, QString> splitAtFirstCut(const QByteArray &stream) {
    // The cut belongs to the left part. Without a cut in the stream indexOf gives -1, so the left
    // part is only three bytes long and the comparison with the golden fails.
    const qsizetype at = stream.indexOf(kDeclinedCut) + kDeclinedCut.size();
    return {test::escposText(stream.left(at)), test::escposText(stream.mid(at))};
}

} // namespace

TEST(UnsuccessfulReceipt, GoldenOfADeclinedSaleThenBothSlips) {
    DeclinedFixture f;
    const QByteArray stream = f.sale();
    const auto [receipt, slips] = splitAtFirstCut(stream);
    // Only the first part needs fromUtf8: it makes the sum a QString, to which the plain character
    // pointers can then be added.
    EXPECT_EQ(receipt, QString::fromUtf8(kDeclinedTop) + kDeclinedItems + kDeclinedBottom);
    // One copy whatever "number_of_receipts" says, no drawer kick, then merchant and customer slip.
    EXPECT_EQ(test::countOf(stream, kDeclinedCut), 3);
    // The printer is initialised once at the start; the slips follow in the same stream without a
    // reset.
    EXPECT_EQ(test::countOf(stream, QByteArray("\x1b\x40", 2)), 1);
    EXPECT_EQ(test::countOf(stream, QByteArray("\x1b\x70", 2)), 0);
    EXPECT_TRUE(slips.startsWith("{align 1}TRANSACTION UNSUCCESSFUL\nS-CTM-1\nMerchant Copy\n"))
        << slips.toStdString();
    const qsizetype customer = slips.indexOf("TRANSACTION UNSUCCESSFUL\nS-CTM-1\nCustomer Copy\n");
    EXPECT_GT(customer, 0);
    EXPECT_GT(slips.indexOf("{cut}"), 0);
    EXPECT_LT(slips.indexOf("{cut}"), customer); // the merchant slip is cut before the customer's
    // The row is padded to 42 columns: 6 for "TOTAL:", 31 spaces and 5 for the amount. The status
    // row adds up the same way: 7 + 17 + 18.
    EXPECT_EQ(slips.count("{bold 1}TOTAL:" + QString(31, ' ') + "25.99\n"), 2) << slips.toStdString();
    EXPECT_EQ(slips.count("Status:" + QString(17, ' ') + "05 - Do not honour\n"), 2) << slips.toStdString();
    EXPECT_TRUE(slips.endsWith("{cut}"));
    EXPECT_FALSE(stream.contains("Table 4"));
}

TEST(UnsuccessfulReceipt, AccountPaymentHasNoItems) {
    DeclinedFixture f;
    // Status 5 has the same title as the sale in the title table, so the same golden top can be
    // used.
    f.basket.status = 5;
    const auto [receipt, slips] = splitAtFirstCut(f.account());
    EXPECT_EQ(receipt, QString::fromUtf8(kDeclinedTop) + kDeclinedBottom);
    EXPECT_EQ(slips.count("{bold 1}TOTAL:" + QString(31, ' ') + "25.99\n"), 2);
    EXPECT_TRUE(slips.contains("Customer Copy"));

    // The account payment reads no lines, so a line whose product is gone does not matter.
    f.lines[0]->productGuid = "p-gone";
    EXPECT_NO_THROW(f.account());
    // The sale looks up the product of each line, so the same change that the account payment
    // ignores makes it throw.
    EXPECT_THROW(f.sale(), NoElementError);
}

TEST(UnsuccessfulReceipt, TitleFollowsTheStatus) {
    const std::pair<std::optional<qint64>, QString> cases[] = {
        {1, "UNSUCCESSFUL TRANSACTION"},
        {2, "UNSUCCESSFUL TRANSACTION"},
        {3, "UNSUCCESSFUL TRANSACTION"},
        {5, "UNSUCCESSFUL TRANSACTION"},
        {4, "TAX INVOICE"},
        {6, "PETTY CASH RECEIPT"},
        {0, "RECEIPT"},
        {7, "RECEIPT"},
        {std::nullopt, "RECEIPT"},
    };
    // Both builders are checked against the same table, with a new fixture for each status. In a
    // failure message -1 stands for a basket without a status.
    for (const auto &[status, title] : cases) {
        DeclinedFixture f;
        f.basket.status = status;
        const QString first = "{init}{align 1}{size 17}{bold 1}" + title + "\n";
        EXPECT_TRUE(test::escposText(f.sale()).startsWith(first)) << (status ? *status : -1);
        EXPECT_TRUE(test::escposText(f.account()).startsWith(first)) << (status ? *status : -1);
    }
}

TEST(UnsuccessfulReceipt, AmountTextOfTheSlips) {
    // The text is read as whole cents with an optional sign: "5" becomes 0.05, while an empty or
    // unreadable text becomes 0.00 and does not throw.
    const std::pair<QString, QString> cases[] = {
        {"2599", "25.99"}, {"-2599", "-25.99"}, {"5", "0.05"}, {"", "0.00"}, {"abc", "0.00"},
    };
    for (const auto &[cents, shown] : cases) {
        DeclinedFixture f;
        f.cents = cents;
        const auto [receipt, slips] = splitAtFirstCut(f.sale());
        // The receipt's own total comes from the basket, so it stays the same whatever the
        // terminal amount is.
        EXPECT_TRUE(receipt.contains("TOTAL          115.00\n")) << cents.toStdString();
        // The amount is right-aligned, so the gap depends on its length: 31 spaces before "25.99",
        // 30 before "-25.99" and 32 before "0.05".
        const QString row = "{bold 1}TOTAL:" + QString(42 - 6 - shown.size(), ' ') + shown + "\n";
        EXPECT_EQ(slips.count(row), 2) << cents.toStdString() << "\n" << slips.toStdString();
    }
}

TEST(UnsuccessfulReceipt, FailsWithoutSiteOrCashier) {
    // The first change leaves no signed-in site, the second names a cashier who is not among the
    // users. Either one must stop both builders.
    const std::function<void(DeclinedFixture &)> cases[] = {
        [](DeclinedFixture &f) { f.sites[1]->isSignedIn = false; },
        [](DeclinedFixture &f) { f.basket.cashierGuid = "user-gone"; },
    };
    for (const auto &change : cases) {
        DeclinedFixture f;
        change(f);
        EXPECT_THROW(f.sale(), NoElementError);
        EXPECT_THROW(f.account(), NoElementError);
    }
}

TEST(UnsuccessfulReceipt, ReplyTextsCannotBecomeCommands) {
    DeclinedFixture f;
    // These are the bytes of a drawer kick, with a zero in the middle that QStringLiteral keeps as
    // part of the text.
    f.reply.resDesc = QStringLiteral("\x1b\x70\x00\x32\x32");
    // The first part spells out the cut command. The low byte of U+011D is 0x1d, so a conversion
    // that just dropped the high byte would turn this character into the start of a command.
    f.reply.cardMasked = QStringLiteral("\x1dVB\x00") + QChar(0x011d);
    f.products[0]->name = QStringLiteral("\x1b@");
    const QByteArray stream = f.sale();
    EXPECT_EQ(test::countOf(stream, QByteArray("\x1b\x70", 2)), 0);
    // The three cuts are the builder's own, after the receipt and after the two slips; a fourth
    // would have come from the card text.
    EXPECT_EQ(test::countOf(stream, QByteArray("\x1d\x56", 2)), 3);
    EXPECT_EQ(test::countOf(stream, QByteArray("\x1b\x40", 2)), 1);
    EXPECT_FALSE(test::escposText(stream).contains("{x"));
}
