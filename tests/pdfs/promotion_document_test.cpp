/*
 * Checks how a promotion and its override rules are resolved against the stored company, sites,
 * customers and products, then printed as a PDF and opened as a file. Tests copy kPromotion, or
 * build bare fields, and send them through preparePromotion with the stores of a promotionShop.
 * The resulting DTO is either compared field by field or given to the generator, whose bytes
 * ReadPdf turns back into text. The logo test also runs a local image host and counts the requests
 * it gets.
 */
#include "image_host.h"
#include "models/promotion.h"
#include "models/promotion_product.h"
#include "pdf_reading.h"
#include "pdfs/pdf_viewer.h"
#include "pdfs/promotion_data.h"
#include "pdfs/promotion_pdf.h"
#include "sale_fixture.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "viewer_fakes.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace vantro;
using vantro::test::ReadPdf;
using vantro::test::runTask;
using vantro::test::SaleFixture;

namespace {

// Builds one override rule of promo-1. A percentage of std::nullopt means the rule has none of its
// own; it then counts as 0, not as the promotion's 15.
std::shared_ptr<PromotionProduct> overrideRule(const QString &product, std::optional<double> percentage) {
    return std::make_shared<PromotionProduct>(PromotionProductFields{
        .promotionGuid = "promo-1", .productGuid = product, .discountPercentage = percentage});
}

// The shop with a second site and customer of the company, and products with prices.
SaleFixture promotionShop() {
    SaleFixture shop;
    shop.sites.push_back(
        std::make_shared<Site>(SiteFields{.guid = "site-2", .cguid = "co-1", .name = "Harbour Branch"}));
    // Stored without a name, like cust-3 and p-bare below. Such records are found by guid and must
    // show a fallback, which is a different case from a guid that is not stored.
    shop.sites.push_back(std::make_shared<Site>(SiteFields{.guid = "site-3", .cguid = "co-1"}));
    shop.communities.push_back(
        std::make_shared<Community>(CommunityFields{.guid = "cust-2", .name = "Bay Cafe"}));
    shop.communities.push_back(std::make_shared<Community>(CommunityFields{.guid = "cust-3"}));
    // Assigns rather than appends, so these two are the only products a rule can find.
    shop.products = {std::make_shared<Product>(
                         ProductFields{.guid = "p-tea", .name = "Rooibos Tea", .sku = "TEA-1", .sell = 200}),
                     std::make_shared<Product>(ProductFields{.guid = "p-bare"})};
    return shop;
}

// The base that tests copy before changing it. The dates run from the first to the last second of
// their days in UTC, and the PDF test expects the same clock readings, so a shift to another time
// zone would show.
const PromotionFields kPromotion{.guid = "promo-1",
                                 .cguid = "co-1",
                                 .name = "Winter Warmers",
                                 .discountValue = 15,
                                 .startDate = QDateTime(QDate(2024, 6, 1), QTime(0, 0, 0), QTimeZone::utc()),
                                 .endDate =
                                     QDateTime(QDate(2024, 8, 31), QTime(23, 59, 59), QTimeZone::utc()),
                                 .couponCode = "WARM15"};

// Runs the preparation to its end and returns the DTO. The fields and rules are taken by value
// because they are moved into the task, leaving the caller's copies untouched. The summary is
// passed in as text and reaches the DTO unchanged; it is not worked out from the discount.
PromotionDTO preparePromotion(const SaleFixture &shop, PromotionFields promotion,
                              RecordList<PromotionProduct> products = {},
                              const QString &summary = QStringLiteral("15% off selected hot drinks")) {
    const auto sources = shop.sources();
    return runTask(
        preparePromotionData(std::move(promotion), std::move(products), sources->stores(), summary));
}

} // namespace

TEST(PromotionData, ResolvesCompanyCustomersLocationsAndRules) {
    SaleFixture shop = promotionShop();
    PromotionFields promotion = kPromotion;
    // Listed out of box order, with a guid that matches nobody.
    promotion.internalLinks = QStringList{"cust-3", "cust-gone", "cust-2", "cust-1"};
    // Also listed against the stored order: site-1 must come out first, and the nameless site-3 as
    // "Unknown Location".
    promotion.sguids = QStringList{"site-3", "site-1"};
    // Four rules for two stored products: one with a percentage, one without, one for a product
    // that is not stored and one for a product without details.
    const PromotionDTO dto =
        preparePromotion(shop, promotion,
                         {overrideRule("p-tea", 12.5), overrideRule("p-tea", std::nullopt),
                          overrideRule("p-gone", 10), overrideRule("p-bare", 5)});
    EXPECT_EQ(dto.guid, "promo-1");
    EXPECT_EQ(dto.companyName, "Corner Trading");
    EXPECT_EQ(dto.promotionName, "Winter Warmers");
    EXPECT_EQ(dto.summary, "15% off selected hot drinks");
    EXPECT_DOUBLE_EQ(dto.discountPercent, 15);
    EXPECT_EQ(dto.couponCode, "WARM15");
    EXPECT_EQ(dto.startDate, kPromotion.startDate);
    // The unmatched guid cust-gone is dropped, while the stored but nameless cust-3 stays as
    // "Unknown Customer".
    EXPECT_EQ(dto.customerNames, (QStringList{"Doe Holdings", "Bay Cafe", "Unknown Customer"}))
        << "in box order";
    EXPECT_EQ(dto.locationNames, (QStringList{"Corner Shop", "Unknown Location"}));
    // Unlike customers, rules are not dropped when their product is missing, and two rules for the
    // same product both stay, in the order given.
    ASSERT_EQ(dto.products.size(), 4u);
    // The last value is the new price: 200 less 12.5 percent, which is 25, leaves 175.
    EXPECT_EQ(dto.products[0], (PromotionProductDTO{"Rooibos Tea", "TEA-1", 200, 12.5, 175}));
    EXPECT_EQ(dto.products[1], (PromotionProductDTO{"Rooibos Tea", "TEA-1", 200, 0, 200}))
        << "no own percentage";
    // Without a stored product the price counts as 0, so the new price is 0 as well, although the
    // rule's 10 percent is kept.
    EXPECT_EQ(dto.products[2], (PromotionProductDTO{"Unknown Product", "Unknown SKU", 0, 10, 0}));
    EXPECT_EQ(dto.products[3], (PromotionProductDTO{"Unknown Product", "Unknown SKU", 0, 5, 0}));
}

TEST(PromotionData, FallbacksAndTheCompanysFirstSiteLogo) {
    test::ImageHost host;
    // The body is not a real image. The bytes only have to arrive in the DTO as served, since this
    // test does not draw them.
    host.serve(200, "company-logo");
    SaleFixture shop = promotionShop();
    // Moves an earlier site to another company. It must be passed over, which makes the next one,
    // carrying the image address, the first site of co-1.
    shop.sites[1]->cguid = "co-other";
    shop.sites[2]->imagePath = host.url();
    EXPECT_EQ(preparePromotion(shop, kPromotion).logoBytes, QByteArray("company-logo"))
        << "the first site of the promotion's company";

    const PromotionDTO bare = preparePromotion(shop, PromotionFields{.cguid = "co-gone"});
    EXPECT_EQ(bare.companyName, "Unknown Company");
    EXPECT_FALSE(bare.logoBytes) << "no company, no logo";
    // Still the single request of the first preparation: an unknown company must not lead to a
    // fetch.
    EXPECT_EQ(host.requests(), 1);
    // The fallback is for a name that was not set at all; a name set to an empty string stays
    // empty, as a later test shows.
    EXPECT_EQ(bare.promotionName, "Unknown Promotion");
    EXPECT_DOUBLE_EQ(bare.discountPercent, 0);
    EXPECT_TRUE(bare.customerNames.isEmpty());
    EXPECT_TRUE(bare.locationNames.isEmpty());
    EXPECT_FALSE(bare.startDate);
}

TEST(PromotionPdf, PrintsTheRulesDatesAndOverrideTable) {
    PromotionFields promotion = kPromotion;
    promotion.internalLinks = QStringList{"cust-2"};
    promotion.sguids = QStringList{"site-2"};
    // One rule for a stored product and one for a missing one, so the table shows both a computed
    // price and the fallback texts.
    const QByteArray bytes = runTask(generatePromotionPdf(preparePromotion(
        promotionShop(), promotion, {overrideRule("p-tea", 12.5), overrideRule("p-gone", 10)})));
    test::keepSample(QStringLiteral("promotion"), bytes);
    ReadPdf pdf(bytes);
    ASSERT_EQ(pdf.pages(), 1);
    const QString text = pdf.text(0);
    for (const char *expected : {"Corner Trading",
                                 "Winter Warmers",
                                 "SUMMARY",
                                 "15% off selected hot drinks",
                                 "PRINTED DATE",
                                 "DISCOUNT PERCENT",
                                 "15.00%",
                                 "Applied Manually With Coupon Code",
                                 "COUPON CODE",
                                 "WARM15",
                                 "START DATE",
                                 "2024-06-01 at 00:00:00",
                                 "END DATE",
                                 "2024-08-31 at 23:59:59",
                                 "CUSTOMERS",
                                 "Bay Cafe",
                                 "LOCATIONS",
                                 "Harbour Branch",
                                 "OVERRIDE RULES",
                                 "PRODUCT",
                                 "SKU",
                                 "SELL",
                                 "DISCOUNT",
                                 "NEW SELL",
                                 "Rooibos Tea",
                                 "TEA-1",
                                 "200.00",
                                 "12.50%",
                                 "175.00",
                                 "Unknown Product",
                                 "Unknown SKU",
                                 "10.00%",
                                 "0.00",
                                 "Page 1 / 1",
                                 "promo-1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // Wording for the opposite cases: no restriction, no coupon, no end date, no rules. The last
    // entry checks that no bracket follows the name in the title, unlike the payment documents,
    // which put their number there.
    for (const char *absent : {"All Customers", "All Locations", "No override rules", "Applied Automatically",
                               "Continues indefinitely", "Winter Warmers ("})
        EXPECT_FALSE(text.contains(QString::fromUtf8(absent))) << absent;
}

TEST(PromotionPdf, AnOpenPromotionForEveryoneWithoutOverrides) {
    PromotionFields promotion = kPromotion;
    // An empty code has to count as no code: the page says "Applied Automatically" and drops the
    // coupon block.
    promotion.couponCode = "";
    promotion.startDate.reset();
    promotion.endDate.reset();
    promotion.discountValue.reset();
    ReadPdf pdf(runTask(generatePromotionPdf(preparePromotion(promotionShop(), promotion))));
    const QString text = pdf.text(0);
    for (const char *expected : {"All Customers", "All Locations", "Applied Automatically", "N/A",
                                 "Continues indefinitely", "0.00%", "OVERRIDE RULES", "No override rules"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // "NEW SELL" is a heading of the override table, so its absence shows that the table is left
    // out and only the sentence is printed.
    for (const char *absent : {"COUPON CODE", "NEW SELL"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(absent))) << absent;

    // Restores the start alone. The end is still unset, so the two dates must be handled
    // independently of each other.
    promotion.startDate = kPromotion.startDate;
    const QString started =
        ReadPdf(runTask(generatePromotionPdf(preparePromotion(promotionShop(), promotion)))).text(0);
    EXPECT_TRUE(started.contains("2024-06-01 at 00:00:00"));
    EXPECT_TRUE(started.contains("Continues indefinitely")) << "a start date alone still runs on";
}

TEST(PromotionPdf, ANameThatCode128CannotEncodeStillGivesTheDocument) {
    PromotionFields promotion = kPromotion;
    // Sets the name to a null string instead of leaving it unset, so "Unknown Promotion" does not
    // step in and the generator really gets an empty name. The comparison with "" below holds for
    // null and empty strings alike.
    promotion.name = QString();
    const PromotionDTO dto = preparePromotion(promotionShop(), promotion);
    EXPECT_EQ(dto.promotionName, "") << "an empty name stays empty";
    ReadPdf pdf(runTask(generatePromotionPdf(dto)));
    // The document must still come out as one page with its body, not fail as a whole because of
    // the name.
    ASSERT_EQ(pdf.pages(), 1);
    EXPECT_TRUE(pdf.text(0).contains("OVERRIDE RULES"));
}

// Gives the view test a temporary folder and a recording opener. The viewer is built from both, so
// it has to stay declared after them.
class PromotionViewTest : public vantro::test::TempDirTest {
protected:
    vantro::test::FixedDocumentsFolder folder{path()};
    vantro::test::RecordingFileOpener opener;
    PdfViewer viewer{folder, opener};
};

TEST_F(PromotionViewTest, IsShownUnderItsNameAndThePromotionsGuid) {
    runTask(viewPromotionPdf(viewer, preparePromotion(promotionShop(), kPromotion)));
    // Waits for the opener to record the file, up to the limit given, and stops the test if it
    // does not, since the next line reads the first entry.
    ASSERT_TRUE(test::waitFor([&] { return opener.opened.size() == 1; }, 20000));
    // The file name is made from the guid, not from "Winter Warmers", so renaming a promotion does
    // not change it.
    EXPECT_EQ(opener.opened[0], filePath("promotion_promo-1.pdf"));
}
