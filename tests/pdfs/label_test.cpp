/*
 * Generates barcode labels as PDFs and checks them as a shop would use them: the pages are printed
 * to black and white dots and scanned back with an outside barcode reader. The single helper makes
 * one label with a fixed price and name, and scanned takes its bytes through pdftoppm and zbarimg,
 * so both programs must be installed. Further tests cover the place of the price, the codes that
 * are refused and the order of several labels. The last one goes through PdfViewer with a fake
 * folder and opener to see the file that would be shown.
 */
#include "pdf_reading.h"
#include "pdfs/barcode_pdf_label.h"
#include "pdfs/pdf_viewer.h"
#include "platform/errors.h"
#include "support/async.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "viewer_fakes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantro;
using pdf::Symbology;
using vantro::test::ReadPdf;
using vantro::test::runTask;

namespace {

constexpr qreal kLabelScale = 4; // pixels per point

// Height comes before width here, as in generateSingle, while the test cases list the width first.
// The fixed price and name are the texts that the header check looks for.
QByteArray single(const QString &code, int heightMm, int widthMm, Symbology symbology = Symbology::Code128) {
    return runTask(BarcodePdfLabel::generateSingle(
        code, heightMm, QStringLiteral("12.50"), QStringLiteral("Rooibos Tea 80 bags"), symbology, widthMm));
}

// What a barcode reader makes of the page printed at the given resolution: zbar's decoded texts.
QStringList scanned(const QByteArray &pdfBytes, int dpi) {
    // Removed with its files when the function returns. Any failing step returns an empty list, so
    // a program that is not installed shows up as a code that did not scan.
    QTemporaryDir dir;
    QFile pdf(dir.filePath(QStringLiteral("label.pdf")));
    if (!pdf.open(QIODevice::WriteOnly) || pdf.write(pdfBytes) != pdfBytes.size())
        return {};
    // Closing writes out what is still buffered before another process reads the file.
    pdf.close();
    // A label printer prints dots, black or white: the page is rendered in one bit.
    QProcess render;
    // With -mono the output is a PBM file, and -singlefile leaves the page number out of its name,
    // which makes it the label.pbm read below.
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-mono"),
                  QStringLiteral("-singlefile"), pdf.fileName(), dir.filePath(QStringLiteral("label"))});
    if (!render.waitForFinished(60000) || render.exitCode() != 0)
        return {};
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--raw"), QStringLiteral("-q"), dir.filePath(QStringLiteral("label.pbm"))});
    if (!zbar.waitForFinished(60000))
        return {};
    // The reader prints one text per line. Skipping empty parts drops the piece after the last
    // line break and turns no output into an empty list.
    return QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(BarcodeLabel, PageIsTheLabelAndEveryCodeScansBack) {
    struct Case {
        const char *name;
        int widthMm;
        int heightMm;
        QString code;
        Symbology symbology;
        QString decoded; // what the reader gives back
    };
    // The decoded text differs from the code in two cases. GS1-128 parentheses mark the identifier
    // for people and are not in the bars. The ISBN-10 gets 978 in front, loses its own check digit
    // 2 and takes a new one: 978030640615 sums to 27 + 3 * 22 = 93, so the digit is 7.
    const QList<Case> cases = {
        {"50 by 29 mm EAN-13 with the header", 50, 29, QStringLiteral("6001234567899"), Symbology::Ean13,
         QStringLiteral("6001234567899")},
        {"50 by 30 mm Code 128, barcode only", 50, 30, QStringLiteral("ABC-123"), Symbology::Code128,
         QStringLiteral("ABC-123")},
        {"100 by 29 mm Code 128 at its full 75 mm", 100, 29, QStringLiteral("ABC-123"), Symbology::Code128,
         QStringLiteral("ABC-123")},
        {"ITF-14 with its check digit, quiet zones inside the bearer box", 50, 29,
         QStringLiteral("15400141288763"), Symbology::Itf14, QStringLiteral("15400141288763")},
        {"plain interleaved 2 of 5", 50, 29, QStringLiteral("12345678"), Symbology::Itf,
         QStringLiteral("12345678")},
        {"GS1-128 in parentheses", 50, 29, QStringLiteral("(01)09501101530003"), Symbology::Gs1_128,
         QStringLiteral("0109501101530003")},
        {"ISBN-13", 50, 29, QStringLiteral("9780306406157"), Symbology::Isbn,
         QStringLiteral("9780306406157")},
        {"ISBN-10 prints as its ISBN-13", 50, 29, QStringLiteral("0306406152"), Symbology::Isbn,
         QStringLiteral("9780306406157")},
        {"a 277-module Code 128 on a 100 mm label", 100, 29, QStringLiteral("Rooibos-Tea-80-Bags-ZA"),
         Symbology::Code128, QStringLiteral("Rooibos-Tea-80-Bags-ZA")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = single(c.code, c.heightMm, c.widthMm, c.symbology);
        if (c.heightMm == 29 && c.widthMm == 50 && c.symbology == Symbology::Ean13)
            vantro::test::keepSample(QStringLiteral("label_50x29"), bytes);
        if (c.symbology == Symbology::Itf14)
            vantro::test::keepSample(QStringLiteral("label_itf14_50x29"), bytes);
        ReadPdf pdf(bytes);
        ASSERT_EQ(pdf.pages(), 1);
        const QSizeF size = pdf.pageSize(0);
        // For 50 mm this is 3600 / 25.4 = 141.73 points.
        EXPECT_NEAR(size.width(), c.widthMm * 72 / 25.4, 0.01);
        EXPECT_NEAR(size.height(), c.heightMm * 72 / 25.4, 0.01);
        const QString text = pdf.text(0);
        // Of the two heights used here, only the 29 mm labels carry price and name; at 30 mm the
        // barcode stands alone.
        const bool header = c.heightMm == 29;
        EXPECT_EQ(text.contains(QStringLiteral("12.50")), header) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("Rooibos")), header);
        // The coarsest, 203 dpi, has about 8 dots per mm, so bar widths suffer most from rounding
        // to whole dots there.
        for (int dpi : {203, 300, 600})
            EXPECT_EQ(scanned(bytes, dpi), QStringList{c.decoded}) << dpi << " dpi";

        // The bars keep clear of the 20 point insets and of the page's edges.
        const QImage page = pdf.render(0, kLabelScale);
        const QRect ink = vantro::test::inkBounds(page, page.rect(), vantro::test::isDark);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GT(ink.top(), 0);
        EXPECT_LT(ink.bottom(), page.height() - 1);
        EXPECT_GE(ink.left() / kLabelScale, 20 - 1.0);
        // right() is the last inked pixel, so one is added to get the outer edge of the ink.
        EXPECT_LE((ink.right() + 1) / kLabelScale, size.width() - 20 + 1.0);
    }
}

TEST(BarcodeLabel, ThePriceShrinksToShowAllOfItsDigits) {
    for (const char *price : {"129.99", "12999.99", "1.00"}) {
        SCOPED_TRACE(price);
        const QByteArray bytes = runTask(
            BarcodePdfLabel::generateSingle(QStringLiteral("ABC-123"), 29, QString::fromLatin1(price),
                                            QStringLiteral("Rooibos Tea 80 bags"), Symbology::Code128, 50));
        if (QLatin1String(price) == QLatin1String("129.99"))
            vantro::test::keepSample(QStringLiteral("label_price_50x29"), bytes);
        ReadPdf pdf(bytes);
        const QRectF where = pdf.bounds(0, QString::fromLatin1(price));
        // The whole price must be found as one text; a price that lost digits would give no
        // bounds.
        ASSERT_FALSE(where.isEmpty()) << pdf.text(0).toStdString();
        // Inside the price cell: the right two fifths of the width between the 20 point insets.
        const qreal width = pdf.pageSize(0).width();
        // On a 50 mm label the insets leave 101.73 points, so the cell runs from about 81.0 to
        // 121.7 and "12999.99" has to fit into some 40.7 points.
        EXPECT_GE(where.left(), 20 + (width - 40) * 3 / 5 - 0.5);
        EXPECT_LE(where.right(), width - 20 + 0.5);
    }
}

TEST(BarcodeLabel, RefusesCodesOfTheWrongShapeAndBarsTooThinToScan) {
    struct Case {
        const char *name;
        QString code;
        Symbology symbology;
        int widthMm;
        const char *message;
    };
    // The last case follows from the width: 50 mm less two insets of 20 points leaves 35.9 mm, and
    // 35.9 / 277 is 0.13 mm a module. The same code passes on the 100 mm label above, where 75 mm
    // give 0.27 mm.
    const QList<Case> cases = {
        {"ITF-14 too short is never padded", QStringLiteral("1234567"), Symbology::Itf14, 50,
         "Incompatible barcode type"},
        {"ITF-14 of 13 digits", QStringLiteral("1540014128876"), Symbology::Itf14, 50,
         "Incompatible barcode type"},
        {"ITF-14 with a wrong check digit", QStringLiteral("15400141288764"), Symbology::Itf14, 50,
         "Incompatible barcode type"},
        {"interleaved 2 of 5 of an odd length", QStringLiteral("1234567"), Symbology::Itf, 50,
         "Incompatible barcode type"},
        {"interleaved 2 of 5 with letters", QStringLiteral("12AB"), Symbology::Itf, 50,
         "Incompatible barcode type"},
        {"GS1-128 without an application identifier", QStringLiteral("09501101530003"), Symbology::Gs1_128,
         50, "Incompatible barcode type"},
        {"ISBN with a wrong check digit", QStringLiteral("9780306406158"), Symbology::Isbn, 50,
         "Incompatible barcode type"},
        {"277 modules on 50 mm give 0.13 mm bars", QStringLiteral("Rooibos-Tea-80-Bags-ZA"),
         Symbology::Code128, 50, "does not fit a 50 mm wide label"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Caught by hand because the message matters: a code of the wrong shape and a label that
        // is too narrow both throw ArgumentError.
        try {
            single(c.code, 29, c.widthMm, c.symbology);
            ADD_FAILURE() << "the label was made";
        } catch (const ArgumentError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.message))) << e.what();
        }
    }
}

// Three codes with one empty give two pages, so a page's index need not match its code's place in
// the list.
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

// A code that cannot be encoded is not skipped as an empty one is: it fails the whole batch, even
// with a good code before it. For a single label the empty code is an error too.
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
    // Declared last because it is built from the folder and the opener, which must exist before it
    // and outlast it.
    PdfViewer viewer{folder, opener};
};

TEST_F(BarcodeLabelView, ShowsTheLabelsUnderATimeStampedName) {
    struct Case {
        const char *prefix;
        bool multi;
    };
    for (const Case &c : {Case{"barcode_", false}, Case{"barcodes_", true}}) {
        SCOPED_TRACE(c.prefix);
        // Without clearing, the second round would find the first round's file, stop waiting at
        // once and check the wrong name.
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
        // Opening may come after the task has finished, so the test waits for it before it takes
        // the later time.
        ASSERT_TRUE(test::waitFor([&] { return !opener.opened.isEmpty(); }, 10000));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        const QString name = QFileInfo(opener.opened.first()).fileName();
        ASSERT_TRUE(name.startsWith(QLatin1String(c.prefix)) && name.endsWith(QLatin1String(".pdf")))
            << name.toStdString();
        // Cuts off the prefix and the four characters of ".pdf". If the rest is not a number the
        // result is 0, which fails the check against the earlier time.
        const qint64 stamp =
            name.mid(int(strlen(c.prefix)), name.size() - int(strlen(c.prefix)) - 4).toLongLong();
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);
        EXPECT_EQ(QFileInfo(opener.opened.first()).absolutePath(), QDir(path()).absolutePath());
        EXPECT_EQ(ReadPdf(opener.contentsWhenOpened.first()).pages(), c.multi ? 2 : 1);
    }
}
