// Barcode stickers for label printers: a PDF whose pages are exactly one label each, with the
// product's barcode and, on 29 mm high labels, the product name and price above it.
#pragma once

#include "pdfs/barcode.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantro {

class PdfViewer;

class BarcodePdfLabel {
public:
    // The barcode a label of this code carries, for a preview to draw; none exactly when the label
    // cannot be made (the symbology cannot encode the code, or its bars would print too thin).
    static std::optional<pdf::BarcodeSymbol> labelBarcode(const QString &barcode, int heightMm,
                                                          const QString &price,
                                                          const std::optional<QString> &name,
                                                          pdf::Symbology symbology, int widthMm);
    // One label. Throws ArgumentError, before anything is written, when the symbology cannot encode
    // the barcode text ("Incompatible barcode type: ...") or when its bars would print narrower than
    // 0.19 mm on the label (a message for the preview that names the label width).
    static QCoro::Task<QByteArray> generateSingle(QString barcode, int heightMm, QString price,
                                                  std::optional<QString> name, pdf::Symbology symbology,
                                                  int widthMm);
    // One label for each barcode text that is not empty, in list order. Throws ArgumentError when
    // there is none: a PDF without pages cannot be opened.
    static QCoro::Task<QByteArray> generateMulti(QStringList barcodes, int heightMm, QString price,
                                                 std::optional<QString> name, pdf::Symbology symbology,
                                                 int widthMm);

    // Generate, then show the file "barcode_<milliseconds since 1970 UTC>.pdf" (barcodes_ for
    // several). Generation errors reach the caller; the showing goes on in the background and its
    // failure is logged. The viewer need not outlive it.
    static QCoro::Task<> viewSingleBarcodePdf(PdfViewer &viewer, QString barcode, int heightMm, QString price,
                                              std::optional<QString> name, pdf::Symbology symbology,
                                              int widthMm);
    static QCoro::Task<> viewMultiBarcodePdf(PdfViewer &viewer, QStringList barcodes, int heightMm,
                                             QString price, std::optional<QString> name,
                                             pdf::Symbology symbology, int widthMm);
};

} // namespace vantro
