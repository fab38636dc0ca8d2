/*
 * Turns the JSON of a basket's lines and totals into texts, column widths and painted rows. Column
 * needs come by one of two routes: measure works on finished LineCells, while measureLine reads
 * the JSON object itself, has its shares joined by mergeNeeds and ends in finishNeeds. Those needs
 * go to columnEdges, from which both the painting functions and the functions that list the
 * painted cells place their texts. The same Columns value has to be passed at every step, because
 * from the fourth column on an index means something different in the two layouts.
 */
#include "reports/v_table_sales_audit.h"

#include "components/column_fit.h"
#include "components/theme/theme_service.h"
#include "platform/json.h"
#include "reports/report_parts.h"
#include "reports/report_value_widths.h"
#include "reports/report_values.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>

namespace vantro {

namespace {

// Taken off at both sides of a cell, so a column 60 wide leaves a text box of 48.
constexpr int kAuditPadding = 6;
constexpr int kAuditRounding = 2; // room for the painted text's rounding

// The cells and the row height both ask this, so that a row reserves space for a note exactly when
// it has one to draw.
bool auditShownNote(const Json *note) {
    return note && !shownAsSentIs(note, "") && !shownAsSentIs(note, "null");
}

// The order has to follow headings() from "Qty" on, because the figure at index i is measured and
// drawn in column 2 + i.
QStringList auditFigures(const Json &row, VTableSalesAudit::Columns columns) {
    QStringList figures{shownAsSent(reportMember(row, "qty"), QStringLiteral("0.0"))};
    if (columns == VTableSalesAudit::Columns::purchase) {
        for (const char *key : {"sell_excl", "vat", "sell"})
            figures << formatToTwoDecimals(reportMember(row, key));
        return figures;
    }
    for (const char *key : {"cost", "sell_excl", "vat", "sell", "gp_amount"})
        figures << formatToTwoDecimals(reportMember(row, key));
    figures << formatPercentAsSent(reportMember(row, "gp_percent"));
    return figures;
}

// Has to agree with the number of texts auditFigures returns and with headings() less SKU and
// Product: 6 - 2 = 4 for purchase, 9 - 2 = 7 for audit. The loops over figures use it as their
// bound.
int auditFigureCount(VTableSalesAudit::Columns columns) {
    return columns == VTableSalesAudit::Columns::purchase ? 4 : 7;
}

// Only a JSON number equal to 0 counts as zero. An absent discount or one sent as a string does
// not, so such a line still gets its "Disc. " text and the height for it.
bool auditZero(const Json *value) {
    if (!value)
        return false;
    if (value->is_number())
        return value->get<double>() == 0;
    return false;
}

// The height a line needs before the window's row limits: its product's stacked texts.
int auditLineHeight(const Json *discount, const Json *note, VTableSalesAudit::Columns columns) {
    // These heights are the steps paintLine takes down the row: 12 of padding and 18 for the name
    // give 30, a discount makes it 46, and a note as well makes it 62. Changing one here without
    // the other cuts or misplaces the stacked texts.
    int height = 2 * kAuditPadding + 18;
    if (!auditZero(discount))
        height += 16;
    if (columns == VTableSalesAudit::Columns::audit && auditShownNote(note))
        height += 16;
    return height;
}

} // namespace

// A position in this list is the column number used throughout. SKU and Product come first in both
// layouts, which is why figures start at column 2 and alignment to the right begins there.
QStringList VTableSalesAudit::headings(Columns columns) {
    if (columns == Columns::purchase)
        return {QStringLiteral("SKU"),       QStringLiteral("Product"), QStringLiteral("Qty"),
                QStringLiteral("Sell Excl"), QStringLiteral("VAT"),     QStringLiteral("Sell")};
    return {QStringLiteral("SKU"),  QStringLiteral("Product"),   QStringLiteral("Qty"),
            QStringLiteral("Cost"), QStringLiteral("Sell Excl"), QStringLiteral("VAT"),
            QStringLiteral("Sell"), QStringLiteral("GP Amount"), QStringLiteral("GP %")};
}

// The discount and the note stay unset when they are not to be shown, under the same conditions as
// in auditLineHeight; the drawing code skips unset ones and closes the gap. Both functions have to
// change together.
VTableSalesAudit::LineCells VTableSalesAudit::lineCells(const Json &line, Columns columns) {
    LineCells cells;
    cells.sku = shownAsSent(reportMember(line, "sku"));
    cells.product = shownAsSent(reportMember(line, "product_name"), QStringLiteral("Unknown Product"));
    const Json *discount = reportMember(line, "discount");
    if (!auditZero(discount))
        cells.discount =
            QStringLiteral("Disc. ") + shownAsSent(discount, QStringLiteral("0.00")) + QLatin1Char('%');
    const Json *note = reportMember(line, "line_note");
    if (columns == Columns::audit && auditShownNote(note))
        cells.note = QStringLiteral("Note: ") + shownAsSent(note);
    cells.figures = auditFigures(line, columns);
    return cells;
}

// Product, discount and note are left empty, so the row draws only its label and figures and fits
// in kPlainRowHeight.
VTableSalesAudit::LineCells VTableSalesAudit::totalCells(const Json &totals, Columns columns) {
    LineCells cells;
    cells.sku = QStringLiteral("Total");
    cells.figures = auditFigures(totals, columns);
    return cells;
}

int VTableSalesAudit::lineContentHeight(const Json &line, Columns columns) {
    return auditLineHeight(reportMember(line, "discount"), reportMember(line, "line_note"), columns);
}

// Measured in the face paintHeading uses. A heading whose text is 40 wide asks for 40 + 12 + 2 =
// 54.
std::vector<int> VTableSalesAudit::headingNeeds(Columns columns) {
    const QFontMetrics metrics(reportFont(11, QFont::Bold));
    std::vector<int> needs;
    for (const QString &heading : headings(columns))
        needs.push_back(metrics.horizontalAdvance(heading) + 2 * kAuditPadding + kAuditRounding);
    return needs;
}

// Needs only ever grow, so lines may be measured in any order, and a first call may pass an empty
// vector, which is filled from the headings. The widths object has to measure in the face the
// cells will be drawn in, bold for totals. The discount and the note are not measured: they never
// widen the Product column and are cut to it instead.
void VTableSalesAudit::measure(std::vector<int> &needs, const LineCells &cells, bool bold, Columns columns,
                               const TextWidths &widths) {
    if (needs.empty())
        needs = headingNeeds(columns);
    const auto widen = [&](size_t column, const QString &text) {
        if (column < needs.size())
            needs[column] = std::max(needs[column], widths.width(text) + 2 * kAuditPadding + kAuditRounding);
    };
    widen(0, cells.sku);
    if (!bold)
        widen(1, cells.product);
    const int figures = auditFigureCount(columns);
    for (int i = 0; i < cells.figures.size() && i < figures; ++i)
        widen(size_t(2 + i), cells.figures[i]);
}

namespace {

// The slot a line's member fills (-1: none): SKU 0, Product 1, the figures from Qty on, then the
// discount and the note, which the height reads.
constexpr int kDiscountSlot = 9;
constexpr int kNoteSlot = 10;

// The length picks the case, so a key is compared with at most three names. Slots 0 to 8 are also
// column numbers, hence the dependence on the layout: "vat" is 5 in the audit but 4 in the
// purchase table, where "cost", "gp_amount" and "gp_percent" have no slot at all.
int auditSlotOf(std::string_view key, VTableSalesAudit::Columns columns) {
    const bool audit = columns == VTableSalesAudit::Columns::audit;
    switch (key.size()) {
    case 3:
        return key == "sku" ? 0 : key == "qty" ? 2 : key == "vat" ? (audit ? 5 : 4) : -1;
    case 4:
        return key == "sell" ? (audit ? 6 : 5) : audit && key == "cost" ? 3 : -1;
    case 8:
        return key == "discount" ? kDiscountSlot : -1;
    case 9:
        return key == "sell_excl"               ? (audit ? 4 : 3)
               : audit && key == "gp_amount"    ? 7
               : key == "line_note"             ? kNoteSlot
                                                : -1;
    case 10:
        return audit && key == "gp_percent" ? 8 : -1;
    case 12:
        return key == "product_name" ? 1 : -1;
    default:
        return -1;
    }
}

} // namespace

// needs.widths has to hold the heading needs before the first call, since a column outside that
// vector is ignored and an empty one would record nothing. The texts measured here have to stay
// the same as those lineCells and totalCells write, fallbacks included, or columns would be sized
// for other texts than the ones drawn.
int VTableSalesAudit::measureLine(LineNeeds &needs, const Json &line, bool total, Columns columns,
                                  ValueWidths &widths) {
    const int figures = auditFigureCount(columns);
    // As reportMember finds them: the first member of each key, a null one as absent.
    std::array<const Json *, 11> values{};
    // Kept apart from values because a null first member leaves its value as nullptr yet must
    // still block a later one of the same key: "qty" sent as null and then as 5 counts as absent.
    // A line that is not an object leaves every slot empty, so the fallback texts are measured.
    std::array<bool, 11> seen{};
    if (line.is_object())
        for (const auto &[key, value] : line.get_ref<const Json::object_t &>()) {
            const int slot = auditSlotOf(key, columns);
            if (slot < 0 || seen[size_t(slot)])
                continue;
            seen[size_t(slot)] = true;
            values[size_t(slot)] = value.is_null() ? nullptr : &value;
        }
    const auto widen = [&](size_t column, int width) {
        if (column >= needs.widths.size())
            return;
        // A negative width marks a text that could not be measured here. It is kept by column and
        // face for finishNeeds, and the set holds equal texts once, so a repeated product name is
        // shaped a single time.
        if (width < 0)
            (total ? needs.shapedBold : needs.shaped)[column].insert(widths.takeShaped());
        else
            needs.widths[column] = std::max(needs.widths[column], width + 2 * kAuditPadding + kAuditRounding);
    };
    if (total) {
        widen(0, widths.text("Total"));
    } else {
        widen(0, widths.asSent(values[0], {}));
        widen(1, widths.asSent(values[1], "Unknown Product"));
    }
    // Qty as sent, then two decimals, the audit's GP % as sent with "%" (as auditFigures writes).
    widen(2, widths.asSent(values[2], "0.0"));
    // In the audit, i runs to 6 and column 8 is the percentage; in the purchase table it stops at
    // 3, and columns 3 to 5 all take two decimals.
    const bool percentLast = columns == Columns::audit;
    for (int i = 1; i < figures; ++i) {
        const size_t column = size_t(2 + i);
        widen(column, percentLast && i == figures - 1 ? widths.percentAsSent(values[column])
                                                      : widths.twoDecimals(values[column]));
    }
    // Totals have neither discount nor note, so their height is fixed and those two slots are not
    // looked at.
    return total ? kPlainRowHeight : auditLineHeight(values[kDiscountSlot], values[kNoteSlot], columns);
}

// Maximum and union give the same result in whatever order the shares are merged. Columns beyond
// the shorter of the two width vectors are left out, so `into` has to start with the heading needs
// as well.
void VTableSalesAudit::mergeNeeds(LineNeeds &into, LineNeeds &&from) {
    for (size_t column = 0; column < into.widths.size() && column < from.widths.size(); ++column)
        into.widths[column] = std::max(into.widths[column], from.widths[column]);
    for (size_t column = 0; column < into.shaped.size(); ++column) {
        into.shaped[column].unite(from.shaped[column]);
        into.shapedBold[column].unite(from.shapedBold[column]);
    }
}

// Call it once, after the last merge, because it takes the widths out of `needs`. Each kept text
// is measured in its own face and given the same padding and rounding as the others, so the result
// can be passed on like one from measure.
std::vector<int> VTableSalesAudit::finishNeeds(LineNeeds &&needs, const TextWidths &plain,
                                               const TextWidths &bold) {
    std::vector<int> out = std::move(needs.widths);
    for (size_t column = 0; column < out.size() && column < needs.shaped.size(); ++column) {
        for (const QString &text : needs.shaped[column])
            out[column] = std::max(out[column], plain.width(text) + 2 * kAuditPadding + kAuditRounding);
        for (const QString &text : needs.shapedBold[column])
            out[column] = std::max(out[column], bold.width(text) + 2 * kAuditPadding + kAuditRounding);
    }
    return out;
}

namespace {

// Every column but Product has its least width equal to its content, so it cannot shrink. An empty
// `measured` falls back to the headings, which lets callers lay out a table before any line has
// been measured.
std::vector<ColumnNeed> auditColumnNeeds(const std::vector<int> &measured, VTableSalesAudit::Columns columns) {
    const std::vector<int> needs = measured.empty() ? VTableSalesAudit::headingNeeds(columns) : measured;
    std::vector<ColumnNeed> out;
    for (size_t column = 0; column < needs.size(); ++column) {
        ColumnNeed need{needs[column], needs[column]};
        // The minimum matters for short names: a column that needs less than the floor keeps its
        // own width as its least, so the least never exceeds the content.
        if (column == 1) {
            // The product's name gives way, down to the cut floor, before a figure is cut.
            need.least = std::min(needs[column], ColumnFit::kCutFloor);
            need.mayCut = true;
        }
        out.push_back(need);
    }
    return out;
}

} // namespace

// With purchase needs of 60, 200, 50, 50, 50 and 50 this is 260 plus the smaller of 200 and the
// cut floor, while wholeWidth gives 460. It can therefore never be more than wholeWidth for the
// same needs.
int VTableSalesAudit::minimumWidth(Columns columns, const std::vector<int> &needs) {
    int width = 0;
    for (const ColumnNeed &need : auditColumnNeeds(needs, columns))
        width += need.mayCut ? need.least : need.content;
    return width;
}

int VTableSalesAudit::wholeWidth(Columns columns, const std::vector<int> &needs) {
    int width = 0;
    for (const ColumnNeed &need : auditColumnNeeds(needs, columns))
        width += need.content;
    return width;
}

std::vector<int> VTableSalesAudit::columnEdges(int width, Columns columns, const std::vector<int> &needs) {
    // Every column its widest text, the product's name giving way first; what is over is shared out.
    const std::vector<int> widths = fitColumnWidths(auditColumnNeeds(needs, columns), width);
    // Holds one entry more than there are columns: widths of 60, 200 and 50 give edges 0, 60, 260
    // and 310, and column n lies between entries n and n + 1. The cell rectangles below rely on
    // that last entry.
    std::vector<int> edges{0};
    for (const int column : widths)
        edges.push_back(edges.back() + column);
    return edges;
}

namespace {

// The narrowest text box of a column, at the table's least width.
int leastBox(int column, VTableSalesAudit::Columns columns, const std::vector<int> &needs) {
    const std::vector<ColumnNeed> all = auditColumnNeeds(needs, columns);
    const ColumnNeed &need = all[size_t(column)];
    // The same padding is taken off as for the real boxes, so this can be compared with the width
    // of a cell's rectangle.
    return (need.mayCut ? need.least : need.content) - 2 * kAuditPadding;
}

} // namespace

// Repeats the font, edges, padding and alignment of paintHeading; a change to one has to be made
// in the other, or the listed cells no longer match the painted ones.
std::vector<PaintedCell> VTableSalesAudit::headingCells(const QRect &rect, Columns columns,
                                                        const std::vector<int> &needs) {
    const std::vector<int> edges = columnEdges(rect.width(), columns, needs);
    const QFontMetrics metrics(reportFont(11, QFont::Bold));
    const QStringList texts = headings(columns);
    std::vector<PaintedCell> out;
    for (int column = 0; column < int(texts.size()); ++column) {
        // With edges 60 and 260 and the row starting at 0, the box starts at 66 and is 188 wide.
        const QRect cell(rect.left() + edges[size_t(column)] + kAuditPadding, rect.top(),
                         edges[size_t(column) + 1] - edges[size_t(column)] - 2 * kAuditPadding, rect.height());
        out.push_back({texts[column], texts[column], cell, column >= 2 ? Qt::AlignRight : Qt::AlignLeft,
                       metrics.horizontalAdvance(texts[column]), false, leastBox(column, columns, needs)});
    }
    return out;
}

// The counterpart of paintLine for the same cells and needs. Widths are those of the uncut texts,
// taken in the fonts paintLine draws them with: 12 for the SKU, name and figures, 10 for the
// discount and the note.
std::vector<PaintedCell> VTableSalesAudit::lineCellsAt(const QRect &rect, const LineCells &cells, bool bold,
                                                       Columns columns, const std::vector<int> &needs) {
    const std::vector<int> edges = columnEdges(rect.width(), columns, needs);
    const QStringList texts = headings(columns);
    auto cell = [&](int column) {
        return QRect(rect.left() + edges[size_t(column)] + kAuditPadding, rect.top(),
                     edges[size_t(column) + 1] - edges[size_t(column)] - 2 * kAuditPadding, rect.height());
    };
    const QFontMetrics main(reportFont(12, bold ? QFont::Bold : QFont::Normal));
    const QFontMetrics small(reportFont(10));
    std::vector<PaintedCell> out;
    out.push_back({texts[0], cells.sku, cell(0), Qt::AlignLeft, main.horizontalAdvance(cells.sku), false,
                   leastBox(0, columns, needs)});
    const QRect product = cell(1);
    // The product's texts are cut (with an ellipsis) to the width their column is given.
    if (!cells.product.isEmpty())
        out.push_back({texts[1], cells.product, QRect(product.left(), product.top(), product.width(), 18),
                       Qt::AlignLeft, main.horizontalAdvance(cells.product), false,
                       leastBox(1, columns, needs), true});
    for (const std::optional<QString> &extra : {cells.discount, cells.note})
        if (extra)
            out.push_back({texts[1], *extra, product, Qt::AlignLeft, small.horizontalAdvance(*extra), false,
                           leastBox(1, columns, needs), true});
    const int figures = auditFigureCount(columns);
    for (int i = 0; i < cells.figures.size() && i < figures; ++i)
        out.push_back({texts[2 + i], cells.figures[i], cell(2 + i), Qt::AlignRight,
                       main.horizontalAdvance(cells.figures[i]), false, leastBox(2 + i, columns, needs)});
    return out;
}

// Leaves the painter with its own font and pen, so a caller that needs the earlier ones has to
// save and restore them.
void VTableSalesAudit::paintHeading(QPainter &painter, const QRect &rect, Columns columns,
                                    const std::vector<int> &needs) {
    const Theme &theme = ThemeService::current();
    const std::vector<int> edges = columnEdges(rect.width(), columns, needs);
    painter.setFont(reportFont(11, QFont::Bold));
    painter.setPen(theme.onSurface);
    const QStringList texts = headings(columns);
    for (int column = 0; column < int(texts.size()); ++column) {
        const QRect cell(rect.left() + edges[size_t(column)] + kAuditPadding, rect.top(),
                         edges[size_t(column) + 1] - edges[size_t(column)] - 2 * kAuditPadding,
                         rect.height());
        // Without TextDontClip a heading a pixel wider than its box would lose its edge.
        painter.drawText(cell,
                         (column >= 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextDontClip,
                         texts[column]);
    }
    // QRect's bottom() is the last pixel row inside the rectangle, so the divider belongs to this
    // row and the next one does not paint over it.
    painter.setPen(theme.divider);
    painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
}

// The SKU and the figures are centred over the full height, while the product's texts run down
// from the top. The rectangle should be at least lineContentHeight tall, or the last stacked text
// falls below the divider. The painter's font and pen are changed and not restored.
void VTableSalesAudit::paintLine(QPainter &painter, const QRect &rect, const LineCells &cells, bool bold,
                                 Columns columns, const std::vector<int> &needs) {
    const Theme &theme = ThemeService::current();
    const std::vector<int> edges = columnEdges(rect.width(), columns, needs);
    const int figures = auditFigureCount(columns);
    auto cell = [&](int column) {
        return QRect(rect.left() + edges[size_t(column)] + kAuditPadding, rect.top(),
                     edges[size_t(column) + 1] - edges[size_t(column)] - 2 * kAuditPadding, rect.height());
    };
    const QFont main = reportFont(12, bold ? QFont::Bold : QFont::Normal);
    painter.setFont(main);
    painter.setPen(theme.onSurface);
    painter.drawText(cell(0), Qt::AlignLeft | Qt::AlignVCenter, cells.sku);
    // The product's texts stack from the top of the row.
    const QRect product = cell(1);
    // In a row starting at 0 the name is drawn at 6, the discount at 24 and the note at 40, ending
    // at 56; the 6 below make up the 62 of auditLineHeight. With no discount the note moves up to
    // 24.
    int y = rect.top() + kAuditPadding;
    const QFontMetrics mainMetrics(main);
    painter.drawText(QRect(product.left(), y, product.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                     mainMetrics.elidedText(cells.product, Qt::ElideRight, product.width()));
    y += 18;
    const QFont small = reportFont(10);
    const QFontMetrics smallMetrics(small);
    painter.setFont(small);
    painter.setPen(theme.secondaryText);
    for (const std::optional<QString> &extra : {cells.discount, cells.note}) {
        if (!extra)
            continue;
        painter.drawText(QRect(product.left(), y, product.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                         smallMetrics.elidedText(*extra, Qt::ElideRight, product.width()));
        y += 16;
    }
    // The stacked texts switched to the small font and the secondary colour, so both are set back
    // before the figures.
    painter.setFont(main);
    painter.setPen(theme.onSurface);
    for (int i = 0; i < cells.figures.size() && i < figures; ++i)
        painter.drawText(cell(2 + i), Qt::AlignRight | Qt::AlignVCenter, cells.figures[i]);
    painter.setPen(theme.divider);
    painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
}

} // namespace vantro
