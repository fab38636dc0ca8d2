/*
 * Opens the report on the signed-in store and turns each answer into rows. The stores are checked,
 * moved to the heap and sorted, then the body builds rows that point into them and m_data takes
 * over that same object. Sorting must come before the rows, as it reorders the baskets they point
 * to.
 */
#include "reports/sales_audit_screen.h"

#include "platform/errors.h"
#include "platform/json.h"
#include "reports/report_parts.h"
#include "reports/sales_audit_body.h"

namespace vantro {

SalesAuditScreen::SalesAuditScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                                   QWidget *parent)
    : ListReportScreen(context, ReportKind::saleAudit, std::move(periodStart), std::move(periodEnd), parent) {
    setObjectName(QStringLiteral("salesAuditScreen"));
    setChosenStore(signedInStore());
    m_chosenStoreName = signedInStoreName();
    addStoreFilter(chosenStore().isEmpty() ? QStringLiteral("All Stores") : m_chosenStoreName, true);
    setBody(m_body);
    refresh();
}

// This body runs before the base classes' members are destroyed, so the stores in m_data still
// stand while the rows are dropped.
SalesAuditScreen::~SalesAuditScreen() {
    // The rows point into the stores.
    m_body->clearRows();
}

void SalesAuditScreen::takeAnswer(Json answer) {
    if (!answer.is_object())
        throw TypeError(QStringLiteral("The sales audit is not an object"));
    const Json *sites = reportMember(answer, "sites");
    if (!sites || !sites->is_array())
        throw TypeError(QStringLiteral("The sales audit lacks its sites"));
    SalesAuditBody::checkStores(*sites);
    auto stores = std::make_unique<Json>(std::move(answer["sites"]));
    SalesAuditBody::sortEntriesBaskets(*stores);
    m_body->setStores(*stores);
    m_data.replace(std::move(stores));
    refreshContent();
}

} // namespace vantro
