/*
 * Has zint encode a code and draws the result as a layout block. encodeBarcode checks the text,
 * lets zint encode it and lay it out as vector rectangles, and copies these into a BarcodeSymbol
 * that no longer needs zint's memory. tryEncodeBarcode takes the same path but turns a refused
 * code into nothing. barcode wraps a finished symbol in a block that scales it when painted, so a
 * bad code shows itself before any painting starts.
 */
#include "pdfs/barcode.h"

#include "platform/errors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <memory>
#include <zint.h>

namespace vantro::pdf {

namespace barcode_detail {

int zintSymbology(Symbology symbology) {
    switch (symbology) {
    case Symbology::Code128:
        return BARCODE_CODE128;
    case Symbology::Code39:
        return BARCODE_CODE39;
    case Symbology::Code93:
        return BARCODE_CODE93;
    case Symbology::Ean8:
    case Symbology::Ean13:
        // Stored product barcodes carry their check digit; the encoder checks it.
        return BARCODE_EANX_CHK;
    case Symbology::UpcA:
        return BARCODE_UPCA_CHK;
    case Symbology::UpcE:
        return BARCODE_UPCE_CHK;
    case Symbology::Itf14:
        return BARCODE_ITF14;
    case Symbology::Codabar:
        return BARCODE_CODABAR;
    case Symbology::Itf:
        return BARCODE_C25INTER;
    case Symbology::Gs1_128:
        return BARCODE_GS1_128;
    case Symbology::Isbn:
        return BARCODE_ISBNX;
    case Symbology::Ean5:
    case Symbology::Ean2:
        // The add-ons carry no check digit.
        return BARCODE_EANX;
    }
    // Reached only by a value outside the enum: the switch names every symbology and has no
    // default, so a compiler can warn when a new one is left out.
    return BARCODE_CODE128;
}

// The emptiness test is needed because all_of accepts an empty range, and a length of 0 would pass
// as even.
bool allDigits(const QString &text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// The GS1 check digit of the digits (weights 3 and 1 from the right).
int gs1CheckDigit(QStringView digits) {
    // For 0950110153000 the weighted sum is 47, so the check digit is 10 - 7 = 3. The last modulo
    // turns the 10 of a sum that ends in 0 into 0.
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const int digit = digits[digits.size() - 1 - i].digitValue();
        sum += i % 2 == 0 ? digit * 3 : digit;
    }
    return (10 - sum % 10) % 10;
}

// An ArgumentError marks the code itself as unusable, which is the one failure tryEncodeBarcode
// turns into nothing.
[[noreturn]] void refuse(const QString &text, const QString &reason) {
    throw ArgumentError(QString::fromLatin1(kIncompatibleBarcode) + QStringLiteral(": cannot encode \"") +
                        text + QStringLiteral("\" (") + reason + u')');
}

// What the encoder is given: the encoder pads short interleaved codes with zeros and wants
// ITF-14 without its check digit, so lengths and the check digit are checked here first.
QString encoderInput(Symbology symbology, const QString &text) {
    switch (symbology) {
    case Symbology::Itf14:
        if (!allDigits(text) || text.size() != 14)
            refuse(text, QStringLiteral("ITF-14 takes 14 digits"));
        // The length check comes first, so the 13 digits and the last one surely exist here.
        if (gs1CheckDigit(QStringView(text).left(13)) != text.back().digitValue())
            refuse(text, QStringLiteral("wrong check digit"));
        // zint adds the fourteenth digit itself; after the check above it is the one the caller
        // gave.
        return text.left(13);
    case Symbology::Ean13:
    case Symbology::Ean8:
    case Symbology::Ean5:
    case Symbology::Ean2: {
        const int length = symbology == Symbology::Ean13  ? 13
                           : symbology == Symbology::Ean8 ? 8
                           : symbology == Symbology::Ean5 ? 5
                                                          : 2;
        if (!allDigits(text) || text.size() != length)
            refuse(text, QStringLiteral("takes %1 digits").arg(length));
        return text;
    }
    case Symbology::Itf:
        if (!allDigits(text) || text.size() % 2 != 0)
            refuse(text, QStringLiteral("interleaved 2 of 5 takes an even number of digits"));
        return text;
    default:
        // The other symbologies are left to zint, whose own message becomes the reason of the
        // refusal.
        return text;
    }
}

struct SymbolDeleter {
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};

class BarcodeBlock final : public Block {
public:
    BarcodeBlock(BarcodeSymbol symbol, QSizeF size)
        : m_symbol(std::move(symbol))
        , m_size(size) {}

    // The offered width is ignored, so whoever makes the block must choose a size that fits.
    QSizeF measure(const LayoutContext &, qreal) const override { return m_size; }

    void paint(const LayoutContext &context, QPainter &painter, const QRectF &rect) const override {
        const TextStyle style{m_size.height() / 5, false, Qt::black, true};
        // Measured on the device that is painted on, so that the line height is in its resolution.
        // A symbol without text leaves the whole height to the bars.
        const qreal textHeight = m_symbol.text.isEmpty()
                                     ? 0
                                     : QFontMetricsF(LayoutContext::font(style), context.device()).height();
        const qreal barsHeight = std::max<qreal>(0, rect.height() - textHeight);
        // The two scales are independent: bars and gaps keep their width ratios whatever the
        // height. encodeBarcode refuses a symbol without extent, so neither division is by zero
        // for its symbols.
        const qreal sx = rect.width() / m_symbol.extent.width();
        const qreal sy = barsHeight / m_symbol.extent.height();
        painter.save();
        // An outline would widen the bars and narrow the gaps between them.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        for (const QRectF &bar : m_symbol.bars)
            painter.drawRect(QRectF(rect.left() + bar.x() * sx, rect.top() + bar.y() * sy, bar.width() * sx,
                                    bar.height() * sy));
        painter.restore();
        if (!m_symbol.text.isEmpty())
            text(m_symbol.text, style, Qt::AlignHCenter)
                ->paint(context, painter,
                        QRectF(rect.left(), rect.top() + barsHeight, rect.width(), textHeight));
    }

private:
    BarcodeSymbol m_symbol;
    QSizeF m_size;
};

} // namespace barcode_detail

BarcodeSymbol encodeBarcode(Symbology symbology, const QString &text) {
    using namespace barcode_detail;
    // The owner frees the zint symbol on each way out, the refusals below included.
    const std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        throw Error(QStringLiteral("The barcode encoder could not start"));
    if (text.isEmpty())
        refuse(text, QStringLiteral("no data"));
    symbol->symbology = zintSymbology(symbology);
    symbol->input_mode = UNICODE_MODE;
    // Only the first character decides whether parentheses or brackets enclose the application
    // identifiers.
    if (symbology == Symbology::Gs1_128 && text.startsWith(u'('))
        symbol->input_mode = GS1_MODE | GS1PARENS_MODE;
    // The text is left out of the vectors because BarcodeBlock draws it itself.
    symbol->show_hrt = 0;
    // Every symbology keeps its light margins (ITF-14 inside its bearer box): without them a
    // scanner cannot find where the code starts.
    symbol->output_options |= BARCODE_QUIET_ZONES;
    const QByteArray data = encoderInput(symbology, text).toUtf8();
    int status = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(data.constData()),
                                 int(data.size()));
    // Values below ZINT_ERROR are success or warnings, and a symbol with a warning is still
    // usable. The vectors are made only from such a symbol.
    if (status < ZINT_ERROR)
        status = ZBarcode_Buffer_Vector(symbol.get(), 0);
    // Covers both calls, since a failed encoding keeps its status. The size test protects the
    // divisions by the extent when painting.
    if (status >= ZINT_ERROR || !symbol->vector || symbol->vector->width <= 0 || symbol->vector->height <= 0)
        refuse(text, QString::fromUtf8(symbol->errtxt));
    BarcodeSymbol result;
    result.extent = QSizeF(symbol->vector->width, symbol->vector->height);
    qreal narrowest = 0;
    // The list belongs to the zint symbol and goes with it on return, hence the copies.
    for (const zint_vector_rect *bar = symbol->vector->rectangles; bar; bar = bar->next) {
        result.bars.emplace_back(bar->x, bar->y, bar->width, bar->height);
        // Zero means that no bar has been seen yet; widths of 4, 2 and 6 give a module of 2.
        if (bar->width > 0 && (narrowest == 0 || bar->width < narrowest))
            narrowest = bar->width;
    }
    if (narrowest > 0)
        result.module = narrowest;
    // The encoder's own human-readable text (with check digits, start and stop marks).
    result.text = QString::fromUtf8(reinterpret_cast<const char *>(symbol->text));
    if (result.text.isEmpty())
        result.text = text;
    return result;
}

std::optional<BarcodeSymbol> tryEncodeBarcode(Symbology symbology, const QString &text) {
    try {
        return encodeBarcode(symbology, text);
    } catch (const ArgumentError &) {
        return std::nullopt;
    }
}

BlockPtr barcode(BarcodeSymbol symbol, QSizeF size) {
    return std::make_shared<barcode_detail::BarcodeBlock>(std::move(symbol), size);
}

} // namespace vantro::pdf
