// The kit's painted tables: a table view whose rows a delegate paints, over a model of one page of
// rows shown in one of a few layouts (each with its count of columns).
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <vector>

class QTableView;

namespace vantro {

// No selection, editing, focus, grid, frame or horizontal scroll bar, no row header, and a heading
// row 44 high whose sections do not highlight.
void setPaintedTableLook(QTableView &view);

// A heading of a painted table: the text of `section` from `headings`, aligned left up to
// `firstRightAligned` and right from it, in the kit's heading font; nothing outside `columns`.
QVariant pageTableHeading(std::initializer_list<const char *> headings, int columns, int firstRightAligned,
                          int section, Qt::Orientation orientation, int role);

template <class Row, class Layout = bool> class PageTableModel : public QAbstractTableModel {
public:
    const std::vector<Row> &rows() const { return m_rows; }
    Layout layout() const { return m_layout; }

    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : columnsIn(m_layout);
    }

protected:
    PageTableModel(Layout layout, QObject *parent)
        : QAbstractTableModel(parent)
        , m_layout(layout) {}

    virtual int columnsIn(Layout layout) const = 0;

    // Each resets the model.
    void resetRows(std::vector<Row> rows) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    void resetLayout(Layout layout) {
        if (layout == m_layout)
            return;
        beginResetModel();
        m_layout = layout;
        endResetModel();
    }
    void resetRowsAndLayout(std::vector<Row> rows, Layout layout) {
        beginResetModel();
        m_rows = std::move(rows);
        m_layout = layout;
        endResetModel();
    }

    // The row of an index of the page, none for any other.
    const Row *rowAt(const QModelIndex &index) const {
        if (!index.isValid() || size_t(index.row()) >= m_rows.size())
            return nullptr;
        return &m_rows[size_t(index.row())];
    }

private:
    std::vector<Row> m_rows;
    Layout m_layout;
};

} // namespace vantro
