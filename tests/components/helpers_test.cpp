// Initials, colour parsing, variant names, the input filters and the number readers.
#include "components/display_helpers.h"
#include "components/text_input_formatters.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "models/attribute_line.h"
#include "models/product.h"
#include "models/product_variant_attribute_join.h"
#include "models/v_category.h"

#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

namespace vantro {
namespace {

// Runs the helpers over tables of cases, each row pairing an input with the result it must give. A
// loop feeds the rows to the helper and uses EXPECT checks, so a failing row leaves the later rows
// to run. The filter tests share expectFilterCases, which hands a filter the values before and
// after an edit and compares both text and cursor; one further test types into a real QLineEdit
// with a filter attached. The icon tests compare rendered pixels instead of names. Each test
// builds its own data, so the tests do not depend on their order.
TEST(Initials, FromTheFirstTwoWords) {
    // Four UTF-8 bytes, but two UTF-16 units once in a QString, so taking only the first QChar of
    // the name would split it.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // outside the basic plane
    const struct {
        // The optional gives the table a missing name besides null and blank ones. QString's ==
        // treats null and empty strings as equal, so rows expecting QString() accept either.
        std::optional<QString> name;
        QString expected;
    } cases[] = {
        {QStringLiteral("ann smith"), QStringLiteral("AS")},
        {QStringLiteral("  ann    smith  "), QStringLiteral("AS")},
        {QStringLiteral("ann smith jones"), QStringLiteral("AS")},
        {QStringLiteral("ann"), QStringLiteral("A")},
        {QStringLiteral("4 x 4 truck"), QStringLiteral("4X")},
        {QString(), QString()},
        {QStringLiteral("   "), QString()},
        {std::nullopt, QString()},
        // Full case mapping: one letter may become two.
        {QString::fromUtf8("\xC3\x9F"
                           "ar"),
         QStringLiteral("SS")},
        // A whole code point, never half a surrogate pair.
        {emoji + QStringLiteral("bob smith"), emoji + QStringLiteral("S")},
        {QStringLiteral("ann ") + emoji, QStringLiteral("A") + emoji},
    };
    for (const auto &c : cases)
        EXPECT_EQ(getInitials(c.name), c.expected) << (c.name ? c.name->toStdString() : "(none)");
}

TEST(DisplayHelpers, ColourFromHexDigits) {
    // The digits are read as one hexadecimal number: its low 24 bits give the colour and the alpha
    // is forced opaque. So "ff" is pure blue, 0xFF0000FF, "0059B55A" equals "FF59B55A", and only
    // the last digits of the sixteen-digit row count. A prefix, a leading blank or a non-hex
    // letter turns the whole text into grey.
    const struct {
        std::optional<QString> text;
        QRgb expected;
    } cases[] = {
        {QStringLiteral("59B55A"), kBrandGreen},
        {QStringLiteral("59b55a"), kBrandGreen},
        {QStringLiteral("FF59B55A"), kBrandGreen},
        {QStringLiteral("0059B55A"), kBrandGreen},
        {QStringLiteral("12345678FF59B55A"), kBrandGreen},
        {QStringLiteral("ff"), 0xFF0000FF},
        {QStringLiteral("#59B55A"), kGrey},
        {QStringLiteral("0x59B55A"), kGrey},
        {QStringLiteral("green"), kGrey},
        {QStringLiteral(" 59B55A"), kGrey},
        {QString(), kGrey},
        {std::nullopt, kGrey},
    };
    // Compared through rgba() because QColor::rgb() reports an opaque alpha whatever the colour
    // holds, which would hide a transparent result.
    for (const auto &c : cases)
        EXPECT_EQ(colorFromHex(c.text).rgba(), c.expected) << (c.text ? c.text->toStdString() : "(none)");
}

TEST(DisplayHelpers, CategoryColourOfAProduct) {
    // The category looked up below is the second, so a lookup that ignored the guid and took the
    // first would return red instead of green.
    std::vector<std::shared_ptr<VCategory>> categories{
        std::make_shared<VCategory>(
            VCategoryFields{.guid = QStringLiteral("c1"), .color = QStringLiteral("FF0000")}),
        std::make_shared<VCategory>(
            VCategoryFields{.guid = QStringLiteral("c2"), .color = QStringLiteral("59B55A")}),
    };
    EXPECT_EQ(categoryColor(Product(ProductFields{.categoryGuid = QStringLiteral("c2")}), categories).rgba(),
              kBrandGreen);
    // A guid that matches no category gives the same grey as an unreadable colour.
    EXPECT_EQ(
        categoryColor(Product(ProductFields{.categoryGuid = QStringLiteral("gone")}), categories).rgba(),
        kGrey);
    // The expected number is in alpha, red, green, blue order, so the six digits FF0000 become
    // 0xFFFF0000 with the opaque alpha in front.
    EXPECT_EQ(categoryColorFromCategory(*categories[0]).rgba(), 0xFFFF0000);
}

TEST(DisplayHelpers, VariantProductNames) {
    // Leaving out the parent makes an ordinary product; passing one makes a variant, whose name is
    // built from the parent and the attribute lines.
    auto product = [](QString guid, std::optional<QString> name, std::optional<QString> parent = {}) {
        return std::make_shared<Product>(ProductFields{.guid = guid, .name = name, .parent = parent});
    };
    auto join = [](QString variant, QString line) {
        return std::make_shared<ProductVariantAttributeJoin>(
            ProductVariantAttributeJoinFields{.variantProductGuid = variant, .attributeLineGuid = line});
    };
    auto line = [](QString guid, std::optional<QString> name) {
        return std::make_shared<AttributeLine>(AttributeLineFields{.guid = guid, .name = name});
    };
    // The cases below pick products by index into this vector, so a new entry belongs at the end
    // unless the indexes are changed too.
    const std::vector<std::shared_ptr<Product>> products{
        product(QStringLiteral("p"), QStringLiteral("T-Shirt")),
        product(QStringLiteral("v1"), QStringLiteral("T-Shirt Red L"), QStringLiteral("p")),
        product(QStringLiteral("v2"), QStringLiteral("Orphan"), QStringLiteral("missing")),
        product(QStringLiteral("v3"), QStringLiteral("Lost value"), QStringLiteral("p")),
        product(QStringLiteral("plain"), std::nullopt),
    };
    // The order of the joins sets the order of the name: v1 meets red before large and becomes
    // "T-Shirt / Red / Large".
    const std::vector joins{join(QStringLiteral("v1"), QStringLiteral("red")),
                            join(QStringLiteral("v1"), QStringLiteral("large")),
                            join(QStringLiteral("v2"), QStringLiteral("red")),
                            join(QStringLiteral("v3"), QStringLiteral("red")),
                            join(QStringLiteral("v3"), QStringLiteral("removed"))};
    // There is no line with the guid "removed". That one dangling join makes v3 fall back to its
    // own name, "Lost value", rather than a partial "T-Shirt / Red".
    const std::vector lines{line(QStringLiteral("red"), QStringLiteral("Red")),
                            line(QStringLiteral("large"), QStringLiteral("Large"))};
    // A parent that cannot be found is replaced by "Unnamed", not by the variant's own name, so v2
    // reads "Unnamed / Red" and "Orphan" is not used. Products without a parent show their own
    // name, or "Unnamed" when they have none.
    const struct {
        int product;
        QString expected;
    } cases[] = {
        {1, QStringLiteral("T-Shirt / Red / Large")},
        {2, QStringLiteral("Unnamed / Red")},
        {3, QStringLiteral("Lost value")},
        {0, QStringLiteral("T-Shirt")},
        {4, QStringLiteral("Unnamed")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(getVariantProductName(*products[c.product], products, joins, lines), c.expected);
}

TEST(DisplayHelpers, CapitalizeFirst) {
    EXPECT_EQ(capitalizeFirst(QStringLiteral("offline")), QStringLiteral("Offline"));
    // The remaining letters keep their case; lowering them would give "Online".
    EXPECT_EQ(capitalizeFirst(QStringLiteral("oNLINE")), QStringLiteral("ONLINE"));
    EXPECT_EQ(capitalizeFirst(QString()), QString());
}

// One edit as a filter sees it: the field before, the field after the raw change, and what the
// filter must leave. Each EditValue is written as text, then cursor position, and the label names
// the row when it fails.
struct FilterCase {
    const char *what;
    EditValue oldValue;
    EditValue newValue;
    EditValue expected;
};

// Text and cursor are checked separately, so a filter that cleans the text correctly but misplaces
// the cursor still fails, and the message shows which half was wrong.
void expectFilterCases(const InputFilter &filter, std::initializer_list<FilterCase> cases) {
    for (const FilterCase &c : cases) {
        const EditValue got = filter(c.oldValue, c.newValue);
        EXPECT_EQ(got.text, c.expected.text) << c.what;
        EXPECT_EQ(got.cursor, c.expected.cursor) << c.what;
    }
}

TEST(InputFilters, GeneralPattern) {
    const QString e = QString::fromUtf8("\xC3\xA9");
    // The pattern describes what is taken out, and the cursor moves back by the number of
    // characters removed before it. "AB#12" with the cursor at 3 loses the hash and ends at 2; "
    // \tword" at 7 loses three characters and ends at 4. The last row passes all 22 characters
    // through unchanged.
    expectFilterCases(
        inputFilterOf(VTextInputFormatter(QString::fromUtf16(kGeneralDenyPattern))),
        {
            {"a second blank", {"ab ", 3}, {"ab  ", 4}, {"ab ", 3}},
            {"a leading blank", {"", 0}, {" ", 1}, {"", 0}},
            {"blanks before a word", {"", 0}, {"  \tword", 7}, {"word", 4}},
            {"accented letter", {"caf", 3}, {"caf" + e, 4}, {"caf", 3}},
            {"hash inside", {"AB12", 2}, {"AB#12", 3}, {"AB12", 2}},
            {"line break", {"ab", 2}, {"ab\ncd", 5}, {"abcd", 4}},
            {"double quote and brackets", {"", 0}, {"\"(x)\"", 5}, {"x", 1}},
            {"every allowed sign", {"", 0}, {"aZ9 _.%,@:;/\\!&-+?$=*'", 22}, {"aZ9 _.%,@:;/\\!&-+?$=*'", 22}},
        });
}

TEST(InputFilters, ProductCodePattern) {
    // Narrower than the general pattern: @, ! and the comma are removed here, so "A@!,B" with the
    // cursor at 5 becomes "AB" at 2. A single tab between characters survives, while a leading or
    // doubled blank does not.
    expectFilterCases(inputFilterOf(VTextInputFormatterSKU()),
                      {
                          {"hash between B and 1", {"AB12", 2}, {"AB#12", 3}, {"AB12", 2}},
                          {"two blanks", {"AB ", 3}, {"AB  ", 4}, {"AB ", 3}},
                          {"leading blank", {"", 0}, {" ", 1}, {"", 0}},
                          {"kept signs", {"", 0}, {"a/%_+.-1", 8}, {"a/%_+.-1", 8}},
                          {"tab kept inside", {"A", 1}, {"A\tB", 3}, {"A\tB", 3}},
                          {"denied signs", {"A", 1}, {"A@!,B", 5}, {"AB", 2}},
                      });
}

TEST(InputFilters, Password) {
    // Blanks go wherever they stand, but tabs stay. In these rows the cursor ends behind the last
    // character: "a b" at 2 becomes "ab" at 2, where the general filter's counting would give 1.
    expectFilterCases(inputFilterOf(VPasswordTextInputFormatter()),
                      {
                          {"pasted with blanks", {"", 0}, {"my pass word", 12}, {"mypassword", 10}},
                          {"a blank typed inside", {"ab", 1}, {"a b", 2}, {"ab", 2}},
                          {"tab stays", {"a", 1}, {"a\t", 2}, {"a\t", 2}},
                      });
}

TEST(InputFilters, Currency) {
    // A comma turns into a point one for one, so the cursor keeps its place. A second separator
    // refuses the whole edit and brings back the old text with the old cursor: "1,.5" at 2 returns
    // to "1.5" at 1. Other characters pass through for the number reader to judge.
    expectFilterCases(inputFilterOf(CurrencyInputFormatter()),
                      {
                          {"comma becomes point", {"12", 2}, {"12,5", 4}, {"12.5", 4}},
                          {"a second point is refused", {"1.5", 3}, {"1.5.", 4}, {"1.5", 3}},
                          {"a second comma is refused", {"1.5", 1}, {"1,.5", 2}, {"1.5", 1}},
                          // Letters and blanks stay: taken out, "1 a2b" would read as 12.
                          {"letters and blanks stay", {"1", 1}, {"1 a2b", 5}, {"1 a2b", 5}},
                          {"an exponent stays", {"1", 1}, {"1e400", 5}, {"1e400", 5}},
                          {"typed inside a value", {"10", 1}, {"150", 2}, {"150", 2}},
                          {"minus signs stay", {"-", 1}, {"--5-", 4}, {"--5-", 4}},
                      });
}

TEST(InputFilters, AttachedToALineEdit) {
    QLineEdit edit;
    attachInputFilter(&edit, inputFilterOf(CurrencyInputFormatter()));
    // keyClicks sends one key at a time, so the filter runs on every intermediate text, including
    // "12," before the 5 arrives.
    QTest::keyClicks(&edit, "12,5");
    EXPECT_EQ(edit.text(), QStringLiteral("12.5"));
    QTest::keyClicks(&edit, ".");
    EXPECT_EQ(edit.text(), QStringLiteral("12.5"));
    // Typing in the middle shows that the cursor follows the edit: from 2 in "12.5" the 3 lands
    // before the point and the cursor goes to 3, not to the end.
    edit.setCursorPosition(2);
    QTest::keyClicks(&edit, "3");
    EXPECT_EQ(edit.text(), QStringLiteral("123.5"));
    EXPECT_EQ(edit.cursorPosition(), 3);
    QTest::keyClicks(&edit, "x");
    EXPECT_EQ(edit.text(), QStringLiteral("123x.5"));
    // Text set by the program goes through the filter as well, not just typed keys.
    edit.setText(QStringLiteral("4,25 EUR"));
    EXPECT_EQ(edit.text(), QStringLiteral("4.25 EUR"));
}

TEST(Numbers, ParseDecimalAndTwoDecimalRewrite) {
    // Text that does not read as a number gives nullopt and is handed back untouched by the
    // rewrite. That covers "nan" and "inf", which many parsers accept, and "1,000", as grouping
    // commas are not read. Numbers come out with two decimals, so "1e3" becomes "1000.00" and
    // "12.345" becomes "12.35".
    const struct {
        QString text;
        std::optional<double> number;
        QString rewritten;
    } cases[] = {
        {"5", 5.0, "5.00"},           {"12.345", 12.345, "12.35"},  {"-3.1", -3.1, "-3.10"},
        {".5", 0.5, "0.50"},          {"2.", 2.0, "2.00"},          {"1e3", 1000.0, "1000.00"},
        {"", std::nullopt, ""},       {"-", std::nullopt, "-"},     {"1.2.3", std::nullopt, "1.2.3"},
        {"nan", std::nullopt, "nan"}, {"inf", std::nullopt, "inf"}, {"1,000", std::nullopt, "1,000"},
        {"abc", std::nullopt, "abc"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(readTypedNumber(c.text), c.number) << c.text.toStdString();
        EXPECT_EQ(twoDecimalRewrite(c.text), c.rewritten) << c.text.toStdString();
    }
}

// The share of the icon's pixels that are drawn.
double inkShare(const QPixmap &pixmap) {
    const QImage image = pixmap.toImage();
    // Counts a pixel with any alpha above zero in full, so the soft edges of a stroke weigh as
    // much as its middle.
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qAlpha(image.pixel(x, y)) > 0;
    return double(ink) / (image.width() * image.height());
}

TEST(Icons, TenderKeysAndTheQuestionMark) {
    // The picture for an unknown key is the reference for the fallback; the checks below compare
    // against it to tell a real icon from the question mark.
    const QImage question = getIconData(QStringLiteral("noSuchKey"), Qt::red, 24).toImage();
    const QImage bank = getIconData(QStringLiteral("strokeRoundedBank"), Qt::red, 24).toImage();
    EXPECT_EQ(bank.size(), QSize(24, 24));
    EXPECT_NE(bank, question);
    // This key is not one that getIconData answers, so it gets the fallback picture too.
    EXPECT_EQ(getIconData(QStringLiteral("chevronLeft"), Qt::red, 24).toImage(), question);
    EXPECT_EQ(getIconData(QStringLiteral("strokeRoundedBank"), Qt::red, 24).toImage(),
              iconPixmap(QStringLiteral("strokeRoundedBank"), Qt::red, 24).toImage());
    for (const QString key : {"strokeRoundedMoney01", "strokeRoundedCreditCard", "strokeRoundedWallet01",
                              "strokeRoundedBank", "strokeRoundedSmartPhone04", "strokeRoundedQrCode",
                              "strokeRoundedTips", "strokeRoundedLoyaltyCard"}) {
        EXPECT_TRUE(hasIcon(key)) << key.toStdString();
        // hasIcon alone would pass for an icon that renders blank. At 24 by 24 there are 576
        // pixels, so more than 28 must carry ink.
        EXPECT_GT(inkShare(getIconData(key, Qt::red, 24)), 0.05) << key.toStdString();
    }
}

TEST(Icons, DrawnInTheAskedColourAndSize) {
    // Size 32 at a pixel ratio of 2.0 gives 64 by 64 real pixels, and the pixel read below is in
    // those units.
    const QImage image = iconPixmap(icons::plus, QColor(0x12, 0x34, 0x56), 32, 2.0).toImage();
    EXPECT_EQ(image.size(), QSize(64, 64));
    // The two bars of the plus cross here, so the pixel is fully covered and free of edge
    // blending, which would alter its alpha.
    const QRgb centre = image.pixel(32, 32);
    EXPECT_EQ(qAlpha(centre), 255);
    EXPECT_EQ(qRgb(qRed(centre), qGreen(centre), qBlue(centre)), qRgb(0x12, 0x34, 0x56));
    for (const QString &name : {icons::questionMark, icons::chevronLeft, icons::menu, icons::close,
                                icons::arrowBack, icons::warningTriangle, icons::doubleTick, icons::percent,
                                icons::amount, icons::search, icons::minus, icons::plus, icons::visibility,
                                icons::visibilityOff, icons::moreVertical, icons::deleteItem})
        EXPECT_TRUE(hasIcon(name)) << name.toStdString();
}

} // namespace
} // namespace vantro
