// A report table in two halves side by side, both views over one model: the first columns stand
// still at the left, the figures to their right are sized by their content and share out the rest
// of the width (components/column_fit.h: amounts and dates never cut, names only when no width is
// free), and scroll sideways under a bar that shows while they need more than the width; a name
// gives way only while that brings every figure into sight, and else stands whole on two lines.
// Both halves take the same row heights, so their rows line up; the table is as high as its
// rows and never scrolls up and down itself. With no fixed columns it is one view over the whole
// width, whose bar shows only while the columns need more than the width. A table that is not
// sized to its rows takes the height it is given, at most its rows' height, and scrolls up and
// down (a long single list), its bars shown only when needed.
//
// Row heights: below 1200 of window width each row takes the height its content asks for within
// the report rows' limits of that width (ReportScreen::rowHeightsAt), from 1200 the plain height,
// or two lines' height for a row whose name (the wrapped column) must give way: a name wraps to
// its second line before it is cut.
#pragma once

#include "reports/report_parts.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <optional>
#include <vector>

class QFontMetrics;
class QTableView;

namespace vantro {

class ColumnFit;
class ReportNameFit;

class ReportSplitTable : public QFrame {
    Q_OBJECT
public:
    static constexpr int kPlainRowHeight = 36;

    // While one lives, the tables made are made without their halves (its model, rows and height
    // only) until they are first needed: a page of many tables makes those in sight, the others as
    // they come into sight (ReportPage). Such a table takes the height its halves will give it from
    // a twin, a table of the same columns whose halves are made (setTwin).
    class MadeOnSight {
    public:
        MadeOnSight() { ++s_onSight; }
        ~MadeOnSight() { --s_onSight; }
        MadeOnSight(const MadeOnSight &) = delete;
        MadeOnSight &operator=(const MadeOnSight &) = delete;
    };

    // Takes the model (its columns' widths: the fixed half's exact widths, the figures' least
    // widths) and shows its first `fixedColumns` columns at the left.
    ReportSplitTable(ReportTableModel *model, int fixedColumns, QWidget *parent = nullptr);
    ~ReportSplitTable() override;

    // False: the table scrolls up and down within the height its owner gives it.
    void setSizedToRows(bool sized);

    ReportTableModel &model() const { return *m_model; }
    // The figures' sizing: tables that stand one under another take each other's widest texts
    // (ReportPage), so that their columns line up.
    // Each of these makes the halves of a table made without them.
    ColumnFit &columnFit() const {
        makeHalves();
        return *m_fit;
    }
    // The fixed half: only a table with fixed columns has one.
    QTableView &fixedView() const {
        makeHalves();
        return *m_fixed;
    }
    QTableView &figuresView() const {
        makeHalves();
        return *m_figures;
    }

    // Whether the halves are made.
    bool hasHalves() const { return m_figures != nullptr; }
    // Makes the halves of a table made without them, as high as it stood (the twin's columns).
    void makeHalves() const;
    // The table of the same columns whose fit this one's will equal while it has no halves: its
    // widths, at this table's width, give its rows' and bar's heights. A twin without halves, or
    // with other columns, makes this table's halves instead.
    void setTwin(ReportSplitTable *twin);
    // What the figures' texts ask for, and the floors the tables lined up with it set
    // (ColumnFit::contentWidths, setContentFloors); without halves both through the twin.
    std::vector<int> contentWidths() const;
    void setContentFloors(std::vector<int> floors);

    // The model's rows, each as high as the text of `wrappedColumn` asks for (-1: none wraps).
    void setRows(std::vector<ReportTableModel::Row> rows, int wrappedColumn);
    // The height each row's content asks for (one entry per model row); rows without an entry
    // take the plain height.
    void setContentHeights(std::vector<int> heights);
    // The window's width, for the rows' limits.
    void setWindowWidth(int width);
    // A fixed height for every row whatever the width (the one-row totals boxes).
    void setFixedRowHeight(int height);
    // The fill behind both halves; the card colour when none is given.
    void setBackground(std::optional<QColor> color);

    int rowHeight(int row) const;
    // The least width of the table that shows every figure whole beside its names at their least
    // (0 for a table without its halves).
    int wholeWidth() const;

    // The height a text asks for in a column of that width: one line, or two when it wraps (the
    // cell cuts it there with an ellipsis).
    static int twoLineHeight(const QFontMetrics &metrics, const QString &text, int columnWidth);
    int tableHeight() const;
    // As tall as its rows (and the sideways bar while it shows): a table placed at the top of its
    // body takes this height, not a scroll area's default.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static inline int s_onSight = 0;

    void buildHalves();
    // Without halves: the figures' widths at the table's width as the twin's fit gives them.
    std::vector<int> twinWidths() const;
    int fixedWidth() const;
    void applyHeights();
    // The heights of the wrapped column's texts, when setRows left them to be measured.
    void measureContent();

    ReportTableModel *m_model;
    ColumnFit *m_fit = nullptr;
    int m_fixedColumns;
    QTableView *m_fixed = nullptr;
    QTableView *m_figures = nullptr;
    QPointer<ReportSplitTable> m_twin;
    std::vector<int> m_twinContent; // this table's texts as the twin measures them
    std::vector<int> m_floors;
    ReportNameFit *m_names = nullptr; // the figures' names, when they have any
    QMetaObject::Connection m_reset;
    std::vector<int> m_contentHeights;
    int m_wrappedColumn = -1; // set: its texts are not measured yet
    int m_heightColumn = -1;  // the column whose texts wrap
    std::vector<int> m_heights;
    std::optional<int> m_fixedRowHeight;
    std::optional<QColor> m_background;
    int m_windowWidth = 1400;
    bool m_sizedToRows = true;
};

} // namespace vantro
