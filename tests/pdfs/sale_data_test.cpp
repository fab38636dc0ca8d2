#include "image_host.h"
#include "pdfs/unsuccessful_account_payment_data.h"
#include "sale_fixture.h"
#include "support/log_capture.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace vantro;
using vantro::test::runTask;
using vantro::test::SaleFixture;
using vantro::test::saleLine;
using vantro::test::saleTender;

TEST(SaleDocumentData, ResolvesTheSaleFromTheStores) {
    SaleFixture shop;
    shop.basket.communityGuid = "cust-1";
    shop.lines = {saleLine("p-tea", 2, 115, 15),
                  saleLine("p-combo", 1, 80, 15),
                  saleLine("p-tea", 1, 10, 15, QStringLiteral("combo-line")),
                  saleLine("p-tea", 1, 20, 15, QStringLiteral("combo-line")),
                  saleLine("p-gone", 3, 11.5, 0),
                  saleLine("p-tea", 1, 5, 15, QString())};
    shop.tenders = {saleTender("Cash", 100, "tt-cash"), saleTender("Account", 100, "tt-account"),
                    saleTender("Store Credit", 50, "tt-account"),
                    saleTender("Cash", 9, "tt-cash", "other-sale")};
    const TaxInvoiceDTO dto = shop.prepare();

    EXPECT_EQ(dto.basketGuid, "sale-1");
    EXPECT_EQ(dto.documentNumber, "INV-1001");
    EXPECT_EQ(dto.siteName, "Corner Shop") << "the sale's own site, not the signed-in one";
    EXPECT_EQ(dto.companyName, "Corner Trading");
    EXPECT_EQ(dto.siteAddress, "12 Main Road  Block B  Springfield, North  ZA, 8001");
    EXPECT_EQ(dto.cashierName, "Thandi Mokoena");
    EXPECT_EQ(dto.customerName, "Doe Holdings");
    EXPECT_EQ(dto.customerFullName, "Jane Doe");
    EXPECT_EQ(dto.customerAddress, "4 Oak Lane  Springfield");
    EXPECT_TRUE(dto.isCustomer);
    // The sum goes by the tender type's name: 100 + 50, the second titled otherwise.
    EXPECT_EQ(dto.balanceAfter, "500.00");
    EXPECT_EQ(dto.balanceBefore, "350.00");
    EXPECT_FALSE(dto.showAccountBalance) << "the setting is off";
    EXPECT_FALSE(dto.logoBytes);
    ASSERT_EQ(dto.tenders.size(), 3u);
    EXPECT_EQ(dto.tenders[2]->title, "Store Credit");

    // Component lines (with a parent) are left out; an unknown product keeps its line, and so does
    // a line whose parent is the empty text, which the basket's totals count too.
    ASSERT_EQ(dto.lines.size(), 4u);
    EXPECT_EQ(dto.lines[0].productName, "Rooibos Tea");
    EXPECT_EQ(dto.lines[0].sku, "P-TEA");
    EXPECT_DOUBLE_EQ(dto.lines[0].incl, 115);
    EXPECT_NEAR(dto.lines[0].excl, 100, 1e-9);
    EXPECT_NEAR(dto.lines[0].vat, 15, 1e-9);
    EXPECT_EQ(dto.lines[1].productName, "Breakfast Combo");
    EXPECT_EQ(dto.lines[2].productName, "Unknown Product");
    EXPECT_DOUBLE_EQ(dto.lines[2].excl, 11.5) << "a VAT rate of 0";
    EXPECT_DOUBLE_EQ(dto.lines[2].vat, 0);
    EXPECT_DOUBLE_EQ(dto.lines[3].incl, 5);
    EXPECT_EQ(dto.saleDate, shop.basket.createdAt);
}

TEST(SaleDocumentData, FallbacksForMissingRecordsAndValues) {
    SaleFixture shop;
    shop.basket =
        BasketFields{.guid = "sale-1", .sguid = "site-gone", .cashierGuid = "user-gone", .discount = 10.0};
    shop.lines = {std::make_shared<BasketLine>(BasketLineFields{.productGuid = "p-tea"})};
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const TaxInvoiceDTO dto = shop.prepare();

    EXPECT_EQ(dto.siteName, "Unknown Store");
    EXPECT_EQ(dto.companyName, "Unknown Company");
    EXPECT_EQ(dto.cashierName, "Unknown Cashier ");
    EXPECT_EQ(dto.documentNumber, "");
    EXPECT_EQ(dto.siteAddress, "");
    // No customer.
    EXPECT_EQ(dto.customerName, "");
    EXPECT_EQ(dto.customerFullName, " ");
    EXPECT_EQ(dto.customerAddress, "");
    EXPECT_FALSE(dto.isCustomer);
    EXPECT_EQ(dto.balanceAfter, "0.00");
    EXPECT_EQ(dto.balanceBefore, "0.00");
    // Totals: no excl with a discount of 10 gives -10.
    EXPECT_DOUBLE_EQ(dto.excl, -10);
    EXPECT_DOUBLE_EQ(dto.discount, 10);
    EXPECT_DOUBLE_EQ(dto.incl, 0);
    EXPECT_DOUBLE_EQ(dto.tenderTotal, 0);
    EXPECT_GE(dto.saleDate, before) << "no createdAt: the time of preparing";
    ASSERT_EQ(dto.lines.size(), 1u);
    EXPECT_EQ(dto.lines[0], (TaxInvoiceLineDTO{"Rooibos Tea", "", 0, 0, 0, 0, 0, ""}));
}

TEST(SaleDocumentData, AccountBalanceFlagGoesByTheSettingAndTheTendersTitle) {
    struct Case {
        const char *name;
        bool setting;
        const char *title;
        bool expected;
    };
    for (const Case &c : {Case{"setting on, Account tender", true, "Account", true},
                          Case{"setting on, no Account title", true, "Cash", false},
                          Case{"setting off", false, "Account", false}}) {
        SaleFixture shop;
        shop.basket.communityGuid = "cust-1";
        shop.tenders = {saleTender(QString::fromLatin1(c.title), 40, "tt-cash")};
        if (c.setting)
            shop.settingOn(QStringLiteral("show_account_balance_on_tax_invoices"));
        EXPECT_EQ(shop.prepare().showAccountBalance, c.expected) << c.name;
    }
}

TEST(SaleDocumentData, AddressRule) {
    struct Case {
        SiteFields site;
        const char *expected;
    };
    const Case cases[] = {
        {{.address1 = "12 Main Road",
          .address3 = "Block B",
          .city = "Springfield",
          .states = "North",
          .zip = "8001",
          .countryCode = "ZA"},
         "12 Main Road  Block B  Springfield, North  ZA, 8001"},
        {{.city = "Springfield", .zip = "8001"}, "Springfield  8001"},
        {{.address1 = "1 Dock St",
          .address2 = "Unit 4",
          .address3 = "Harbour",
          .city = "Durban",
          .states = "KZN",
          .zip = "4001",
          .countryCode = "ZA"},
         "1 Dock St  Unit 4, Harbour  Durban, KZN  ZA, 4001"},
        {{.address1 = "", .address2 = "", .states = "Gauteng"}, "Gauteng"},
        {{}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(document_data::siteAddress(c.site), QString::fromLatin1(c.expected));

    // A customer's address follows the same rule, and only when the customer has a name.
    Community nameless{CommunityFields{.guid = "c", .fname = "A", .address1 = "2 Elm"}};
    SaleFixture shop;
    shop.communities = {std::make_shared<Community>(nameless)};
    shop.basket.communityGuid = "c";
    EXPECT_EQ(shop.prepare().customerAddress, "");
}

TEST(SaleDocumentData, ReceiptLinesLeaveOutDeletedOnesAndKeepInactiveOnes) {
    SaleFixture shop;
    shop.receiptLines = {
        test::receiptLine("Welcome", 1),       test::receiptLine("Closed on Sundays", 1, 1, true),
        test::receiptLine("Old promo", 1, 0),  test::receiptLine("null", 1),
        test::receiptLine("Thank you", 0),     test::receiptLine("Deleted footer", 0, 1, true),
        test::receiptLine("Neither block", 2), std::make_shared<ReceiptLine>(ReceiptLineFields{.top = 0})};
    const TaxInvoiceDTO dto = shop.prepare();
    EXPECT_EQ(dto.headerLines, QStringList({"Welcome", "Old promo", "null"}));
    EXPECT_EQ(dto.footerLines, QStringList({"Thank you"}));
}

TEST(SaleDocumentData, FetchesTheLogoOnlyFromHttpAddresses) {
    test::ImageHost host;
    host.serve(200, QByteArray("\x89PNG-bytes", 10));
    SaleFixture shop;
    shop.sites[1]->imagePath = host.url();
    EXPECT_EQ(shop.prepare().logoBytes, QByteArray("\x89PNG-bytes", 10));
    EXPECT_EQ(host.requests(), 1);

    host.serve(404, "gone");
    test::LogCapture log;
    EXPECT_FALSE(shop.prepare().logoBytes);
    EXPECT_TRUE(log.contains("Failed to load image. Status code: 404"))
        << log.lines().join('\n').toStdString();

    // Any other stored text: no request and no logo.
    for (const char *address :
         {"file:///etc/passwd", "ftp://user:secret@127.0.0.1/logo.png", "not an address", "http://", ""}) {
        log.clear();
        shop.sites[1]->imagePath = QString::fromLatin1(address);
        EXPECT_FALSE(shop.prepare().logoBytes) << address;
        ASSERT_EQ(log.lines().size(), 1) << address;
        EXPECT_TRUE(log.lines()[0].startsWith("Error fetching image: ")) << address;
        EXPECT_FALSE(log.lines()[0].contains("secret")) << "the stored text stays out of the log";
    }
    EXPECT_EQ(host.requests(), 2);

    // No image path: no request at all.
    shop.sites[1]->imagePath.reset();
    log.clear();
    EXPECT_FALSE(shop.prepare().logoBytes);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(host.requests(), 2);
}

TEST(SaleDocumentData, AStalledLogoHostTimesOutAndThePreparationGoesOn) {
    test::ImageHost host;
    host.stall();
    test::ScopedImageTimeout quick(300);
    SaleFixture shop;
    shop.sites[1]->imagePath = host.url();
    test::LogCapture log;
    const TaxInvoiceDTO dto = shop.prepare();
    EXPECT_FALSE(dto.logoBytes);
    EXPECT_EQ(dto.siteName, "Corner Shop");
    EXPECT_EQ(host.requests(), 1);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines()[0], "Error fetching image: no answer within 300 ms");
    EXPECT_EQ(imageFetchTimings().transferTimeoutMs, 300);
}

TEST(SaleDocumentData, TheTransferTimeOutIsFifteenSeconds) {
    EXPECT_EQ(ImageFetchTimings{}.transferTimeoutMs, 15000);
    EXPECT_EQ(imageFetchTimings().transferTimeoutMs, 15000);
}

TEST(UnsuccessfulAccountPaymentData, ResolvesThePaymentFromTheGivenBasket) {
    SaleFixture shop;
    shop.basket = BasketFields{.guid = "pay-1",
                               .sguid = "site-1",
                               .status = 5,
                               .documentNumber = "AP-7",
                               .incl = 125.5,
                               .note = "Ref 2024/03",
                               .communityGuid = "cust-1",
                               .cashierGuid = "user-1"};
    shop.tenders = {saleTender("Cash", 100, "tt-cash", "pay-1"), saleTender("Card", 25.5, "", "pay-1"),
                    saleTender("Cash", 1, "tt-cash", "sale-1")};
    const auto sources = shop.sources();
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const UnsuccessfulAccountPaymentDTO dto =
        runTask(prepareUnsuccessfulAccountPaymentData(shop.basket, sources->stores()));
    EXPECT_EQ(dto.basketGuid, "pay-1");
    EXPECT_EQ(dto.documentNumber, "AP-7");
    EXPECT_EQ(dto.siteName, "Corner Shop");
    EXPECT_EQ(dto.companyName, "Corner Trading");
    EXPECT_EQ(dto.siteAddress, "12 Main Road  Block B  Springfield, North  ZA, 8001");
    EXPECT_EQ(dto.cashierName, "Thandi Mokoena");
    EXPECT_EQ(dto.reference, "Ref 2024/03");
    EXPECT_EQ(dto.customerName, "Doe Holdings");
    EXPECT_EQ(dto.customerFullName, "Jane Doe");
    EXPECT_GE(dto.saleDate, before) << "not yet accepted by the back end: no createdAt";
    ASSERT_EQ(dto.tenders.size(), 2u);
    EXPECT_EQ(dto.tenders[1]->title, "Card");

    const UnsuccessfulAccountPaymentDTO bare =
        runTask(prepareUnsuccessfulAccountPaymentData(BasketFields{.guid = "x"}, sources->stores()));
    EXPECT_EQ(bare.siteName, "Unknown Store");
    EXPECT_EQ(bare.companyName, "Unknown Company");
    EXPECT_EQ(bare.cashierName, "Unknown Cashier ");
    EXPECT_EQ(bare.customerName, "");
    EXPECT_EQ(bare.customerFullName, " ");
    EXPECT_TRUE(bare.tenders.empty());
}
