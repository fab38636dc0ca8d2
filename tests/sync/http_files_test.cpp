// Export, import, the PDF e-mail, images and the cash-up e-mails against the stand-in back end.
#include "models/v_image.h"
#include "net/flavor.h"
#include "platform/file_picker.h"
#include "platform/file_saver.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "sync/http_utility.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using namespace vantro;
using namespace vantro::test;

namespace {

// Stands in for the platform's save step and keeps name and bytes in call order, so a test can
// also check that nothing was saved.
class SavedFiles final : public FileSaver {
public:
    QCoro::Task<> platformSpecificDownloadFile(QByteArray bytes, QString fileName) override {
        saved.append({fileName, bytes});
        co_return;
    }
    QList<std::pair<QString, QByteArray>> saved;
};

// The filters are kept for the test to check. The answer is whatever path holds at the time of the
// call, and an empty path plays a cancelled selection.
class ChosenFile final : public FilePicker {
public:
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList filters) override {
        asked = filters;
        const std::optional<QString> chosen = path;
        co_return chosen;
    }
    std::optional<QString> path;
    QStringList asked;
};

class HttpFilesTest : public TempDirTest {
protected:
    void SetUp() override {
        // The flavour outlives the fixture, so SetUp remembers the old one and TearDown puts it
        // back, even when a test stops at a failed ASSERT. The optional also carries the state of
        // no flavour set.
        m_previousFlavor = currentFlavor();
        setCurrentFlavor(Flavor::qa);
    }
    void TearDown() override { setCurrentFlavor(m_previousFlavor); }

    HttpUtility::ShowMessage recordMessages() {
        // The callback captures this, so it must not be used after the test has ended. Messages
        // pile up in call order until a test clears them.
        return [this](const QString &message) { messages.append(message); };
    }

    FakeBackend backend;
    LogCapture log;
    HttpUtility http;
    QStringList messages;

private:
    std::optional<Flavor> m_previousFlavor;
};

TEST_F(HttpFilesTest, ExportIsSavedUnderItsDatedName) {
    backend.route("GET", "/impex", Answer{Answer::Kind::reply, 200, "XLSXBYTES", "application/octet-stream", {}});
    SavedFiles saver;
    runTask(http.downloadAndSaveFile("c-1", saver, recordMessages(), "s 1", "Products"));
    ASSERT_EQ(saver.saved.size(), 1);
    // The stamp comes from the clock, so only its form is checked: Products-Export-2024-05-01
    // 08:30:00.xlsx would match. The first part is the type passed in.
    EXPECT_TRUE(QRegularExpression(R"(^Products-Export-\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.xlsx$)")
                    .match(saver.saved[0].first).hasMatch())
        << qPrintable(saver.saved[0].first);
    EXPECT_EQ(saver.saved[0].second, QByteArray("XLSXBYTES"));
    const auto sent = backend.requests("GET", "/impex");
    ASSERT_EQ(sent.size(), 1u);
    // The client adds file=XLSX itself; the blank in s 1 must come back intact after encoding.
    EXPECT_EQ(sent[0].query, TextPairs({{"cguid", "c-1"}, {"sguid", "s 1"}, {"type", "Products"}, {"file", "XLSX"}}));
    EXPECT_TRUE(messages.isEmpty());

    backend.route("GET", "/impex", Answer::json(404, "{}"));
    runTask(http.downloadAndSaveFile("c-1", saver, recordMessages(), "s-1", "Customers"));
    EXPECT_EQ(messages, QStringList({"Error downloading file: Failed to download the file. Status: 404"}));
    EXPECT_EQ(saver.saved.size(), 1);
}

TEST_F(HttpFilesTest, ImportCountsOnlyA201) {
    const QString file = path() + "/stock list.csv";
    {
        // The inner block closes the file, and so flushes it to disk, before uploadFile reads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("sku,name\n1,Tea\n");
    }
    ChosenFile picker;
    // No path is set yet, so this is the cancelled selection: a message, and no request at all.
    runTask(http.uploadFile(picker, recordMessages(), "c-1", "s-1", "Suppliers"));
    EXPECT_EQ(messages, QStringList({"File selection cancelled"}));
    EXPECT_TRUE(backend.requests().empty());

    picker.path = file;
    // A 200 is not success here: its body text becomes the error shown, Import queued giving
    // Error: Import queued.
    const struct {
        Answer answer;
        QString message;
    } cases[] = {
        {Answer::json(201, "{}"), "File imported successfully"},
        {Answer::text(200, "Import queued"), "Error: Import queued"},
    };
    for (const auto &row : cases) {
        // Messages and request log are emptied for each row, or the exact counts below would
        // include the row before.
        messages.clear();
        backend.clearRequests();
        backend.route("POST", "/impex", row.answer);
        runTask(http.uploadFile(picker, recordMessages(), "c-1", "s-1", "Suppliers"));
        EXPECT_EQ(messages, QStringList({row.message}));
        const auto sent = backend.requests("POST", "/impex");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].form, TextPairs({{"cguid", "c-1"}, {"sguid", "s-1"}, {"type", "Suppliers"}}));
        ASSERT_EQ(sent[0].files.size(), 1);
        EXPECT_EQ(sent[0].files[0].fieldName, "impex");
        EXPECT_EQ(sent[0].files[0].fileName, "stock list.csv");
        EXPECT_EQ(sent[0].files[0].bytes, QByteArray("sku,name\n1,Tea\n"));
    }
    QStringList filterText = picker.asked;
    EXPECT_TRUE(filterText.join(' ').contains("*.csv *.xls *.xlsx"));

    messages.clear();
    // A file that is gone by the time it is read ends in a message, not in an exception to the
    // caller. Only the start of the text is fixed.
    picker.path = path() + "/missing.csv";
    runTask(http.uploadFile(picker, recordMessages(), "c-1", "s-1", "Suppliers"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Error uploading file: "));
}

TEST_F(HttpFilesTest, PdfForEmailReportsItsOutcome) {
    backend.route("POST", "/invoice_email", Answer::json(200, "{}"));
    // The two calls swap which optional is set. One without a value leaves its field out
    // altogether instead of sending it empty: the first form has guid and no sguid, the second the
    // reverse.
    EXPECT_TRUE(runTask(http.sendPdfToApi("%PDF-1.4", QStringLiteral("sale-1"), "a@b.c", "Ann", "Tax Invoice", std::nullopt)));
    EXPECT_TRUE(runTask(http.sendPdfToApi("%PDF-1.4", std::nullopt, "a@b.c", "Ann", "Pro Forma", QStringLiteral("s-1"))));
    const auto sent = backend.requests("POST", "/invoice_email");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].form, TextPairs({{"guid", "sale-1"}, {"email", "a@b.c"}, {"name", "Ann"}, {"report", "Tax Invoice"}}));
    EXPECT_EQ(sent[1].form, TextPairs({{"email", "a@b.c"}, {"name", "Ann"}, {"report", "Pro Forma"}, {"sguid", "s-1"}}));
    ASSERT_EQ(sent[0].files.size(), 1);
    EXPECT_EQ(sent[0].files[0].fieldName, "pdf");
    EXPECT_EQ(sent[0].files[0].fileName, "invoice.pdf");
    EXPECT_EQ(sent[0].files[0].bytes, QByteArray("%PDF-1.4"));
    EXPECT_TRUE(log.contains("PDF sent to API successfully!"));

    // Import wants a 201, this call wants a 200: here a 201 yields false and a log line.
    backend.route("POST", "/invoice_email", Answer::json(201, "{}"));
    EXPECT_FALSE(runTask(http.sendPdfToApi("%PDF", std::nullopt, "a@b.c", "Ann", "Refund", std::nullopt)));
    EXPECT_TRUE(log.contains("Failed to send PDF to API. Status code: 201"));
    // A lost connection also comes back as false, not as an exception.
    backend.failWith("POST", "/invoice_email", Answer::drop());
    EXPECT_FALSE(runTask(http.sendPdfToApi("%PDF", std::nullopt, "a@b.c", "Ann", "Refund", std::nullopt)));
}

TEST_F(HttpFilesTest, ImageAnswerForms) {
    // The images key may hold a list, of which the first entry counts, or a single object. An
    // empty list, a text or a missing key is refused with one and the same message.
    const struct {
        const char *body;
        bool accepted;
    } cases[] = {
        {R"({"images":[{"guid":"i-1","url":"http://127.0.0.1/a.png"},{"guid":"i-2"}]})", true},
        {R"({"images":{"guid":"i-1","url":"http://127.0.0.1/a.png"}})", true},
        {R"({"images":[]})", false},
        {R"({"images":"i-1"})", false},
        {R"({"other":[]})", false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.body);
        if (row.accepted) {
            const auto image = HttpUtility::parseSingleImage(row.body);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->guid, QStringLiteral("i-1"));
        } else {
            try {
                HttpUtility::parseSingleImage(row.body);
                ADD_FAILURE() << "accepted";
            } catch (const Error &error) {
                EXPECT_EQ(error.message(), "Unexpected image response format");
            }
        }
    }

    backend.route("GET", "/images", Answer::json(200, R"({"images":[{"guid":"i-9"}]})"));
    EXPECT_EQ(runTask(http.getSingleImage("i-9", "product"))->guid, QStringLiteral("i-9"));
    EXPECT_EQ(backend.requests("GET", "/images")[0].query, TextPairs({{"guid", "i-9"}, {"type", "product"}}));
    // getSingleImage throws on a failed status, while fetchImageAsUint8List below gives an empty
    // optional and logs the status.
    backend.route("GET", "/images", Answer::json(500, "{}"));
    EXPECT_THROW(runTask(http.getSingleImage("i-9", "product")), ReadFailure);

    backend.route("GET", "/a.png", Answer{Answer::Kind::reply, 200, "PNG", "image/png", {}});
    EXPECT_EQ(runTask(http.fetchImageAsUint8List(backend.baseUrl() + "/a.png")), QByteArray("PNG"));
    backend.route("GET", "/a.png", Answer::json(403, "{}"));
    EXPECT_EQ(runTask(http.fetchImageAsUint8List(backend.baseUrl() + "/a.png")), std::nullopt);
    EXPECT_TRUE(log.contains("Failed to load image. Status code: 403"));
}

TEST_F(HttpFilesTest, CashUpEmailsSucceedOnlyOn200) {
    backend.route("GET", "/cashup_diff_email", Answer::json(200, "{}"));
    // The e-mail is requested with a GET, so all five values travel in the query and not in a
    // body.
    runTask(http.sendCashUpDiffEmail("cu-1", "m@b.c", "Max", "Ann", "Main"));
    const auto sent = backend.requests("GET", "/cashup_diff_email");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].query, TextPairs({{"guid", "cu-1"}, {"email", "m@b.c"}, {"name", "Max"},
                                        {"cashier_name", "Ann"}, {"site_name", "Main"}}));
    backend.route("GET", "/cashup_diff_email", Answer::json(500, "{}"));
    try {
        runTask(http.sendCashUpDiffEmail("cu-1", "m@b.c", "Max", "Ann", "Main"));
        ADD_FAILURE() << "no failure";
    } catch (const Error &error) {
        EXPECT_EQ(error.message(), "Failed to send cashup difference email");
    }
    backend.route("GET", "/cashup_cancel_email", Answer::json(404, "{}"));
    // Only the type is checked here, and Error also admits classes derived from it.
    EXPECT_THROW(runTask(http.sendCashUpCancelledEmail("cu-1", "m@b.c", "Max", "Ann", "Main")), Error);
}

} // namespace
