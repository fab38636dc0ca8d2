#include "image_host.h"
#include "pdf_reading.h"
#include "pdfs/page_frame.h"
#include "pdfs/pdf_viewer.h"
#include "pdfs/sale_documents.h"
#include "pdfs/unsuccessful_account_payment_data.h"
#include "pdfs/unsuccessful_account_payment_pdf.h"
#include "platform/errors.h"
#include "sale_fixture.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "viewer_fakes.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantro;
using vantro::test::ReadPdf;
using vantro::test::runTask;
using vantro::test::SaleFixture;
using vantro::test::saleTender;

namespace {

// A sale of a customer with every optional block set.
SaleFixture customerSale() {
    SaleFixture shop;
    shop.basket.communityGuid = "cust-1";
    shop.receiptLines = {test::receiptLine("Open daily", 1), test::receiptLine("Thank you", 0)};
    return shop;
}

Tender declinedReply() {
    TenderFields fields = test::terminalFields({});
    fields.resCode = "51";
    fields.resDesc = "Insufficient funds";
    return Tender(fields);
}

std::shared_ptr<Tender> paxTender(std::optional<double> amount, const QString &type = "00") {
    TenderFields fields = test::terminalFields({.basketGuid = "sale-1", .title = "PAX", .amount = amount});
    fields.transactionType = type;
    return std::make_shared<Tender>(fields);
}

int count(const QString &text, const QString &needle) {
    return int(text.count(needle));
}

// The page's text with its lines kept as drawn, so that a label and its value share a line.
QString layoutText(const QByteArray &bytes, int page) {
    QTemporaryFile file;
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return {};
    QProcess pdftotext;
    const QString number = QString::number(page + 1);
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-layout"), QStringLiteral("-f"), number, QStringLiteral("-l"), number,
                     file.fileName(), QStringLiteral("-")});
    if (!pdftotext.waitForFinished(60000))
        return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// The value printed beside a slip label ("TOTAL" finds the line "TOTAL :   12.50").
QString slipValue(const QString &layout, const QString &label) {
    for (const QString &line : layout.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(label + QStringLiteral(" :")))
            return trimmed.mid(label.size() + 2).trimmed();
    }
    return QStringLiteral("<no row>");
}

} // namespace

TEST(TaxInvoicePdf, TitlesAReturnByItsNegativeExclTotal) {
    for (double excl : {-50.0, 0.0, 200.0}) {
        SaleFixture shop;
        shop.basket.excl = excl;
        ReadPdf pdf(runTask(generateTaxInvoicePdf(shop.prepare())));
        const QString text = pdf.text(0);
        const bool isReturn = excl < 0;
        EXPECT_EQ(text.contains("Return (INV-1001)"), isReturn) << excl;
        EXPECT_EQ(text.contains("Tax Invoice (INV-1001)"), !isReturn) << excl;
    }
}

TEST(TaxInvoicePdf, PrintsTheSaleWithItsTendersAndTotals) {
    SaleFixture shop = customerSale();
    shop.basket.note = "null";
    shop.basket.discount = 5;
    shop.lines = {test::saleLine("p-tea", 2, 115, 15), test::saleLine("p-combo", 3, 11.5, 15)};
    shop.lines[0]->discountPercentage = 12.5;
    shop.lines[0]->note = "Extra hot";
    shop.lines[1]->note = " ";
    shop.tenders = {saleTender("Cash", 150, "tt-cash"), saleTender("Account", 100, "tt-account"),
                    std::make_shared<Tender>(TenderFields{.basketGuid = "sale-1", .amount = 1.0})};
    shop.settingOn("show_account_balance_on_tax_invoices");
    const QByteArray bytes = runTask(generateTaxInvoicePdf(shop.prepare()));
    test::keepSample(QStringLiteral("tax_invoice"), bytes);
    ReadPdf pdf(bytes);
    // The header is tall enough here to move the tender rows onto a second page.
    const QString text = pdf.allText();
    EXPECT_FALSE(text.contains("Merchant Details")) << "no PAX tender: no card-slip pages";
    for (const char *expected : {"Corner Shop",
                                 "PRINTED DATE",
                                 "SALE DATE",
                                 "2024-03-05 at 14:07:09",
                                 "shop@example.test",
                                 "021 555 0101",
                                 "TAX-4455",
                                 "REG-2020/1",
                                 "Corner Trading",
                                 "Thandi Mokoena",
                                 "Open daily",
                                 "ADDITIONAL",
                                 "Thank you",
                                 "CUSTOMER DETAILS",
                                 "Doe Holdings",
                                 "Jane Doe",
                                 "jane@example.test",
                                 "CUSTOMER VAT NUMBER",
                                 "VAT-991",
                                 "CUSTOMER ADDRESS",
                                 "4 Oak Lane",
                                 "ACCOUNT BALANCE BEFORE",
                                 "400.00",
                                 "ACCOUNT BALANCE AFTER",
                                 "500.00",
                                 "Disc. -12.50%",
                                 "Note: Extra hot",
                                 "200.00",
                                 "30.00",
                                 "230.00",
                                 "34.50",
                                 "Discount: 5.00",
                                 "Cash Tendered",
                                 "150.00",
                                 "Account (Jane Doe) Tendered",
                                 "Unknown Tendered",
                                 "Tendered Total",
                                 "250.00",
                                 "Change",
                                 "20.00",
                                 "Page 1 / 2",
                                 "Page 2 / 2",
                                 "sale-1",
                                 "Powered by Vantro 2.0"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains("N/A")) << "a note reading null";
    EXPECT_FALSE(text.contains("Note:  ")) << "a single-blank line note prints nothing";
    // The address parts stand on lines of their own.
    EXPECT_TRUE(text.contains("12 Main Road\nBlock B\nSpringfield, North\nZA, 8001")) << text.toStdString();
}

TEST(TaxInvoicePdf, BalanceBlocksOnlyForACustomerOfTypeCustomer) {
    for (const char *type : {"0", "1"}) {
        SaleFixture shop;
        shop.basket.communityGuid = "cust-1";
        shop.communities[0]->type = QString::fromLatin1(type);
        shop.tenders = {saleTender("Account", 100, "tt-account")};
        shop.settingOn("show_account_balance_on_tax_invoices");
        ReadPdf pdf(runTask(generateTaxInvoicePdf(shop.prepare())));
        EXPECT_EQ(pdf.text(0).contains("ACCOUNT BALANCE BEFORE"), QLatin1String(type) == "0") << type;
    }
    // Without tenders: only the two closing rows; without a customer: no customer details.
    SaleFixture bare;
    ReadPdf pdf(runTask(generateTaxInvoicePdf(bare.prepare())));
    const QString text = pdf.text(0);
    EXPECT_FALSE(text.contains("Tendered\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Tendered Total"));
    EXPECT_FALSE(text.contains("CUSTOMER DETAILS"));
    EXPECT_FALSE(text.contains("Discount:"));
}

TEST(TaxInvoicePdf, ACardTerminalTenderAddsTheMerchantAndCustomerSlips) {
    SaleFixture shop;
    shop.tenders = {saleTender("Cash", 50, "tt-cash"), paxTender(100)};
    // A wide logo makes the title row only as high as the logo, so the invoice stays one page.
    TaxInvoiceDTO dto = shop.prepare();
    dto.logoBytes = test::logoPng({300, 100});
    const QByteArray bytes = runTask(generateTaxInvoicePdf(dto));
    test::keepSample(QStringLiteral("tax_invoice_card_slips"), bytes);
    ReadPdf pdf(bytes);
    ASSERT_EQ(pdf.pages(), 3);
    for (int page = 0; page < 3; ++page)
        EXPECT_TRUE(pdf.text(page).contains(QStringLiteral("Page %1 / 3").arg(page + 1))) << page;

    const QString merchant = pdf.text(1);
    const QString customer = pdf.text(2);
    for (const QString &slip : {merchant, customer}) {
        for (const char *expected : {"Merchant Details", "Payment Methods:", "Cash : 50.00", "PAX : 100.00",
                                     "PURCHASE", "INV-1001", "Powered by Merrow Payments"})
            EXPECT_TRUE(slip.contains(QString::fromUtf8(expected))) << expected << "\n" << slip.toStdString();
    }
    for (int page : {1, 2}) {
        const QString rows = layoutText(bytes, page);
        EXPECT_TRUE(rows.contains(QString(20, u'-'))) << rows.toStdString();
        const std::pair<const char *, const char *> expected[] = {{"Date", "2024-03-05"},
                                                                  {"Time", "14:07:09"},
                                                                  {"Merchant ID", "MID-77"},
                                                                  {"Terminal ID", "TID-88"},
                                                                  {"Merchant Name.", "Corner Trading"},
                                                                  {"Invoice Number", "INV-1001"},
                                                                  {"Operator ID", "Thandi Mokoena"},
                                                                  {"Merchant Ref.", "RRN-123"},
                                                                  {"Authorisation", "AUTH-9"},
                                                                  {"Card Number", "****1234"},
                                                                  {"UUID", "uuid-42"},
                                                                  {"POS Entry Mode", "071"},
                                                                  {"Status", "00 - Approved"},
                                                                  {"PIN Statement", "PIN OK"},
                                                                  {"EMV App ID", "A0000000031010"},
                                                                  {"EMV TVR", "0000008000"},
                                                                  {"EMV AID", "A0000000031010"},
                                                                  {"Budget Plan", "00"},
                                                                  {"TOTAL", "100.00"}};
        for (const auto &[label, value] : expected)
            EXPECT_EQ(slipValue(rows, QLatin1String(label)), QLatin1String(value))
                << label << " on page " << page;
    }
    const QString merchantRows = layoutText(bytes, 1);
    EXPECT_EQ(slipValue(merchantRows, "EMV TSI"), "E800");
    EXPECT_EQ(slipValue(merchantRows, "EMV TC"), "CERT-55");
    EXPECT_EQ(slipValue(merchantRows, "CVM Results"), "1E0300");
    EXPECT_EQ(slipValue(merchantRows, "Signature"), QString(32, u'_'));
    EXPECT_TRUE(merchant.contains("Merchant Copy"));
    EXPECT_TRUE(customer.contains("Customer Copy"));
    for (const char *merchantOnly : {"EMV TSI :", "EMV TC :", "CVM Results :", "Signature :"}) {
        EXPECT_TRUE(merchant.contains(QLatin1String(merchantOnly))) << merchantOnly;
        EXPECT_FALSE(customer.contains(QLatin1String(merchantOnly))) << merchantOnly;
    }
    EXPECT_FALSE(merchant.contains("No Signature Required"));
}

TEST(TaxInvoicePdf, SlipKindLinesAndTotalsOfCardTerminalTenders) {
    struct Case {
        const char *name;
        std::shared_ptr<Tender> tender;
        QStringList expected;
        QStringList absent;
    };
    const Case cases[] = {
        {"refund", paxTender(100, "20"), {"REFUND"}, {"PURCHASE", "REVERSAL"}},
        {"reversal",
         paxTender(-100),
         {"REVERSAL", "Transaction was unsuccessful", "Reversal Transaction processed"},
         {"PURCHASE", "REFUND"}},
        {"no amount", paxTender(std::nullopt), {"PAX : 0.00", "PURCHASE"}, {"REFUND", "REVERSAL"}},
    };
    for (const Case &c : cases) {
        SaleFixture shop;
        shop.tenders = {c.tender};
        const QByteArray bytes = runTask(generateTaxInvoicePdf(shop.prepare()));
        ReadPdf pdf(bytes);
        ASSERT_EQ(pdf.pages(), 3) << c.name;
        const QString merchant = pdf.text(1);
        const QString expectedTotal = pdf::documentAmount(c.tender->amount.value_or(0.0));
        EXPECT_EQ(slipValue(layoutText(bytes, 1), "TOTAL"), expectedTotal) << c.name;
        for (const QString &text : c.expected)
            EXPECT_TRUE(merchant.contains(text)) << c.name << ": " << text.toStdString() << "\n"
                                                 << merchant.toStdString();
        for (const QString &text : c.absent)
            EXPECT_FALSE(merchant.contains(text)) << c.name << ": " << text.toStdString();
    }
}

TEST(TaxInvoicePdf, SlipsThatOutgrowAPageContinueAndCountInEveryFooter) {
    SaleFixture shop;
    shop.tenders = {paxTender(10), paxTender(20), paxTender(30)};
    ReadPdf pdf(runTask(generateTaxInvoicePdf(shop.prepare())));
    const int pages = pdf.pages();
    ASSERT_GT(pages, 3);
    QString slips;
    for (int page = 0; page < pages; ++page) {
        const QString text = pdf.text(page);
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 / %2").arg(page + 1).arg(pages))) << page;
        if (page > 0) {
            EXPECT_TRUE(text.contains("Merchant Details")) << "the run's header on every page";
            slips += text;
        }
    }
    EXPECT_EQ(count(slips, "Merchant Copy"), 3);
    EXPECT_EQ(count(slips, "Customer Copy"), 3);
}

TEST(TaxInvoicePdf, ALongSaleRepeatsOnlyTheFooter) {
    SaleFixture shop;
    shop.lines.clear();
    for (int i = 0; i < 40; ++i)
        shop.lines.push_back(test::saleLine("p-tea", 1, 10, 15));
    ReadPdf pdf(runTask(generateTaxInvoicePdf(shop.prepare())));
    const int pages = pdf.pages();
    ASSERT_GE(pages, 2);
    EXPECT_TRUE(pdf.text(0).contains("PRODUCT"));
    for (int page = 1; page < pages; ++page) {
        const QString text = pdf.text(page);
        EXPECT_FALSE(text.contains("Tax Invoice (")) << text.toStdString();
        EXPECT_FALSE(text.contains("PRODUCT"));
        EXPECT_TRUE(text.contains("Rooibos Tea"));
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 / %2").arg(page + 1).arg(pages)));
    }
    EXPECT_TRUE(pdf.text(pages - 1).contains("Tendered Total"));
}

TEST(TaxInvoicePdf, LogoBytesThatAreNoImageFailTheTask) {
    SaleFixture shop;
    TaxInvoiceDTO dto = shop.prepare();
    dto.logoBytes = QByteArray("not an image");
    EXPECT_THROW(runTask(generateTaxInvoicePdf(dto)), ArgumentError);
}

TEST(SaleTwinPdfs, ProFormaQuoteAndDeliveryNoteDifferAsTheirRowsSay) {
    SaleFixture shop = customerSale();
    shop.basket.discount = 5;
    shop.lines[0]->discountPercentage = 10;
    shop.tenders = {saleTender("Cash", 250, "tt-cash")};
    const TaxInvoiceDTO dto = shop.prepare();

    const QByteArray proFormaBytes = runTask(generatePdfProForma(dto));
    const QByteArray quoteBytes = runTask(generateQuotePdf(dto));
    const QByteArray noteBytes = runTask(generateDeliveryNotePdf(dto));
    test::keepSample(QStringLiteral("pro_forma_invoice"), proFormaBytes);
    test::keepSample(QStringLiteral("quote"), quoteBytes);
    test::keepSample(QStringLiteral("delivery_note"), noteBytes);
    ReadPdf proForma(proFormaBytes);
    ReadPdf quote(quoteBytes);
    ReadPdf note(noteBytes);

    EXPECT_TRUE(proForma.text(0).contains("Pro Forma Invoice (INV-1001)"));
    EXPECT_TRUE(quote.text(0).contains("Quote (INV-1001)"));
    EXPECT_TRUE(note.text(0).contains("Delivery Note (INV-1001)"));

    // Pro-forma: CASHIER closes the store column and NOTE the company column; the quote swaps them.
    const auto x = [](ReadPdf &pdf, const char *needle) {
        return pdf.bounds(0, QLatin1String(needle)).left();
    };
    const qreal storeColumn = x(proForma, "PRINTED DATE");
    const qreal companyColumn = x(proForma, "COMPANY");
    EXPECT_NEAR(x(proForma, "CASHIER"), storeColumn, 1);
    EXPECT_NEAR(x(proForma, "NOTE"), companyColumn, 1);
    EXPECT_NEAR(x(quote, "NOTE"), storeColumn, 1);
    EXPECT_NEAR(x(quote, "CASHIER"), companyColumn, 1);

    // The discount line: 8 points in the pro-forma, 10 in the quote.
    const qreal small = proForma.bounds(0, "Discount: 5.00").height();
    const qreal large = quote.bounds(0, "Discount: 5.00").height();
    EXPECT_GT(small, 0);
    EXPECT_NEAR(large / small, 10.0 / 8.0, 0.08);

    // Neither shows tenders; both show the amounts and totals.
    for (ReadPdf *pdf : {&proForma, &quote}) {
        const QString text = pdf->text(0);
        EXPECT_EQ(pdf->pages(), 1);
        for (const char *expected :
             {"EXCL.", "INCL.", "Disc. -10.00%", "TOTAL", "230.00", "CUSTOMER DETAILS"})
            EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected;
        EXPECT_FALSE(text.contains("Tendered"));
        EXPECT_FALSE(text.contains("ACCOUNT BALANCE"));
    }

    // The delivery note: products, SKUs and quantities only; tax number above phone number.
    const QString noteText = note.text(0);
    for (const char *expected : {"PRODUCT", "SKU", "QTY", "Rooibos Tea", "P-TEA", "2.00", "NOTE", "CASHIER"})
        EXPECT_TRUE(noteText.contains(QLatin1String(expected))) << expected;
    for (const char *absent : {"EXCL.", "VAT\n", "INCL.", "TOTAL", "230.00", "200.00", "Disc.", "Discount"})
        EXPECT_FALSE(noteText.contains(QLatin1String(absent))) << absent << "\n" << noteText.toStdString();
    EXPECT_LT(note.bounds(0, "TAX NUMBER").top(), note.bounds(0, "PHONE NUMBER").top());
    EXPECT_GT(proForma.bounds(0, "TAX NUMBER").top(), proForma.bounds(0, "PHONE NUMBER").top());
}

TEST(SaleTwinPdfs, EmptyNoteAndNoCustomer) {
    for (const char *value : {"", "null"}) {
        SaleFixture shop;
        shop.basket.note = QString::fromLatin1(value);
        shop.lines.clear();
        const TaxInvoiceDTO dto = shop.prepare();
        for (const QByteArray &bytes : {runTask(generatePdfProForma(dto)), runTask(generateQuotePdf(dto)),
                                        runTask(generateDeliveryNotePdf(dto))}) {
            ReadPdf pdf(bytes);
            const QString text = pdf.text(0);
            EXPECT_TRUE(text.contains("N/A")) << value << "\n" << text.toStdString();
            EXPECT_FALSE(text.contains("CUSTOMER"));
            EXPECT_TRUE(text.contains("PRODUCT")) << "a sale without lines keeps its table head";
        }
    }
}

TEST(UnsuccessfulTransactionPdf, TheSaleThenTheFailureSlips) {
    SaleFixture shop = customerSale();
    shop.basket.discount = 5;
    shop.tenders = {saleTender("Cash", 50, "tt-cash")};
    TaxInvoiceDTO dto = shop.prepare();
    dto.logoBytes = test::logoPng({300, 100});
    const QByteArray bytes = runTask(generateUnsuccessfulTransactionPdf(dto, declinedReply(), "1250"));
    test::keepSample(QStringLiteral("unsuccessful_transaction"), bytes);
    ReadPdf pdf(bytes);
    ASSERT_EQ(pdf.pages(), 3);
    const QString sale = pdf.text(0);
    for (const char *expected :
         {"Unsuccessful Transaction (INV-1001)", "Page 1 / 3", "CUSTOMER NAME", "Jane Doe", "CUSTOMER EMAIL",
          "CUSTOMER PHONE NUMBER", "082 555 0199", "230.00", "Discount: 5.00", "TOTAL"})
        EXPECT_TRUE(sale.contains(QLatin1String(expected))) << expected << "\n" << sale.toStdString();
    for (const char *absent : {"Tendered", "CUSTOMER DETAILS", "Cash", "Insufficient"})
        EXPECT_FALSE(sale.contains(QLatin1String(absent))) << absent;

    const QString merchant = pdf.text(1);
    const QString customer = pdf.text(2);
    for (const QString &slip : {merchant, customer}) {
        for (const char *expected : {"TRANSACTION UNSUCCESSFUL", "INV-1001", "51 - Insufficient funds",
                                     "TOTAL :", "12.50", "Powered by Merrow Payments"})
            EXPECT_TRUE(slip.contains(QLatin1String(expected))) << expected << "\n" << slip.toStdString();
        EXPECT_FALSE(slip.contains("Payment Methods:"));
    }
    EXPECT_TRUE(merchant.contains("Page 2 / 3"));
    EXPECT_TRUE(customer.contains("Page 3 / 3"));
    EXPECT_EQ(count(merchant, " :"), 23);
    EXPECT_EQ(count(customer, " :"), 19);
    EXPECT_TRUE(merchant.contains("No Signature Required"));
    EXPECT_FALSE(customer.contains("No Signature Required"));
}

TEST(UnsuccessfulTransactionPdf, FailureSlipTotalsAndStatus) {
    struct Case {
        const char *amount;
        const char *total;
    };
    SaleFixture shop;
    const TaxInvoiceDTO dto = shop.prepare();
    for (const Case &c :
         {Case{"1250", "12.50"}, Case{"-1250", "-12.50"}, Case{"", "0.00"}, Case{"12,50", "0.00"}}) {
        const QByteArray bytes =
            runTask(generateUnsuccessfulTransactionPdf(dto, declinedReply(), QLatin1String(c.amount)));
        EXPECT_EQ(slipValue(layoutText(bytes, 1), "TOTAL"), QLatin1String(c.total)) << c.amount;
        EXPECT_EQ(slipValue(layoutText(bytes, 2), "TOTAL"), QLatin1String(c.total)) << c.amount;
    }
    // An error reply carries only a code and a description; the rest prints empty.
    Tender error(TenderFields{.resCode = "91", .resDesc = "Connection Error"});
    const QString failed = layoutText(runTask(generateUnsuccessfulTransactionPdf(dto, error, "100")), 1);
    EXPECT_EQ(slipValue(failed, "Status"), "91 - Connection Error");
    for (const char *empty : {"Merchant ID", "Terminal ID", "Card Number", "UUID", "EMV AID", "Budget Plan"})
        EXPECT_EQ(slipValue(failed, QLatin1String(empty)), "") << empty;
    const QString silent = layoutText(runTask(generateUnsuccessfulTransactionPdf(dto, Tender(), "100")), 1);
    EXPECT_EQ(slipValue(silent, "Status"), "-") << "\" - \" alone, trimmed";
    EXPECT_EQ(slipValue(silent, "Signature"), "No Signature Required");
}

TEST(UnsuccessfulAccountPaymentPdf, OneBlockPerStoredTenderThenTheFailureSlips) {
    SaleFixture shop;
    shop.basket = BasketFields{.guid = "pay-1",
                               .sguid = "site-1",
                               .status = 5,
                               .documentNumber = "AP-7",
                               .note = "Ref 2024/03",
                               .communityGuid = "cust-1",
                               .cashierGuid = "user-1",
                               .createdAt = QDateTime(QDate(2024, 3, 5), QTime(9, 1, 2))};
    shop.tenders = {saleTender("Cash", 100, "tt-cash", "pay-1"),
                    std::make_shared<Tender>(TenderFields{.basketGuid = "pay-1"})};
    const auto sources = shop.sources();
    const UnsuccessfulAccountPaymentDTO dto =
        runTask(prepareUnsuccessfulAccountPaymentData(shop.basket, sources->stores()));
    const QByteArray bytes = runTask(generateUnsuccessfulAccountPaymentPdf(dto, declinedReply(), "12550"));
    test::keepSample(QStringLiteral("unsuccessful_account_payment"), bytes);
    ReadPdf pdf(bytes);
    // Two blocks do not fit beside the header: the second flows onto the next page.
    ASSERT_EQ(pdf.pages(), 4);
    const QString page = pdf.text(0) + pdf.text(1);
    EXPECT_TRUE(pdf.text(1).contains("Page 2 / 4"));
    for (const char *expected :
         {"Unsuccessful Account Payment (AP-7)", "DATE", "2024-03-05 at 09:01:02", "CASHIER",
          "Thandi Mokoena", "COMPANY", "Corner Trading", "ADDRESS", "Ref 2024/03", "100.00", "0.00", "Cash",
          "Unknown Payment Method", "SIGNED", "Page 1 / 4", "pay-1"})
        EXPECT_TRUE(page.contains(QLatin1String(expected))) << expected << "\n" << page.toStdString();
    EXPECT_EQ(count(page, "PAYMENT METHOD"), 2);
    EXPECT_EQ(count(page, "Doe Holdings"), 2);
    EXPECT_TRUE(page.contains(QString(76, u'.')));
    EXPECT_FALSE(page.contains("ADDITIONAL")) << "the plain footer has no receipt lines";
    for (int slip : {2, 3}) {
        const QString text = pdf.text(slip);
        EXPECT_TRUE(text.contains("TRANSACTION UNSUCCESSFUL"));
        EXPECT_TRUE(text.contains("AP-7"));
        EXPECT_EQ(slipValue(layoutText(bytes, slip), "TOTAL"), "125.50");
        EXPECT_EQ(slipValue(layoutText(bytes, slip), "Date"), "2024-03-05");
        EXPECT_EQ(slipValue(layoutText(bytes, slip), "Operator ID"), "Thandi Mokoena");
        EXPECT_EQ(text.contains("No Signature Required"), slip == 2);
    }

    // No stored tender (the declined one never is): no payment block.
    UnsuccessfulAccountPaymentDTO none = dto;
    none.tenders.clear();
    none.siteEmail.clear();
    const QByteArray bareBytes = runTask(generateUnsuccessfulAccountPaymentPdf(none, declinedReply(), "abc"));
    ReadPdf bare(bareBytes);
    ASSERT_EQ(bare.pages(), 3) << "a one-page payment section";
    EXPECT_TRUE(bare.text(0).contains("Page 1 / 3"));
    EXPECT_FALSE(bare.text(0).contains("PAYMENT METHOD"));
    EXPECT_FALSE(bare.text(0).contains("EMAIL"));
    EXPECT_EQ(slipValue(layoutText(bareBytes, 1), "TOTAL"), "0.00");
}

namespace {

class SaleDocumentViewTest : public vantro::test::TempDirTest {
protected:
    QByteArray readFile(const QString &name) {
        QFile file(filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    vantro::test::FixedDocumentsFolder folder{path()};
    vantro::test::RecordingFileOpener opener;
    PdfViewer viewer{folder, opener};
};

} // namespace

TEST_F(SaleDocumentViewTest, EachDocumentIsShownUnderItsNameAndNumber) {
    SaleFixture shop;
    const TaxInvoiceDTO dto = shop.prepare();
    runTask(viewTaxInvoicePdf(viewer, dto));
    runTask(viewProFormaInvoicePdf(viewer, dto));
    runTask(viewQuotePdf(viewer, dto));
    runTask(viewDeliveryNotePdf(viewer, dto));
    runTask(viewUnsuccessfulTransactionPdf(viewer, dto, declinedReply(), "100"));
    const auto sources = shop.sources();
    runTask(viewUnsuccessfulAccountPaymentPdf(
        viewer, runTask(prepareUnsuccessfulAccountPaymentData(shop.basket, sources->stores())),
        declinedReply(), "100"));
    const QString account = numberedPdfName("unsuccessful_account_payment", shop.basket.documentNumber.value_or(""));
    const QStringList names{"tax_invoice_INV-1001.pdf",   "proforma_invoice_INV-1001.pdf",
                            "quote_INV-1001.pdf",         "delivery_note_INV-1001.pdf",
                            "unsuccessful_transaction_INV-1001.pdf", account};
    ASSERT_TRUE(test::waitFor([&] { return opener.opened.size() == names.size(); }, 20000));
    for (qsizetype i = 0; i < names.size(); ++i) {
        EXPECT_EQ(opener.opened[i], filePath(names[i]));
        EXPECT_TRUE(readFile(names[i]).startsWith("%PDF")) << names[i].toStdString();
    }
    EXPECT_TRUE(ReadPdf(readFile("quote_INV-1001.pdf")).text(0).contains("Quote (INV-1001)"));
}

TEST_F(SaleDocumentViewTest, AStalledLogoHostDoesNotHangTheDocument) {
    test::ImageHost host;
    host.stall();
    test::ScopedImageTimeout quick(300);
    SaleFixture shop;
    shop.sites[1]->imagePath = host.url();
    runTask(viewTaxInvoicePdf(viewer, shop.prepare()));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_TRUE(ReadPdf(readFile("tax_invoice_INV-1001.pdf")).text(0).contains("Corner Shop"));
}
