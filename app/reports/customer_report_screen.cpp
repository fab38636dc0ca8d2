/*
 * Runs the shared part of a report screen that is narrowed to one store and, if wished, one
 * customer. The filter's callback stores a guid, requestInputs adds it to the next request, and a
 * derived class hands the answer to takeCustomers or takeCustomerList. Both check the list before
 * anything is replaced, then pass through takeCheckedCustomers, which sorts, shows and only then
 * swaps the held list. The row test and the log text read that held list.
 */
#include "reports/customer_report_screen.h"

#include "platform/destroy_aside.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "platform/log.h"
#include "reports/report_parts.h"
#include "reports/sales_audit_body.h"

namespace vantro {

CustomerReportScreen::CustomerReportScreen(const ScreenContext &context, ReportKind kind, QString periodStart,
                                           QString periodEnd, QWidget *parent)
    : ReportScreen(context, kind, std::move(periodStart), std::move(periodEnd), parent)
    , m_customers(std::make_unique<Json>(Json::array())) {
    // The store filter's label is picked from chosenStore(), so the store has to be set first.
    setChosenStore(signedInStore());
    addStoreFilter(chosenStore().isEmpty() ? QStringLiteral("Select...") : signedInStoreName(), false);
    addCustomerFilter(QStringLiteral("All Customers"), true, {QStringLiteral("0"), QStringLiteral("2")},
                      [this](const std::optional<QString> &guid) { chooseCustomer(guid); });
}

CustomerReportScreen::~CustomerReportScreen() {
    destroyAside(std::move(m_customers));
}

const Json &CustomerReportScreen::customers() const {
    return *m_customers;
}

void CustomerReportScreen::chooseCustomer(const std::optional<QString> &guid) {
    debugLog(QStringLiteral("Selected customer with guid: ") + guid.value_or(QStringLiteral("null")));
    // Three forms of no choice end as one empty string, so the other methods need only test
    // isEmpty().
    if (!guid || guid->isEmpty() || *guid == QLatin1String("null"))
        m_chosenCustomer.clear();
    else
        m_chosenCustomer = *guid;
}

ReportInputs CustomerReportScreen::requestInputs() const {
    ReportInputs inputs = singleStoreInputs();
    if (!m_chosenCustomer.isEmpty())
        inputs.options.customerGuid = m_chosenCustomer;
    return inputs;
}

void CustomerReportScreen::beforeViewRequest() {
    const QString site =
        chosenStore().isEmpty() ? QStringLiteral("Default site") : QStringLiteral("Selected site");
    const QString customer = m_chosenCustomer.isEmpty() ? QStringLiteral("All customers")
                                                        : QStringLiteral("Selected customer (") +
                                                              m_chosenCustomer + QLatin1Char(')');
    debugLog(site + QStringLiteral(" - ") + customer);
}

const Json &CustomerReportScreen::customerList(const Json &answer, const char *what) {
    if (!answer.is_object())
        throw TypeError(QStringLiteral("The %1 is not an object").arg(QLatin1String(what)));
    const Json *list = reportMember(answer, "customers");
    if (!list || !list->is_array())
        throw TypeError(QStringLiteral("The %1 lacks its customers").arg(QLatin1String(what)));
    return *list;
}

void CustomerReportScreen::takeCustomers(Json answer, const char *what, void (*check)(const Json &customer),
                                         const std::function<void(const Json &customers)> &show) {
    // The list still sits inside the answer here, so a check that throws ends the call before the
    // answer is moved on or m_customers is touched.
    for (const Json &customer : customerList(answer, what))
        check(customer);
    takeCheckedCustomers(std::move(answer), show);
}

void CustomerReportScreen::takeCustomerList(Json answer, const char *what,
                                            void (*checkList)(const Json &customers),
                                            const std::function<void(const Json &customers)> &show) {
    checkList(customerList(answer, what));
    takeCheckedCustomers(std::move(answer), show);
}

void CustomerReportScreen::takeCheckedCustomers(Json answer,
                                                const std::function<void(const Json &customers)> &show) {
    // The list gets its own heap object, whose address survives the pointer swap below, so
    // references that show keeps into it stay valid. Sorting comes first because it reorders
    // baskets that show may refer to.
    auto customers = std::make_unique<Json>(std::move(answer["customers"]));
    SalesAuditBody::sortEntriesBaskets(*customers);
    show(*customers);
    // After the swap the local pointer owns the former list, which had to live until show was
    // done. refreshContent follows, when hasRows already sees the new list.
    std::swap(m_customers, customers);
    destroyAside(std::move(customers));
    refreshContent();
}

bool CustomerReportScreen::hasRows() const {
    return !m_customers->empty();
}

QString CustomerReportScreen::dataForLog() const {
    return fromStd(m_customers->dump());
}

} // namespace vantro
