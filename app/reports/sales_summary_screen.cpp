/*
 * Shows the sales summary for one store or for all of them. The constructor builds the filter and
 * the table, then starts the first fetch. takeAnswer checks an answer, keeps its two parts in
 * m_sites and m_totals and fills the table from them; hasRows and dataForLog read the same two
 * members.
 */
#include "reports/sales_summary_screen.h"

#include "platform/errors.h"
#include "platform/json.h"
#include "reports/report_parts.h"
#include "reports/v_table_sales_summary.h"

namespace vantro {

SalesSummaryScreen::SalesSummaryScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                                       QWidget *parent)
    : ReportScreen(context, ReportKind::saleSummary, std::move(periodStart), std::move(periodEnd), parent)
    , m_table(new VTableSalesSummary)
    , m_sites(std::make_unique<Json>(Json::array()))
    , m_totals(std::make_unique<Json>(Json::object())) {
    setObjectName(QStringLiteral("salesSummaryScreen"));
    addStoreFilter(QStringLiteral("All Stores"), true);
    setBody(m_table);
    refresh();
}

SalesSummaryScreen::~SalesSummaryScreen() = default;

const Json &SalesSummaryScreen::sites() const {
    return *m_sites;
}

const Json &SalesSummaryScreen::totals() const {
    return *m_totals;
}

// The checks run before the first move, so an answer that throws here leaves the stored report and
// the table as they were. The sites and totals pointers look into answer and are not used once its
// members are moved out.
void SalesSummaryScreen::takeAnswer(Json answer) {
    if (!answer.is_object())
        throw TypeError(QStringLiteral("The sales summary is not an object"));
    const Json *sites = reportListMember(answer, "sites", "answer's");
    const Json *totals = reportObjectMember(answer, "totals", "answer's");
    if (!sites || !totals)
        throw TypeError(QStringLiteral("The sales summary lacks its sites or totals"));
    for (const Json &site : *sites)
        reportTextMember(site, "site_name", "store's");
    *m_sites = std::move(answer["sites"]);
    *m_totals = std::move(answer["totals"]);
    m_table->setReport(*m_sites, *m_totals);
    refreshContent();
}

bool SalesSummaryScreen::hasRows() const {
    return !m_sites->empty();
}

QString SalesSummaryScreen::dataForLog() const {
    return fromStd(m_sites->dump()) + QLatin1Char('\n') + fromStd(m_totals->dump());
}

void SalesSummaryScreen::applyWidth(int width) {
    applyRowHeights(*m_table, width);
}

} // namespace vantro
