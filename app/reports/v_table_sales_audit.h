// The table of one basket's lines, drawn as rows of the report body that holds it (no widget per
// line): the heading row ("SKU", "Product", "Qty", "Cost", "Sell Excl", "VAT", "Sell", "GP Amount",
// "GP %"; the figures aligned to the right), one row per line in the order given, and a bold
// "Total" row when the line totals are not empty.
//
// Product: the name ("Unknown Product" when absent) on one line, cut with an ellipsis to its column; "Disc. ",
// the discount as sent and "%" unless the discount is 0; "Note: " and the note unless it is absent,
// empty or "null". Qty is shown as sent (0.0 when absent), Cost to GP Amount with two decimals,
// GP % as sent with "%" (0.0% when absent).
#pragma once

#include "components/painted_cells.h"
#include "platform/json_fwd.h"

#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

class QPainter;

namespace vantro {

class TextWidths;
class ValueWidths;

class VTableSalesAudit {
public:
    // The audit's nine columns, or the purchase detailed report's six ("SKU", "Product", "Qty",
    // "Sell Excl", "VAT", "Sell"; Qty as sent, the rest with two decimals, no line notes).
    enum class Columns { audit, purchase };

    static QStringList headings(Columns columns = Columns::audit);

    struct LineCells {
        QString sku;
        QString product;
        std::optional<QString> discount; // "Disc. 10%"
        std::optional<QString> note;     // "Note: ..."
        QStringList figures;             // Qty to GP %
    };
    static LineCells lineCells(const Json &line, Columns columns = Columns::audit);
    // The total row's cells: "Total", an empty product, the figures.
    static LineCells totalCells(const Json &totals, Columns columns = Columns::audit);

    // The height a line needs before the window's row limits: the product's stacked texts.
    static int lineContentHeight(const Json &line, Columns columns = Columns::audit);
    static constexpr int kPlainRowHeight = 36;

    // What each column's texts ask for, padding included: its heading, then the widest of the cells
    // measured into it (a body measures every line it shows once, so that the columns of all its
    // baskets line up). Empty needs stand for the headings alone.
    static std::vector<int> headingNeeds(Columns columns = Columns::audit);
    static void measure(std::vector<int> &needs, const LineCells &cells, bool bold, Columns columns,
                        const TextWidths &widths);
    // What lines ask of the columns, as measure finds it: each column's widest text so far,
    // padding included (from headingNeeds), and the texts that need shaping, by column, which
    // finishNeeds measures on the UI thread.
    struct LineNeeds {
        std::vector<int> widths;
        std::array<QSet<QString>, 9> shaped;     // in the plain face
        std::array<QSet<QString>, 9> shapedBold; // the totals'
    };
    // measure for a line, or for line totals (`total`, measured bold), from its object as it
    // stands: each member is read once and no cell's text is made, so that a year of lines is
    // measured quickly; it may run on any thread, each with a ValueWidths of its own (in the face
    // of the line or of the totals). Returns the row's content height (a line's
    // lineContentHeight, the totals' kPlainRowHeight), read in the same pass.
    static int measureLine(LineNeeds &needs, const Json &line, bool total, Columns columns,
                           ValueWidths &widths);
    // Takes another share's needs into `into`.
    static void mergeNeeds(LineNeeds &into, LineNeeds &&from);
    // The needs as measure gives them: the shaped texts measured in their faces (UI thread).
    static std::vector<int> finishNeeds(LineNeeds &&needs, const TextWidths &plain,
                                        const TextWidths &bold);

    // The columns' left edges at a width (each column's and the right edge): every column its
    // widest text, what is over shared out; when the width is short the product's name gives way,
    // down to the kit's cut floor, and no figure is cut.
    static std::vector<int> columnEdges(int width, Columns columns = Columns::audit,
                                        const std::vector<int> &needs = {});
    // The width below which the table scrolls sideways: every figure and heading whole, the
    // product's name at its floor.
    static int minimumWidth(Columns columns = Columns::audit, const std::vector<int> &needs = {});
    // Every column its widest text, the product's name whole: the width a body scrolling sideways
    // takes (cutting the name would bring no figure into sight).
    static int wholeWidth(Columns columns = Columns::audit, const std::vector<int> &needs = {});

    // The texts paintHeading and paintLine draw in `rect`, where they draw them.
    static std::vector<PaintedCell> headingCells(const QRect &rect, Columns columns = Columns::audit,
                                                 const std::vector<int> &needs = {});
    static std::vector<PaintedCell> lineCellsAt(const QRect &rect, const LineCells &cells, bool bold,
                                                Columns columns = Columns::audit,
                                                const std::vector<int> &needs = {});

    static void paintHeading(QPainter &painter, const QRect &rect, Columns columns = Columns::audit,
                             const std::vector<int> &needs = {});
    static void paintLine(QPainter &painter, const QRect &rect, const LineCells &cells, bool bold,
                          Columns columns = Columns::audit, const std::vector<int> &needs = {});
};

} // namespace vantro
