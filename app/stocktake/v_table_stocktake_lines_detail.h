// The read-only lines table of a stocktake's detail: one page of lines with the product's picture
// and name, and Expected, Actual and Difference (actual - expected worked out for the display,
// not the stored difference) as the shortest decimal text with at least one decimal. Below 580
// those three stand as lines under the name instead of columns; a line's note shows under the name
// at every width. The expected quantities show whatever "blind_stocktake" says.
#pragma once

#include "components/page_table.h"

#include <QPixmap>
#include <QWidget>
#include <memory>
#include <vector>

class QStackedWidget;
class QTableView;

namespace vantro {

class StoreRegistry;
struct StockTakeLine;

struct StockTakeDetailLinesRow {
    QPixmap picture;
    QString name;
    QString note;     // "Note: " and the note; empty without one
    QString expected; // the figures' texts
    QString actual;
    QString difference;
};

// Its layout: narrow (the product column alone) or not.
class StockTakeDetailLinesModel : public PageTableModel<StockTakeDetailLinesRow> {
    Q_OBJECT
public:
    enum Role { PictureRole = Qt::UserRole + 1, NoteRole, FiguresRole };
    using Row = StockTakeDetailLinesRow;

    explicit StockTakeDetailLinesModel(QObject *parent = nullptr);

    void setRows(std::vector<Row> rows, bool narrow) { resetRowsAndLayout(std::move(rows), narrow); }
    bool isNarrow() const { return layout(); }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int columnsIn(bool narrow) const override { return narrow ? 1 : 4; }
};

class VTableStockTakeLinesDetail : public QWidget {
    Q_OBJECT
public:
    using Lines = std::vector<std::shared_ptr<StockTakeLine>>;
    static constexpr int kColumnsFromWidth = 580; // the numeric columns show from this window width

    // The registry must outlive the table.
    explicit VTableStockTakeLinesDetail(StoreRegistry &registry, QWidget *parent = nullptr);

    // Whether the stocktake has any line at all (otherwise the "No Products Counted" panel shows),
    // and the lines of the page on show.
    void setLines(Lines page, bool stockTakeHasLines);
    StockTakeDetailLinesModel &model() const { return *m_model; }
    QTableView *view() const { return m_view; }
    bool isEmptyPanelShown() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildRows();
    bool narrowNow() const;
    void fitColumns();

    StoreRegistry &m_registry;
    Lines m_page;
    bool m_hasLines = false;
    QStackedWidget *m_stack = nullptr;
    QTableView *m_view = nullptr;
    StockTakeDetailLinesModel *m_model = nullptr;
};

// The shortest decimal text that reads back as the number, with at least one decimal (5 gives
// 5.0, 12.5 stays 12.5).
QString stockTakeDetailNumber(double value);

} // namespace vantro
