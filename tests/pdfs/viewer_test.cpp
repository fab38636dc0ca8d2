/*
 * Checks that a PDF is written into the documents folder and then handed to the opener, and that
 * failures on the way reach the caller. PdfViewer runs against a temporary folder and a recording
 * opener, and runTask drives its tasks to their end. One test destroys the viewer while its task
 * is still suspended. The last tests leave the viewer out and connect the channel-backed folder
 * and opener to a BinaryMessenger whose handlers play the host.
 */
#include "pdfs/pdf_viewer.h"
#include "platform/channels/binary_messenger.h"
#include "platform/channels/channel_names.h"
#include "platform/channels/method_channel.h"
#include "platform/documents_folder.h"
#include "platform/errors.h"
#include "platform/file_opener.h"
#include "platform/qt_waits.h"
#include "platform/toasts.h"
#include "support/async.h"
#include "support/temp_dir.h"
#include "viewer_fakes.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vantro;
using vantro::test::runTask;

namespace {

class PdfViewerTest : public vantro::test::TempDirTest {
protected:
    // Gives an empty array for a missing file as for an empty one, so the comparisons need
    // non-empty bytes to prove that a file was written.
    QByteArray readFile(const QString &name) {
        QFile file(filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    vantro::test::FixedDocumentsFolder folder{path()};
    vantro::test::RecordingFileOpener opener;
    // Declared after folder and opener because members are built in that order and the viewer is
    // given both; later changes to opener.failure take effect through it.
    PdfViewer viewer{folder, opener};
};

} // namespace

TEST_F(PdfViewerTest, WritesTheFileThenOpensItAndASecondViewReplacesIt) {
    runTask(viewer.platformSpecificViewPdf(QByteArray("%PDF-first, a longer document"),
                                           QStringLiteral("quote.pdf")));
    EXPECT_EQ(readFile(QStringLiteral("quote.pdf")), QByteArray("%PDF-first, a longer document"));
    // 11 bytes over the earlier 29: without truncation the tail of the first document would still
    // follow the new one.
    runTask(viewer.platformSpecificViewPdf(QByteArray("%PDF-second"), QStringLiteral("quote.pdf")));
    EXPECT_EQ(readFile(QStringLiteral("quote.pdf")), QByteArray("%PDF-second"));
    EXPECT_EQ(opener.opened, QStringList(2, filePath(QStringLiteral("quote.pdf"))));
    // value(1) is what the file held at the second opening; it gives an empty array, not a failed
    // index, if there was no second opening.
    EXPECT_EQ(opener.contentsWhenOpened.value(1), QByteArray("%PDF-second"));
}

TEST_F(PdfViewerTest, FailuresReachTheCaller) {
    opener.failure = QStringLiteral("no opener");
    EXPECT_THROW(runTask(viewer.platformSpecificViewPdf("%PDF", QStringLiteral("a.pdf"))), Error);
    EXPECT_EQ(readFile(QStringLiteral("a.pdf")), QByteArray("%PDF")) << "written before the opener is asked";

    vantro::test::FixedDocumentsFolder missing(filePath(QStringLiteral("no/such/folder")));
    PdfViewer unwritable(missing, opener);
    // The opener is shared with the first half, so its failure and record are cleared: the error
    // can then come only from the unwritable folder, and an empty list shows the opener was not
    // reached.
    opener.failure.clear();
    opener.opened.clear();
    EXPECT_THROW(runTask(unwritable.platformSpecificViewPdf("%PDF", QStringLiteral("a.pdf"))), Error);
    EXPECT_TRUE(opener.opened.isEmpty());
}

// A folder that answers only after the event loop has turned, as the host's channel does.
class LateDocumentsFolder final : public DocumentsFolder {
public:
    explicit LateDocumentsFolder(QString path)
        : m_path(std::move(path)) {}
    QCoro::Task<QString> path() override {
        co_await pauseFor(1);
        co_return QString(m_path);
    }

private:
    QString m_path;
};

// Callers start a showing and let their viewer go: the showing must not need it any more.
TEST_F(PdfViewerTest, AShowingOutlivesItsViewer) {
    LateDocumentsFolder late(path());
    auto shortLived = std::make_unique<PdfViewer>(late, opener);
    QCoro::Task<> showing = shortLived->platformSpecificViewPdf("%PDF-late", QStringLiteral("late.pdf"));
    // The task has already started and is suspended in the late folder's path(), so the rest of
    // the showing, the write and the opening, runs with the viewer gone. The folder and the opener
    // still live, as the showing needs them.
    shortLived.reset();
    runTask(std::move(showing));
    EXPECT_EQ(opener.opened, QStringList{filePath(QStringLiteral("late.pdf"))});
    EXPECT_EQ(readFile(QStringLiteral("late.pdf")), QByteArray("%PDF-late"));
}

// Keeps the toasts the App's non-screen code shows.
class KeptToasts final : public ToastService {
public:
    void showToast(ToastStyle style, const QString &title, const QString &message) override {
        shown << QString::number(int(style)) + u' ' + title + u' ' + message;
    }
    QStringList shown;
};

TEST(PlatformFileChannels, AskTheHostForTheFolderAndTheOpener) {
    BinaryMessenger messenger;
    KeptToasts toasts;
    bool opens = false;
    QStringList calls;
    // The MethodChannel is a temporary; the handler stays registered with the messenger after it
    // is gone.
    MethodChannel(QString::fromLatin1(channels::standardDirs), messenger)
        .setMethodCallHandler([&](const MethodCall &call, const MethodResult &result) {
            calls << call.method + u' ' + call.arguments.toString();
            result.success(QStringLiteral("/home/till/Documents"));
        });
    MethodChannel(QString::fromLatin1(channels::openFile), messenger)
        .setMethodCallHandler([&](const MethodCall &call, const MethodResult &result) {
            calls << call.method + u' ' + call.arguments.toString();
            result.success(opens);
        });
    ChannelDocumentsFolder folder(messenger);
    ChannelFileOpener opener(messenger, toasts);
    EXPECT_EQ(runTask(folder.path()), QStringLiteral("/home/till/Documents"));
    runTask(opener.open(QStringLiteral("/home/till/Documents/order.pdf")));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("getDirectory documents"),
                                  QStringLiteral("open /home/till/Documents/order.pdf")}));
    // No application took the file: the cashier is told calmly where it is.
    const QString calm = QString::number(int(ToastStyle::success));
    EXPECT_EQ(toasts.shown, QStringList{calm + QStringLiteral(" Document saved No application on this till "
                                                               "opens it. It is saved at "
                                                               "/home/till/Documents/order.pdf")});
    opens = true;
    runTask(opener.open(QStringLiteral("/home/till/Documents/order.pdf")));
    EXPECT_EQ(toasts.shown.size(), 1);
}

TEST(PlatformFileChannels, AnErrorOrAMissingHandlerFails) {
    BinaryMessenger messenger;
    KeptToasts toasts;
    ChannelDocumentsFolder folder(messenger);
    ChannelFileOpener opener(messenger, toasts);
    EXPECT_THROW(runTask(folder.path()), Error);
    EXPECT_THROW(runTask(opener.open(QStringLiteral("/x.pdf"))), Error);
    // The folder was built before this handler was set; it fails now because of the host's error
    // answer, no longer because nobody answers.
    MethodChannel(QString::fromLatin1(channels::standardDirs), messenger)
        .setMethodCallHandler([](const MethodCall &, const MethodResult &result) {
            result.error(QStringLiteral("INVALID_ARGUMENTS"), QStringLiteral("Unknown directory"));
        });
    EXPECT_THROW(runTask(folder.path()), Error);
}
