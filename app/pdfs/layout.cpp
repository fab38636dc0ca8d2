/*
 * Turns trees of blocks into the bytes of a PDF. The factory functions build shared blocks; the
 * layout pass measures them, splits those too tall for the space left, and gives each a rectangle
 * on a page; PdfDocument::toBytes then paints the finished pages through a QPdfWriter. Containers
 * work out their children's sizes again from the rectangle they are painted into, so measure and
 * paint have to agree for a given width. One LayoutContext serves both passes, which ties the text
 * metrics to the device drawn on. renderPdf runs all of this on a worker thread.
 */
#include "pdfs/layout.h"

#include "platform/errors.h"
#include "platform/qt_waits.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTextOption>
#include <QThread>
#include <algorithm>
#include <deque>
#include <exception>

namespace vantro::pdf {

namespace layout_detail {

// Slack for rounding when a block is compared with the space left on a page.
constexpr qreal kFitSlack = 0.01;

// Wrapped text. Text and style stay fixed after construction, which is what lets measure keep its
// last answer. It has no split of its own, so a paragraph moves to the next page whole.
class TextBlock final : public Block {
public:
    TextBlock(QString text, TextStyle style, Qt::Alignment align, int maxLines)
        : m_text(std::move(text))
        , m_style(std::move(style))
        , m_align(align)
        , m_maxLines(maxLines) {
        // Line breaks of the document data become the layout's own line separators.
        m_text.replace(u'\n', QChar::LineSeparator);
    }

    QSizeF measure(const LayoutContext &context, qreal maxWidth) const override {
        // An exact comparison is enough: a repeated question comes with the very same number, and
        // any other width simply lays the text out anew.
        if (maxWidth == m_cachedWidth)
            return m_cachedSize;
        const QFontMetricsF metrics(LayoutContext::font(m_style), context.device());
        // Empty text still takes the height of one line, at width 0, so a blank paragraph or cell
        // keeps its place.
        QSizeF size(0, metrics.height());
        if (!m_text.isEmpty()) {
            const Lines lines = layOut(context, std::max<qreal>(maxWidth, 0));
            // The width is that of the longest line, not the width offered, so a short text in a
            // row leaves the rest to its neighbours. An alignment therefore shifts that line only
            // where the parent paints into a wider rectangle.
            size = QSizeF(std::min(lines.width, maxWidth), std::max(lines.height, metrics.height()));
        }
        m_cachedWidth = maxWidth;
        m_cachedSize = size;
        return size;
    }

    // The widest word: a narrower width breaks it.
    qreal minWidth(const LayoutContext &context) const override {
        const QFontMetricsF metrics(LayoutContext::font(m_style), context.device());
        qreal widest = 0;
        for (const QString &word :
             m_text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word));
        return widest;
    }

    void paint(const LayoutContext &context, QPainter &painter, const QRectF &rect) const override {
        if (m_text.isEmpty())
            return;
        // Laid out again at the painted width, which a stretching column, for one, makes wider
        // than the width measure answered.
        const Lines lines = layOut(context, rect.width());
        painter.save();
        painter.setPen(m_style.colour);
        // The extra unit on each side lets glyphs reach slightly past the rectangle. Above and
        // below the clip is exact, which hides the leftover line that layOut puts far below.
        // Intersecting keeps a clip already set on the painter.
        painter.setClipRect(rect.adjusted(-1, 0, 1, 0), Qt::IntersectClip);
        lines.layout->draw(&painter, rect.topLeft());
        painter.restore();
    }

private:
    // The layout is held by pointer because a QTextLayout can be neither copied nor moved, while
    // Lines is returned by value.
    struct Lines {
        std::unique_ptr<QTextLayout> layout;
        qreal width = 0;
        qreal height = 0;
    };

    // Breaks at word boundaries, and inside a word that is wider than the whole width, so that no
    // text runs into its neighbour or off the page; lines past maxLines are left out.
    Lines layOut(const LayoutContext &context, qreal width) const {
        const QFont font = LayoutContext::font(m_style);
        const QFontMetricsF metrics(font, context.device());
        Lines lines;
        lines.layout = std::make_unique<QTextLayout>(m_text, font, context.device());
        QTextLayout &layout = *lines.layout;
        // Only the horizontal part of the alignment is passed on; the vertical place of the text
        // follows from the rectangle the parent chooses.
        QTextOption option(m_align & Qt::AlignHorizontal_Mask);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        qreal y = 0;
        int count = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A limit of zero or less means no limit. The line just created is already the one
            // past the limit: with maxLines 2 the third line ends the loop and adds nothing to the
            // width or height.
            if (m_maxLines > 0 && count == m_maxLines) {
                // The rest of the text goes on one line far below, where the clip hides it.
                line.setPosition(QPointF(0, 1e6));
                break;
            }
            // Setting the width decides how much text the line holds, so it has to come before the
            // natural width is read.
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            lines.width = std::max(lines.width, line.naturalTextWidth());
            // Lines stand the font's own spacing apart: the layout's line heights are whole
            // device units, which at 72 dots per inch would add up to points per paragraph.
            lines.height = y + metrics.height();
            // With n lines the height comes to n - 1 spacings plus one font height: a font height
            // of 11 and a spacing of 12 give 35 for three lines. The gap below the last line is
            // not counted.
            y += metrics.lineSpacing();
            ++count;
        }
        layout.endLayout();
        return lines;
    }

    QString m_text;
    TextStyle m_style;
    Qt::Alignment m_align;
    int m_maxLines;
    // Rows measure their cells more than once; the last answer is kept.
    mutable qreal m_cachedWidth = -1;
    mutable QSizeF m_cachedSize;
};

// Text on a single line that gives up size instead of wrapping. It uses the default minWidth, a
// measure at width 0, which comes to 0, so a content row may squeeze it as far as it needs.
class ShrinkTextBlock final : public Block {
public:
    ShrinkTextBlock(QString text, TextStyle style, Qt::Alignment align)
        : m_text(std::move(text))
        , m_style(std::move(style))
        , m_align(align) {}

    // As high as a line of the full size, so that a shrunk text does not move what is around it.
    QSizeF measure(const LayoutContext &context, qreal maxWidth) const override {
        const QFontMetricsF metrics(LayoutContext::font(m_style), context.device());
        return {std::min(metrics.horizontalAdvance(m_text), std::max<qreal>(maxWidth, 0)), metrics.height()};
    }

    void paint(const LayoutContext &context, QPainter &painter, const QRectF &rect) const override {
        if (m_text.isEmpty())
            return;
        const TextStyle style = fitted(context, rect.width());
        painter.save();
        painter.setFont(LayoutContext::font(style));
        painter.setPen(style.colour);
        // Centred vertically because the rectangle normally has the height of the full size, so a
        // shrunk text sits in the middle of its line.
        painter.drawText(
            rect, int(m_align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
        painter.restore();
    }

private:
    // Scales the size by the ratio of room to text width, but by at least 0.1 a step, so that the
    // loop moves on even when the ratio is close to 1. At size 12 a text 120 wide in a room of 100
    // goes to 10; if it then measures 100.5, the ratio gives about 9.95 and the step takes 9.9.
    // The size is not brought below 1, where the loop ends whether or not the text fits.
    TextStyle fitted(const LayoutContext &context, qreal width) const {
        TextStyle style = m_style;
        // Glyph widths do not scale exactly with the size, so the size steps down until it fits.
        for (int step = 0; step < 200 && style.size > 1; ++step) {
            const qreal natural =
                QFontMetricsF(LayoutContext::font(style), context.device()).horizontalAdvance(m_text);
            if (natural <= width + kFitSlack)
                break;
            // A text that did not fit is wider than zero, so the division holds; in a room of 0
            // the size drops straight to 1.
            style.size = std::max<qreal>(1, std::min(style.size - 0.1, style.size * width / natural));
        }
        return style;
    }

    QString m_text;
    TextStyle m_style;
    Qt::Alignment m_align;
};

// Empty space of a fixed size. The width offered has no effect on it, so a narrow row does not
// squeeze it.
class SpacerBlock final : public Block {
public:
    SpacerBlock(qreal width, qreal height)
        : m_size(width, height) {}
    QSizeF measure(const LayoutContext &, qreal) const override { return m_size; }
    void paint(const LayoutContext &, QPainter &, const QRectF &) const override {}

private:
    QSizeF m_size;
};

// A line drawn in the middle of a strip, where the strip sets the height of the block: a thickness
// of 1 in a strip of 10 starts 4.5 below the top.
class RuleBlock final : public Block {
public:
    RuleBlock(QColor colour, qreal thickness, qreal strip)
        : m_colour(colour)
        , m_thickness(thickness)
        , m_strip(strip) {}
    // As wide as it is allowed to be, so as a fixed child of a row it takes all the width the
    // fixed children before it have left.
    QSizeF measure(const LayoutContext &, qreal maxWidth) const override { return {maxWidth, m_strip}; }
    void paint(const LayoutContext &, QPainter &painter, const QRectF &rect) const override {
        const qreal top = rect.top() + (rect.height() - m_thickness) / 2;
        painter.fillRect(QRectF(rect.left(), top, rect.width(), m_thickness), m_colour);
    }

private:
    QColor m_colour;
    qreal m_thickness;
    qreal m_strip;
};

class ImageBlock final : public Block {
public:
    ImageBlock(QImage image, QSizeF box)
        : m_image(std::move(image))
        , m_box(box) {}
    // As wide as the box and as high as the drawn image: a wide logo does not make its row as
    // high as the box.
    QSizeF measure(const LayoutContext &, qreal) const override {
        // A 400 by 100 image in a box of 200 by 80 is drawn at 200 by 50, and the block measures
        // just that. An image without a size measures 0 high.
        return {m_box.width(), fitInside(m_image.size(), m_box).height()};
    }
    void paint(const LayoutContext &, QPainter &painter, const QRectF &rect) const override {
        // Fitted to the box again, not to the rectangle: a parent that stretches the block changes
        // where the image stands, not how large it is.
        const QSizeF fitted = fitInside(m_image.size(), m_box);
        const QRectF target(rect.left() + (rect.width() - fitted.width()) / 2,
                            rect.top() + (rect.height() - fitted.height()) / 2, fitted.width(),
                            fitted.height());
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
    QSizeF m_box;
};

// Marks a child as one that shares the leftover width of a row. The rows read the weight through
// flex() and treat 0 or less as a fixed child; the other calls go through to the child.
class FlexBlock final : public Block {
public:
    FlexBlock(BlockPtr child, int flex)
        : m_child(std::move(child))
        , m_flex(flex) {}
    QSizeF measure(const LayoutContext &context, qreal maxWidth) const override {
        return m_child->measure(context, maxWidth);
    }
    void paint(const LayoutContext &context, QPainter &painter, const QRectF &rect) const override {
        m_child->paint(context, painter, rect);
    }
    std::optional<std::pair<BlockPtr, BlockPtr>> split(const LayoutContext &context, qreal width,
                                                       qreal height) const override {
        auto parts = m_child->split(context, width, height);
        if (!parts)
            return std::nullopt;
        // Both parts are wrapped again so that each keeps the weight of the whole.
        return std::make_pair(flexible(parts->first, m_flex), flexible(parts->second, m_flex));
    }
    int flex() const override { return m_flex; }
    qreal minWidth(const LayoutContext &context) const override { return m_child->minWidth(context); }

private:
    BlockPtr m_child;
    int m_flex;
};

// Adds page-break wishes to a child and otherwise passes calls through. Wishes add up when
// wrappers are nested: keepTogether around keepWithNext answers true to both questions. The page
// flow and a column being split are what read them.
class KeepBlock final : public Block {
public:
    KeepBlock(BlockPtr child, bool together, bool withNext)
        : m_child(std::move(child))
        , m_together(together)
        , m_withNext(withNext) {}
    QSizeF measure(const LayoutContext &context, qreal maxWidth) const override {
        return m_child->measure(context, maxWidth);
    }
    void paint(const LayoutContext &context, QPainter &painter, const QRectF &rect) const override {
        m_child->paint(context, painter, rect);
    }
    // Only the page flow asks a block that keeps together to split: when it is taller than a page.
    std::optional<std::pair<BlockPtr, BlockPtr>> split(const LayoutContext &context, qreal width,
                                                       qreal height) const override {
        auto parts = m_child->split(context, width, height);
        if (!parts)
            return std::nullopt;
        // The first part no longer touches the following block, so only the rest carries the wish
        // to stay with it. The keep-together of this wrapper is given up for both parts, as the
        // block is broken already.
        BlockPtr rest = m_withNext ? keepWithNext(parts->second) : parts->second;
        return std::make_pair(parts->first, std::move(rest));
    }
    int flex() const override { return m_child->flex(); }
    qreal minWidth(const LayoutContext &context) const override { return m_child->minWidth(context); }
    bool keepsTogether() const override { return m_together || m_child->keepsTogether(); }
    bool keepsWithNext() const override { return m_withNext || m_child->keepsWithNext(); }

private:
    BlockPtr m_child;
    bool m_together;
    bool m_withNext;
};

// Children side by side, sized by their own width or by weight. It has no split, so a row moves to
// the next page whole.
class RowBlock final : public Block {
public:
    RowBlock(std::vector<BlockPtr> children, MainAxis main, Align cross)
        : m_children(std::move(children))
        , m_main(main)
        , m_cross(cross) {}

    QSizeF measure(const LayoutContext &context, qreal maxWidth) const override {
        const std::vector<QSizeF> sizes = childSizes(context, maxWidth);
        qreal width = 0;
        qreal height = 0;
        for (const QSizeF &size : sizes) {
            width += size.width();
            height = std::max(height, size.height());
        }
        // A row with space to hand out, through flexible children or a main axis other than Start,
        // claims the full width; otherwise it is only as wide as its children together.
        return {stretches() ? maxWidth : width, height};
    }

    void paint(const LayoutContext &context, QPainter &painter, const QRectF &rect) const override {
        const std::vector<QSizeF> sizes = childSizes(context, rect.width());
        qreal used = 0;
        for (const QSizeF &size : sizes)
            used += size.width();
        // Held at zero when the children overflow, so that End does not shift them out to the left
        // and SpaceBetween does not make them overlap.
        const qreal free = std::max<qreal>(0, rect.width() - used);
        qreal x = rect.left();
        // SpaceBetween in a width of 300 with three children of 60 has 120 free, so each of the
        // two gaps is 60. A single child stays at the left, since there is no gap to divide by.
        qreal gap = 0;
        if (m_main == MainAxis::End)
            x += free;
        else if (m_main == MainAxis::SpaceBetween && sizes.size() > 1)
            gap = free / qreal(sizes.size() - 1);
        for (size_t i = 0; i < m_children.size(); ++i) {
            qreal height = sizes[i].height();
            qreal y = rect.top();
            // Stretch gives each child the height of the row, so that a filled box paints down to
            // the bottom beside a taller neighbour.
            if (m_cross == Align::Stretch)
                height = rect.height();
            else if (m_cross == Align::Center)
                y += (rect.height() - height) / 2;
            else if (m_cross == Align::End)
                y += rect.height() - height;
            m_children[i]->paint(context, painter, QRectF(x, y, sizes[i].width(), height));
            x += sizes[i].width() + gap;
        }
    }

    qreal minWidth(const LayoutContext &context) const override {
        qreal sum = 0;
        for (const BlockPtr &child : m_children)
            sum += child->minWidth(context);
        // The sum and not the maximum, because the children stand next to each other and each
        // needs its own least width at the same time.
        return sum;
    }

private:
    bool stretches() const {
        return m_main != MainAxis::Start || std::any_of(m_children.begin(), m_children.end(),
                                                        [](const BlockPtr &c) { return c->flex() > 0; });
    }

    // Fixed children take their own widths first; flexible ones share what is left by weight.
    std::vector<QSizeF> childSizes(const LayoutContext &context, qreal maxWidth) const {
        // Each fixed child is offered what the fixed ones before it left, so their order matters:
        // once the width is used up, later ones are measured at 0. Of a width of 450, a fixed
        // child of 150 leaves 300, which weights 1 and 2 divide into 100 and 200.
        std::vector<QSizeF> sizes(m_children.size());
        qreal fixed = 0;
        int flexTotal = 0;
        for (size_t i = 0; i < m_children.size(); ++i) {
            if (m_children[i]->flex() > 0) {
                flexTotal += m_children[i]->flex();
                continue;
            }
            sizes[i] = m_children[i]->measure(context, std::max<qreal>(0, maxWidth - fixed));
            fixed += sizes[i].width();
        }
        const qreal free = std::max<qreal>(0, maxWidth - fixed);
        for (size_t i = 0; i < m_children.size(); ++i) {
            if (m_children[i]->flex() <= 0)
                continue;
            // Reached only for a positive weight, so flexTotal is at least 1. The share stands as
            // the width even when the child's content is narrower; only the height is taken from
            // the child.
            const qreal width = free * m_children[i]->flex() / flexTotal;
            sizes[i] = QSizeF(width, m_children[i]->measure(context, width).height());
        }
        return sizes;
    }

    std::vector<BlockPtr> m_children;
    MainAxis m_main;
    Align m_cross;
};

// A row whose flexible children are sized by their content: a positive flex only marks a child as
// sharing, whatever its value. It claims the full width offered and, like RowBlock, does not
// split.
class ContentRowBlock final : public Block {
public:
    ContentRowBlock(std::vector<BlockPtr> children, Align cross)
        : m_children(std::move(children))
        , m_cross(cross) {}

    QSizeF measure(const LayoutContext &context, qreal maxWidth) const override {
        qreal height = 0;
        // The widths have to be settled first, since the height of a wrapped text depends on the
        // width it ends up with.
        const std::vector<qreal> widths = childWidths(context, maxWidth);
        for (size_t i = 0; i < m_children.size(); ++i)
            height = std::max(height, m_children[i]->measure(context, widths[i]).height());
        return {maxWidth, height};
    }

    void paint(const LayoutContext &context, QPainter &painter, const QRectF &rect) const override {
        const std::vector<qreal> widths = childWidths(context, rect.width());
        qreal x = rect.left();
        for (size_t i = 0; i < m_children.size(); ++i) {
            qreal height = m_children[i]->measure(context, widths[i]).height();
            qreal y = rect.top();
            if (m_cross == Align::Stretch)
                height = rect.height();
            else if (m_cross == Align::Center)
                y += (rect.height() - height) / 2;
            else if (m_cross == Align::End)
                y += rect.height() - height;
            m_children[i]->paint(context, painter, QRectF(x, y, widths[i], height));
            x += widths[i];
        }
    }

    qreal minWidth(const LayoutContext &context) const override {
        qreal sum = 0;
        for (const BlockPtr &child : m_children)
            sum += child->minWidth(context);
        return sum;
    }

private:
    // When the natural widths of the flexible children fit, each gets its own plus an equal part
    // of the rest: 200 and 50 in a room of 300 become 225 and 75. When only the least widths fit,
    // each grows from its least by the same fraction: least 50 each, natural 250 and 150, room 250
    // gives 150 / 300, so 150 and 100. When not even those fit, they shrink in proportion: 80 and
    // 40 in a room of 60 become 40 and 20.
    std::vector<qreal> childWidths(const LayoutContext &context, qreal maxWidth) const {
        std::vector<qreal> widths(m_children.size(), 0);
        std::vector<qreal> least(m_children.size(), 0);
        std::vector<qreal> natural(m_children.size(), 0);
        qreal fixed = 0;
        qreal leastSum = 0;
        qreal naturalSum = 0;
        int shared = 0;
        for (size_t i = 0; i < m_children.size(); ++i) {
            if (m_children[i]->flex() <= 0) {
                widths[i] = m_children[i]->measure(context, std::max<qreal>(0, maxWidth - fixed)).width();
                fixed += widths[i];
                continue;
            }
            // Asked at the full width, before the fixed children are taken off. The cap matters
            // for children such as spacers and images, which may answer more than they were
            // offered.
            natural[i] = std::min(m_children[i]->measure(context, maxWidth).width(), maxWidth);
            // Capped at the natural width so that natural minus least, which the sharing below
            // builds on, cannot be negative.
            least[i] = std::min(m_children[i]->minWidth(context), natural[i]);
            leastSum += least[i];
            naturalSum += natural[i];
            ++shared;
        }
        const qreal room = std::max<qreal>(0, maxWidth - fixed);
        for (size_t i = 0; i < m_children.size(); ++i) {
            if (m_children[i]->flex() <= 0)
                continue;
            // The middle case divides by naturalSum - leastSum, which is positive there:
            // naturalSum is above the room and leastSum is not.
            if (naturalSum <= room)
                widths[i] = natural[i] + (room - naturalSum) / shared;
            else if (leastSum <= room)
                widths[i] = least[i] + (natural[i] - least[i]) * (room - leastSum) / (naturalSum - leastSum);
            else
                widths[i] = leastSum > 0 ? least[i] * room / leastSum : room / shared;
        }
        return widths;
    }

    std::vector<BlockPtr> m_children;
    Align m_cross;
};

// Children stacked from top to bottom. Among the blocks here it is the one that really divides its
// content at a page break; FlexBlock, KeepBlock and BoxBlock pass the question on to their child.
class ColumnBlock final : public Block {
public:
    ColumnBlock(std::vector<BlockPtr> children, Align cross)
        : m_children(std::move(children))
        , m_cross(cross) {}

    QSizeF measure(const LayoutContext &context, qreal maxWidth) const override {
        qreal width = 0;
        qreal height = 0;
        for (const BlockPtr &child : m_children) {
            const QSizeF size = child->measure(context, maxWidth);
            width = std::max(width, size.width());
            height += size.height();
        }
        // A stretching column is as wide as it is allowed to be, matching paint, which gives each
        // child the full width of the rectangle.
        return {m_cross == Align::Stretch ? maxWidth : width, height};
    }

    void paint(const LayoutContext &context, QPainter &painter, const QRectF &rect) const override {
        qreal y = rect.top();
        for (const BlockPtr &child : m_children) {
            const QSizeF size = child->measure(context, rect.width());
            qreal x = rect.left();
            qreal width = size.width();
            if (m_cross == Align::Stretch)
                width = rect.width();
            else if (m_cross == Align::Center)
                x += (rect.width() - width) / 2;
            else if (m_cross == Align::End)
                x += rect.width() - width;
            child->paint(context, painter, QRectF(x, y, width, size.height()));
            y += size.height();
        }
    }

    qreal minWidth(const LayoutContext &context) const override {
        qreal widest = 0;
        for (const BlockPtr &child : m_children)
            widest = std::max(widest, child->minWidth(context));
        return widest;
    }

    // The items that fit stay; the first one that does not is split itself when it can be.
    std::optional<std::pair<BlockPtr, BlockPtr>> split(const LayoutContext &context, qreal width,
                                                       qreal height) const override {
        // With 100 of room and items 40, 40 and 50 high, the first two stay and the third is asked
        // to split in the 20 left. If it cannot and the second keeps with the next, the second
        // moves along too and only the first stays.
        std::vector<BlockPtr> head;
        qreal used = 0;
        size_t i = 0;
        for (; i < m_children.size(); ++i) {
            const qreal h = m_children[i]->measure(context, width).height();
            if (used + h > height + kFitSlack)
                break;
            used += h;
            head.push_back(m_children[i]);
        }
        // A column that fits completely answers like one that cannot be split; the page flow tells
        // the two apart by its own check of the height.
        if (i == m_children.size())
            return std::nullopt;
        std::vector<BlockPtr> tail;
        std::optional<std::pair<BlockPtr, BlockPtr>> parts;
        if (!m_children[i]->keepsTogether())
            parts = m_children[i]->split(context, width, height - used);
        if (parts) {
            head.push_back(parts->first);
            tail.push_back(parts->second);
            // The split item is represented in both lists by now, so the copy into the tail has to
            // start after it.
            ++i;
        } else {
            // A heading or a label goes with what follows it.
            while (!head.empty() && head.back()->keepsWithNext()) {
                head.pop_back();
                --i;
            }
        }
        // A break before the first item would gain nothing, so this counts as no split and the
        // caller decides where the whole column goes.
        if (head.empty())
            return std::nullopt;
        tail.insert(tail.end(), m_children.begin() + qsizetype(i), m_children.end());
        return std::make_pair(column(std::move(head), m_cross), column(std::move(tail), m_cross));
    }

private:
    std::vector<BlockPtr> m_children;
    Align m_cross;
};

// Insets around a child, with an optional fill. A filled box takes the full width offered, so that
// its colour reaches across; an unfilled one is only as wide as its child and insets.
class BoxBlock final : public Block {
public:
    BoxBlock(BlockPtr child, QMarginsF insets, std::optional<QColor> fill)
        : m_child(std::move(child))
        , m_insets(insets)
        , m_fill(fill) {}

    QSizeF measure(const LayoutContext &context, qreal maxWidth) const override {
        const qreal across = m_insets.left() + m_insets.right();
        const QSizeF inner = m_child->measure(context, std::max<qreal>(0, maxWidth - across));
        return {m_fill ? maxWidth : inner.width() + across,
                inner.height() + m_insets.top() + m_insets.bottom()};
    }

    qreal minWidth(const LayoutContext &context) const override {
        return m_child->minWidth(context) + m_insets.left() + m_insets.right();
    }

    void paint(const LayoutContext &context, QPainter &painter, const QRectF &rect) const override {
        if (m_fill)
            painter.fillRect(rect, *m_fill);
        m_child->paint(context, painter, rect.marginsRemoved(m_insets));
    }

    std::optional<std::pair<BlockPtr, BlockPtr>> split(const LayoutContext &context, qreal width,
                                                       qreal height) const override {
        // Each part becomes a box with insets and fill of its own, so the child's first part has
        // to fit in the height less both insets: 100 of room with 8 above and below leaves it 84.
        auto parts = m_child->split(context, width - m_insets.left() - m_insets.right(),
                                    height - m_insets.top() - m_insets.bottom());
        if (!parts)
            return std::nullopt;
        return std::make_pair(box(parts->first, m_insets, m_fill), box(parts->second, m_insets, m_fill));
    }

private:
    BlockPtr m_child;
    QMarginsF m_insets;
    std::optional<QColor> m_fill;
};

// A block and the place it was given, in points from the top left corner of its page.
struct PlacedBlock {
    BlockPtr block;
    QRectF rect;
};

// One page before painting. The run is an index into the document's runs, by which toBytes finds
// the format, header and footer; those two are not placed here because their builders want the
// total number of pages.
struct LaidOutPage {
    size_t run;
    std::vector<PlacedBlock> blocks;
};

QRectF contentRect(const PageFormat &format) {
    // The rectangle starts from the page's corner because pageLayoutOf gives the writer no margins
    // of its own, so the painter's origin lies there too.
    return QRectF(QPointF(0, 0), format.size).marginsRemoved(format.margins);
}

qreal builtHeight(const LayoutContext &context, const PageBuilder &builder, qreal width) {
    if (!builder)
        return 0;
    // Page numbers do not change a header's or footer's height; a stand-in page is measured.
    return builder(PageContext{})->measure(context, width).height();
}

// Puts the whole body on one page, without splitting, as a stack centred in both directions: 200
// of blocks in an area 500 high start 150 below its top.
void layoutCentredRun(const LayoutContext &context, const PageRun &run, size_t index, const QRectF &area,
                      std::vector<LaidOutPage> &pages) {
    LaidOutPage page{index, {}};
    qreal total = 0;
    std::vector<QSizeF> sizes;
    for (const BlockPtr &block : run.body) {
        sizes.push_back(block->measure(context, area.width()));
        total += sizes.back().height();
    }
    qreal y = area.top() + (area.height() - total) / 2;
    for (size_t i = 0; i < run.body.size(); ++i) {
        const qreal x = area.left() + (area.width() - sizes[i].width()) / 2;
        page.blocks.push_back({run.body[i], QRectF(QPointF(x, y), sizes[i])});
        y += sizes[i].height();
    }
    pages.push_back(std::move(page));
}

// Fills pages from the front of a queue. Each turn places the front block, or closes a page that
// already holds something and tries again on a new one, or splits the block and puts the rest back
// at the front. An empty body still gives one page, for the header and footer alone.
void layoutFlowingRun(const LayoutContext &context, const PageRun &run, size_t index, const QRectF &area,
                      std::vector<LaidOutPage> &pages) {
    std::deque<BlockPtr> pending(run.body.begin(), run.body.end());
    LaidOutPage page{index, {}};
    qreal y = area.top();
    while (!pending.empty()) {
        const BlockPtr block = pending.front();
        const QSizeF size = block->measure(context, area.width());
        const bool fits = y + size.height() <= area.bottom() + kFitSlack;
        // A block that keeps with the next one needs room for that one (or its first part) too.
        qreal nextHeight = 0;
        // The next height stays 0 when the next block, or a first part of it, fits below this one.
        // With 100 left, a heading of 20 leaves 80: a row of 90 that cannot split sets 90 and the
        // heading waits for the next page, while a column that can split in 80 lets it stay.
        if (fits && block->keepsWithNext() && pending.size() > 1) {
            const BlockPtr &next = pending[1];
            const qreal left = area.bottom() - y - size.height();
            const qreal whole = next->measure(context, area.width()).height();
            if (whole > left + kFitSlack &&
                (next->keepsTogether() || !next->split(context, area.width(), left)))
                nextHeight = whole;
        }
        if (fits && nextHeight == 0) {
            page.blocks.push_back({block, QRectF(QPointF(area.left(), y), size)});
            y += size.height();
            pending.pop_front();
            continue;
        }
        // A fresh page may offer more room than one already begun, so the block is tried again
        // there unchanged. A block that does not fit and may be broken goes on to the split below
        // instead, to use up this page.
        if (!page.blocks.empty() && (block->keepsTogether() || fits)) {
            pages.push_back(std::move(page));
            // The old value has been moved from, so the page is set up anew for the same run.
            page = LaidOutPage{index, {}};
            y = area.top();
            continue;
        }
        // At the top of a page: a block that fits only without the block it keeps with leaves its
        // last part for the next page; one taller than the page is split like any other.
        const qreal room = fits ? std::max<qreal>(0, area.bottom() - y - nextHeight) : area.bottom() - y;
        // The next block needs at least a whole page by itself, so the two cannot share one and
        // this block is placed alone.
        if (fits && room <= 0) {
            page.blocks.push_back({block, QRectF(QPointF(area.left(), y), size)});
            y += size.height();
            pending.pop_front();
            continue;
        }
        // Take a block of 600 that keeps with a row of 150 on a body of 700: it is split at 550,
        // and its last part moves on to stand above the row.
        auto parts = block->split(context, area.width(), room);
        // It fits but cannot give up a last part, so it stays whole here and the block after it
        // has to go on by itself.
        if (fits && !parts) {
            page.blocks.push_back({block, QRectF(QPointF(area.left(), y), size)});
            y += size.height();
            pending.pop_front();
            continue;
        }
        if (parts) {
            const QSizeF headSize = parts->first->measure(context, area.width());
            page.blocks.push_back({parts->first, QRectF(QPointF(area.left(), y), headSize)});
            // The rest takes the place of the block it came from, so the order is kept and it is
            // measured, and if need be split, like any other block. The rest of a block that keeps
            // with the next one still does.
            pending.front() = parts->second;
        } else if (page.blocks.empty()) {
            // Only an empty page leaves no larger room to try. On a page already begun, a failed
            // split just closes the page and the block comes round again at the top of the next.
            throw Error(QStringLiteral("A block of the document is taller than a page"));
        }
        pages.push_back(std::move(page));
        page = LaidOutPage{index, {}};
        y = area.top();
    }
    pages.push_back(std::move(page));
}

// The pages of all runs go into one list in document order, which gives toBytes both the running
// page number and the total. Header and footer come off the body first: 700 of content with 40 and
// 20 leaves 640.
std::vector<LaidOutPage> layoutPages(const LayoutContext &context, const std::vector<PageRun> &runs) {
    std::vector<LaidOutPage> pages;
    for (size_t i = 0; i < runs.size(); ++i) {
        const PageRun &run = runs[i];
        const QRectF content = contentRect(run.format);
        const qreal headerHeight = builtHeight(context, run.header, content.width());
        const qreal footerHeight = builtHeight(context, run.footer, content.width());
        const QRectF body = content.adjusted(0, headerHeight, 0, -footerHeight);
        if (run.centred)
            layoutCentredRun(context, run, i, body, pages);
        else
            layoutFlowingRun(context, run, i, body, pages);
    }
    return pages;
}

// Portrait takes the size as it is given, so a landscape page is simply one wider than it is high.
// ExactMatch keeps Qt from putting a standard size that is merely close in its place.
QPageLayout pageLayoutOf(const PageFormat &format) {
    return QPageLayout(QPageSize(format.size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
}

// Two decimals with a point whatever the locale, as PDF numbers need.
QByteArray pointText(qreal value) {
    return QByteArray::number(value, 'f', 2);
}

// QPdfWriter writes page boxes in whole points, and the frame's pages are not whole points (A4 is
// 841.89 by 595.28). Each box is rewritten in place to the exact size, keeping its top edge, which
// is where the writer's drawing starts; the text keeps its length so the cross-reference offsets
// stay right.
void fitPageBoxes(QByteArray &pdf, const std::vector<QSizeF> &sizes) {
    static const QByteArray key("/MediaBox [");
    qsizetype from = 0;
    // The sizes are in page order and each is paired with the next box found, so a box that is
    // left as it was still uses up its size.
    for (const QSizeF &size : sizes) {
        const qsizetype start = pdf.indexOf(key, from);
        if (start < 0)
            return;
        const qsizetype open = start + key.size();
        const qsizetype close = pdf.indexOf(']', open);
        if (close < 0)
            return;
        const QList<QByteArray> numbers = pdf.mid(open, close - open).simplified().split(' ');
        from = close;
        if (numbers.size() != 4)
            continue;
        const qreal top = numbers[3].toDouble();
        // For a page of 595.28 by 841.89 and a written top of 842 this gives 0 0.11 595.28 842.00:
        // the lower edge moves and the top edge stays.
        QByteArray exact =
            "0 " + pointText(top - size.height()) + ' ' + pointText(size.width()) + ' ' + pointText(top);
        // A longer text would move everything behind it, so such a box keeps the size the writer
        // gave it.
        if (exact.size() > close - open)
            continue;
        // Extra blanks mean nothing inside a PDF array, so they can make up the old length.
        exact.append(QByteArray(close - open - exact.size(), ' '));
        pdf.replace(open, close - open, exact);
    }
}

} // namespace layout_detail

// Measuring and drawing both take their fonts from here, so the two agree. The style hint guides
// Qt to a similar family where the named one is not installed. Hinting would fit glyphs to whole
// device units, which are coarse at 72 dots per inch.
QFont LayoutContext::font(const TextStyle &style) {
    QFont font(style.mono ? QStringLiteral("Liberation Mono") : QStringLiteral("Liberation Sans"));
    font.setStyleHint(style.mono ? QFont::Courier : QFont::Helvetica);
    font.setPointSizeF(style.size);
    font.setBold(style.bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The default for a block that cannot be broken: the page flow moves it whole to a new page and
// gives up with an error if it is taller than that.
std::optional<std::pair<BlockPtr, BlockPtr>> Block::split(const LayoutContext &, qreal, qreal) const {
    return std::nullopt;
}

// The width a block insists on when offered none: a spacer or an image answers its fixed width, a
// rule or a shrinking text 0. TextBlock overrides this because its measure would answer 0 as well,
// although its words need room.
qreal Block::minWidth(const LayoutContext &context) const {
    return measure(context, 0).width();
}

BlockPtr text(QString text, TextStyle style, Qt::Alignment align, int maxLines) {
    return std::make_shared<layout_detail::TextBlock>(std::move(text), std::move(style), align, maxLines);
}

BlockPtr shrinkToFit(QString text, TextStyle style, Qt::Alignment align) {
    return std::make_shared<layout_detail::ShrinkTextBlock>(std::move(text), std::move(style), align);
}

BlockPtr spacer(qreal width, qreal height) {
    return std::make_shared<layout_detail::SpacerBlock>(width, height);
}

BlockPtr rule(QColor colour, qreal thickness, qreal strip) {
    return std::make_shared<layout_detail::RuleBlock>(colour, thickness, strip);
}

BlockPtr image(QImage image, QSizeF box) {
    return std::make_shared<layout_detail::ImageBlock>(std::move(image), box);
}

BlockPtr flexible(BlockPtr block, int flex) {
    return std::make_shared<layout_detail::FlexBlock>(std::move(block), flex);
}

// KeepBlock takes the two wishes as separate flags, first together, then with next; a block that
// needs both is wrapped twice.
BlockPtr keepTogether(BlockPtr block) {
    return std::make_shared<layout_detail::KeepBlock>(std::move(block), true, false);
}

BlockPtr keepWithNext(BlockPtr block) {
    return std::make_shared<layout_detail::KeepBlock>(std::move(block), false, true);
}

BlockPtr row(std::vector<BlockPtr> children, MainAxis main, Align cross) {
    return std::make_shared<layout_detail::RowBlock>(std::move(children), main, cross);
}

BlockPtr contentRow(std::vector<BlockPtr> children, Align cross) {
    return std::make_shared<layout_detail::ContentRowBlock>(std::move(children), cross);
}

BlockPtr column(std::vector<BlockPtr> children, Align cross) {
    return std::make_shared<layout_detail::ColumnBlock>(std::move(children), cross);
}

BlockPtr box(BlockPtr child, QMarginsF insets, std::optional<QColor> fill) {
    return std::make_shared<layout_detail::BoxBlock>(std::move(child), insets, fill);
}

QSizeF fitInside(QSizeF imageSize, QSizeF box) {
    // An empty size is answered first, as it has no proportions to keep. Other images grow as well
    // as shrink: 50 by 50 in a box of 200 by 80 becomes 80 by 80.
    if (imageSize.isEmpty())
        return {0, 0};
    return imageSize.scaled(box, Qt::KeepAspectRatio);
}

// Works in two passes: all pages are laid out before the first one is painted, because headers and
// footers are told the total number of pages.
QByteArray PdfDocument::toBytes() const {
    using namespace layout_detail;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    std::vector<QSizeF> pageSizes;
    {
        // Writer and painter live in an inner scope, so both are finished before the buffer is
        // read; the painter is declared later and so is destroyed first, while its device still
        // exists.
        QPdfWriter writer(&buffer);
        // At 72 dots per inch the writer's device units are the frame's points.
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Vantro"));
        const LayoutContext context(&writer);
        const std::vector<LaidOutPage> pages = layoutPages(context, m_runs);
        // Viewers refuse a PDF without pages, so there is none to give.
        if (pages.empty())
            throw ArgumentError(QStringLiteral("The document has no pages"));
        // Beginning to paint starts the first page, so its format has to be set before that. Later
        // pages get theirs before newPage for the same reason.
        writer.setPageLayout(pageLayoutOf(m_runs[pages.front().run].format));
        QPainter painter;
        if (!painter.begin(&writer))
            throw Error(QStringLiteral("The PDF writer could not start"));
        for (size_t i = 0; i < pages.size(); ++i) {
            const PageRun &run = m_runs[pages[i].run];
            if (i > 0) {
                writer.setPageLayout(pageLayoutOf(run.format));
                writer.newPage();
            }
            pageSizes.push_back(run.format.size);
            const QRectF content = contentRect(run.format);
            // Numbers start at 1 and count on through the whole document, not within each run.
            const PageContext page{int(i) + 1, int(pages.size())};
            if (run.header) {
                // Built again for the real page number; the layout pass only reserved the height.
                const BlockPtr header = run.header(page);
                const QSizeF size = header->measure(context, content.width());
                header->paint(context, painter, QRectF(content.topLeft(), size));
            }
            for (const PlacedBlock &placed : pages[i].blocks)
                placed.block->paint(context, painter, placed.rect);
            if (run.footer) {
                // Placed by its own height up from the bottom of the content area, so its lower
                // edge stands on the margin.
                const BlockPtr footer = run.footer(page);
                const QSizeF size = footer->measure(context, content.width());
                footer->paint(context, painter,
                              QRectF(QPointF(content.left(), content.bottom() - size.height()), size));
            }
        }
        painter.end();
    }
    QByteArray pdf = buffer.data();
    fitPageBoxes(pdf, pageSizes);
    return pdf;
}

// The document is taken by value and moved into the worker, so the caller need not keep its own
// while the task runs. The awaiting side receives either the bytes or the exception that toBytes
// threw.
QCoro::Task<QByteArray> renderPdf(PdfDocument document) {
    struct Outcome {
        QByteArray bytes;
        std::exception_ptr error;
    };
    // Shared between the worker and the coroutine without a lock, because the coroutine looks at
    // it only after the thread has finished.
    auto outcome = std::make_shared<Outcome>();
    // This also runs if the coroutine is destroyed while it is suspended. It then blocks until the
    // worker is done, since deleting a QThread that is still running aborts the program.
    auto stopAndDelete = [](QThread *thread) {
        thread->wait();
        delete thread;
    };
    std::unique_ptr<QThread, decltype(stopAndDelete)> worker(
        QThread::create([document = std::move(document), outcome] {
            // An exception leaving the thread's function would end the program, so it is stored
            // here and thrown again on the awaiting side.
            try {
                outcome->bytes = document.toBytes();
            } catch (...) {
                outcome->error = std::current_exception();
            }
        }),
        stopAndDelete);
    worker->start();
    auto *thread = worker.get();
    co_await threadFinished(*thread);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return outcome->bytes;
}

} // namespace vantro::pdf
