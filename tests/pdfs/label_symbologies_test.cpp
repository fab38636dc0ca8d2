// The barcode types offered for product labels: the names map to their symbologies exactly, and
// the add-on symbols encode on their own.
#include "pdfs/barcode.h"
#include "pdfs/label_symbologies.h"

#include <gtest/gtest.h>

using namespace vantro;
using pdf::Symbology;

TEST(LabelSymbologies, EachOfferedNameAndNothingElsePicksItsSymbology) {
    const std::vector<std::pair<QString, Symbology>> cases = {
        {QStringLiteral("Code128 (Standard Barcode)"), Symbology::Code128},
        {QStringLiteral("EAN-13 (Weighted Barcode)"), Symbology::Ean13},
        {QStringLiteral("Code39"), Symbology::Code39},
        {QStringLiteral("Code93"), Symbology::Code93},
        {QStringLiteral("EAN-8"), Symbology::Ean8},
        {QStringLiteral("EAN-5"), Symbology::Ean5},
        {QStringLiteral("EAN-2"), Symbology::Ean2},
        {QStringLiteral("UPC-A"), Symbology::UpcA},
        {QStringLiteral("UPC-E"), Symbology::UpcE},
        {QStringLiteral("ITF"), Symbology::Itf},
        {QStringLiteral("ITF-14"), Symbology::Itf14},
        {QStringLiteral("ITF-16"), Symbology::Itf},
        {QStringLiteral("GS1-128"), Symbology::Gs1_128},
        {QStringLiteral("ISBN"), Symbology::Isbn},
        // Compared exactly: another case or a blank is an unknown name, which prints as Code 128.
        {QStringLiteral("ean-8"), Symbology::Code128},
        {QStringLiteral("EAN-8 "), Symbology::Code128},
        {QStringLiteral("Code128"), Symbology::Code128},
        {QStringLiteral("QR"), Symbology::Code128},
        {QString(), Symbology::Code128},
    };
    for (const auto &[name, symbology] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(pdf::mapToWidgetBarcode(name), symbology);
    }
    // Offered in that order, each name once.
    QStringList offered;
    for (size_t i = 0; i < 14; ++i)
        offered.append(cases[i].first);
    EXPECT_EQ(pdf::labelSymbologyNames(), offered);
}

TEST(LabelSymbologies, AddOnsAndEanFormsTakeExactlyTheirDigits) {
    struct Case {
        Symbology symbology;
        QString code;
        bool encodes;
    };
    const std::vector<Case> cases = {
        {Symbology::Ean5, QStringLiteral("52495"), true},
        {Symbology::Ean2, QStringLiteral("05"), true},
        {Symbology::Ean5, QStringLiteral("5249"), false}, // never padded to five
        {Symbology::Ean2, QStringLiteral("5"), false},
        {Symbology::Ean2, QStringLiteral("AB"), false},
        {Symbology::Ean13, QStringLiteral("6001234567899"), true},
        {Symbology::Ean13, QStringLiteral("96385074"), false}, // an EAN-8 is no EAN-13
        {Symbology::Ean13, QStringLiteral("52495"), false},    // nor is an add-on
        {Symbology::Ean8, QStringLiteral("96385074"), true},
        {Symbology::Ean8, QStringLiteral("6001234567899"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        const auto symbol = pdf::tryEncodeBarcode(c.symbology, c.code);
        EXPECT_EQ(symbol.has_value(), c.encodes);
        if (symbol && c.encodes) {
            EXPECT_TRUE(symbol->text.contains(c.code.left(c.code.size() - 1)) || symbol->text == c.code)
                << symbol->text.toStdString();
        }
    }
    // The two add-ons differ in their bars.
    EXPECT_NE(pdf::encodeBarcode(Symbology::Ean2, QStringLiteral("12")).bars.size(),
              pdf::encodeBarcode(Symbology::Ean5, QStringLiteral("12345")).bars.size());
}
