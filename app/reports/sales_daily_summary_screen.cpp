/*
 * Shows one store's sales per day in a table that is rebuilt for each answer. The days and totals
 * start as empty objects, so a table stands before the first answer. A later answer is checked,
 * moved into these two objects and shown by a new table in the same holder, which stays the
 * screen's body throughout.
 */
#include "reports/sales_daily_summary_screen.h"

#include "platform/errors.h"
#include "platform/json.h"
#include "reports/report_parts.h"
#include "reports/v_table_sales_daily_summary.h"

#include <QVBoxLayout>

namespace vantro {

SalesDailySummaryScreen::SalesDailySummaryScreen(const ScreenContext &context, QString periodStart,
                                                 QString periodEnd, QWidget *parent)
    : ReportScreen(context, ReportKind::saleDailySummary, std::move(periodStart), std::move(periodEnd),
                   parent)
    , m_holder(new QWidget)
    , m_days(std::make_unique<Json>(Json::object()))
    , m_totals(std::make_unique<Json>(Json::object())) {
    setObjectName(QStringLiteral("salesDailySummaryScreen"));
    setChosenStore(signedInStore());
    addStoreFilter(chosenStore().isEmpty() ? QStringLiteral("Select...") : signedInStoreName(), false);
    // showTable() inserts into this layout, so it must be installed before the first call. The
    // stretch stays below the table.
    auto *layout = new QVBoxLayout(m_holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    m_holder->setObjectName(QStringLiteral("salesDailySummaryBody"));
    showTable();
    setBody(m_holder);
    refresh();
}

SalesDailySummaryScreen::~SalesDailySummaryScreen() = default;

const Json &SalesDailySummaryScreen::days() const {
    return *m_days;
}

const Json &SalesDailySummaryScreen::totals() const {
    return *m_totals;
}

ReportInputs SalesDailySummaryScreen::requestInputs() const {
    return singleStoreInputs();
}

void SalesDailySummaryScreen::takeAnswer(Json answer) {
    if (!answer.is_object())
        throw TypeError(QStringLiteral("The sales daily summary is not an object"));
    const Json *days = reportObjectMember(answer, "days", "answer's");
    const Json *totals = reportObjectMember(answer, "totals", "answer's");
    if (!days || !totals)
        throw TypeError(QStringLiteral("The sales daily summary lacks its days or totals"));
    // The days are an object, and the loop visits its values. All checks come before the moves
    // below, so an answer that fails one leaves the shown days, totals and table as they were.
    for (const Json &day : *days) {
        if (!day.is_object())
            throw TypeError(QStringLiteral("A day of the sales daily summary is not an object"));
        // Called for its check of the kind alone; the result is not needed here.
        reportObjectMember(day, "tenders", "day's");
    }
    reportObjectMember(*totals, "tenders", "totals'");
    *m_days = std::move(answer["days"]);
    *m_totals = std::move(answer["totals"]);
    showTable();
    refreshContent();
}

void SalesDailySummaryScreen::showTable() {
    auto *table = new VTableSalesDailySummary(*m_days, *m_totals, m_holder);
    // On the first call m_table is null and this does nothing. Later it also takes the old table
    // out of the layout, so index 0 is again the place above the stretch.
    delete m_table;
    m_table = table;
    // The table is as high as its rows (less, scrolling, in a lower body): it stands at the top of
    // the report, the rest of the body under it.
    auto *column = static_cast<QVBoxLayout *>(m_holder->layout());
    column->insertWidget(0, table, 1);
    // Before the screen has been laid out there is no width to measure rows by; applyWidth() sets
    // the heights when a width comes.
    if (laidOutWidth() > 0)
        applyRowHeights(*table, laidOutWidth());
}

bool SalesDailySummaryScreen::hasRows() const {
    return true;
}

QString SalesDailySummaryScreen::dataForLog() const {
    return fromStd(m_days->dump());
}

void SalesDailySummaryScreen::applyWidth(int width) {
    applyRowHeights(*m_table, width);
}

} // namespace vantro
