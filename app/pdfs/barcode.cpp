#include "pdfs/barcode.h"

#include "platform/errors.h"

#include <QFontMetricsF>
#include <QPainter>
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
    }
    return BARCODE_CODE128;
}

struct SymbolDeleter {
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};

class BarcodeBlock final : public Block {
public:
    BarcodeBlock(BarcodeSymbol symbol, QSizeF size)
        : m_symbol(std::move(symbol))
        , m_size(size) {}

    QSizeF measure(const LayoutContext &, qreal) const override { return m_size; }

    void paint(const LayoutContext &context, QPainter &painter, const QRectF &rect) const override {
        const TextStyle style{m_size.height() / 5, false, Qt::black, true};
        const qreal textHeight = m_symbol.text.isEmpty()
                                     ? 0
                                     : QFontMetricsF(LayoutContext::font(style), context.device()).height();
        const qreal barsHeight = std::max<qreal>(0, rect.height() - textHeight);
        const qreal sx = rect.width() / m_symbol.extent.width();
        const qreal sy = barsHeight / m_symbol.extent.height();
        painter.save();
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
    const std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        throw Error(QStringLiteral("The barcode encoder could not start"));
    symbol->symbology = zintSymbology(symbology);
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    symbol->output_options |= BARCODE_NO_QUIET_ZONES;
    const QByteArray data = text.toUtf8();
    int status = data.isEmpty() ? ZINT_ERROR_INVALID_DATA
                                : ZBarcode_Encode(symbol.get(),
                                                  reinterpret_cast<const unsigned char *>(data.constData()),
                                                  int(data.size()));
    if (status < ZINT_ERROR)
        status = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (status >= ZINT_ERROR || !symbol->vector || symbol->vector->width <= 0 ||
        symbol->vector->height <= 0) {
        const QString reason = data.isEmpty() ? QStringLiteral("no data") : QString::fromUtf8(symbol->errtxt);
        throw ArgumentError(QStringLiteral("Cannot encode \"") + text + QStringLiteral("\" as a barcode: ") +
                            reason);
    }
    BarcodeSymbol result;
    result.extent = QSizeF(symbol->vector->width, symbol->vector->height);
    for (const zint_vector_rect *bar = symbol->vector->rectangles; bar; bar = bar->next)
        result.bars.emplace_back(bar->x, bar->y, bar->width, bar->height);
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
