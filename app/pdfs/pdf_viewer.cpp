#include "pdfs/pdf_viewer.h"

#include "platform/documents_folder.h"
#include "platform/errors.h"
#include "platform/file_opener.h"

#include <QSaveFile>

namespace vantro {

QString numberedPdfName(const QString &stem, const QString &number) {
    QString safe;
    safe.reserve(number.size());
    for (const QChar c : number)
        safe += c.isLetterOrNumber() || c == u'-' || c == u'_' ? c : QChar(u'_');
    if (safe.isEmpty())
        return stem + QStringLiteral(".pdf");
    return stem + u'_' + safe + QStringLiteral(".pdf");
}

QCoro::Task<> PdfViewer::platformSpecificViewPdf(QByteArray bytes, QString fileName) {
    // Documents are often shown in the background by callers whose viewer is gone before the
    // folder answers, so nothing of the viewer itself is used after the first wait.
    DocumentsFolder &documents = m_folder;
    FileOpener &opener = m_opener;
    const QString folder = co_await documents.path();
    const QString path = folder + u'/' + fileName;
    // Written beside and renamed over, so an earlier document of the same name is only replaced by
    // a complete one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString());
    co_await opener.open(path);
}

} // namespace vantro
