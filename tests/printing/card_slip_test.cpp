// Card-terminal slips: the sale slips after a receipt, their headings, rows and signature rule,
// and the slip of a declined request.
#include "escpos_text.h"
#include "models/basket.h"
#include "models/site.h"
#include "models/tender.h"
#include "models/user.h"
#include "printing/card_slip.h"
#include "printing/receipt_command_generator.h"
#include "receipt_fixture.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace vantro;
using test::ReceiptFixture;

namespace {

// The merchant copy of a signed purchase at 42 characters: the signature row is 43 characters
// and wraps.
const char *const kMerchantSlipAt42 = R"golden({align 1}PURCHASE
S-CTM-1
Merchant Copy
--------------------
{align 0}Date: 05-03-2024            Time: 14:07:09
Merchant ID:                       MID0001
Terminal ID:                           T01
Merchant Name:                 Corner Shop
Invoice Number:                    S-CTM-1
Operator:                   Thandi Mokoena
Merchant Ref:                       RRN123
Authorisation:                        A1B2
Card Number:              ************1234
UUID:                               uuid-a
POS Entry Mode:                        051
Status:                      00 - APPROVED
PIN Statement:                PIN VERIFIED
EMV App ID:                 A0000000031010
EMV TVR:                        0000008000
EMV AID:                    A0000000031010
EMV TSI:                              E800
EMV TC:                              CERT1
CVM Results:                        1E0300
Budget Plan:                            00
{bold 1}TOTAL:                               50.00
{bold 0}
Signature: ________________________________

{align 1}Thank you!

Powered by merrow Payments
{align 0}

{cut})golden";

// An approved reply with the fields of the detail rows filled in. The title "PAX" is what earns a
// tender its slips, and basketGuid has to name the receipt's basket; a test overrides single
// fields afterwards. The default "00" leads to a purchase heading unless the amount is negative.
std::shared_ptr<Tender> paxTender(const QString &uuid, double amount, const QString &transactionType = "00") {
    return std::make_shared<Tender>(TenderFields{.basketGuid = "basket-1",
                                                 .title = "PAX",
                                                 .amount = amount,
                                                 .mid = "MID0001",
                                                 .tid = "T01",
                                                 .rrn = "RRN123",
                                                 .authId = "A1B2",
                                                 .cardMasked = "************1234",
                                                 .resCode = "00",
                                                 .resDesc = "APPROVED",
                                                 .posEntryCode = "051",
                                                 .cvr = "PIN VERIFIED",
                                                 .identifier = "A0000000031010",
                                                 .tvr = "0000008000",
                                                 .statusinfo = "E800",
                                                 .certificate = "CERT1",
                                                 .cvmresults = "1E0300",
                                                 .budgetperiod = "00",
                                                 .transactionType = transactionType,
                                                 .eftuuid = uuid});
}

// The slips of a receipt: what follows the first cut, one entry per slip (each ends with a cut).
QStringList slipsOf(const ReceiptFixture &f) {
    const QString text = f.text();
    // The first cut ends the receipt itself, and 5 is the length of "{cut}", so the text starts
    // with the first slip.
    QStringList parts = text.mid(text.indexOf("{cut}") + 5).split("{cut}");
    parts.removeLast(); // after the last cut
    // split drops its separator; putting it back lets a slip be compared with a golden text that
    // ends in a cut.
    for (QString &part : parts)
        part += "{cut}";
    return parts;
}

// The 19 labels of a merchant copy. A customer copy leaves out EMV TSI, EMV TC and CVM Results,
// which makes 16. The date, total and signature rows are not listed and so are not counted.
const QStringList kDetailLabels = {
    "Merchant ID:",  "Terminal ID:",   "Merchant Name:", "Invoice Number:", "Operator:",
    "Merchant Ref:", "Authorisation:", "Card Number:",   "UUID:",           "POS Entry Mode:",
    "Status:",       "PIN Statement:", "EMV App ID:",    "EMV TVR:",        "EMV AID:",
    "EMV TSI:",      "EMV TC:",        "CVM Results:",   "Budget Plan:"};

// Adds one for a line that starts with a label. No label is the beginning of another, so a line
// counts once at most, and a row repeated by mistake would raise the result.
int detailRows(const QString &slip) {
    int rows = 0;
    for (const QString &line : test::printedLines(slip)) {
        for (const QString &label : kDetailLabels)
            rows += line.startsWith(label) ? 1 : 0;
    }
    return rows;
}

} // namespace

TEST(CardSlip, GoldenMerchantCopy) {
    ReceiptFixture f;
    f.tenders.push_back(paxTender("uuid-a", 50.0));
    const QStringList slips = slipsOf(f);
    // One card tender gives two slips, the merchant copy at index 0 and the customer copy at index
    // 1.
    ASSERT_EQ(slips.size(), 2);
    EXPECT_EQ(slips[0], QString::fromUtf8(kMerchantSlipAt42));
    // Index 26 counts from zero at the heading. "Signature:" has 10 characters and the rule 32,
    // which already fills 42 columns; the blank that is kept between them makes 43.
    EXPECT_EQ(test::printedLines(slips[0])[26].size(), 43); // the wrapping signature row
}

// The slips are grouped by copy and not by tender: both merchant copies come out before the first
// customer copy, and inside a group the tenders keep their order.
TEST(CardSlip, MerchantCopiesFirstThenCustomerCopies) {
    ReceiptFixture f;
    f.tenders.push_back(paxTender("uuid-a", 50.0));
    // A tender titled "Card" gets no slip, although it belongs to the basket.
    f.tenders.push_back(test::basketTender("Card", 10.0));
    f.tenders.push_back(paxTender("uuid-b", 15.0));
    f.tenders.push_back(paxTender("uuid-other", 15.0));
    // Moving the last tender to another basket must keep it off the slips, so two of the tenders
    // remain, with two copies each.
    f.tenders.back()->basketGuid = "another-basket";
    const QStringList slips = slipsOf(f);
    ASSERT_EQ(slips.size(), 4);
    const std::pair<const char *, const char *> expected[] = {{"Merchant Copy", "uuid-a"},
                                                              {"Merchant Copy", "uuid-b"},
                                                              {"Customer Copy", "uuid-a"},
                                                              {"Customer Copy", "uuid-b"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(slips[i].contains(QString("\n") + expected[i].first + "\n")) << i;
        // The blank in front and the line break behind pin the uuid as the right-hand value that
        // ends its row.
        EXPECT_TRUE(slips[i].contains(QString(" ") + expected[i].second + "\n")) << i;
        EXPECT_EQ(detailRows(slips[i]), i < 2 ? 19 : 16) << i;
        EXPECT_TRUE(
            slips[i].endsWith("\n{align 1}Thank you!\n\nPowered by merrow Payments\n{align 0}\n\n{cut}"))
            << i;
    }
    // Only the merchant copy asks for the signature; the customer copy never does.
    EXPECT_TRUE(slips[0].contains("\nSignature: " + QString(32, '_') + "\n"));
    // The tender's CVM result asks for a signature, as slip 0 shows, so this line comes from the
    // kind of copy and not from the card data.
    EXPECT_TRUE(slips[2].contains("{bold 0}\n{align 1}Signature not required\n{align 0}\n"));
    EXPECT_FALSE(slips[2].contains("EMV TSI:") || slips[2].contains("EMV TC:") ||
                 slips[2].contains("CVM Results:"));
}

// Type "20" is looked at before the sign of the amount: "20" with -50.0 is still a refund, while
// "00" with -50.0 is a reversal and gets two extra lines. Zero, a positive amount and missing
// values end as a purchase.
TEST(CardSlip, HeadingFollowsTransactionTypeAndAmount) {
    struct {
        std::optional<QString> transactionType;
        std::optional<double> amount;
        QString heading;
    } const cases[] = {
        {"20", 50.0, "{align 1}REFUND\nS-CTM-1"},
        {"20", -50.0, "{align 1}REFUND\nS-CTM-1"},
        {"00", -50.0,
         "{align 1}REVERSAL\nTransaction was unsuccessful\nReversal Transaction processed\nS-CTM-1"},
        {"00", 0.0, "{align 1}PURCHASE\nS-CTM-1"},
        {std::nullopt, std::nullopt, "{align 1}PURCHASE\nS-CTM-1"},
        {"00", 12.0, "{align 1}PURCHASE\nS-CTM-1"},
    };
    for (const auto &c : cases) {
        ReceiptFixture f;
        // The amount given here is a placeholder; the case sets the type and amount two lines
        // further down, including the unset ones.
        f.tenders = {paxTender("uuid-a", 0.0)};
        f.tenders[0]->transactionType = c.transactionType;
        f.tenders[0]->amount = c.amount;
        const QStringList slips = slipsOf(f);
        ASSERT_EQ(slips.size(), 2);
        // Both copies must open with the same heading, followed directly by the document number.
        for (const QString &slip : slips)
            EXPECT_TRUE(slip.startsWith(c.heading + "\n")) << c.heading.toStdString() << "\n"
                                                           << slip.toStdString();
    }
}

// A CVM result that is not blank decides alone: "5E" with entry mode "901" gives false, although
// "901" with a blank result gives true. The result is trimmed and its case ignored; "5E03" is long
// enough, "5E0" is not. Entry modes count only when the result is missing or blank, and there
// "901" asks for a signature while "90" does not.
TEST(CardSlip, SignatureDecision) {
    struct {
        std::optional<QString> cvm;
        std::optional<QString> posEntry;
        bool signature;
    } const cases[] = {
        {"5E0300", "051", true},
        {"1E0300", std::nullopt, true},
        {"3F0000", "051", true},
        {"1e0300", "051", true},
        {" 5E0300 ", "051", true},
        {"5E03", "051", true},
        {"5E0", "051", false},
        {"5E", "901", false},
        {"1F0302", "901", false},
        {"420300", "801", false},
        {"", "901", true},
        {std::nullopt, "801", true},
        {"", "010", true},
        {"  ", "9010", true},
        {"", "051", false},
        {"", "90", false},
        {std::nullopt, std::nullopt, false},
    };
    // value_or serves the failure message, where it tells a missing value from an empty one.
    for (const auto &c : cases)
        EXPECT_EQ(signatureRequired(c.cvm, c.posEntry), c.signature)
            << c.cvm.value_or("<none>").toStdString() << " / " << c.posEntry.value_or("<none>").toStdString();
}

TEST(CardSlip, SignatureRowAtBothWidths) {
    for (const int width : {42, 48}) {
        ReceiptFixture f;
        f.printer.charactersPerLine = width;
        f.tenders.push_back(paxTender("uuid-a", 50.0));
        const QStringList lines = test::printedLines(slipsOf(f)[0]);
        // At 42 columns nothing is left after 10 + 32 characters, so the minimum of one blank
        // applies; at 48 the 6 spare columns become blanks.
        const QString row = width == 42 ? QString("Signature: " + QString(32, '_'))
                                        : QString("Signature:" + QString(6, ' ') + QString(32, '_'));
        EXPECT_TRUE(lines.contains(row)) << width;
        // The date part has 16 characters and the time part 14, hence width - 30. The {align 0}
        // token is a command and takes no column.
        EXPECT_TRUE(lines.contains("{align 0}Date: 05-03-2024" + QString(width - 30, ' ') + "Time: 14:07:09"))
            << width;
        // "TOTAL:" and "50.00" take 6 + 5 = 11 columns.
        EXPECT_TRUE(lines.contains("{bold 1}TOTAL:" + QString(width - 11, ' ') + "50.00")) << width;
    }
}

TEST(CardSlip, TenderWithoutReplyAndCashierWithoutNames) {
    ReceiptFixture f;
    f.users[0] = std::make_shared<User>(UserFields{.guid = "user-1"});
    // This tender carries none of the reply fields that paxTender fills, yet its title still
    // brings both copies.
    f.tenders = {test::basketTender("PAX", 30.0)};
    const QStringList slips = slipsOf(f);
    ASSERT_EQ(slips.size(), 2);
    const QStringList lines = test::printedLines(slips[0]);
    // Each missing name prints its own fallback word, so the operator shows it twice: 9 + 20 + 13
    // = 42 columns. The spelling is part of the expected output.
    EXPECT_TRUE(lines.contains("Operator:" + QString(20, ' ') + "Unkown Unkown"));
    EXPECT_TRUE(lines.contains("Merchant ID:" + QString(30, ' ')));
    // The code and its description are joined with " - " even when both are empty, and those 3
    // characters count towards the 42 columns.
    EXPECT_TRUE(lines.contains("Status:" + QString(32, ' ') + " - "));
    EXPECT_TRUE(lines.contains("{align 1}Signature not required"));
}

TEST(CardSlip, DeclinedSlips) {
    const Basket basket(BasketFields{.documentNumber = "S-CTM-2"});
    const Site site(SiteFields{.name = "Corner Shop"});
    const User cashier(UserFields{.fname = "Thandi", .sname = "Mokoena"});
    const CardSlipContext context{basket, site, cashier, "05-03-2024", "14:07:09", 42};
    // Amounts come as text in cents: "12345" prints as 123.45 and "-500" keeps its minus sign.
    // Empty text and text that is not a number print 0.00 and do not fail.
    const std::pair<QString, QString> amounts[] = {
        {"12345", "123.45"}, {"-500", "-5.00"}, {"2599", "25.99"}, {"", "0.00"}, {"abc", "0.00"}};
    for (const auto &[cents, total] : amounts) {
        for (const bool customerCopy : {false, true}) {
            QByteArray commands;
            ReceiptCommandGenerator generator(commands);
            // The amount 99.0 matches none of the expected totals, which proves that the total
            // comes from the cents argument. The CVM result would ask for a signature on an
            // approved slip, but the declined one must still print "Signature not required".
            Tender reply(
                TenderFields{.amount = 99.0, .resCode = "51", .resDesc = "DECLINED", .cvmresults = "1E0300"});
            printDeclinedMerchantCopy(generator, context, reply, cents, customerCopy);
            const QString slip = test::escposText(commands);
            EXPECT_TRUE(slip.startsWith("{align 1}TRANSACTION UNSUCCESSFUL\nS-CTM-2\n"))
                << slip.toStdString();
            // "TOTAL:" takes 6 of the 42 columns, so the blanks and the amount share 36.
            EXPECT_TRUE(slip.contains("\n{bold 1}TOTAL:" + QString(36 - total.size(), ' ') + total + "\n"))
                << cents.toStdString();
            // The parts fill the row: 7 for "Status:", 22 blanks and 13 for "51 - DECLINED".
            EXPECT_TRUE(slip.contains("\nStatus:" + QString(22, ' ') + "51 - DECLINED\n"));
            EXPECT_TRUE(slip.endsWith("{bold 0}\n{align 1}Signature not required\n{align 0}\n\n{cut}"))
                << slip.toStdString();
            EXPECT_FALSE(slip.contains("Thank you!"));
            EXPECT_EQ(detailRows(slip), customerCopy ? 16 : 19);
        }
    }
}
