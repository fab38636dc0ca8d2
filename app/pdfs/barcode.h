// One-dimensional barcodes for the PDF documents, encoded by zint and drawn as vector bars with
// their human-readable text underneath.
#pragma once

#include "pdfs/layout.h"

#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

namespace vantro::pdf {

enum class Symbology { Code128, Code39, Code93, Ean8, Ean13, UpcA, UpcE, Itf14, Codabar };

// An encoded barcode: its bars in the encoder's own units within extent, and the text printed
// under them (EAN and UPC digits, for instance, with their check digit).
struct BarcodeSymbol {
    std::vector<QRectF> bars;
    QSizeF extent;
    QString text;
};

// Throws ArgumentError with the encoder's reason when the symbology cannot encode the text (an
// empty text, a character outside its set, a wrong length or check digit).
BarcodeSymbol encodeBarcode(Symbology symbology, const QString &text);
// The same, giving nothing instead of the error.
std::optional<BarcodeSymbol> tryEncodeBarcode(Symbology symbology, const QString &text);

// The bars and, under them without a gap, the text in the monospaced face at a fifth of the
// height; the block is exactly size.
BlockPtr barcode(BarcodeSymbol symbol, QSizeF size);

} // namespace vantro::pdf
