// The cash-up tables: the lines of the cash-up in progress with their counted amounts editable
// (VTableCashUp), the split of the cash into sales, tips and petty cash (VTableCashUpBreakdown) and
// the tenders a cash-up covers (VTableCashUpTenders). Each is a heading row and its rows in a
// bordered card, as tall as its rows (the screen around it scrolls). On a narrow window (narrower
// than 580, the window's width, not the table's) a table drops its figure columns and writes the
// figures as further lines of its first cell.
#pragma once

#include "cashup/cashup_breakdown.h"
#include "db/box.h"
#include "manage/list_pager.h"
#include "shell/screen_context.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFrame>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QTableView;

namespace vantro {

template <class T> class RecordIndex;
class ColumnFit;
class VButtonIcon;
class VTextFieldCurrencyCashup;
struct Basket;
struct CashUp;
struct CashUpLine;
struct Tender;

struct CashUpTableLine {
    QString text;
    bool bold = false;
    QColor color{}; // invalid: the theme's text colour
};

struct CashUpTableCell {
    std::vector<CashUpTableLine> lines;
    bool numeric = false; // right-aligned
    // The lines joined by "\n".
    QString text() const;
};
using CashUpTableRow = std::vector<CashUpTableCell>;

struct CashUpTableColumn {
    QString heading;
    bool numeric = false;
    bool whole = false; // a date: never cut (nor are numeric columns); other texts give way
};

class CashUpTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { LinesRole = Qt::UserRole + 1 };
    using QAbstractTableModel::QAbstractTableModel;

    // A content of the same shape as before replaces the cells in place (widgets placed on the
    // cells stay); another shape resets the model. True when it reset.
    bool setContent(std::vector<CashUpTableColumn> columns, std::vector<CashUpTableRow> rows);
    const std::vector<CashUpTableColumn> &columns() const { return m_columns; }
    const CashUpTableCell &cell(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<CashUpTableColumn> m_columns;
    std::vector<CashUpTableRow> m_rows;
};

// What the three tables share: the card, the view, the painting of the cells and the height.
class CashUpTable : public QFrame {
    Q_OBJECT
public:
    static constexpr int kNarrowWidth = 580;

    CashUpTableModel &model() const { return *m_model; }
    QTableView *view() const { return m_view; }
    // The columns' sizing (measured again once cell widgets are placed).
    ColumnFit &columnFit() const { return *m_fit; }
    // Narrower than 580 as of the last layout.
    bool isNarrow() const { return m_narrow; }
    // Reads the window's width again (the table does so whenever it is resized or shown).
    void readWidth();

protected:
    explicit CashUpTable(QWidget *parent);
    // Makes the rows again; called when the window's narrowness changes.
    virtual void rebuild() = 0;
    // True when the model reset.
    bool setContent(std::vector<CashUpTableColumn> columns, std::vector<CashUpTableRow> rows);
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitHeight();

    CashUpTableModel *m_model;
    QTableView *m_view;
    ColumnFit *m_fit = nullptr;
    bool m_narrow = false;
};

// The cash split of a cash-up: cash (sales and tips) and petty cash in cents.
class VTableCashUpBreakdown : public CashUpTable {
    Q_OBJECT
public:
    explicit VTableCashUpBreakdown(QWidget *parent = nullptr);
    void setValues(const CashUpBreakdown &values);

protected:
    void rebuild() override;

private:
    CashUpBreakdown m_values;
};

// One page of covered tenders, each with its basket's status and document number. Draws nothing
// (hidden) for an empty page. A tender whose basket is not stored reads "Sale" alone.
class VTableCashUpTenders : public CashUpTable {
    Q_OBJECT
public:
    // The registry must outlive the table.
    explicit VTableCashUpTenders(StoreRegistry &registry, QWidget *parent = nullptr);
    ~VTableCashUpTenders() override;
    void setTenders(std::vector<std::shared_ptr<Tender>> tenders);

protected:
    void rebuild() override;

private:
    std::unique_ptr<RecordIndex<Basket>> m_baskets;
    std::vector<std::shared_ptr<Tender>> m_tenders;
};

// The lines of a completed cash-up as read from the line box at each redraw: one row per line in
// box order (tender, counted, expected, difference) and a total row; below 580 one column with the
// figures as lines ("Counted: ", "Expected: ", "Difference: "; the total row without the counted
// sum). A cash-up no longer stored draws nothing (hidden).
class VTableCashUpDetail : public CashUpTable {
    Q_OBJECT
public:
    // The registry must outlive the table.
    VTableCashUpDetail(StoreRegistry &registry, std::shared_ptr<CashUp> cashUp, QWidget *parent = nullptr);
    ~VTableCashUpDetail() override;
    void redraw();

protected:
    void rebuild() override;

private:
    StoreRegistry &m_registry;
    std::shared_ptr<CashUp> m_cashUp;
};

// The figures under a cash-up's details: "CASH BREAKDOWN" with the split of its cash,
// "TRANSACTIONS" with one page of its tenders (twenty to a page), the total of all of them and the
// pager ("Page n of m" between a back and a forward arrow).
class CashUpTenderFigures : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    // The registry must outlive the widget.
    explicit CashUpTenderFigures(StoreRegistry &registry, QWidget *parent = nullptr);

    void setBreakdown(const CashUpBreakdown &breakdown);
    // The page stays where it can.
    void setTenders(std::vector<std::shared_ptr<Tender>> tenders);
    const std::vector<std::shared_ptr<Tender>> &tenders() const { return m_tenders; }
    const ListPager &pager() const { return m_pager; }
    VTableCashUpBreakdown *breakdownTable() const { return m_breakdownTable; }
    VTableCashUpTenders *tendersTable() const { return m_tendersTable; }
    void nextPage();
    void previousPage();
    // The tables read the window's width again.
    void readWidth();

private:
    void showPage();

    std::vector<std::shared_ptr<Tender>> m_tenders;
    ListPager m_pager{kPageSize};
    VTableCashUpBreakdown *m_breakdownTable = nullptr;
    VTableCashUpTenders *m_tendersTable = nullptr;
    QLabel *m_total = nullptr;
    VButtonIcon *m_pageBack = nullptr;
    VButtonIcon *m_pageForward = nullptr;
    QLabel *m_pageText = nullptr;
};

// The first cash-up at step 2 in box order, or none.
std::shared_ptr<CashUp> overviewCashUp(const db::Box<CashUp> &cashUps);
// The lines of the cash-up in box order.
std::vector<std::shared_ptr<CashUpLine>> cashUpLinesOf(const db::Box<CashUpLine> &lines,
                                                       const CashUp &cashUp);

// The lines of the cash-up at step 2, one row per line and a total row; the counted amounts are
// fields, taken on Enter. With "blind_cashup" on only the tender and the counted amount show.
// A line of a tender type that is no longer stored hides the table; after the frame the table
// calls onTenderTypesChanged and shows a warning. Redraws when the cash-up, tender-type or
// general-setting store notifies.
class VTableCashUp : public CashUpTable {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onTenderTypesChanged;
        std::function<void()> onAmountChanged; // after an edited amount was stored
    };
    // The context must outlive the table.
    VTableCashUp(const ScreenContext &context, Callbacks callbacks, QWidget *parent = nullptr);
    ~VTableCashUp() override;

    void redraw();
    // The counted field of line `row`, or null.
    VTextFieldCurrencyCashup *countedField(int row) const;
    // What a submitted counted field does: a number (any sign) becomes the line's counted amount,
    // to the cent; other text changes nothing.
    void submitCounted(int row, const QString &text);
    bool isBlind() const { return m_blind; }

protected:
    void rebuild() override;

private:
    void tenderTypesGone();

    ScreenContext m_context;
    Callbacks m_callbacks;
    std::vector<std::shared_ptr<CashUpLine>> m_lines;
    std::vector<VTextFieldCurrencyCashup *> m_fields;
    bool m_blind = false;
    bool m_checkPending = false;
};

} // namespace vantro
