#include "pdf_reading.h"
#include "pdfs/barcode_pdf_label.h"
#include "pdfs/pdf_viewer.h"
#include "platform/errors.h"
#include "support/async.h"
#include "support/temp_dir.h"
#include "viewer_fakes.h"

#include <QDateTime>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantro;
using pdf::Symbology;
using vantro::test::ReadPdf;
using vantro::test::runTask;

namespace {

constexpr qreal kLabelScale = 4; // pixels per point

QByteArray single(const QString &code, int heightMm, int widthMm, Symbology symbology = Symbology::Code128) {
    return runTask(BarcodePdfLabel::generateSingle(
        code, heightMm, QStringLiteral("12.50"), QStringLiteral("Rooibos Tea 80 bags"), symbology, widthMm));
}

} // namespace

TEST(BarcodeLabel, PageIsTheLabelAndTheBarcodeStaysInsideIt) {
    struct Case {
        const char *name;
        int widthMm;
        int heightMm;
        QString code;
        Symbology symbology;
        bool header;
        qreal barcodeWidth; // points
    };
    const QList<Case> cases = {
        {"50 by 29 mm: header, barcode scaled to the usable width", 50, 29, QStringLiteral("6001234567899"),
         Symbology::Ean13, true, 141.73 - 40},
        {"50 by 30 mm: barcode only", 50, 30, QStringLiteral("ABC-123"), Symbology::Code128, false,
         141.73 - 40},
        {"100 by 29 mm: the barcode at its full 75 mm", 100, 29, QStringLiteral("ABC-123"),
         Symbology::Code128, true, 212.6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = single(c.code, c.heightMm, c.widthMm, c.symbology);
        if (c.header && c.widthMm == 50)
            vantro::test::keepSample(QStringLiteral("label_50x29"), bytes);
        ReadPdf pdf(bytes);
        ASSERT_EQ(pdf.pages(), 1);
        const QSizeF size = pdf.pageSize(0);
        EXPECT_NEAR(size.width(), c.widthMm * 72 / 25.4, 0.01);
        EXPECT_NEAR(size.height(), c.heightMm * 72 / 25.4, 0.01);
        const QString text = pdf.text(0);
        EXPECT_EQ(text.contains(QStringLiteral("12.50")), c.header) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("Rooibos")), c.header);
        EXPECT_TRUE(text.contains(c.code)) << text.toStdString();

        // The bars lie just above the text under them, at the bottom of the ink; they keep clear of
        // the 20 point insets and of the page's edges.
        const QImage page = pdf.render(0, kLabelScale);
        const QRect ink = vantro::test::inkBounds(page, page.rect(), vantro::test::isDark);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GT(ink.top(), 0);
        EXPECT_LT(ink.bottom(), page.height() - 1);
        const int barsBottom = ink.bottom() - int(5 * kLabelScale);
        const QRect bars = vantro::test::inkBounds(
            page, QRect(0, barsBottom - int(5 * kLabelScale), page.width(), int(5 * kLabelScale)),
            vantro::test::isDark);
        ASSERT_FALSE(bars.isEmpty());
        EXPECT_NEAR(bars.width() / kLabelScale, c.barcodeWidth, 2.0);
        EXPECT_GE(bars.left() / kLabelScale, 20 - 1.0);
        EXPECT_LE((bars.right() + 1) / kLabelScale, size.width() - 20 + 1.0);
    }
}

TEST(BarcodeLabel, MultiLabelsSkipEmptyCodesAndKeepTheirOrder) {
    const QByteArray bytes = runTask(
        BarcodePdfLabel::generateMulti({QString(), QStringLiteral("1111"), QStringLiteral("2222")}, 29,
                                       QStringLiteral("3.00"), std::nullopt, Symbology::Code128, 50));
    vantro::test::keepSample(QStringLiteral("labels_multi"), bytes);
    ReadPdf pdf(bytes);
    ASSERT_EQ(pdf.pages(), 2);
    EXPECT_TRUE(pdf.text(0).contains(QStringLiteral("1111")));
    EXPECT_TRUE(pdf.text(1).contains(QStringLiteral("2222")));

    // A PDF without pages cannot be opened, so there is a clear error instead.
    EXPECT_THROW(runTask(BarcodePdfLabel::generateMulti({QString(), QString()}, 29, QStringLiteral("3.00"),
                                                        std::nullopt, Symbology::Code128, 50)),
                 ArgumentError);
}

TEST(BarcodeLabel, ACodeTheSymbologyCannotEncodeFailsTheGeneration) {
    EXPECT_THROW(single(QStringLiteral("6001234567892"), 29, 50, Symbology::Ean13), ArgumentError)
        << "check digit";
    EXPECT_THROW(single(QStringLiteral("ABCDE"), 29, 50, Symbology::Ean13), ArgumentError);
    EXPECT_THROW(single(QString(), 29, 50), ArgumentError);
    EXPECT_THROW(
        runTask(BarcodePdfLabel::generateMulti({QStringLiteral("1111"), QStringLiteral("Ωmega")}, 30,
                                               QStringLiteral("1.00"), std::nullopt, Symbology::Code128, 50)),
        ArgumentError);
}

class BarcodeLabelView : public vantro::test::TempDirTest {
protected:
    vantro::test::FixedDocumentsFolder folder{path()};
    vantro::test::RecordingFileOpener opener;
    PdfViewer viewer{folder, opener};
};

TEST_F(BarcodeLabelView, ShowsTheLabelsUnderATimeStampedName) {
    struct Case {
        const char *prefix;
        bool multi;
    };
    for (const Case &c : {Case{"barcode_", false}, Case{"barcodes_", true}}) {
        SCOPED_TRACE(c.prefix);
        opener.opened.clear();
        opener.contentsWhenOpened.clear();
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        if (c.multi)
            runTask(BarcodePdfLabel::viewMultiBarcodePdf(viewer, {QStringLiteral("A1"), QStringLiteral("B2")},
                                                         30, QStringLiteral("1.00"), std::nullopt,
                                                         Symbology::Code128, 50));
        else
            runTask(BarcodePdfLabel::viewSingleBarcodePdf(viewer, QStringLiteral("A1"), 30,
                                                          QStringLiteral("1.00"), std::nullopt,
                                                          Symbology::Code128, 50));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.opened.isEmpty(); }, 10000));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        const QString name = QFileInfo(opener.opened.first()).fileName();
        ASSERT_TRUE(name.startsWith(QLatin1String(c.prefix)) && name.endsWith(QLatin1String(".pdf")))
            << name.toStdString();
        const qint64 stamp =
            name.mid(int(strlen(c.prefix)), name.size() - int(strlen(c.prefix)) - 4).toLongLong();
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);
        EXPECT_EQ(QFileInfo(opener.opened.first()).absolutePath(), QDir(path()).absolutePath());
        EXPECT_EQ(ReadPdf(opener.contentsWhenOpened.first()).pages(), c.multi ? 2 : 1);
    }
}
