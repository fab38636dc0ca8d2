// What the report screens draw alike: the cards of the content area, their headings and captions,
// and the table model of the plain report tables (texts per cell, numeric columns aligned to the
// right, a bold total row).
#pragma once

#include "platform/json_fwd.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QFrame>
#include <QString>
#include <QStringList>
#include <vector>

class QLabel;

namespace vantro {

// A rounded card in the theme's card colour with a faint outline; its children are laid out by
// the caller.
class ReportCard : public QFrame {
    Q_OBJECT
public:
    explicit ReportCard(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The member of an object, or null when the key is absent or holds JSON null.
const Json *reportMember(const Json &object, const char *key);
// The member when it is absent, null or a text; otherwise throws TypeError naming `what`.
const Json *reportTextMember(const Json &object, const char *key, const char *what);
// The member when it is absent, null or of that kind (a list or an object); otherwise throws TypeError.
const Json *reportListMember(const Json &object, const char *key, const char *what);
const Json *reportObjectMember(const Json &object, const char *key, const char *what);
// A text member as text ("" when absent).
QString reportText(const Json &object, const char *key);

// A label in the theme's face.
QLabel *reportLabel(const QString &text, int pointSize, QFont::Weight weight, QWidget *parent = nullptr);
// The theme's face at a point size and weight.
QFont reportFont(int pointSize, QFont::Weight weight = QFont::Normal);
// A horizontal hairline in the theme's divider colour.
QFrame *reportDivider(QWidget *parent = nullptr);
// Takes `old` off the screen now and deletes it once `next` has been painted, so that the new
// frame does not wait for the old widgets to go: `old` is hidden at once and sends no more signals.
// Should `next` go unpainted, `old` goes with it (or with its own parent, whichever is first).
void retireAfterPaint(QWidget *old, QWidget *next);
// A card with a title and a hint under it, and a spinner above them when `busy`.
ReportCard *reportStateCard(const QString &title, const QString &hint, bool busy, QWidget *parent = nullptr);

struct ReportColumn {
    QString heading;
    bool numeric = false; // heading and cells aligned to the right
    int width = 0;        // plain tables: a fixed width, or 0 to share the rest; split tables: the
                          // fixed half's width, and the least width of a figure that may be cut
    bool mayCut = false;  // split tables: a name that may be cut when the table has no width to
                          // spare (the other figures are never cut)
};

// Rows of texts under fixed columns; a row marked bold is drawn bold (the total rows).
class ReportTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReportTableModel(std::vector<ReportColumn> columns, QObject *parent = nullptr);

    struct Row {
        QStringList cells;
        bool bold = false;
        bool firstCellRight = false; // a balance row's label at the right of the first cell
    };
    void setRows(std::vector<Row> rows);
    const std::vector<Row> &rows() const { return m_rows; }
    const std::vector<ReportColumn> &columns() const { return m_columns; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<ReportColumn> m_columns;
    std::vector<Row> m_rows;
};

// The width a column's heading needs to be shown whole: its text in the heading's font and the
// heading cell's padding.
int reportHeadingWidth(const ReportTableModel &model, int column);
// The widest of the headings of the columns from `first` on.
int reportWidestHeading(const ReportTableModel &model, int first = 0);

} // namespace vantro
