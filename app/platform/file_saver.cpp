/*
 * Writes a document into the documents folder under a cleaned file name and then asks for it to be
 * opened. A bad name, an unavailable folder or a failed write throws, while a failure to open the
 * finished file is only logged.
 */
#include "platform/file_saver.h"

#include "platform/documents_folder.h"
#include "platform/errors.h"
#include "platform/file_opener.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace vantro {

QString sanitizedFileName(const QString &fileName) {
    // Separators and the other listed characters become underscores and control characters are
    // dropped, so "a/b:c.pdf" becomes "a_b_c.pdf".
    static const QString replaced = QStringLiteral(":\\/*?\"<>|");
    QString clean;
    clean.reserve(fileName.size());
    for (const QChar c : fileName) {
        if (replaced.contains(c))
            clean += u'_';
        else if (c.category() != QChar::Other_Control)
            clean += c;
    }
    // "." and ".." hold no replaced character but name folders, so they are refused here.
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String(".."))
        throw ArgumentError(QStringLiteral("Not a file name: \"") + fileName + u'"');
    return clean;
}

QCoro::Task<> DocumentsFileSaver::platformSpecificDownloadFile(QByteArray bytes, QString fileName) {
    const QString name = sanitizedFileName(fileName);
    const QString folder = co_await m_folder.path();
    const QString path = folder + u'/' + name;
    // The name holds no separator, so its parent is the folder; a folder that is missing or is not
    // where it claims to be (a link swapped in) is refused.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty() || QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath() != canonicalFolder)
        throw Error(QStringLiteral("Cannot write ") + path + QStringLiteral(": the documents folder is not available"));
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an earlier file of that name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString());
    QString failure;
    try {
        co_await m_opener.open(path);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!failure.isEmpty())
        debugLog(QStringLiteral("❌ Failed to open file: ") + failure);
}

} // namespace vantro
