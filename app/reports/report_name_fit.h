// When a report table's names give way. ColumnFit cuts a name (down to its least width) while the
// table lacks the width for every column; that is worth it only when it brings the figures into
// sight. When the figures scroll sideways even beside names at their least, the names stand whole
// instead: on the lines a row of the table shows (two where the rows take a second line, else
// one), the figures scrolling either way.
//
// A ReportNameFit watches one view (its width, its rows, the content floors of the tables lined up
// with it) and sets the least width of its name columns on the view's ColumnFit.
#pragma once

#include <QObject>
#include <map>
#include <optional>
#include <vector>

class QTableView;

namespace vantro {

class ColumnFit;

class ReportNameFit : public QObject {
    Q_OBJECT
public:
    struct Name {
        int column;
        int least; // the width the name gives way to
    };
    // A child of the view; `lines`: how many lines a row shows of a name.
    ReportNameFit(QTableView &view, ColumnFit &fit, std::vector<Name> names, int lines);

    void setLines(int lines);
    // Works out again whether the names stand whole (on a resize and a new model by itself; after
    // a change of the content floors by the caller).
    void refit();
    bool namesWhole() const { return m_whole.value_or(false); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The least width that shows each text of the column whole on the row's lines.
    int wholeWidth(int column) const;

    QTableView &m_view;
    ColumnFit &m_fit;
    std::vector<Name> m_names;
    int m_lines;
    std::optional<bool> m_whole;
    mutable std::map<int, int> m_wholeWidths;
};

} // namespace vantro
