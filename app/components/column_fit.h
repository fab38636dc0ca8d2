// How the kit's tables share their width among their columns. Each column first takes the width its
// content asks for (its widest text and its heading, padding included), so that dates, amounts and
// codes are never cut; what is left of the width is then shared out evenly. Only when the content
// needs more than the width do the columns that may be cut (names, references, addresses) give
// way, the widest first, never below their least width; a table that still needs more is wider
// than its room (it scrolls sideways, or when it may not, every column gives way alike).
//
// ColumnFit does this for one table view: it measures the cells with their delegate's size hint
// (the font metrics of the shown texts; a widget standing in a cell by its own hint) over every row of a small model and a bounded sample of a
// large one, again whenever the rows change, and sets the sections' widths whenever the view's
// width or its shown columns change.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QObject>
#include <QStringList>
#include <array>
#include <string_view>
#include <vector>

class QAbstractItemModel;
class QHeaderView;
class QStyle;
class QTableView;

namespace vantro {

struct ColumnNeed {
    int content = 0;     // what the column's texts and heading ask for
    int least = 0;       // never narrower than this (for a column that may be cut, its floor)
    bool mayCut = false; // a text that may be cut when the table has no width to spare
    bool hidden = false; // takes no width
};

// The width of each column within `width`: content first, then the free width shared out; cut
// columns give way only when nothing is free. The widths add up to `width` when the content fits.
// When even the least widths do not fit, they are returned as they are (the table is wider than
// its room), or, with `mayOverflow` false, every shown column gives way in proportion so that
// they fill `width`.
std::vector<int> fitColumnWidths(const std::vector<ColumnNeed> &columns, int width, bool mayOverflow = true);

// The rows a measure reads: every row up to `bound`, otherwise `bound` rows spread over the model
// (the first and the last among them).
std::vector<int> sampledRows(int rowCount, int bound);

// The width a section of the heading needs to show its text whole, as the style draws it.
int headingNeed(const QHeaderView &header, int section);

// The widths of one line of texts in one face, for measuring many cells quickly: a text of the
// Latin letters is the sum of its letters' advances (never less than the shaped text, which kerns
// and joins), any other text is shaped.
class TextWidths {
public:
    explicit TextWidths(const QFont &font);
    int width(const QString &text) const;
    // The width of the text these UTF-8 bytes hold, as above; an ASCII text is measured from its
    // bytes, without being made a text first.
    int width(std::string_view utf8) const;

    // Measures every Latin-1 letter now. From then on a text of them is measured from the kept
    // advances alone, never from the font, so that unshaped() may be called on other threads.
    void prepareLatin1() const;
    // The width as width() gives it, of a text that needs no shaping; -1 for one that does.
    int unshaped(const QString &text) const;
    int unshaped(std::string_view utf8) const;

private:
    QFontMetricsF m_metrics;
    mutable std::array<float, 256> m_advances;
};

class ColumnFit : public QObject {
    Q_OBJECT
public:
    static constexpr int kSampleRows = 200;
    static constexpr int kCutFloor = 80; // the least width of a column that may be cut, unless told
    static constexpr int kRoundingRoom = 2;
    // The view's property that holds the content floors (a list of widths), when set.
    static constexpr const char *kLinedUpProperty = "columnFitLinedUp";

    // Fits the view's columns from now on (the fit is a child of the view). `mayOverflow`: the view
    // scrolls sideways when its columns need more than its width.
    explicit ColumnFit(QTableView &view, bool mayOverflow = true);

    void setMayCut(int column, bool mayCut = true);
    // The least width of a column (a cut column's floor; any column's minimum).
    void setLeast(int column, int least);
    // Extra width a column asks for beyond its measured content (painted space the delegate does
    // not report).
    void setExtra(int column, int extra);
    // A column kept at exactly this width (-1: fitted again).
    void setExact(int column, int width);
    // What each column's content asks for at least, beside its own texts (the texts of tables
    // whose columns line up with this one's).
    void setContentFloors(std::vector<int> floors);

    // Keeps the view no taller than its heading, its rows and its sideways bar: no empty block
    // under a few rows (it scrolls up and down when its owner gives it less).
    void setHeightToRows();
    // The height of the view's heading, rows, sideways bar (while shown) and frame.
    static int rowsHeight(const QTableView &view);

    // Measures the rows again and fits (the fit does so by itself when the model changes).
    void remeasure();
    // Fits the columns to the view's width now (the fit does so by itself on a resize).
    void apply();

    const std::vector<int> &contentWidths();
    // What the columns of another model of the same headings ask for, measured as this view
    // measures its own (its faces, its delegates): a table not made yet is sized from its twin's.
    std::vector<int> measureOther(const QAbstractItemModel &model);
    // The widths this fit gives its columns within `width` when their content and floors are
    // these (the same settings otherwise).
    std::vector<int> widthsAt(int width, const std::vector<int> &content,
                              const std::vector<int> &floors) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the measures depend on beside the texts: the faces and styles of the cells and headings.
    struct Face {
        QFont cells;
        QFont headings;
        const QStyle *cellStyle = nullptr;
        const QStyle *headingStyle = nullptr;
        bool operator==(const Face &) const = default;
    };
    Face measuredFace() const;
    void measure();
    void measureHeadings();
    void measureCells(const QAbstractItemModel &model, std::vector<int> &content) const;
    ColumnNeed needOf(int column, int content, int floor) const;
    void changed();
    void remeasureHeadings();
    void updateHeight();

    QTableView &m_view;
    bool m_mayOverflow;
    bool m_measured = false;
    bool m_pending = false;
    bool m_applying = false;
    bool m_heightToRows = false;
    std::vector<int> m_content;
    std::vector<bool> m_mayCut;
    std::vector<int> m_least;
    std::vector<int> m_extra;
    std::vector<int> m_exact;
    std::vector<int> m_contentFloors;
    bool m_headingsMeasured = false;
    QStringList m_headingTexts;
    std::vector<int> m_headingNeeds;
    Face m_measuredFace;
};

} // namespace vantro
