/*
 * Draws the summary of one stock take and keeps it current from two sides. The constructor builds
 * the widgets and takes the first figures from the store's totals, and the metrics stream then
 * replaces m_metrics whenever it pushes. Both ways end in showFigures, which writes the texts,
 * hides what the setting or the screen leaves out and calls arrange to lay the remaining boxes out
 * again. The bar goes its own way: refresh works out its share from line totals, so a stream value
 * does not move it.
 */
#include "stocktake/stocktake_count_overview.h"

#include "blocs/general_setting_bloc.h"
#include "blocs/store_registry.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "manage/manage_label.h"
#include "models/stocktake.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vantro {

namespace stocktake_overview_detail {

constexpr QRgb kProgressOrange = 0xFFFF9800;
constexpr QRgb kPausedBlue = 0xFF2196F3;
constexpr QRgb kCompleteGreen = 0xFF4CAF50;

QColor statusColor(std::optional<qint64> status) {
    // An empty optional equals neither constant, so a missing stock take or status takes the last
    // return, the same as a finished one. stockTakeStatusText chooses in the same order, which
    // keeps colour and text in step.
    if (status == kStockTakeInProgress)
        return QColor(kProgressOrange);
    if (status == kStockTakePaused)
        return QColor(kPausedBlue);
    return QColor(kCompleteGreen);
}

// The bar: the primary colour at 20 % over the whole width, filled from the left to the share.
class OverviewBar : public QWidget {
public:
    explicit OverviewBar(QWidget *parent)
        : QWidget(parent) {
        setFixedHeight(10);
    }
    void setShare(double share) {
        // The share is held within 0 to 1, so the filled part cannot run past the end of the bar.
        m_share = std::clamp(share, 0.0, 1.0);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QColor primary = ThemeService::current().primary;
        painter.setBrush(withOpacity(primary, 0.2));
        painter.drawRoundedRect(rect(), 5, 5);
        // Nothing is filled at a share of 0. Otherwise the width is a plain fraction: a bar 400
        // wide with a share of 0.25 is filled for 100 pixels from the left.
        if (m_share > 0.0) {
            painter.setBrush(primary);
            painter.drawRoundedRect(QRectF(0, 0, width() * m_share, height()), 5, 5);
        }
    }

private:
    double m_share = 0.0;
};

} // namespace stocktake_overview_detail

QString stockTakeFigureText(double value) {
    // The format is fixed at two decimals, so 12 becomes "12.00" and 12.345678 becomes "12.35".
    return QString::number(value, 'f', 2);
}

QString stockTakeLastFigureLabel(double progress, double difference) {
    // Progress decides first and the sign of the difference second. Progress 99.5 gives
    // "Remaining" whatever the difference; progress 100 gives "Under By" for -3 and "Over By" for
    // 0 or 4.
    if (std::isnan(progress) || progress >= 100.0)
        return std::isnan(difference) || difference >= 0.0 ? QStringLiteral("Over By")
                                                           : QStringLiteral("Under By");
    return QStringLiteral("Remaining");
}

QString stockTakeStatusText(std::optional<qint64> status) {
    if (status == kStockTakeInProgress)
        return QStringLiteral("In Progress");
    if (status == kStockTakePaused)
        return QStringLiteral("Paused");
    return QStringLiteral("Complete");
}

// The order of the steps matters: the widgets come first because refresh writes into them, and the
// stream is connected before updateMetrics is called, so that a value pushed during that call
// already arrives. The stock take may be null; the panel then shows default figures and an empty
// start time.
StockTakeCountOverview::StockTakeCountOverview(StoreRegistry &registry, std::shared_ptr<StockTake> stockTake,
                                               bool hideProgress, QWidget *parent)
    : QWidget(parent)
    , m_registry(registry)
    , m_stockTake(std::move(stockTake))
    , m_hideProgress(hideProgress) {
    setObjectName(QStringLiteral("StockTakeCountOverview"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_header = new QWidget(this);
    auto *header = new QVBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(4);
    auto *headingRow = new QHBoxLayout;
    headingRow->setSpacing(10);
    headingRow->addWidget(manageLabel(QStringLiteral("Overview"), 16, QFont::DemiBold, m_header));
    m_chip = new QLabel(m_header);
    m_chip->setObjectName(QStringLiteral("stockTakeStatusChip"));
    headingRow->addWidget(m_chip);
    headingRow->addStretch();
    header->addLayout(headingRow);
    m_started = new QLabel(m_header);
    m_started->setObjectName(QStringLiteral("stockTakeStarted"));
    header->addWidget(m_started);

    m_figures = new QWidget(this);
    m_grid = new QGridLayout(m_figures);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(28);
    m_grid->setVerticalSpacing(10);
    // These names only go into the object names. Their order fixes the indexes 0 to 4 by which
    // showFigures addresses the boxes, so a new figure belongs at the end or the indexes must
    // change with it.
    const char *names[] = {"Progress", "Accuracy", "Expected", "Actual", "Last"};
    for (const char *name : names) {
        Figure figure;
        figure.box = new QWidget(m_figures);
        auto *column = new QVBoxLayout(figure.box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        figure.label = new QLabel(figure.box);
        figure.label->setObjectName(QStringLiteral("stockTakeFigureLabel%1").arg(QLatin1String(name)));
        figure.value = manageLabel(QString(), 14, QFont::Bold, figure.box);
        figure.value->setObjectName(QStringLiteral("stockTakeFigure%1").arg(QLatin1String(name)));
        column->addWidget(figure.label);
        column->addWidget(figure.value);
        m_figureBoxes.push_back(figure);
    }
    // Four labels are fixed. The fifth depends on the figures and is set in showFigures.
    m_figureBoxes[0].label->setText(QStringLiteral("Progress"));
    m_figureBoxes[1].label->setText(QStringLiteral("Accuracy"));
    m_figureBoxes[2].label->setText(QStringLiteral("Expected"));
    m_figureBoxes[3].label->setText(QStringLiteral("Actual"));

    auto *top = new QBoxLayout(QBoxLayout::LeftToRight);
    top->setSpacing(16);
    top->addWidget(m_header);
    top->addWidget(m_figures);
    // This must stay the first item of the layout, because arrange fetches it with itemAt(0) and
    // casts it to a box layout.
    layout->addLayout(top);

    m_bar = new stocktake_overview_detail::OverviewBar(this);
    m_bar->setObjectName(QStringLiteral("stockTakeProgressBar"));
    m_bar->setVisible(!m_hideProgress);
    layout->addWidget(m_bar);

    auto &store = registry.get<StockTakeBloc>();
    connect(&store.stockTakeMetricsStream(), &StockTakeMetricsStream::pushed, this,
            [this](const StockTakeMetrics &metrics) {
                m_metrics = metrics;
                m_fromStream = true;
                showFigures();
            });
    // Gives the panel figures to show straight away, before the stream has delivered anything.
    if (m_stockTake)
        m_metrics = store.totalsOf(*m_stockTake).metrics();
    refresh();
    // The stream then carries this stocktake's figures.
    if (m_stockTake)
        store.updateMetrics(m_stockTake);
}

void StockTakeCountOverview::refresh() {
    const QColor chipColor =
        stocktake_overview_detail::statusColor(m_stockTake ? m_stockTake->status : std::nullopt);
    m_chip->setText(stockTakeStatusText(m_stockTake ? m_stockTake->status : std::nullopt));
    // The outline in the status's colour, the label in its text tone.
    m_chip->setStyleSheet(QStringLiteral("QLabel { color: %2; border: 1px solid %1; border-radius: 10px;"
                                         " padding: 2px 10px; }")
                              .arg(chipColor.name(), textTone(chipColor, ThemeService::current()).name()));
    // Without a time the label is emptied, not left with the text of an earlier refresh.
    const std::optional<QDateTime> created = m_stockTake ? m_stockTake->createdAt : std::nullopt;
    m_started->setText(created ? created->toString(QStringLiteral("yyyy-MM-dd 'at' HH:mm:ss")) : QString());
    if (!m_hideProgress && m_stockTake) {
        // The lines as they are stored now, whatever the stream last carried.
        const StockTakeLineTotals totals = m_registry.get<StockTakeBloc>().totalsOf(*m_stockTake);
        // A stock take without lines would divide 0 by 0, so its share is set to 0. With 3 of 12
        // lines counted the share is 0.25.
        m_barShare = totals.lines == 0 ? 0.0 : double(totals.counted) / double(totals.lines);
        // The cast holds because the constructor makes m_bar as an OverviewBar and nothing
        // replaces it.
        static_cast<stocktake_overview_detail::OverviewBar *>(m_bar)->setShare(m_barShare);
    }
    showFigures();
}

void StockTakeCountOverview::showFigures() {
    // The setting is read at each call, so switching it takes effect at the next refresh or stream
    // value without making a new panel.
    const bool blind =
        m_registry.get<GeneralSettingBloc>().isSettingEnabled(QStringLiteral("blind_stocktake"));
    m_figureBoxes[0].value->setText(stockTakeFigureText(m_metrics.progress) + QLatin1Char('%'));
    m_figureBoxes[1].value->setText(stockTakeFigureText(m_metrics.accuracy) + QLatin1Char('%'));
    m_figureBoxes[2].value->setText(stockTakeFigureText(m_metrics.totalExpected));
    m_figureBoxes[3].value->setText(stockTakeFigureText(m_metrics.totalActual));
    m_figureBoxes[4].label->setText(stockTakeLastFigureLabel(m_metrics.progress, m_metrics.totalDifference));
    m_figureBoxes[4].value->setText(stockTakeFigureText(m_metrics.totalDifference));
    m_figureBoxes[0].box->setVisible(!m_hideProgress);
    m_figureBoxes[1].box->setVisible(!m_hideProgress);
    // A blind count hides what would give the expected stock away. The last figure is hidden too,
    // because the difference together with Actual would reveal it.
    m_figureBoxes[2].box->setVisible(!blind);
    m_figureBoxes[4].box->setVisible(!blind);
    const QColor faint = ThemeService::current().mutedText;
    for (const Figure &figure : m_figureBoxes)
        figure.label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(faint.name(QColor::HexArgb)));
    // Boxes may just have been shown or hidden, and the grid would otherwise keep gaps where
    // hidden ones stood.
    arrange();
}

void StockTakeCountOverview::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrange();
}

void StockTakeCountOverview::arrange() {
    // The width of the whole window decides, not that of the panel, so the switch comes at the
    // same window size wherever the panel sits.
    const bool stacked = window()->width() < kStackedBelowWidth;
    auto *top = static_cast<QBoxLayout *>(layout()->itemAt(0)->layout());
    top->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // The shown figures, wrapped: from the start edge when stacked, from the end edge beside the
    // header.
    std::vector<QWidget *> shown;
    // isHidden asks whether the box itself was hidden. isVisible would be false for all of them
    // while the panel is not yet on screen, and the grid would stay empty.
    for (const Figure &figure : m_figureBoxes)
        if (!figure.box->isHidden())
            shown.push_back(figure.box);
    // When stacked, 40 is taken off the window width and each figure is given 150: a window 500
    // wide has room for 460 / 150 = 3, so five figures stand as 3 and 2. A very narrow window
    // would give 0, which the lower bound raises to 1 because the loop below divides by it.
    const int perRow = stacked ? std::max(1, std::min(int(shown.size()), (window()->width() - 40) / 150))
                               : int(shown.size());
    // All boxes leave the grid first, the hidden ones too, so none keeps its cell from the former
    // arrangement.
    for (const Figure &figure : m_figureBoxes)
        m_grid->removeWidget(figure.box);
    // Row and column come from the running number: with 3 per row, box 4 goes to row 1, column 1,
    // counted from 0.
    for (int i = 0; i < int(shown.size()); ++i)
        m_grid->addWidget(shown[size_t(i)], i / std::max(1, perRow), i % std::max(1, perRow));
    for (int c = 0; c < 6; ++c)
        m_grid->setColumnStretch(c, 0);
    top->setAlignment(m_figures, stacked ? Qt::AlignLeft : Qt::AlignRight);
    m_stacked = stacked;
}

} // namespace vantro
