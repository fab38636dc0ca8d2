#include "readability_checks.h"

#include "components/color_block_picker.h"
#include "components/painted_cells.h"
#include "components/theme/theme.h"
#include "components/v_button.h"
#include "layout_checks.h"
#include "reports/report_screen.h"
#include "reports/report_tab_screen.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>
#include <vector>

namespace vantro::shots {

namespace {

// Where `widget` stands in `root`'s coordinates (`root` is it or one of its parents).
QRect rectIn(const QWidget *widget, const QWidget *root) {
    return {widget->mapTo(root, QPoint(0, 0)), widget->size()};
}

// The part of `widget` its parents up to `root` leave in sight.
QRect seenRect(const QWidget *widget, const QWidget *root) {
    QRect seen = rectIn(widget, root);
    for (const QWidget *up = widget == root ? nullptr : widget->parentWidget(); up && up != root;
         up = up->parentWidget())
        seen &= rectIn(up, root);
    return seen & root->rect();
}

// The widget painted on top at `point` of `parent` (in its coordinates): the last shown child
// there, and so on down. `skip` and what it holds are passed over, as if they were not there.
const QWidget *topmostAt(const QWidget *parent, QPoint point, const QWidget *skip = nullptr) {
    const QObjectList &children = parent->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const auto *child = qobject_cast<const QWidget *>(*it);
        if (!child || child == skip || child->isWindow() || child->isHidden() ||
            !child->geometry().contains(point))
            continue;
        return topmostAt(child, point - child->pos(), skip);
    }
    return parent;
}

// Whether `widget` is what `root` shows at `point` (in `root`'s coordinates), itself or a part of it.
bool seenAt(const QWidget *root, QPoint point, const QWidget *widget, const QWidget *skip = nullptr) {
    const QWidget *top = topmostAt(root, point, skip);
    return top == widget || widget->isAncestorOf(top);
}

// Whether `widget` is painted when `root` is rendered: shown, and no window of its own between them.
bool paintedWith(const QWidget *widget, const QWidget *root) {
    const QWidget *at = widget;
    for (; at && at != root; at = at->parentWidget())
        if (at->isWindow() || at->isHidden())
            return false;
    return at == root && widget->width() > 0 && widget->height() > 0;
}

QString plainText(const QString &text) {
    if (!Qt::mightBeRichText(text))
        return text.simplified();
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString plain = text;
    plain.remove(tags);
    return plain.replace(QLatin1String("&nbsp;"), QLatin1String(" ")).simplified();
}

// ---- Scroll bars ----

constexpr int kLeastTravel = 8;

QString scrollBarOwner(const QScrollBar *bar) {
    for (const QWidget *up = bar->parentWidget(); up; up = up->parentWidget())
        if (qobject_cast<const QAbstractScrollArea *>(up))
            return describeWidget(up);
    return describeWidget(bar);
}

// ---- Contrast ----

constexpr double kLeastContrast = 4.5;
constexpr double kInk = 1.3;     // a pixel this far from the background is part of a stroke
constexpr int kColumnGap = 8;    // blank columns that part two texts (or a text from its icon)
constexpr int kLeastInk = 8;     // fewer stroke pixels are a dot, not a text
constexpr int kCellRowsRead = 60; // the rows in sight read of a table

double linear(int channel) {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> values{};
        for (int c = 0; c < 256; ++c) {
            const double s = c / 255.0;
            values[size_t(c)] = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        }
        return values;
    }();
    return table[size_t(channel)];
}

double luminance(QRgb rgb) {
    return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
}

double contrast(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QString hex(QRgb rgb) {
    return QColor(rgb).name(QColor::HexRgb).toUpper();
}

// Whether `seen` is `colour` painted over `back` at some opacity from a half up (a stroke's
// softened edge, or the colour itself).
bool paintedIn(QRgb seen, QRgb colour, QRgb back) {
    const double dr = qRed(colour) - qRed(back);
    const double dg = qGreen(colour) - qGreen(back);
    const double db = qBlue(colour) - qBlue(back);
    const double span = dr * dr + dg * dg + db * db;
    if (span <= 0)
        return false;
    const double sr = qRed(seen) - qRed(back);
    const double sg = qGreen(seen) - qGreen(back);
    const double sb = qBlue(seen) - qBlue(back);
    const double share = std::clamp((sr * dr + sg * dg + sb * db) / span, 0.0, 1.0);
    const double er = sr - share * dr;
    const double eg = sg - share * dg;
    const double eb = sb - share * db;
    return share >= 0.5 && er * er + eg * eg + eb * eb <= 14.0 * 14.0;
}

bool near(QRgb a, QRgb b, int tolerance = 10) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The colours the design keeps whatever their contrast, all in this one place: the brand green of
// both themes as a text colour (on white, the light page, the dark page and cards), and white on
// the brand green (the primary buttons).
bool keptColours(QRgb text, QRgb back) {
    if (paintedIn(text, kBrandGreen, back))
        return true;
    return near(back, kBrandGreen, 14) && paintedIn(text, 0xFFFFFFFF, back);
}

// A colour a shop picks for its categories and records (and the grey of a record without one):
// the tiles and pictures painted in it are the shop's, not the theme's.
bool recordColour(QRgb back) {
    const auto &colours = blockPickerColors();
    return near(back, kGrey, 4) ||
           std::any_of(colours.begin(), colours.end(), [&](QRgb colour) { return near(back, colour, 4); });
}

struct Reading {
    QRgb text = 0;
    QRgb back = 0;
    double ratio = 0;
};

// The pixels of one text's box, read once.
class Patch {
public:
    Patch(const QImage &image, const QRect &box, const std::vector<QRect> &masked)
        : m_box(box & image.rect()) {
        const int w = m_box.width();
        const int h = m_box.height();
        if (w <= 0 || h <= 0)
            return;
        m_pixels.resize(size_t(w) * size_t(h));
        m_lum.resize(m_pixels.size());
        m_used.assign(m_pixels.size(), 1);
        for (int y = 0; y < h; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(m_box.top() + y));
            for (int x = 0; x < w; ++x) {
                const QRgb rgb = line[m_box.left() + x] | 0xFF000000u;
                m_pixels[at(x, y)] = rgb;
                m_lum[at(x, y)] = float(luminance(rgb));
            }
        }
        for (const QRect &mask : masked) {
            const QRect cut = mask.translated(-m_box.topLeft()) & QRect(0, 0, w, h);
            for (int y = cut.top(); y <= cut.bottom(); ++y)
                for (int x = cut.left(); x <= cut.right(); ++x)
                    m_used[at(x, y)] = 0;
        }
    }

    bool empty() const { return m_pixels.empty(); }
    QRect whole() const { return {0, 0, m_box.width(), m_box.height()}; }

    // The most frequent colour in `rect`, and its share of the pixels read.
    std::pair<QRgb, double> mostFrequent(const QRect &rect) const {
        std::unordered_map<QRgb, int> counts;
        int total = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (m_used[at(x, y)]) {
                    ++counts[m_pixels[at(x, y)]];
                    ++total;
                }
        QRgb best = 0;
        int most = 0;
        for (const auto &[rgb, count] : counts)
            if (count > most || (count == most && rgb < best)) {
                best = rgb;
                most = count;
            }
        return {best, total > 0 ? double(most) / total : 0.0};
    }

    bool ink(int x, int y, double backLum) const {
        return m_used[at(x, y)] && contrast(m_lum[at(x, y)], backLum) >= kInk;
    }

    // The smallest rectangle inside `rect` holding every stroke pixel.
    QRect inkBounds(const QRect &rect, double backLum) const {
        QRect bounds;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (ink(x, y, backLum))
                    bounds |= QRect(x, y, 1, 1);
        return bounds;
    }

    // The text colour of a block: among its stroke pixels, the one this far down from the farthest
    // (a share of the farthest passed over, so that a stray pixel does not decide).
    std::optional<Reading> read(const QRect &rect, QRgb back) const {
        const double backLum = luminance(back);
        std::vector<std::pair<double, QRgb>> strokes;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (ink(x, y, backLum))
                    strokes.emplace_back(contrast(m_lum[at(x, y)], backLum), m_pixels[at(x, y)]);
        if (int(strokes.size()) < kLeastInk)
            return std::nullopt;
        const size_t passed = strokes.size() / 50;
        std::nth_element(strokes.begin(), strokes.begin() + std::ptrdiff_t(passed), strokes.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        return Reading{strokes[passed].second, back, strokes[passed].first};
    }

    // Splits `rect` at its blank columns and rows (a recursive cut) into the blocks of single
    // texts; a block filled with a colour of its own (a chip, a pill) is read inside, against its
    // fill. `shape`: the fill's box while inside one; its corners and edges (the page showing past
    // its rounded ends) are no text.
    void cut(const QRect &rect, QRgb back, int depth, const QRect &shape, const QFontMetricsF &metrics,
             std::vector<Reading> &readings) const {
        const double capHeight = metrics.capHeight();
        const double backLum = luminance(back);
        const QRect block = inkBounds(rect, backLum);
        if (block.isEmpty())
            return;
        const auto parts = [&](bool columns) {
            std::vector<QRect> found;
            const int from = columns ? block.left() : block.top();
            const int to = columns ? block.right() : block.bottom();
            const int gap = columns ? kColumnGap : 1;
            int start = -1;
            int blank = 0;
            for (int at = from; at <= to + 1; ++at) {
                bool any = false;
                if (at <= to) {
                    for (int across = columns ? block.top() : block.left();
                         !any && across <= (columns ? block.bottom() : block.right()); ++across)
                        any = columns ? ink(at, across, backLum) : ink(across, at, backLum);
                }
                if (any) {
                    if (start < 0)
                        start = at;
                    blank = 0;
                    continue;
                }
                ++blank;
                if (start >= 0 && (blank >= gap || at > to)) {
                    const int end = at - blank;
                    found.push_back(columns ? QRect(QPoint(start, block.top()), QPoint(end, block.bottom()))
                                            : QRect(QPoint(block.left(), start), QPoint(block.right(), end)));
                    start = -1;
                }
            }
            return found;
        };
        for (const bool columns : {true, false}) {
            const std::vector<QRect> pieces = parts(columns);
            if (pieces.size() > 1) {
                for (const QRect &piece : pieces)
                    cut(piece, back, depth, shape, metrics, readings);
                return;
            }
        }
        // One block: a filled shape is read inside, against its own fill (a chip, a pill); one
        // taller than two lines of the text is a picture.
        const auto [fill, share] = mostFrequent(block);
        if (share >= 0.35 && block.width() >= 12 && block.height() >= 10 &&
            contrast(luminance(fill), backLum) >= kInk) {
            if (depth < 2 && block.height() <= 2.2 * metrics.height())
                cut(block, fill, depth + 1, block, metrics, readings);
            return;
        }
        // Lower than a small letter: a rule, a dash, a bar.
        if (block.height() < std::max(4.0, 0.5 * capHeight) || block.width() < 2)
            return;
        // An icon beside a text: square and taller than a capital letter.
        if (block.height() >= 1.25 * capHeight && block.width() <= 1.3 * block.height())
            return;
        // Inside a shape: what reaches its edge is the page past its rounded ends.
        if (depth > 0 && (block.left() <= shape.left() || block.right() >= shape.right() ||
                          block.top() <= shape.top() || block.bottom() >= shape.bottom()))
            return;
        // A rounded corner or end of the box itself (the page past a button's or a pill's fill).
        const QRect all = whole();
        const bool atSide = block.left() <= all.left() || block.right() >= all.right();
        const bool atEnd = block.top() <= all.top() || block.bottom() >= all.bottom();
        if (atSide && atEnd && block.width() <= 14 && block.height() <= 14)
            return;
        if (depth == 0 && atSide && block.width() <= 14 && block.height() >= 0.8 * all.height())
            return;
        if (const std::optional<Reading> reading = read(block, back))
            readings.push_back(*reading);
    }

private:
    size_t at(int x, int y) const { return size_t(y) * size_t(m_box.width()) + size_t(x); }

    QRect m_box;
    std::vector<QRgb> m_pixels;
    std::vector<float> m_lum;
    std::vector<unsigned char> m_used;
};

// The least readable text of a box, unless every one keeps the design's colours or reads 4.5:1.
std::optional<Reading> worstText(const QImage &image, const QRect &box, const std::vector<QRect> &masked,
                                 const QFont &font) {
    const Patch patch(image, box, masked);
    if (patch.empty())
        return std::nullopt;
    const QRect all = patch.whole();
    if (all.width() < 3 || all.height() < 5)
        return std::nullopt;
    const QRgb back = patch.mostFrequent(all).first;
    std::vector<Reading> readings;
    patch.cut(all, back, 0, all, QFontMetricsF(font), readings);
    // A text on the theme's colours before one on a record's.
    std::optional<Reading> worst;
    for (const Reading &reading : readings) {
        if (reading.ratio >= kLeastContrast || keptColours(reading.text, reading.back))
            continue;
        const bool better = !worst ||
                            std::pair(recordColour(reading.back), reading.ratio) <
                                std::pair(recordColour(worst->back), worst->ratio);
        if (better)
            worst = reading;
    }
    return worst;
}

struct TextBox {
    const QWidget *owner = nullptr; // what shows the text (a view's viewport for its cells)
    QRect box;                      // in the target's coordinates
    QString text;
    QFont font;
    std::vector<QRect> masked;      // the widgets inside the box (a field's icons), not read
};

// The boxes of the texts `widget` shows.
void textBoxesOf(const QWidget *widget, const QWidget *target, std::vector<TextBox> &boxes) {
    const QRect seen = seenRect(widget, target);
    if (seen.isEmpty())
        return;
    const auto childRects = [&](const QWidget *of) {
        std::vector<QRect> rects;
        for (const QObject *child : of->children())
            if (const auto *inner = qobject_cast<const QWidget *>(child); inner && paintedWith(inner, target))
                rects.push_back(rectIn(inner, target));
        return rects;
    };
    const auto add = [&](const QWidget *owner, const QRect &local, const QString &text, const QFont &font,
                         std::vector<QRect> masked) {
        const QRect box = QRect(local.topLeft() + owner->mapTo(target, QPoint(0, 0)), local.size()) &
                          seenRect(owner, target);
        if (!box.isEmpty() && !text.trimmed().isEmpty())
            boxes.push_back({owner, box, text, font, std::move(masked)});
    };
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        if (!label->text().isEmpty())
            add(label, label->contentsRect(), plainText(label->text()), label->font(), childRects(label));
        return;
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        if (button->text().isEmpty())
            return;
        QRect inner = button->rect();
        if (const auto *kit = qobject_cast<const VButton *>(button)) {
            if (kit->contentWidget())
                return;
            inner = inner.marginsRemoved(kit->padding());
        } else if (inner.width() >= 24 && inner.height() >= 24) {
            // Inside the button's outline.
            inner.adjust(2, 2, -2, -2);
        }
        add(button, inner, button->text(), button->font(), childRects(button));
        return;
    }
    if (const auto *field = qobject_cast<const QLineEdit *>(widget)) {
        const QString text = field->text().isEmpty() ? field->placeholderText() : field->text();
        const int side = std::min(field->height() / 2, 12);
        add(field, field->rect().adjusted(side, 2, -side, -2), text, field->font(), childRects(field));
        return;
    }
    if (const auto *header = qobject_cast<const QHeaderView *>(widget)) {
        const QAbstractItemModel *model = header->model();
        if (!model || header->orientation() != Qt::Horizontal)
            return;
        const QWidget *port = header->viewport();
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section) || header->sectionSize(section) <= 0)
                continue;
            const QRect local(header->sectionViewportPosition(section), 0, header->sectionSize(section),
                              port->height());
            add(port, local & port->rect(), model->headerData(section, Qt::Horizontal).toString(),
                header->font(), {});
        }
        return;
    }
    if (const auto *view = qobject_cast<const QAbstractItemView *>(widget)) {
        const QAbstractItemModel *model = view->model();
        if (!model)
            return;
        const QWidget *port = view->viewport();
        const auto *table = qobject_cast<const QTableView *>(view);
        const std::vector<QRect> inside = childRects(port);
        int read = 0;
        for (int row = 0; row < model->rowCount() && read < kCellRowsRead; ++row) {
            if (table && table->isRowHidden(row))
                continue;
            bool inSight = false;
            for (int column = 0; column < model->columnCount(); ++column) {
                if (table && table->isColumnHidden(column))
                    continue;
                const QModelIndex index = model->index(row, column);
                const QRect whole = view->visualRect(index);
                const QRect cell = whole & port->rect();
                if (cell.isEmpty())
                    continue;
                inSight = true;
                // A row half in sight shows pieces of its texts and icons: not read.
                if (view->indexWidget(index) || whole.top() < 0 || whole.bottom() >= port->height())
                    continue;
                add(port, cell, index.data(Qt::DisplayRole).toString(), view->font(), inside);
            }
            if (inSight)
                ++read;
            else if (read > 0)
                break;
        }
        return;
    }
    if (const auto *painted = dynamic_cast<const PaintedCells *>(widget)) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(widget);
        const QWidget *port = area ? area->viewport() : widget;
        for (const PaintedCell &cell : painted->paintedCells())
            add(port, cell.box & port->rect(), cell.text, widget->font(), {});
    }
}

// ---- Notices and figures ----

bool namedNotice(const QWidget *widget) {
    const QString name = widget->objectName();
    return name == QLatin1String("toast") || name == QLatin1String("snackBar") ||
           name.contains(QLatin1String("notice"), Qt::CaseInsensitive) ||
           name.contains(QLatin1String("banner"), Qt::CaseInsensitive);
}

// A notice: the outermost widget of one.
bool isNotice(const QWidget *widget) {
    if (!namedNotice(widget))
        return false;
    for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
        if (namedNotice(up))
            return false;
    return true;
}

// An amount or a count: a number, with a sign, a currency sign or a percent sign at most.
bool isFigure(const QString &text) {
    static const QRegularExpression figure(QStringLiteral(
        R"(^[-+\x{2212}]?\s*(R|\$|\x{20AC}|\x{00A3})?\s*[-+\x{2212}]?\d[\d ,]*([.,]\d+)?\s*%?$)"));
    return figure.match(text.trimmed()).hasMatch();
}

struct Figure {
    const QWidget *owner; // what shows it (a table's viewport for its rows)
    QRect box;            // in the window's coordinates
    QString what;
};

void figuresOf(const QWidget *widget, const QWidget *window, std::vector<Figure> &figures) {
    const auto add = [&](const QWidget *owner, QRect local, const QString &what) {
        const QRect box =
            QRect(owner->mapTo(window, local.topLeft()), local.size()) & seenRect(owner, window);
        if (!box.isEmpty())
            figures.push_back({owner, box, what});
    };
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        if (const QString text = plainText(label->text()); isFigure(text))
            add(label, label->rect(), QStringLiteral("\"%1\" (%2)").arg(text, describeWidget(label)));
    } else if (const auto *field = qobject_cast<const QLineEdit *>(widget)) {
        if (field->property("numberKind").isValid() || isFigure(field->text()))
            add(field, field->rect(), QStringLiteral("field %1").arg(describeWidget(field)));
    } else if (const auto *view = qobject_cast<const QAbstractItemView *>(widget);
               view && !qobject_cast<const QHeaderView *>(view)) {
        const QAbstractItemModel *model = view->model();
        if (!model || model->rowCount() == 0 || model->columnCount() == 0)
            return;
        const QWidget *port = view->viewport();
        const QRect last = view->visualRect(model->index(model->rowCount() - 1, 0));
        const int bottom = last.isValid() ? std::min(port->height(), last.bottom() + 1) : port->height();
        if (bottom > 0)
            add(port, QRect(0, 0, port->width(), bottom),
                QStringLiteral("the rows of %1").arg(describeWidget(view)));
    } else if (const auto *painted = dynamic_cast<const PaintedCells *>(widget)) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(widget);
        const QWidget *port = area ? area->viewport() : widget;
        for (const PaintedCell &cell : painted->paintedCells())
            if (isFigure(cell.text))
                add(port, cell.box & port->rect(),
                    QStringLiteral("\"%1\" (%2)").arg(cell.text, describeWidget(widget)));
    }
}

// A notice's title, else its first text.
QString noticeText(const QWidget *notice) {
    if (const auto *title = notice->findChild<QLabel *>(QStringLiteral("toastTitle"));
        title && !plainText(title->text()).isEmpty())
        return plainText(title->text());
    for (const QLabel *label : notice->findChildren<QLabel *>())
        if (!label->isHidden() && !plainText(label->text()).isEmpty())
            return plainText(label->text());
    return {};
}

// ---- Report bodies ----

constexpr int kBodyWidth = 1280;    // the window's opening width
constexpr int kLeastBodyShare = 40; // per cent of the page's height

} // namespace

QStringList shortScrollBars(const QWidget *root) {
    QStringList faults;
    std::vector<const QScrollBar *> bars;
    for (const QScrollBar *bar : root->findChildren<QScrollBar *>())
        if (bar->isVisible() && bar->width() > 0 && bar->height() > 0)
            bars.push_back(bar);
    for (const QScrollBar *bar : bars) {
        const int range = bar->maximum() - bar->minimum();
        const bool across = bar->orientation() == Qt::Horizontal;
        const int length = across ? bar->width() : bar->height();
        const double travel =
            range <= 0 ? 0.0 : double(range) * length / double(range + std::max(bar->pageStep(), 0));
        if (travel >= kLeastTravel)
            continue;
        faults << QStringLiteral("%1 scroll bar of %2 shown for %3 px of travel (range %4 over %5 px)")
                      .arg(across ? QStringLiteral("sideways") : QStringLiteral("up-and-down"),
                           scrollBarOwner(bar))
                      .arg(travel, 0, 'f', 1)
                      .arg(range)
                      .arg(length);
    }
    return faults;
}

ContrastFaults textContrastFaults(const QWidget *target, const QImage &painted) {
    std::vector<const QWidget *> widgets{target};
    for (const QWidget *child : target->findChildren<QWidget *>())
        if (paintedWith(child, target))
            widgets.push_back(child);
    std::vector<TextBox> boxes;
    for (const QWidget *widget : widgets)
        textBoxesOf(widget, target, boxes);
    // Where each widget stands in the painting order: the places of it and its parents among
    // their siblings, from the target down (a later sibling, and all it holds, is painted over).
    std::map<const QWidget *, std::vector<int>> places;
    for (const QWidget *widget : widgets) {
        std::vector<int> place;
        for (const QWidget *at = widget; at != target; at = at->parentWidget())
            place.push_back(int(at->parentWidget()->children().indexOf(const_cast<QWidget *>(at))));
        std::reverse(place.begin(), place.end());
        places.emplace(widget, std::move(place));
    }
    std::vector<std::pair<const QWidget *, QRect>> shown;
    for (const QWidget *widget : widgets)
        if (widget != target)
            shown.emplace_back(widget, seenRect(widget, target));
    // What is painted over a text's box (a notice, a dialog's card) is not read as the text's.
    const auto covering = [&](const TextBox &box) {
        std::vector<QRect> over = box.masked;
        const std::vector<int> &own = places.at(box.owner);
        for (const auto &[widget, rect] : shown) {
            if (!rect.intersects(box.box) || widget == box.owner || widget->isAncestorOf(box.owner) ||
                box.owner->isAncestorOf(widget))
                continue;
            const std::vector<int> &other = places.at(widget);
            const auto [mine, theirs] = std::mismatch(own.begin(), own.end(), other.begin(), other.end());
            if (mine != own.end() && theirs != other.end() && *theirs > *mine)
                over.push_back(rect);
        }
        return over;
    };
    // One line a widget, and one a table for its cells: its least readable text, and how many of
    // its texts read under the bound.
    struct Fault {
        QString text;
        Reading reading;
        int count = 0;
    };
    std::map<const QWidget *, Fault> faults;
    std::vector<const QWidget *> order;
    for (const TextBox &box : boxes) {
        // Read only what is on top where the text stands.
        if (!seenAt(target, box.box.center(), box.owner))
            continue;
        const std::optional<Reading> worst = worstText(painted, box.box, covering(box), box.font);
        if (!worst)
            continue;
        auto [at, fresh] = faults.try_emplace(box.owner, Fault{box.text, *worst, 0});
        if (fresh)
            order.push_back(box.owner);
        ++at->second.count;
        if (worst->ratio < at->second.reading.ratio)
            at->second = Fault{box.text, *worst, at->second.count};
    }
    ContrastFaults lines;
    for (const QWidget *owner : order) {
        const Fault &fault = faults.at(owner);
        const QWidget *named = owner;
        if (const auto *view = qobject_cast<const QAbstractItemView *>(owner->parentWidget());
            view && view->viewport() == owner)
            named = view;
        QString text = fault.text.simplified();
        if (text.size() > 60)
            text = text.left(57) + QStringLiteral("...");
        (recordColour(fault.reading.back) ? lines.onRecordColours : lines.faults)
            << QStringLiteral("text \"%1\" of %2 reads %3:1 (%4 on %5)%6")
                     .arg(text, describeWidget(named))
                     .arg(fault.reading.ratio, 0, 'f', 2)
                     .arg(hex(fault.reading.text), hex(fault.reading.back))
                     .arg(fault.count > 1 ? QStringLiteral(", %1 texts under 4.5:1").arg(fault.count)
                                          : QString());
    }
    return lines;
}

QStringList noticesOverFigures(const QWidget *root) {
    QStringList faults;
    const QWidget *window = root->window();
    std::vector<const QWidget *> notices;
    std::vector<const QWidget *> all{window};
    for (const QWidget *child : window->findChildren<QWidget *>())
        if (paintedWith(child, window)) {
            all.push_back(child);
            if (isNotice(child))
                notices.push_back(child);
        }
    if (notices.empty())
        return faults;
    std::vector<Figure> figures;
    for (const QWidget *widget : all) {
        const bool inNotice = std::any_of(notices.begin(), notices.end(), [&](const QWidget *notice) {
            return notice == widget || notice->isAncestorOf(widget) || widget->isAncestorOf(notice);
        });
        if (!inNotice)
            figuresOf(widget, window, figures);
    }
    for (const QWidget *notice : notices) {
        const QRect noticeBox = seenRect(notice, window);
        for (const Figure &figure : figures) {
            const QRect both = noticeBox & figure.box;
            if (both.isEmpty())
                continue;
            bool under = false;
            for (int row = 1; row <= 3 && !under; ++row)
                for (int column = 1; column <= 3 && !under; ++column) {
                    const QPoint point(both.left() + both.width() * column / 4,
                                       both.top() + both.height() * row / 4);
                    under = seenAt(window, point, figure.owner, notice);
                }
            if (under)
                faults << QStringLiteral("notice \"%1\" (%2) lies over %3")
                              .arg(noticeText(notice), describeWidget(notice), figure.what);
        }
    }
    return faults;
}

QStringList shortReportBodies(const QWidget *root, std::optional<int> givenWidth) {
    QStringList faults;
    if (givenWidth != kBodyWidth)
        return faults;
    std::vector<const ReportScreen *> screens;
    if (const auto *self = qobject_cast<const ReportScreen *>(root))
        screens.push_back(self);
    for (const ReportScreen *screen : root->findChildren<ReportScreen *>())
        screens.push_back(screen);
    for (const ReportScreen *screen : screens) {
        const auto *content = screen->findChild<QStackedWidget *>(QStringLiteral("reportContent"));
        const QWidget *body = content ? content->currentWidget() : nullptr;
        if (!screen->isVisible() || !body || !body->isVisible())
            continue;
        // The body with its rows: a table, or what holds its tables or paints its rows.
        std::vector<const QAbstractScrollArea *> areas;
        if (const auto *self = qobject_cast<const QAbstractScrollArea *>(body))
            areas.push_back(self);
        for (const QAbstractScrollArea *area : body->findChildren<QAbstractScrollArea *>())
            if (area->isVisible() && !qobject_cast<const QHeaderView *>(area))
                areas.push_back(area);
        bool rows = false;
        bool rowsOutOfSight = false;
        const QWidget *window = screen->window();
        for (const QAbstractScrollArea *area : areas) {
            if (const auto *view = qobject_cast<const QAbstractItemView *>(area))
                rows = rows || (view->model() && view->model()->rowCount() > 0);
            else if (const auto *painted = dynamic_cast<const PaintedCells *>(area))
                rows = rows || !painted->paintedCells().empty();
            if (area->verticalScrollBar()->maximum() > 0)
                rowsOutOfSight = true;
        }
        // The page: the report tab the report stands in (its title, chips and period above the
        // report's filters), else the report's own screen.
        const QWidget *holder = screen;
        for (const QWidget *up = screen->parentWidget(); up; up = up->parentWidget())
            if (qobject_cast<const ReportTabScreen *>(up))
                holder = up;
        const QRect page = seenRect(holder, window);
        const QRect seen = seenRect(body, window) & page;
        // What holds the body shows only a part of it (the page scrolls).
        if (seen.height() < body->height())
            rowsOutOfSight = true;
        if (!rows || !rowsOutOfSight || page.height() <= 0 ||
            seen.height() * 100 >= kLeastBodyShare * page.height())
            continue;
        faults << QStringLiteral("report body %1 shows %2 px of its page's %3 px (under %4 %) while rows "
                                 "are out of sight")
                      .arg(describeWidget(body))
                      .arg(seen.height())
                      .arg(page.height())
                      .arg(kLeastBodyShare);
    }
    return faults;
}

} // namespace vantro::shots
