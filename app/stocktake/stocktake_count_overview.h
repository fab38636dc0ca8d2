// The summary panel over a stocktake's count and detail: its status chip, the time it started (or
// was last refreshed), its figures and, on the count screen, a bar of counted lines.
//
// The figures are the store's (stockTakeMetricsOf); until the store's metrics stream has brought
// this panel a value they are worked out here from the line box, afterwards the latest value of the
// stream is shown. The bar always counts the lines itself. "blind_stocktake" leaves out Expected
// and the last figure.
#pragma once

#include "blocs/stock_take_bloc.h"

#include <QWidget>
#include <memory>
#include <optional>

class QGridLayout;
class QLabel;

namespace vantro {

class StoreRegistry;
struct StockTake;

// Whole numbers for the text of a figure and the label of the last one.
QString stockTakeFigureText(double value);
// "Over By" or "Under By" once every line is counted (a progress that is not a number counts as
// complete, a difference that is not a number as 0 or more), "Remaining" before.
QString stockTakeLastFigureLabel(double progress, double difference);
// The chip's text by status: 0 "In Progress", 2 "Paused", any other value "Complete".
QString stockTakeStatusText(std::optional<qint64> status);

class StockTakeCountOverview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStackedBelowWidth = 960; // header above the figures below this window width

    // Asks the store for the stocktake's figures (updateMetrics) as it is made. The registry must
    // outlive the panel.
    StockTakeCountOverview(StoreRegistry &registry, std::shared_ptr<StockTake> stockTake, bool hideProgress,
                           QWidget *parent = nullptr);

    // Reads the stocktake, the setting and the line counts again.
    void refresh();
    const StockTakeMetrics &shownMetrics() const { return m_metrics; }
    bool hasStreamValue() const { return m_fromStream; }
    // The bar's share, from the lines counted here: 0 to 1.
    double barShare() const { return m_barShare; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showFigures();
    void arrange();

    StoreRegistry &m_registry;
    std::shared_ptr<StockTake> m_stockTake;
    bool m_hideProgress;
    StockTakeMetrics m_metrics;
    bool m_fromStream = false;
    double m_barShare = 0.0;
    bool m_stacked = false;

    QLabel *m_chip = nullptr;
    QLabel *m_started = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_figures = nullptr;
    QGridLayout *m_grid = nullptr;
    QWidget *m_bar = nullptr;
    struct Figure {
        QWidget *box;
        QLabel *label;
        QLabel *value;
    };
    std::vector<Figure> m_figureBoxes; // Progress, Accuracy, Expected, Actual, the last one
};

} // namespace vantro
