// Shows a finished PDF: writes it into the documents folder under its name, replacing an earlier
// file of that name, and opens it with the system's default application.
#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

namespace vantro {

class DocumentsFolder;
class FileOpener;

class PdfViewer {
public:
    // Both must outlive the viewer and every showing it starts; the viewer itself need only last
    // until platformSpecificViewPdf returns its task.
    PdfViewer(DocumentsFolder &folder, FileOpener &opener)
        : m_folder(folder)
        , m_opener(opener) {}

    // Throws Error when the folder is unknown, the file cannot be written or the opener refuses the
    // request; the file is complete on disk before the opener is asked.
    QCoro::Task<> platformSpecificViewPdf(QByteArray bytes, QString fileName);

private:
    DocumentsFolder &m_folder;
    FileOpener &m_opener;
};

} // namespace vantro
