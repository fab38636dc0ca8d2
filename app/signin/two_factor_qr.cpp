/*
 * Turns text into a grid of QR modules with zint and paints such a grid into an image. The two
 * steps meet only in QrCode, so an empty QrCode can be painted without encoding anything.
 */
#include "signin/two_factor_qr.h"

#include "platform/errors.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <memory>
#include <zint.h>

namespace vantro {

namespace two_factor_qr_detail {

// Lets unique_ptr free the symbol on every way out, including the throws.
struct QrSymbolDeleter {
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};

} // namespace two_factor_qr_detail

QrCode encodeTwoFactorQr(const QString &text) {
    const std::unique_ptr<zint_symbol, two_factor_qr_detail::QrSymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        throw Error(QStringLiteral("The QR encoder could not start"));
    symbol->symbology = BARCODE_QRCODE;
    symbol->input_mode = DATA_MODE; // the bytes as they are: the address is the back end's
    symbol->option_1 = kTwoFactorQrLevel;
    symbol->option_2 = 0; // the smallest version that holds the text
    const QByteArray data = text.toUtf8();
    // Empty text never reaches zint; the status is set by hand, and the message below supplies "no
    // data" because errtxt was not filled.
    const int status =
        data.isEmpty() ? ZINT_ERROR_INVALID_DATA
                       : ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()),
                                         int(data.size()));
    // Statuses below ZINT_ERROR are warnings and pass. The symbol must be square, since one side
    // length describes the whole grid.
    if (status >= ZINT_ERROR || symbol->width <= 0 || symbol->rows != symbol->width)
        throw ArgumentError(QStringLiteral("Cannot encode the address as a QR code: ") +
                            (data.isEmpty() ? QStringLiteral("no data") : QString::fromUtf8(symbol->errtxt)));
    QrCode code;
    code.side = symbol->width;
    code.dark.resize(std::size_t(code.side * code.side));
    // Zint packs eight modules to a byte, lowest bit first: column 10 is bit 2 of byte 1.
    for (int row = 0; row < code.side; ++row)
        for (int column = 0; column < code.side; ++column)
            code.dark[std::size_t(row * code.side + column)] =
                (symbol->encoded_data[row][column >> 3] >> (column & 7)) & 1;
    return code;
}

// For a 21-module code at side 200, a module is 200 / 29 = 6 pixels, the code 126 and the offset
// 37. A code without modules gives just the white square.
QImage twoFactorQrImage(const QrCode &code, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, side, side), side / 20.0, side / 20.0);
    painter.fillPath(square, Qt::white);
    if (code.side <= 0)
        return image;
    // Smoothing served the rounded corners; modules need hard edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Whole pixels per module, four modules of quiet margin where they fit.
    const int module = std::max(1, side / (code.side + 8));
    const int offset = (side - module * code.side) / 2;
    for (int row = 0; row < code.side; ++row)
        for (int column = 0; column < code.side; ++column)
            if (code.isDark(row, column))
                painter.fillRect(offset + column * module, offset + row * module, module, module, Qt::black);
    return image;
}

} // namespace vantro
