// Shows a finished PDF: writes it into the documents folder under its name, replacing an earlier
// file of that name, and opens it with the system's default application.
#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

namespace vantro {

class DocumentsFolder;
class FileOpener;

// The file name of one numbered document: "tax_invoice_S-ABL-12.pdf" for the stem "tax_invoice"
// and its number, so that one document never replaces another's. Letters, digits and "-" stay as
// they are; every other character becomes "_" and its four-digit hexadecimal code ("/" gives
// "_002f", "_" itself "_005f"), so the name stays inside the documents folder and no two numbers
// give one name. Without a number it is the stem alone.
QString numberedPdfName(const QString &stem, const QString &number);
// The same for a document that may have no number: its guid stands in for it, and only a document
// with neither is the stem alone.
QString documentPdfName(const QString &stem, const QString &number, const QString &guid);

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
