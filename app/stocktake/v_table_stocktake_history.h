// The table of the stocktake list: one page of stocktakes, one row each, laid out by the window's
// width. Below 600 one column holds the title, the type and status chips and the Expected and
// Actual lines; from 600 the Status and Type chips have columns of their own; from 1200 so do
// Expected and Actual (right-aligned, two decimals). A tap on a row hands its stocktake over.
#pragma once

#include "components/page_table.h"
#include "components/status_info.h"

#include <QDateTime>
#include <QTableView>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantro {

struct StockTake;

// 0 "In Progress" in orange, 2 "Paused" in blue, any other value "Complete" in green.
StatusInfo stockTakeStatusInfo(std::optional<qint64> status);
// 1 "Partial", any other value "Full", both in grey.
StatusInfo stockTakeTypeInfo(std::optional<qint64> type);
// The update time as "2025-03-14 at 16:05:12" (local time); empty without one.
QString stockTakeUpdateTimeText(const std::optional<QDateTime> &updatedAt);
// "Stock Take - " and the update time; "Stock Take" without one.
QString stockTakeTitle(const StockTake &stockTake);

enum class StockTakeHistoryLayout { narrow, medium, wide };

class StockTakeHistoryModel : public PageTableModel<std::shared_ptr<StockTake>, StockTakeHistoryLayout> {
    Q_OBJECT
public:
    using Layout = StockTakeHistoryLayout;
    enum Role { StatusRole = Qt::UserRole + 1, TypeRole, ExpectedRole, ActualRole };

    explicit StockTakeHistoryModel(QObject *parent = nullptr);

    void setStockTakes(std::vector<std::shared_ptr<StockTake>> page) { resetRows(std::move(page)); }
    void setLayout(Layout layout) { resetLayout(layout); }
    const std::vector<std::shared_ptr<StockTake>> &stockTakes() const { return rows(); }

    // Display: the title, the chips' labels, the figures with two decimals; the roles give the
    // chips (StatusInfo) and the figure lines of the first column.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int columnsIn(Layout layout) const override;
};

class VTableStockTakeHistory : public QTableView {
    Q_OBJECT
public:
    static constexpr int kMediumFromWidth = 600;
    static constexpr int kWideFromWidth = 1200;

    using OnTap = std::function<void(const std::shared_ptr<StockTake> &)>;

    explicit VTableStockTakeHistory(OnTap onTap, QWidget *parent = nullptr);

    void setStockTakes(std::vector<std::shared_ptr<StockTake>> page);
    StockTakeHistoryModel &historyModel() const { return *m_model; }
    // Reads the window's width again (done whenever the table is resized or shown).
    void updateLayout();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitColumns();

    OnTap m_onTap;
    StockTakeHistoryModel *m_model;
};

} // namespace vantro
