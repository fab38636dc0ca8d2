// The table of a list screen: one page of records as rows of painted cells (a bold, elided name,
// plain text, or an outlined status pill), columns chosen by the window's width and sized by their
// content (components/column_fit.h), and a row tap that
// reaches the screen only when the signed-in user holds the table's permission (otherwise nothing
// happens and nothing is shown). A list's own table says its columns and makes each row's cells.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <QTableView>
#include <functional>
#include <vector>

class QPainter;

namespace vantro {

class ColumnFit;
class StoreRegistry;

// text: one plain line; name: one bold line, and under it the cell's sub-text in up to two plain
// lines; lines: up to two plain lines; pill: an outlined status pill; picture: the record's picture
// (or its initials on a tile while there is none) and beside it one medium line. Texts that do not
// fit are cut with an ellipsis.
enum class CellStyle { text, name, pill, lines, picture };

// How a picture column draws: the box, the picture's clip (a circle or a rounded rectangle) and
// the tile of the initials (a circle or a rounded square, in its fill) while there is no picture.
struct PictureLook {
    QSize size{40, 40};
    bool roundPicture = true;
    bool roundTile = false;
    QColor tile{0xFF607D8B}; // blue-grey
};

struct ManageColumn {
    QString heading;
    CellStyle style = CellStyle::text;
    int minWindowWidth = 0; // the column shows from this window width
    bool numeric = false;   // text and heading at the right end
    PictureLook picture{};  // picture cells
    // A date, an amount or a code (a reference that differs from the next at its end): never
    // cut. Numeric and pill columns are never cut either; the other texts (names, notes) give
    // way when the table has no width to spare.
    bool whole = false;
};

struct ManageCell {
    QString text;
    QColor pillColor{}; // pill cells, and a name cell's badge
    QString subText{};  // name cells: under the name, one text in up to two lines, or lines split by "\n"
    QString badge{};    // name cells: an outlined pill in pillColor under the sub-text; empty for none
    QString imagePath{}; // picture cells: the picture's address (loaded when it is a web address)
    QString initials{};  // picture cells: drawn on the tile while there is no picture
    QString mark{};      // name cells: an icon of the kit's set before the name, in orange; empty for none
};
using ManageRow = std::vector<ManageCell>;

// "Active" in green for live "1", otherwise "Inactive" in orange.
ManageCell livePill(const std::optional<QString> &live);

// What the tables' own cell painters share with the scaffold's: the cells' face, a text in at most
// `lines` lines of the width (the last cut with an ellipsis), and an outlined status pill (for a
// pill drawn inside another cell); the pill's height.
QFont manageCellFont(int pixelSize, QFont::Weight weight);
QStringList wrappedCellLines(const QString &text, const QFont &font, int width, int lines);
void paintStatusPill(QPainter *painter, const QPoint &topLeft, const ManageCell &pill);
int statusPillHeight();

class ManageTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        StyleRole = Qt::UserRole + 1,
        PillColorRole,
        SubTextRole,
        NumericRole,
        BadgeRole,
        ImagePathRole,
        InitialsRole,
        MarkRole
    };

    explicit ManageTableModel(std::vector<ManageColumn> columns, QObject *parent = nullptr);

    void setRows(std::vector<ManageRow> rows);
    const std::vector<ManageColumn> &columns() const { return m_columns; }
    // A column heading that follows the width (a shorter one on narrow windows).
    void setHeading(int column, const QString &heading);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<ManageColumn> m_columns;
    std::vector<ManageRow> m_rows;
};

class ManageTable : public QTableView {
    Q_OBJECT
public:
    // The registry must outlive the table; `tapPermission` is checked at every tap (none: every
    // user may tap).
    ManageTable(StoreRegistry &registry, QString tapPermission, std::vector<ManageColumn> columns,
                QWidget *parent = nullptr);

    void setRows(std::vector<ManageRow> rows);
    ManageTableModel &tableModel() const { return *m_model; }
    ColumnFit &columnFit() const { return *m_fit; }
    // Called with the row of a permitted tap.
    void setOnRowTap(std::function<void(int row)> onTap) { m_onRowTap = std::move(onTap); }
    // Reads the window's width again (the table does so whenever it is resized or shown).
    void updateColumns();
    // The height of every row (50 unless told).
    void setDefaultRowHeight(int height);

protected:
    // The window's width as updateColumns() read it; a table whose rows depend on it redoes them.
    virtual void windowWidthChanged(int width) { Q_UNUSED(width); }
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void tapped(const QModelIndex &index);

    StoreRegistry &m_registry;
    QString m_tapPermission;
    ManageTableModel *m_model;
    ColumnFit *m_fit = nullptr;
    std::function<void(int)> m_onRowTap;
    int m_windowWidth = -1;
};

} // namespace vantro
