// The sales table of the history: one page of finished baskets (sales, refunds, voids, account
// payments and pay-outs) with the document number, time, cashier, customer, kind and total.
//
// The columns follow the width of the whole window, not of the table: from 1200 all six (sized by
// their content, components/column_fit.h), from 400
// "Sale" and "Transaction" (the date, cashier, customer and total then stand as lines under the
// number), below 400 "Sale" alone with the kind beside the number. A basket the back end has not
// confirmed carries an orange upload mark before its number. Tapping a row opens the sale detail;
// no row is ever selected. The cashier and customer are looked up again whenever the baskets are
// handed over or the user or community box has changed; the table does not listen to the stores.
#pragma once

#include "shell/screen_context.h"
#include "components/status_info.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>
#include <memory>
#include <optional>
#include <vector>

namespace vantro {

struct Basket;
class ColumnFit;
class StoreRegistry;

namespace sales_table {

enum class Layout { wide, narrow, veryNarrow };

inline constexpr int kWideWidth = 1200;
inline constexpr int kNarrowWidth = 400;

Layout layoutFor(int windowWidth);
QStringList headings(Layout layout);

// The table's status texts and colours: 1 "Basket" grey, 2 "Parked" blue, 3 "Sale" green,
// 4 "Void" deep orange, 5 "Account Payment" teal, 6 "Petty Cash" indigo, anything else (or none)
// "Basket" black. Made afresh on every call.
StatusInfo statusInfo(std::optional<qint64> status);
// The kind shown in the pill: "Refund" in orange for a sale with a negative excl, else statusInfo.
StatusInfo transactionInfo(const Basket &basket);
// "2024-03-01 at 14:30:00" in local time; empty without updatedAt.
QString dateText(const Basket &basket);
// incl with two decimals; "0.0" without incl.
QString inclText(const Basket &basket);

// What the model hands the delegate and tests, besides the display text of each cell.
enum Role {
    BasketRole = Qt::UserRole + 1, // QVariant of the row's index into baskets()
    UnsyncedRole,                  // bool, first cell
    DocumentRole,                  // the document number, first cell
    PillTextRole,                  // the kind, on the cell that shows the pill
    PillColorRole,                 // its colour
    DetailLinesRole,               // QStringList under the number in the narrow layouts
};

} // namespace sales_table

class SalesTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SalesTableModel(StoreRegistry &registry, QObject *parent = nullptr);
    ~SalesTableModel() override;

    void setBaskets(std::vector<std::shared_ptr<Basket>> baskets);
    const std::vector<std::shared_ptr<Basket>> &baskets() const { return m_baskets; }
    void setLayout(sales_table::Layout layout);
    sales_table::Layout layout() const { return m_layout; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row;
    struct Names;
    void buildRows();

    StoreRegistry &m_registry;
    std::vector<std::shared_ptr<Basket>> m_baskets;
    std::vector<Row> m_rows;
    std::unique_ptr<Names> m_names;
    sales_table::Layout m_layout = sales_table::Layout::wide;
};

class VTableSales : public QTableView {
    Q_OBJECT
public:
    // The context's stores and services must outlive the table; it opens the sale detail.
    explicit VTableSales(const ScreenContext &context, QWidget *parent = nullptr);
    ~VTableSales() override;

    // The baskets to show, in the order given.
    void setBaskets(std::vector<std::shared_ptr<Basket>> baskets);
    SalesTableModel &salesModel() const { return *m_model; }
    sales_table::Layout layoutMode() const { return m_model->layout(); }
    // The row under the mouse pointer, -1 for none.
    int hoveredRow() const { return m_hoveredRow; }
    // Reads the window's width again (the table does so whenever it is resized or shown).
    void updateLayout();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void fitRows();
    // Which columns give way in that layout.
    void fitFor(sales_table::Layout layout);
    void open(const QModelIndex &index);

    ScreenContext m_context;
    SalesTableModel *m_model;
    ColumnFit *m_fit = nullptr;
    int m_hoveredRow = -1;
};

} // namespace vantro
