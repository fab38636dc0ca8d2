// The QR code of a two-factor provisioning address: encoded by zint at error-correction level L
// in the smallest version that holds the text, drawn as black square modules on a white square
// with rounded corners.
#pragma once

#include <QImage>
#include <QString>
#include <vector>

namespace vantro {

struct QrCode {
    int side = 0;               // modules per row and column
    std::vector<bool> dark;     // row after row
    bool isDark(int row, int column) const { return dark[std::size_t(row * side + column)]; }
};

// The error-correction level asked of the encoder (zint's 1: L).
inline constexpr int kTwoFactorQrLevel = 1;

// Throws ArgumentError with the encoder's reason when the text cannot be encoded.
QrCode encodeTwoFactorQr(const QString &text);

// The code on a white square of side by side pixels (corners rounded), modules centred with a
// quiet margin.
QImage twoFactorQrImage(const QrCode &code, int side = 200);

} // namespace vantro
