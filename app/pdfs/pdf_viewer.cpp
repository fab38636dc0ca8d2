#include "pdfs/pdf_viewer.h"

#include "platform/documents_folder.h"
#include "platform/errors.h"
#include "platform/file_opener.h"

#include <QSaveFile>

namespace vantro {

QString numberedPdfName(const QString &stem, const QString &number) {
    if (number.isEmpty())
        return stem + QStringLiteral(".pdf");
    // Each replaced character keeps its code, and "_" only ever starts one, so the name can be read
    // back to the one number it came from.
    QString safe;
    safe.reserve(number.size());
    for (const QChar c : number) {
        if (c.isLetterOrNumber() || c == u'-')
            safe += c;
        else
            safe += u'_' + QStringLiteral("%1").arg(c.unicode(), 4, 16, QChar(u'0'));
    }
    return stem + u'_' + safe + QStringLiteral(".pdf");
}

QString documentPdfName(const QString &stem, const QString &number, const QString &guid) {
    return numberedPdfName(stem, number.isEmpty() ? guid : number);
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
