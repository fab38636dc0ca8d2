// The layout engine of the PDF documents. A document is a list of page runs; a run flows its body
// blocks onto as many pages as it needs and draws its header and footer on each of them. Blocks are
// immutable trees (text, spacers, rules, images, rows, columns, boxes) shared by pointer; the
// generators describe a document with them and never draw themselves.
//
// All lengths are PDF points (1/72 inch). Pages are laid out in a first pass; headers and footers
// are built in a second pass, once the number of pages of the whole document is known.
#pragma once

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

class QFont;
class QPainter;
class QPaintDevice;
class QRectF;

namespace vantro::pdf {

inline constexpr qreal kPointsPerMm = 72.0 / 25.4;

struct TextStyle {
    qreal size = 10;
    bool bold = false;
    QColor colour = Qt::black;
    bool mono = false;
};

enum class Align { Start, Center, End, Stretch };
enum class MainAxis { Start, SpaceBetween, End };

// What a block measures with: the fonts at the resolution of the page it is drawn on.
class LayoutContext {
public:
    // The device must outlive the context; it is only asked for its resolution.
    explicit LayoutContext(QPaintDevice *device)
        : m_device(device) {}
    QPaintDevice *device() const { return m_device; }
    static QFont font(const TextStyle &style);

private:
    QPaintDevice *m_device;
};

class Block;
using BlockPtr = std::shared_ptr<const Block>;

class Block {
public:
    virtual ~Block() = default;
    // The size the block takes when it may be at most maxWidth wide.
    virtual QSizeF measure(const LayoutContext &context, qreal maxWidth) const = 0;
    // Draws the block into rect, whose size is what measure() gave or what the parent assigned.
    virtual void paint(const LayoutContext &context, QPainter &painter, const QRectF &rect) const = 0;
    // Splits the block into a first part at most height high and the rest; nothing when the block
    // cannot be split there (most blocks move whole to the next page).
    virtual std::optional<std::pair<BlockPtr, BlockPtr>> split(const LayoutContext &context, qreal width,
                                                               qreal height) const;
    // A share of the free width of the row holding the block (0: the block's own width).
    virtual int flex() const { return 0; }
    // The narrowest the block can be without breaking a word (texts) or shrinking (fixed blocks).
    virtual qreal minWidth(const LayoutContext &context) const;
    // Moved whole to the next page rather than split, when it fits on a page at all. Inside a
    // column such a block is never split.
    virtual bool keepsTogether() const { return false; }
    // Goes to the next page with the block after it rather than stand alone at a page's foot.
    virtual bool keepsWithNext() const { return false; }
};

// Text wrapped at word boundaries; maxLines 0 means no limit, further lines are clipped. A text is
// at least one line high, even when empty.
BlockPtr text(QString text, TextStyle style, Qt::Alignment align = Qt::AlignLeft, int maxLines = 0);
// One line of text in the style's size, or smaller when that is what it takes to show the whole text
// in the width it is given: nothing is clipped (a price, for one).
BlockPtr shrinkToFit(QString text, TextStyle style, Qt::Alignment align = Qt::AlignLeft);
BlockPtr spacer(qreal width, qreal height);
// A line of the given thickness across the available width, centred in a strip.
BlockPtr rule(QColor colour, qreal thickness = 1, qreal strip = 16);
// The image scaled, aspect kept, to the largest size inside box and centred across it; the block is
// as wide as the box and as high as the scaled image.
BlockPtr image(QImage image, QSizeF box);
// Gives the block its share of the free width of its row.
BlockPtr flexible(BlockPtr block, int flex = 1);
// The block kept whole on one page (see Block::keepsTogether).
BlockPtr keepTogether(BlockPtr block);
// The block kept on the page of the block that follows it (a heading, a table head).
BlockPtr keepWithNext(BlockPtr block);
BlockPtr row(std::vector<BlockPtr> children, MainAxis main = MainAxis::Start, Align cross = Align::Center);
// A row across the whole width whose flexible children are sized from their content: each gets its
// natural width and the free space is shared out equally; when the row is too narrow for that, each
// keeps at least its widest word as far as the room allows, and words break only where nothing
// else fits. Other children keep their own widths (the gaps between columns).
BlockPtr contentRow(std::vector<BlockPtr> children, Align cross = Align::Start);
// A column of items; it may be split between them when it does not fit on a page.
BlockPtr column(std::vector<BlockPtr> children, Align cross = Align::Start);
// Insets round a child, optionally on a filled background; as wide as the space when fill is set.
BlockPtr box(BlockPtr child, QMarginsF insets, std::optional<QColor> fill = std::nullopt);

// The size that an image of the given size takes inside box, aspect ratio kept, scaled up or down.
QSizeF fitInside(QSizeF imageSize, QSizeF box);

struct PageFormat {
    QSizeF size;
    QMarginsF margins;
};

struct PageContext {
    int pageNumber = 1; // 1-based, among all pages of the document
    int pagesCount = 1;
};

using PageBuilder = std::function<BlockPtr(const PageContext &page)>;

struct PageRun {
    PageFormat format;
    std::vector<BlockPtr> body;
    PageBuilder header; // optional
    PageBuilder footer; // optional
    // Labels centre their content on the page both ways instead of flowing it from the top.
    bool centred = false;
};

// A document being described. Rendering throws Error when a block that cannot be split is taller
// than a page's body area.
class PdfDocument {
public:
    void addRun(PageRun run) { m_runs.push_back(std::move(run)); }
    const std::vector<PageRun> &runs() const { return m_runs; }

    // Lays out and writes the document on the calling thread. Throws ArgumentError for a document
    // without runs: PDF viewers cannot open one without pages.
    QByteArray toBytes() const;

private:
    std::vector<PageRun> m_runs;
};

// Renders the document on a worker thread so that a long document does not stall the event loop;
// errors reach the awaiter.
QCoro::Task<QByteArray> renderPdf(PdfDocument document);

} // namespace vantro::pdf
