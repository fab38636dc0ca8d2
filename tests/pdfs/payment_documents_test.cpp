/*
 * Checks how an account payment or a petty-cash pay-out goes from a stored basket to a DTO, from
 * there to PDF bytes, and finally to a file handed to an opener. The tests start from a
 * SaleFixture shop, change the records a case needs, and run it through prepareAccount or
 * preparePayOut. Data tests inspect the DTO; PDF tests pass it to the generator and read the pages
 * back through ReadPdf, whose text comes from the external pdftotext program. If that program
 * cannot deliver, the text is empty, so checks that something is absent are paired with checks
 * that something else is present.
 */
#include "pdf_reading.h"
#include "pdfs/payment_document_data.h"
#include "pdfs/payment_documents.h"
#include "pdfs/pdf_viewer.h"
#include "sale_fixture.h"
#include "support/temp_dir.h"
#include "viewer_fakes.h"

#include <gtest/gtest.h>

using namespace vantro;
using vantro::test::ReadPdf;
using vantro::test::runTask;
using vantro::test::SaleFixture;
using vantro::test::saleTender;

namespace {

// An account payment of 1234.50 by the shop's customer.
SaleFixture accountPayment() {
    SaleFixture shop;
    shop.basket.status = 5;
    shop.basket.documentNumber = "AP-7";
    shop.basket.incl = 1234.5;
    shop.basket.note = "March statement";
    // The same basket field names the paying customer here and the receiving supplier in payOut;
    // only the status and the guid tell the two apart.
    shop.basket.communityGuid = "cust-1";
    return shop;
}

// A pay-out of 50 to the supplier.
SaleFixture payOut() {
    SaleFixture shop;
    shop.basket.status = 6;
    shop.basket.documentNumber = "PC-3";
    // Negative because money leaves the till. The sign is kept all the way: the DTO holds -50 and
    // the receipt prints -50.00.
    shop.basket.incl = -50.0;
    shop.basket.note = "Milk for the staff room";
    shop.basket.communityGuid = "supp-1";
    return shop;
}

AccountPaymentDTO prepareAccount(const SaleFixture &shop) {
    // Held in a local so that it outlives the task, which runTask finishes before this function
    // returns.
    const auto sources = shop.sources();
    return runTask(prepareAccountPaymentData(shop.basket, sources->stores()));
}

PayoutReceiptDTO preparePayOut(const SaleFixture &shop) {
    const auto sources = shop.sources();
    return runTask(preparePayOutReceiptData(shop.basket, sources->stores()));
}

// Builds a tender with card-terminal details on basket sale-1, the guid the account payment also
// has. The title is a parameter because it decides whether slips are printed: "PAX" adds two
// pages, "pax" adds none.
std::shared_ptr<Tender> cardTender(const QString &title, double amount) {
    return std::make_shared<Tender>(
        test::terminalFields({.basketGuid = "sale-1", .title = title, .amount = amount}));
}

} // namespace

TEST(AccountPaymentData, ResolvesThePaymentFromTheStores) {
    SaleFixture shop = accountPayment();
    // The first two tenders add up to the basket's 1234.50. The third hangs on another basket and
    // must be filtered out, which is why two are expected below.
    shop.tenders = {saleTender("Cash", 1000, "tt-cash"), saleTender("Account", 234.5, "tt-account"),
                    saleTender("Cash", 9, "tt-cash", "other-basket")};
    const AccountPaymentDTO dto = prepareAccount(shop);
    EXPECT_EQ(dto.basketGuid, "sale-1");
    EXPECT_EQ(dto.documentNumber, "AP-7");
    EXPECT_EQ(dto.siteName, "Corner Shop");
    EXPECT_EQ(dto.companyName, "Corner Trading");
    // The DTO joins the address lines with two spaces and uses a comma only within a line; the PDF
    // test further down finds the same four parts on lines of their own.
    EXPECT_EQ(dto.siteAddress, "12 Main Road  Block B  Springfield, North  ZA, 8001");
    EXPECT_EQ(dto.siteEmail, "shop@example.test");
    EXPECT_EQ(dto.siteRegistrationNumber, "REG-2020/1");
    EXPECT_EQ(dto.cashierName, "Thandi Mokoena");
    EXPECT_EQ(dto.customerName, "Doe Holdings");
    EXPECT_EQ(dto.customerFullName, "Jane Doe");
    EXPECT_EQ(dto.reference, "March statement");
    EXPECT_DOUBLE_EQ(dto.amount, 1234.5);
    EXPECT_EQ(dto.paymentMethod, "Cash") << "the first tender's type";
    // Asserted rather than expected, because the next check indexes the second tender.
    ASSERT_EQ(dto.tenders.size(), 2u);
    EXPECT_EQ(dto.tenders[1].get(), shop.tenders[1].get()) << "the stored records themselves";
    EXPECT_EQ(dto.saleDate, shop.basket.createdAt);
}

// The method is the name of the first tender's type, looked up by guid among the stored tender
// types. Any gap on that path gives "Unknown"; there is no falling back to a later tender or to
// the tender's own title.
TEST(AccountPaymentData, PaymentMethodFallsBackToUnknown) {
    struct Case {
        const char *name;
        RecordList<Tender> tenders;
        QString expected;
    };
    // A type that is found but has no name, to tell that case apart from a guid that finds
    // nothing. It is added to the fresh shop of each case below.
    auto nameless = std::make_shared<TenderType>(TenderTypeFields{.guid = "tt-nameless"});
    const Case cases[] = {
        {"no tender", {}, "Unknown"},
        {"a type that is not stored", {saleTender("Voucher", 10, "tt-gone")}, "Unknown"},
        {"a type without a name", {saleTender("Voucher", 10, "tt-nameless")}, "Unknown"},
        {"only the first tender counts",
         {saleTender("Cash", 10, "tt-gone"), saleTender("Account", 10, "tt-account")},
         "Unknown"},
        {"the type's name, not the tender's title", {saleTender("Till cash", 10, "tt-cash")}, "Cash"},
    };
    for (const Case &c : cases) {
        SaleFixture shop = accountPayment();
        shop.tenderTypes.push_back(nameless);
        shop.tenders = c.tenders;
        EXPECT_EQ(prepareAccount(shop).paymentMethod, c.expected) << c.name;
    }
}

TEST(AccountPaymentData, MissingRecordsGiveTheFallbacks) {
    SaleFixture shop;
    // Replaces the whole basket, so its guid, customer, amount and date are all unset. The shop's
    // records are still stored, but nothing in the basket points at them.
    shop.basket = BasketFields{.status = 5};
    // Taken before preparing, so it is a lower bound for a date filled in from the clock. The
    // check allows equality, as both readings can fall in the same millisecond.
    const QDateTime before = QDateTime::currentDateTime();
    const AccountPaymentDTO dto = prepareAccount(shop);
    EXPECT_EQ(dto.basketGuid, "");
    EXPECT_EQ(dto.siteName, "Unknown Store");
    EXPECT_EQ(dto.companyName, "Unknown Company");
    EXPECT_EQ(dto.cashierName, "Unknown Cashier ");
    EXPECT_EQ(dto.customerName, "");
    // The full name keeps its joining space even without a customer, unlike paidOutTo on the
    // pay-out, which is empty when there is no recipient.
    EXPECT_EQ(dto.customerFullName, " ");
    EXPECT_EQ(dto.siteAddress, "");
    EXPECT_DOUBLE_EQ(dto.amount, 0);
    EXPECT_GE(dto.saleDate, before) << "no createdAt: the time of preparation";
}

// The two names are joined by a space that stays when one is missing: "Sam" alone gives "Sam " and
// "Supplier" alone gives " Supplier". Only when both are missing or empty is the result empty,
// which lets the PDF leave the block out.
TEST(PayOutReceiptData, PaidOutToFromTheRecipientsNames) {
    struct Case {
        const char *name;
        // Unset means the basket names nobody; "supp-gone" names someone who is not stored. Both
        // cases still put names on the supplier's record, showing that the names are reached only
        // through the guid.
        std::optional<QString> recipient;
        std::optional<QString> fname;
        std::optional<QString> sname;
        QString expected;
    };
    const Case cases[] = {
        {"both names", "supp-1", "Sam", "Supplier", "Sam Supplier"},
        {"a first name only", "supp-1", "Sam", std::nullopt, "Sam "},
        {"a last name only", "supp-1", std::nullopt, "Supplier", " Supplier"},
        {"no names", "supp-1", std::nullopt, std::nullopt, ""},
        {"empty names", "supp-1", "", "", ""},
        {"no recipient", std::nullopt, "Sam", "Supplier", ""},
        {"a recipient that is not stored", "supp-gone", "Sam", "Supplier", ""},
    };
    for (const Case &c : cases) {
        SaleFixture shop = payOut();
        shop.basket.communityGuid = c.recipient;
        // Index 1 has to be the record with guid supp-1, or the cases with a single name would not
        // see their values. Both names are set every time, so the fixture's own names cannot leak
        // into a case.
        shop.communities[1]->fname = c.fname;
        shop.communities[1]->sname = c.sname;
        EXPECT_EQ(preparePayOut(shop).paidOutTo, c.expected) << c.name;
    }
}

TEST(PayOutReceiptData, CopiesTheBasketWithItsFallbacks) {
    const PayoutReceiptDTO dto = preparePayOut(payOut());
    EXPECT_EQ(dto.documentNumber, "PC-3");
    EXPECT_EQ(dto.siteName, "Corner Shop");
    EXPECT_EQ(dto.cashierName, "Thandi Mokoena");
    EXPECT_EQ(dto.reason, "Milk for the staff room");
    EXPECT_DOUBLE_EQ(dto.amount, -50);

    SaleFixture bare;
    // Only guid and status are set, so the site, cashier, reason, amount and date all have to come
    // from fallbacks.
    bare.basket = BasketFields{.guid = "po-1", .status = 6};
    const QDateTime before = QDateTime::currentDateTime();
    const PayoutReceiptDTO fallback = preparePayOut(bare);
    EXPECT_EQ(fallback.siteName, "Unknown Store");
    EXPECT_EQ(fallback.cashierName, "Unknown Cashier ");
    EXPECT_EQ(fallback.reason, "");
    EXPECT_DOUBLE_EQ(fallback.amount, 0);
    EXPECT_GE(fallback.saleDate, before) << "not yet accepted by the back end: the time of preparation";
}

TEST(AccountPaymentPdf, PrintsThePaymentOnOnePageWithoutCardTenders) {
    SaleFixture shop = accountPayment();
    // The second tender has terminal details but a lower-case title, so it must not bring slips.
    // The tenders add up to 1244.50 while the page is expected to show the basket's 1234.50: the
    // amount is not summed from tenders.
    shop.tenders = {saleTender("Cash", 1234.5, "tt-cash"), cardTender("pax", 10)};
    const QByteArray bytes = runTask(generateAccountPaymentPdf(prepareAccount(shop)));
    // Only leaves a copy on disk for the page renderings. A failed write is ignored, so the checks
    // below do not depend on it.
    test::keepSample(QStringLiteral("account_payment"), bytes);
    ReadPdf pdf(bytes);
    ASSERT_EQ(pdf.pages(), 1) << "a title differing from PAX only in case adds no slips";
    const QString text = pdf.text(0);
    for (const char *expected : {"Corner Shop",
                                 "Customer Account Payment (AP-7)",
                                 "DATE",
                                 "2024-03-05 at 14:07:09",
                                 "EMAIL",
                                 "shop@example.test",
                                 "PHONE NUMBER",
                                 "TAX NUMBER",
                                 "CASHIER",
                                 "Thandi Mokoena",
                                 "COMPANY",
                                 "Corner Trading",
                                 "REG. NUMBER",
                                 "ADDRESS",
                                 "CUSTOMER",
                                 "Doe Holdings",
                                 "Jane Doe",
                                 "REFERENCE",
                                 "March statement",
                                 "AMOUNT",
                                 "1234.50",
                                 "PAYMENT METHOD",
                                 "Cash",
                                 "SIGNED",
                                 "Page 1 / 1",
                                 "sale-1",
                                 "Powered by Vantro 2.0"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // Asks for at least 76 dots without a break: a shorter or wrapped dotted line fails, a longer
    // one passes.
    EXPECT_TRUE(text.contains(QString(76, u'.')));
    EXPECT_TRUE(text.contains("12 Main Road\nBlock B\nSpringfield, North\nZA, 8001")) << text.toStdString();
}

TEST(AccountPaymentPdf, EmptySiteDetailsDropTheirLabels) {
    SaleFixture shop = accountPayment();
    // Swaps the whole record under the same guid, so the basket still finds its site while email,
    // phone, tax and registration numbers are gone.
    shop.sites[1] = std::make_shared<Site>(SiteFields{
        .guid = "site-1", .cguid = "co-1", .name = "Corner Shop", .city = "Springfield", .zip = "8001"});
    ReadPdf pdf(runTask(generateAccountPaymentPdf(prepareAccount(shop))));
    const QString text = pdf.text(0);
    for (const char *gone : {"EMAIL", "PHONE NUMBER", "TAX NUMBER", "REG. NUMBER"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(gone))) << gone;
    // Also proves that the page text was really read; an empty text would pass the absence checks
    // above.
    for (const char *kept : {"DATE", "CASHIER", "COMPANY", "ADDRESS"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(kept))) << kept;
    // Missing neighbours leave no stray comma: the full site prints "Springfield, North" and "ZA,
    // 8001", this one just the city and the zip.
    EXPECT_TRUE(text.contains("Springfield\n8001")) << "city and zip on lines of their own";
}

TEST(AccountPaymentPdf, ACardTerminalTenderAddsTheMerchantAndCustomerSlips) {
    SaleFixture shop = accountPayment();
    shop.tenders = {saleTender("Cash", 234.5, "tt-cash"), cardTender("PAX", 1000)};
    AccountPaymentDTO dto = prepareAccount(shop);
    // Set on the DTO after preparation, so the pages are generated with an image of 300 by 100
    // pixels without fetching one.
    dto.logoBytes = test::logoPng({300, 100});
    const QByteArray bytes = runTask(generateAccountPaymentPdf(dto));
    test::keepSample(QStringLiteral("account_payment_card_slips"), bytes);
    ReadPdf pdf(bytes);
    // The payment page plus two slips. Page indexes start at 0 but the printed numbers at 1, so
    // index 2 must read "Page 3 / 3".
    ASSERT_EQ(pdf.pages(), 3);
    for (int page = 0; page < 3; ++page)
        EXPECT_TRUE(pdf.text(page).contains(QStringLiteral("Page %1 / 3").arg(page + 1))) << page;
    EXPECT_TRUE(pdf.text(1).contains("Merchant Copy"));
    EXPECT_TRUE(pdf.text(2).contains("Customer Copy"));
    // Both slips list all tenders of the payment, the cash part included, and not just the card
    // amount.
    for (int page : {1, 2}) {
        const QString slip = pdf.text(page);
        for (const char *expected : {"Merchant Details", "Payment Methods:", "Cash : 234.50", "PAX : 1000.00",
                                     "PURCHASE", "AP-7", "Corner Trading", "Thandi Mokoena", "MID-77"})
            EXPECT_TRUE(slip.contains(QString::fromUtf8(expected))) << expected << "\n" << slip.toStdString();
    }
}

TEST(PayOutPdf, PrintsThePayOutBlocksInOrder) {
    const QByteArray bytes = runTask(generatePayOutReceiptPdf(preparePayOut(payOut())));
    test::keepSample(QStringLiteral("payout_receipt"), bytes);
    ReadPdf pdf(bytes);
    ASSERT_EQ(pdf.pages(), 1);
    const QString text = pdf.text(0);
    for (const char *expected : {"Corner Shop", "Petty Cash Receipt (PC-3)", "DATE", "2024-03-05 at 14:07:09",
                                 "CASHIER", "Thandi Mokoena", "-50.00", "SIGNED", "Page 1 / 1", "sale-1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // indexOf gives -1 for a missing heading. The chained comparison below catches that for all
    // three: with the first at 0 or later, a -1 for either of the others breaks the rising order.
    const qsizetype to = text.indexOf("CASH PAID OUT TO");
    const qsizetype amount = text.indexOf("AMOUNT");
    const qsizetype reason = text.indexOf("REASON");
    EXPECT_TRUE(to >= 0 && to < amount && amount < reason) << text.toStdString();
    EXPECT_TRUE(text.contains("Sam Supplier"));
    EXPECT_TRUE(text.contains("Milk for the staff room"));
}

TEST(PayOutPdf, NoRecipientAndNoReasonLeaveTheirBlocksOut) {
    SaleFixture shop = payOut();
    // Covers both ways of having nothing to print: the recipient is unset, while the note is set
    // but empty.
    shop.basket.communityGuid.reset();
    shop.basket.note = "";
    shop.basket.incl = 12.5;
    ReadPdf pdf(runTask(generatePayOutReceiptPdf(preparePayOut(shop))));
    const QString text = pdf.text(0);
    EXPECT_FALSE(text.contains("CASH PAID OUT TO"));
    EXPECT_FALSE(text.contains("REASON"));
    for (const char *kept : {"DATE", "CASHIER", "AMOUNT", "12.50"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(kept))) << kept;
}

// Gives each view test a temporary folder and a recording opener in place of the real ones. Member
// order matters: the viewer is built from the folder and the opener, so it must be declared after
// them, and it is then destroyed before them.
class PaymentDocumentViewTest : public vantro::test::TempDirTest {
protected:
    vantro::test::FixedDocumentsFolder folder{path()};
    vantro::test::RecordingFileOpener opener;
    PdfViewer viewer{folder, opener};
};

TEST_F(PaymentDocumentViewTest, EachIsShownUnderItsNameAndNumber) {
    runTask(viewAccountPaymentPdf(viewer, prepareAccount(accountPayment())));
    runTask(viewPayOutPdf(viewer, preparePayOut(payOut())));
    // There is no waiting here: both files must have been opened by the time runTask returns. The
    // count is asserted because the following lines index into the list.
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(opener.opened[0], filePath("account_payment_AP-7.pdf"));
    EXPECT_EQ(opener.opened[1], filePath("payout_receipt_PC-3.pdf"));
    // Reads the bytes recorded at the moment of opening, so the file must already have been
    // completely written by then.
    EXPECT_TRUE(ReadPdf(opener.contentsWhenOpened[1]).text(0).contains("Petty Cash Receipt (PC-3)"));
}
