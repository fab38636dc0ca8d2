// The table of the cash-up history: one page of completed cash-ups, one row each: the title
// ("Cash Up - " and the date text), the type chip in grey ("Store", or "Cashier (" the cashier's
// names ")") and the status chip from the difference ("Over", "Complete", "Under"). Narrower than
// 580 (the window's width) the status column goes and its chip stands under the title. A tap on a
// row hands its cash-up over. The rows are painted: no widget per row.
#pragma once

#include "components/page_table.h"
#include "components/status_info.h"

#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

namespace vantro {

class StoreRegistry;
struct CashUp;
struct User;

// "Cash Up - 2024-05-01 at 13:45:12"; "Cash Up" without a createdAt.
QString cashUpHistoryTitle(const CashUp &cashUp);
// "Store" for type 0; otherwise "Cashier (" first name, a blank, surname ")" of the cash-up's
// user, or "Cashier" alone when that user is not stored.
StatusInfo cashUpTypeChip(const CashUp &cashUp, const User *user);
// From the difference in cents (absent counts as 0).
StatusInfo cashUpStatusChip(const CashUp &cashUp);
// The chip beside the result of a cash-up completed on this till that has not reached the back end.
StatusInfo cashUpNotSentChip();

struct CashUpHistoryRow {
    std::shared_ptr<CashUp> cashUp;
    QString title;
    StatusInfo type;
    StatusInfo status;
    bool notSent = false; // completed on this till, not yet accepted by the back end
};

// Its layout: narrow (without the status column) or not.
class CashUpHistoryModel : public PageTableModel<CashUpHistoryRow> {
    Q_OBJECT
public:
    enum Role { TypeRole = Qt::UserRole + 1, StatusRole };
    using Row = CashUpHistoryRow;

    explicit CashUpHistoryModel(QObject *parent = nullptr);

    void setRows(std::vector<Row> rows) { resetRows(std::move(rows)); }
    void setNarrow(bool narrow) { resetLayout(narrow); }
    bool isNarrow() const { return layout(); }

    // Display: the title and the chips' labels; the roles give the chips (StatusInfo).
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int columnsIn(bool narrow) const override { return narrow ? 2 : 3; }
};

class VTableCashUpHistory : public QTableView {
    Q_OBJECT
public:
    static constexpr int kNarrowWidth = 580;
    using OnTap = std::function<void(const std::shared_ptr<CashUp> &)>;

    // The registry (for the cashiers' names) must outlive the table.
    VTableCashUpHistory(StoreRegistry &registry, OnTap onTap, QWidget *parent = nullptr);

    void setCashUps(const std::vector<std::shared_ptr<CashUp>> &page);
    CashUpHistoryModel &historyModel() const { return *m_model; }
    // Reads the window's width again (done whenever the table is resized or shown).
    void updateLayout();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitColumns();

    StoreRegistry &m_registry;
    OnTap m_onTap;
    CashUpHistoryModel *m_model;
};

} // namespace vantro
