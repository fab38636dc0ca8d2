// Saves a file that the till produced or downloaded into the user's documents folder and opens it
// with the system's default application (exports, reports, documents). Screens and routines take
// the interface; tests hand in a recording fake.
#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

namespace vantro {

class DocumentsFolder;
class FileOpener;

class FileSaver {
public:
    virtual ~FileSaver() = default;
    // Completes once the file is written and the request to open it has been answered. Throws
    // ArgumentError for a name that names no file, Error when the folder is unknown or the file
    // cannot be written. A file that cannot be opened is only logged.
    virtual QCoro::Task<> platformSpecificDownloadFile(QByteArray bytes, QString fileName) = 0;
};

// The name as it is stored: each of : \ / * ? " < > | becomes "_" and control characters are
// dropped. Throws ArgumentError when that leaves "", "." or "..".
QString sanitizedFileName(const QString &fileName);

class DocumentsFileSaver final : public FileSaver {
public:
    // Both must outlive the saver.
    DocumentsFileSaver(DocumentsFolder &folder, FileOpener &opener)
        : m_folder(folder)
        , m_opener(opener) {}

    // Replaces a file of the same name whole (written beside it, then renamed over it), and writes
    // only directly inside the documents folder. When opening fails it logs
    // "❌ Failed to open file: " and the opener's message.
    QCoro::Task<> platformSpecificDownloadFile(QByteArray bytes, QString fileName) override;

private:
    DocumentsFolder &m_folder;
    FileOpener &m_opener;
};

} // namespace vantro
