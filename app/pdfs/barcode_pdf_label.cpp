/*
 * Builds PDF labels, one page run for each code, and passes them to a viewer. Each code goes
 * through labelContent, which encodes it, adds the name and price where the label height calls for
 * them, and refuses bars that would print too thin. labelBarcode runs the same checks without
 * making a document, so it agrees with what printing would accept. The view methods wait for the
 * bytes but not for the viewer: a refused code reaches their caller, a failed display only the
 * log.
 */
#include "pdfs/barcode_pdf_label.h"

#include "pdfs/pdf_viewer.h"
#include "platform/errors.h"
#include "platform/log.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QImage>
#include <algorithm>

namespace vantro {

namespace label_detail {

using namespace pdf;

// The barcode's size on a label when it has the room: 75 by 12 mm.
const QSizeF kLabelBarcode(75 * kPointsPerMm, 12 * kPointsPerMm);
// In points, on the left and the right. Both together take about 14.1 mm, so the full 75 mm
// barcode needs a label of about 89.2 mm.
constexpr qreal kLabelInset = 20;
constexpr qreal kHeaderGap = 2;
constexpr int kHeaderLabelHeightMm = 29;
// Below this bar width label printers and scanners lose the code.
constexpr qreal kMinimumModuleMm = 0.19;

// The name and price header above the barcode, and the barcode scaled down uniformly (bars and
// text) when the label is too narrow or too low for its full size, so that it is never clipped.
class LabelContent final : public Block {
public:
    // The header may be null. The symbol must have a width above zero, since moduleMm divides by
    // it.
    LabelContent(BlockPtr header, BarcodeSymbol symbol, qreal pageHeight)
        : m_header(std::move(header))
        , m_symbol(std::move(symbol))
        , m_pageHeight(pageHeight) {}

    const BarcodeSymbol &symbol() const { return m_symbol; }

    // Claims the whole width on offer, so that paint has the room to centre a narrower barcode.
    QSizeF measure(const LayoutContext &context, qreal maxWidth) const override {
        const qreal headerHeight = this->headerHeight(context, maxWidth);
        return {maxWidth, headerHeight + barcodeSize(maxWidth, headerHeight).height()};
    }

    // The narrowest bar as it would be printed, in millimetres.
    qreal moduleMm(const LayoutContext &context, qreal width) const {
        // On a 50 mm label the insets leave about 35.9 mm. If the height allows that scale, a
        // module of 2 in an extent of 400 prints at 2 * 35.9 / 400, about 0.18 mm, which is below
        // the minimum.
        const QSizeF size = barcodeSize(width, headerHeight(context, width));
        return m_symbol.module * size.width() / m_symbol.extent.width() / kPointsPerMm;
    }

    void paint(const LayoutContext &context, QPainter &painter, const QRectF &rect) const override {
        // Worked out from the width as in measure, so both arrive at the same barcode size.
        const qreal headerHeight = this->headerHeight(context, rect.width());
        if (m_header)
            m_header->paint(context, painter,
                            QRectF(rect.left(), rect.top(), rect.width(), headerHeight - kHeaderGap));
        const QSizeF size = barcodeSize(rect.width(), headerHeight);
        // The block is made at the scaled size because its text height follows from that size; the
        // text shrinks along with the bars.
        barcode(m_symbol, size)
            ->paint(
                context, painter,
                QRectF(QPointF(rect.left() + (rect.width() - size.width()) / 2, rect.top() + headerHeight),
                       size));
    }

private:
    // The gap counts only with a header; without one the barcode starts at the top.
    qreal headerHeight(const LayoutContext &context, qreal width) const {
        return m_header ? m_header->measure(context, width).height() + kHeaderGap : 0;
    }

    QSizeF barcodeSize(qreal width, qreal headerHeight) const {
        // The tighter of the two ratios wins. With 100 mm of width and 6 mm of height left they
        // are 1.33 and 0.5, giving 37.5 by 6 mm. The upper bound keeps a large label from
        // enlarging the barcode, the lower one keeps a header taller than the page from giving a
        // negative size.
        const qreal scale = std::clamp(
            std::min(width / kLabelBarcode.width(), (m_pageHeight - headerHeight) / kLabelBarcode.height()),
            0.0, 1.0);
        return kLabelBarcode * scale;
    }

    BlockPtr m_header;
    BarcodeSymbol m_symbol;
    qreal m_pageHeight;
};

BlockPtr nameAndPrice(const std::optional<QString> &name, const QString &price) {
    // A missing name still makes a cell, so the price keeps its place in the right two fifths of
    // the row.
    const BlockPtr nameCell =
        box(text(name.value_or(QString()), TextStyle{10, true}, Qt::AlignLeft, 2), QMarginsF(0, 0, 4, 0));
    return row({flexible(nameCell, 3), flexible(shrinkToFit(price, TextStyle{16, true}, Qt::AlignRight), 2)},
               MainAxis::Start, Align::Center);
}

// A label whose bars would print too thin is refused rather than printed unreadable.
void checkScannable(const LabelContent &content, const PageFormat &format, int widthMm, const QString &code) {
    // Measuring the header needs a paint device. At 72 dots per inch one pixel of this image is
    // one point, the unit of the page sizes.
    QImage probe(1, 1, QImage::Format_Mono);
    probe.setDotsPerMeterX(qRound(72 / 0.0254));
    probe.setDotsPerMeterY(qRound(72 / 0.0254));
    const LayoutContext context(&probe);
    // The insets must match the margins that labels puts around the content, or the check would
    // judge another width than the printed one.
    const qreal module = content.moduleMm(context, format.size.width() - 2 * kLabelInset);
    if (module < kMinimumModuleMm)
        throw ArgumentError(QStringLiteral("The barcode \"") + code +
                            QStringLiteral("\" does not fit a %1 mm wide label: its bars would be %2 mm "
                                           "wide, and scanners need at least %3 mm. Choose a wider label "
                                           "or a shorter code.")
                                .arg(widthMm)
                                .arg(module, 0, 'f', 2)
                                .arg(kMinimumModuleMm, 0, 'f', 2));
}

PageFormat labelFormat(int heightMm, int widthMm) {
    // The page has no margins of its own; the side insets come from the box around the content.
    return {QSizeF(widthMm * kPointsPerMm, heightMm * kPointsPerMm), QMarginsF()};
}

// What one label holds, checked: throws when the code cannot be encoded or would not scan.
std::shared_ptr<LabelContent> labelContent(const QString &code, int heightMm, const QString &price,
                                           const std::optional<QString> &name, Symbology symbology,
                                           int widthMm) {
    const PageFormat format = labelFormat(heightMm, widthMm);
    // Only a height of exactly 29 mm gets the header; at other heights the name and price are not
    // printed.
    BlockPtr header = heightMm == kHeaderLabelHeightMm ? nameAndPrice(name, price) : nullptr;
    auto content = std::make_shared<LabelContent>(std::move(header), encodeBarcode(symbology, code),
                                                  format.size.height());
    checkScannable(*content, format, widthMm, code);
    return content;
}

PdfDocument labels(const QStringList &barcodes, int heightMm, const QString &price,
                   const std::optional<QString> &name, Symbology symbology, int widthMm) {
    PdfDocument document;
    // One refused code throws out of the loop, so a batch gives either all its labels or no
    // document.
    for (const QString &code : barcodes) {
        PageRun run;
        run.format = labelFormat(heightMm, widthMm);
        run.centred = true;
        run.body = {box(labelContent(code, heightMm, price, name, symbology, widthMm),
                        QMarginsF(kLabelInset, 0, kLabelInset, 0))};
        document.addRun(std::move(run));
    }
    return document;
}

// The file is shown after the view routine has returned, so nobody awaits its failure but the log.
QCoro::Task<> showInBackground(PdfViewer &viewer, QByteArray bytes, QString fileName) {
    // The bytes and the name live in this coroutine's frame, but the viewer is a reference and
    // must outlive the display.
    try {
        co_await viewer.platformSpecificViewPdf(std::move(bytes), fileName);
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("Error showing ") + fileName + QStringLiteral(": ") +
                 QString::fromUtf8(e.what()));
    }
}

QString stampedName(const char *prefix) {
    // The milliseconds give views made at different moments different file names.
    return QString::fromLatin1(prefix) + QString::number(QDateTime::currentMSecsSinceEpoch()) +
           QStringLiteral(".pdf");
}

} // namespace label_detail

std::optional<pdf::BarcodeSymbol> BarcodePdfLabel::labelBarcode(const QString &barcode, int heightMm,
                                                                const QString &price,
                                                                const std::optional<QString> &name,
                                                                pdf::Symbology symbology, int widthMm) {
    try {
        // The symbol is copied into the result before the temporary content that holds it is
        // destroyed.
        return label_detail::labelContent(barcode, heightMm, price, name, symbology, widthMm)->symbol();
    } catch (const ArgumentError &) {
        // Stands for both refusals: a code the symbology cannot encode and one whose bars would be
        // too thin.
        return std::nullopt;
    }
}

QCoro::Task<QByteArray> BarcodePdfLabel::generateSingle(QString barcode, int heightMm, QString price,
                                                        std::optional<QString> name, pdf::Symbology symbology,
                                                        int widthMm) {
    // Built before the first suspension: g++ 12 cannot keep a braced list across one.
    const QStringList codes(barcode);
    // A refused code throws here, before any rendering, and the caller gets the error when it
    // awaits the task.
    pdf::PdfDocument document = label_detail::labels(codes, heightMm, price, name, symbology, widthMm);
    co_return co_await pdf::renderPdf(std::move(document));
}

QCoro::Task<QByteArray> BarcodePdfLabel::generateMulti(QStringList barcodes, int heightMm, QString price,
                                                       std::optional<QString> name, pdf::Symbology symbology,
                                                       int widthMm) {
    // An empty entry would make encodeBarcode refuse the whole batch. The list is this coroutine's
    // own copy, so the caller's stays as it was.
    barcodes.removeAll(QString());
    if (barcodes.isEmpty())
        throw ArgumentError(QStringLiteral("There are no barcodes to print"));
    pdf::PdfDocument document = label_detail::labels(barcodes, heightMm, price, name, symbology, widthMm);
    co_return co_await pdf::renderPdf(std::move(document));
}

QCoro::Task<> BarcodePdfLabel::viewSingleBarcodePdf(PdfViewer &viewer, QString barcode, int heightMm,
                                                    QString price, std::optional<QString> name,
                                                    pdf::Symbology symbology, int widthMm) {
    QByteArray bytes = co_await generateSingle(barcode, heightMm, price, name, symbology, widthMm);
    // The task is deliberately not awaited: a QCoro task starts at once and runs on when its
    // handle is dropped.
    label_detail::showInBackground(viewer, std::move(bytes), label_detail::stampedName("barcode_"));
}

QCoro::Task<> BarcodePdfLabel::viewMultiBarcodePdf(PdfViewer &viewer, QStringList barcodes, int heightMm,
                                                   QString price, std::optional<QString> name,
                                                   pdf::Symbology symbology, int widthMm) {
    // Errors from the generation, an empty batch among them, leave through this await, so the
    // viewer is only called with a finished document.
    QByteArray bytes = co_await generateMulti(barcodes, heightMm, price, name, symbology, widthMm);
    label_detail::showInBackground(viewer, std::move(bytes), label_detail::stampedName("barcodes_"));
}

} // namespace vantro
