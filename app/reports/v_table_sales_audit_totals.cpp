#include "reports/v_table_sales_audit_totals.h"

#include "components/theme/theme_service.h"
#include "platform/json.h"
#include "reports/report_parts.h"
#include "reports/report_values.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

namespace vantro {

namespace {

QTableView *auditTotalsView(ReportTableModel *model, QWidget *parent) {
    auto *view = new QTableView(parent);
    view->setModel(model);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setFixedHeight(50);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(44);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFocusPolicy(Qt::NoFocus);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    return view;
}

} // namespace

VTableSalesAuditTotals::VTableSalesAuditTotals(const QString &storeName, const Json &totals, QWidget *parent)
    : QFrame(parent)
    , m_model(new ReportTableModel({{QStringLiteral("Grand Total"), false, 200},
                                    {QString(), false, 80},
                                    {QStringLiteral("Qty"), true, 80},
                                    {QStringLiteral("Discount"), true, 80},
                                    {QStringLiteral("Cost"), true, 80},
                                    {QStringLiteral("Sell Excl"), true, 80},
                                    {QStringLiteral("VAT"), true, 80},
                                    {QStringLiteral("Sell"), true, 80},
                                    {QStringLiteral("GP Amount"), true, 80},
                                    {QStringLiteral("GP %"), true, 80}},
                                   this)) {
    setObjectName(QStringLiteral("salesAuditTotals"));
    QStringList cells{storeName, QString()};
    // As sent; a figure the back end left out shows as 0.00.
    for (const char *key : {"qty", "discount", "cost", "sell_excl", "vat", "sell", "gp_amount"})
        cells << shownAsSent(reportMember(totals, key), QStringLiteral("0.00"));
    cells << formatPercentAsSent(reportMember(totals, "gp_percent"));
    m_model->setRows({{cells, true}});

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    m_names = auditTotalsView(m_model, this);
    m_names->setObjectName(QStringLiteral("salesAuditTotalsNames"));
    m_names->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_figures = auditTotalsView(m_model, this);
    m_figures->setObjectName(QStringLiteral("salesAuditTotalsFigures"));
    m_figures->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const int width = m_model->columns()[size_t(column)].width;
        m_names->setColumnWidth(column, width);
        m_figures->setColumnWidth(column, width);
        m_names->setColumnHidden(column, column >= 2);
        m_figures->setColumnHidden(column, column < 2);
    }
    m_names->setFixedWidth(280);
    layout->addWidget(m_names);
    layout->addWidget(m_figures, 1);
    setFixedHeight(kHeight);
}

void VTableSalesAuditTotals::paintEvent(QPaintEvent *) {
    const Theme &theme = ThemeService::current();
    QPainter painter(this);
    painter.setPen(theme.divider);
    painter.setBrush(theme.cardColor);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace vantro
