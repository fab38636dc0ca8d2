// One-dimensional barcodes for the PDF documents, encoded by zint and drawn as vector bars with
// their human-readable text underneath.
#pragma once

#include "pdfs/layout.h"

#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

namespace vantro::pdf {

// Ean13 and Ean8 take all their digits, the check digit included; Ean5 and Ean2 are the add-on
// symbols on their own, of exactly five and two digits. The encoder picks an EAN form by the length
// of the code, so a length of another form is refused rather than drawn as that form.
// Itf is plain interleaved 2 of 5 of the digits as given (an even number of them; no check digit
// or leading zero added, no bearer bars). Itf14 takes the 14 digits of the code with their check
// digit. Gs1_128 takes element strings with their application identifiers in brackets or
// parentheses: "(01)09501101530003". Isbn takes an ISBN-10 or ISBN-13 with its check digit.
enum class Symbology {
    Code128,
    Code39,
    Code93,
    Ean8,
    Ean13,
    UpcA,
    UpcE,
    Itf14,
    Codabar,
    Itf,
    Gs1_128,
    Isbn,
    Ean5,
    Ean2
};

// The message for a code that its symbology cannot encode, as the product editor shows it.
inline constexpr const char *kIncompatibleBarcode = "Incompatible barcode type";

// An encoded barcode: its bars in the encoder's own units within extent, and the text printed
// under them (EAN and UPC digits, for instance, with their check digit).
// The extent includes the symbology's quiet zones (and the bearer box of ITF-14), so a block of any
// size keeps the light margins that a scanner needs.
struct BarcodeSymbol {
    std::vector<QRectF> bars;
    QSizeF extent;
    QString text;
    qreal module = 1; // the narrowest bar, in the units of extent
};

// Throws ArgumentError when the symbology cannot encode the text (an empty text, a character
// outside its set, a wrong length or check digit): "Incompatible barcode type", then the reason.
// A code is never padded to fit.
BarcodeSymbol encodeBarcode(Symbology symbology, const QString &text);
// The same, giving nothing instead of the error.
std::optional<BarcodeSymbol> tryEncodeBarcode(Symbology symbology, const QString &text);

// The bars and, under them without a gap, the text in the monospaced face at a fifth of the
// height; the block is exactly size.
BlockPtr barcode(BarcodeSymbol symbol, QSizeF size);

} // namespace vantro::pdf
