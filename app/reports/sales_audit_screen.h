// The sales audit report: every sale of the period, store by store, with its lines, tenders and
// the stores' totals. It opens on the signed-in store (a filtered first request); the store
// filter's hint is that store's name, "All Stores" when there is none.
#pragma once

#include "reports/report_shapes.h"

#include <memory>

namespace vantro {

class SalesAuditBody;

class SalesAuditScreen : public ListReportScreen<SalesAuditBody> {
    Q_OBJECT
public:
    SalesAuditScreen(const ScreenContext &context, QString periodStart, QString periodEnd,
                     QWidget *parent = nullptr);
    ~SalesAuditScreen() override;

    // The last answer's store entries, their baskets sorted (empty at start).
    const Json &stores() const { return m_data.get(); }
    const QString &chosenStoreName() const { return m_chosenStoreName; }

protected:
    void takeAnswer(Json answer) override;

private:
    QString m_chosenStoreName;
};

} // namespace vantro
