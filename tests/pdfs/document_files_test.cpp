// Every stock document, cash-up and promotion is written under a file of its own: showing one never
// replaces another's file, whatever its number holds.
#include "pdf_reading.h"
#include "pdfs/cashup_data.h"
#include "pdfs/cashup_pdf.h"
#include "pdfs/pdf_viewer.h"
#include "pdfs/promotion_data.h"
#include "pdfs/promotion_pdf.h"
#include "pdfs/stocktake_data.h"
#include "pdfs/stocktake_pdf.h"
#include "pdfs/supplier_document_data.h"
#include "pdfs/supplier_documents.h"
#include "sale_fixture.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "viewer_fakes.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>

using namespace vantro;
using vantro::test::ReadPdf;
using vantro::test::runTask;
using vantro::test::SaleFixture;

namespace {

// One document to show: the number it carries (none for the kinds without one) and its guid.
struct Identity {
    // Empty for stock takes, cash-ups and promotions, whose files are named by guid.
    QString number;
    QString guid;
};

using Show = std::function<QCoro::Task<>(PdfViewer &, const DocumentListSources &, Identity)>;

// Works for any DTO that has these three members. The site name carries the guid, so the printed
// text tells which document a file holds.
template <typename DTO> DTO supplierDocument(const Identity &id) {
    DTO dto;
    dto.guid = id.guid;
    dto.documentNumber = id.number;
    dto.siteName = QStringLiteral("Store of ") + id.guid;
    return dto;
}

// The viewer's task is handed on as it is, without awaiting it here. The unused sources parameter
// is there only to fit the signature of Show.
QCoro::Task<> showOrder(PdfViewer &viewer, const DocumentListSources &, Identity id) {
    return viewSupplierOrderPdf(viewer, supplierDocument<SupplierOrderDTO>(id));
}

QCoro::Task<> showReceipt(PdfViewer &viewer, const DocumentListSources &, Identity id) {
    return viewStockReceiptPdf(viewer, supplierDocument<StockReceiptDTO>(id));
}

QCoro::Task<> showReturn(PdfViewer &viewer, const DocumentListSources &, Identity id) {
    return viewSupplierReturnPdf(viewer, supplierDocument<SupplierReturnDTO>(id));
}

QCoro::Task<> showTransfer(PdfViewer &viewer, const DocumentListSources &, Identity id) {
    return viewStockTransferPdf(viewer, supplierDocument<StockTransferDTO>(id));
}

// Shared by the report and the count sheet, so both can be shown for one guid.
StockTakeDTO stockTake(const Identity &id) {
    StockTakeDTO dto;
    dto.guid = id.guid;
    dto.siteName = QStringLiteral("Store of ") + id.guid;
    dto.date = QDateTime(QDate(2024, 3, 5), QTime(8, 0, 0), QTimeZone::utc());
    return dto;
}

QCoro::Task<> showStockTake(PdfViewer &viewer, const DocumentListSources &, Identity id) {
    return viewStockTakePdf(viewer, stockTake(id));
}

// Unlike the supplier documents, the count sheet needs the sources, because its generator takes
// the general settings.
QCoro::Task<> showCountSheet(PdfViewer &viewer, const DocumentListSources &sources, Identity id) {
    return viewStockTakeCountPdf(viewer, stockTake(id), sources.stores().generalSettings);
}

QCoro::Task<> showCashup(PdfViewer &viewer, const DocumentListSources &sources, Identity id) {
    CashupDTO dto;
    dto.guid = id.guid;
    dto.siteName = QStringLiteral("Store of ") + id.guid;
    dto.date = QDateTime(QDate(2024, 3, 5), QTime(17, 30, 12, 250), QTimeZone::utc());
    return viewCashupPdf(viewer, std::move(dto), sources);
}

// With the name shared, only the guid can keep the two files apart.
QCoro::Task<> showPromotion(PdfViewer &viewer, const DocumentListSources &, Identity id) {
    PromotionDTO dto;
    dto.guid = id.guid;
    dto.promotionName = QStringLiteral("Winter Warmers"); // both promotions share the name
    return viewPromotionPdf(viewer, std::move(dto));
}

// Ties a way of showing a document to two identities and the file name expected for each.
struct KindCase {
    const char *kind;
    Show show;
    Identity first;
    Identity second;
    const char *firstFile;
    const char *secondFile;
};

// The numbers use only letters, digits and hyphens, which go into file names unchanged. The stock
// take and its count sheet use the same guids on purpose, so their prefixes alone must keep the
// files apart.
const KindCase kKinds[] = {
    {"stock order", showOrder, {"SO-SADBM-1", "so-g1"}, {"SO-SADBM-2", "so-g2"}, "order_SO-SADBM-1.pdf",
     "order_SO-SADBM-2.pdf"},
    {"stock received", showReceipt, {"IN-SADBM-1", "in-g1"}, {"IN-SADBM-2", "in-g2"},
     "stock_receipt_IN-SADBM-1.pdf", "stock_receipt_IN-SADBM-2.pdf"},
    {"stock return", showReturn, {"RE-SADBM-1", "re-g1"}, {"RE-SADBM-2", "re-g2"},
     "stock_return_RE-SADBM-1.pdf", "stock_return_RE-SADBM-2.pdf"},
    {"stock transfer", showTransfer, {"TR-SADBM-1", "tr-g1"}, {"TR-SADBM-2", "tr-g2"},
     "stock_transfer_TR-SADBM-1.pdf", "stock_transfer_TR-SADBM-2.pdf"},
    {"stock take", showStockTake, {"", "st-g1"}, {"", "st-g2"}, "stock_take_st-g1.pdf",
     "stock_take_st-g2.pdf"},
    {"stock take count sheet", showCountSheet, {"", "st-g1"}, {"", "st-g2"}, "stock_take_count_st-g1.pdf",
     "stock_take_count_st-g2.pdf"},
    {"cash-up report", showCashup, {"", "cu-g1"}, {"", "cu-g2"}, "cashup_report_cu-g1.pdf",
     "cashup_report_cu-g2.pdf"},
    {"promotion summary", showPromotion, {"", "promo-g1"}, {"", "promo-g2"}, "promotion_promo-g1.pdf",
     "promotion_promo-g2.pdf"},
};

// The shop comes before the sources made from it, and the viewer comes last because it is built
// from the folder and the opener.
class DocumentFilesTest : public vantro::test::TempDirTest {
protected:
    // A file that cannot be opened gives empty bytes, so it shows up as a failed comparison in the
    // test.
    QByteArray readFile(const QString &name) const {
        QFile file(filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Shows each document in turn, each shown before the next starts; false when one was not.
    bool showAll(const Show &show, const std::vector<Identity> &documents) {
        for (const Identity &id : documents) {
            // The count is taken before showing, so the wait below ends only when the opener has
            // received this document. That keeps the opener's list in the order in which the
            // documents were given.
            const qsizetype before = opener.opened.size();
            runTask(show(viewer, *sources, id));
            if (!vantro::test::waitFor([&] { return opener.opened.size() > before; }, 20000))
                return false;
        }
        return true;
    }

    SaleFixture shop;
    std::unique_ptr<DocumentListSources> sources = shop.sources();
    vantro::test::FixedDocumentsFolder folder{path()};
    vantro::test::RecordingFileOpener opener;
    PdfViewer viewer{folder, opener};
};

} // namespace

// Two documents of one kind, shown one after the other, leave two files, each still holding its
// own document.
TEST_F(DocumentFilesTest, TwoDocumentsOfAKindKeepTwoFiles) {
    for (const KindCase &c : kKinds) {
        SCOPED_TRACE(c.kind);
        // Clearing both lists makes positions 0 and 1 belong to the current kind. The files stay
        // on disk, so a later kind that reused an earlier name would lower the count at the end.
        opener.opened.clear();
        opener.contentsWhenOpened.clear();
        ASSERT_TRUE(showAll(c.show, {c.first, c.second}));
        // This must hold before the recorded contents are indexed below.
        ASSERT_EQ(opener.opened, (QStringList{filePath(c.firstFile), filePath(c.secondFile)}));
        const QByteArray first = readFile(c.firstFile);
        const QByteArray second = readFile(c.secondFile);
        // The file is read after the second document was shown and compared with what it held when
        // it was opened itself, so a later overwrite shows as a difference.
        EXPECT_EQ(first, opener.contentsWhenOpened[0]) << "the first file was written over";
        EXPECT_EQ(second, opener.contentsWhenOpened[1]);
        EXPECT_NE(first, second);
        EXPECT_TRUE(ReadPdf(first).text(0).contains(c.first.guid));
        EXPECT_TRUE(ReadPdf(second).text(0).contains(c.second.guid));
    }
    // Eight kinds with two documents each must leave 16 files, which also rules out sharing a name
    // across kinds.
    EXPECT_EQ(QDir(path()).entryList(QDir::Files).size(), qsizetype(2 * std::size(kKinds)));
}

// Numbers that differ only in characters a file name cannot hold still give files of their own,
// inside the documents folder; a document without a number is filed under its guid.
TEST_F(DocumentFilesTest, AwkwardNumbersAndMissingOnesStillGiveFilesOfTheirOwn) {
    // The first four numbers differ only in the character between SO and 1, and the fifth tries to
    // climb out of the folder. The last two have no number, so their guids have to name the files.
    const std::vector<Identity> documents{
        {"SO/1", "g-slash"},       {"SO_1", "g-underscore"}, {"SO.1", "g-dot"},      {"SO 1", "g-blank"},
        {"../../SO-1", "g-climb"}, {"", "g-none-1"},         {"", "g-none-2"},
    };
    // A character that is not kept becomes an underscore and its four-digit hexadecimal code: the
    // slash turns into _002f, the dot into _002e and the blank into _0020. The underscore is
    // escaped too, as _005f; otherwise a number could spell out another's escape. In "../../SO-1"
    // the dots and slashes are all escaped, so no path is left in the name.
    const QStringList names{"order_SO_002f1.pdf",
                            "order_SO_005f1.pdf",
                            "order_SO_002e1.pdf",
                            "order_SO_00201.pdf",
                            "order__002e_002e_002f_002e_002e_002fSO-1.pdf",
                            "order_g-none-1.pdf",
                            "order_g-none-2.pdf"};
    ASSERT_TRUE(showAll(showOrder, documents));
    ASSERT_EQ(opener.opened.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(documents[std::size_t(i)].guid.toStdString());
        EXPECT_EQ(opener.opened[i], filePath(names[i]));
        // Files are read back only after all seven documents were shown, so an overwrite by any
        // later one would be noticed.
        const QByteArray bytes = readFile(names[i]);
        EXPECT_EQ(bytes, opener.contentsWhenOpened[i]);
        EXPECT_TRUE(ReadPdf(bytes).text(0).contains(documents[std::size_t(i)].guid));
    }
    const QStringList written = QDir(path()).entryList(QDir::Files);
    // Comparing sets ignores the order of the directory listing, yet still fails on a missing file
    // or an extra one.
    EXPECT_EQ(QSet<QString>(written.begin(), written.end()), QSet<QString>(names.begin(), names.end()));
}

TEST(DocumentPdfName, TheNumberThenTheGuidNameTheFile) {
    struct NameCase {
        const char *number;
        const char *guid;
        const char *name;
    };
    // With neither number nor guid the prefix stands alone, without a trailing underscore. A
    // backslash alone would become "_005c", so the literal number "_005c" has its underscore
    // escaped and gives "_005f005c" instead, which keeps the two names different.
    const NameCase cases[] = {
        {"S-ABL-12", "", "tax_invoice_S-ABL-12.pdf"},
        {"S-ABL-12", "b7f0", "tax_invoice_S-ABL-12.pdf"}, // a number wins over the guid
        {"", "b7f0-41c2", "tax_invoice_b7f0-41c2.pdf"},
        {"", "", "tax_invoice.pdf"},
        {"Ünï-7", "", "tax_invoice_Ünï-7.pdf"}, // letters of any script stay
        {"a\\b:c", "", "tax_invoice_a_005cb_003ac.pdf"},
        {"_005c", "", "tax_invoice__005f005c.pdf"}, // not the name of "\"
    };
    // The numbers and expected names are decoded as UTF-8 because one case holds letters outside
    // ASCII.
    for (const NameCase &c : cases)
        EXPECT_EQ(documentPdfName("tax_invoice", QString::fromUtf8(c.number), c.guid),
                  QString::fromUtf8(c.name))
            << c.number << " " << c.guid;
}
