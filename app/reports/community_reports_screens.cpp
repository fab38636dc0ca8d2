/*
 * Runs four customer reports, each on a screen whose constructor sets up the filters and body and
 * then calls refresh(). The answer comes back through takeAnswer, which refuses a wrong shape with
 * a TypeError and otherwise turns the JSON into a table or a body of sections. The two purchase
 * screens hand takeCustomers a checker for one customer and a callback that lays the customers
 * out. Tables and rows are built over the JSON itself, so the order in which data is stored, shown
 * and released matters throughout.
 */
#include "reports/community_reports_screens.h"

#include "blocs/community_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "models/community.h"
#include "models/user.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "platform/log.h"
#include "reports/report_page.h"
#include "reports/report_parts.h"
#include "reports/report_values.h"
#include "reports/sales_audit_body.h"
#include "reports/v_table_purchases.h"
#include "shell/screen_context.h"

#include <QVBoxLayout>

namespace vantro {

namespace {

void checkPurchaseSummaryCustomer(const Json &customer) {
    if (!customer.is_object())
        throw TypeError(QStringLiteral("A customer of the report is not an object"));
    reportObjectMember(customer, "totals", "customer's");
    // A null result means the customer has no baskets: the loop is skipped, and the customer later
    // gets a table over an empty list.
    if (const Json *baskets = reportListMember(customer, "baskets", "customer's"))
        for (const Json &basket : *baskets)
            reportListMember(basket, "tenders", "basket's");
}

// The check of the lines is left to SalesAuditBody, the class that also lays them out, so the two
// stay in step; only the totals are added here.
void checkPurchaseDetailedCustomer(const Json &customer) {
    SalesAuditBody::checkCustomer(customer);
    reportObjectMember(customer, "totals", "customer's");
}

} // namespace

CustomerBalancesScreen::CustomerBalancesScreen(const ScreenContext &context, QString periodStart,
                                               QString periodEnd, QWidget *parent)
    : TableReportScreen(context, ReportKind::customerBalances, std::move(periodStart), std::move(periodEnd),
                        parent) {
    setObjectName(QStringLiteral("customerBalancesScreen"));
    // Must come before addStoreFilter, whose label is chosen by reading chosenStore() back.
    setChosenStore(signedInStore());
    addStoreFilter(chosenStore().isEmpty() ? QStringLiteral("Select...") : signedInStoreName(), false);
    m_holder->setObjectName(QStringLiteral("customerBalancesBody"));
    setBody(m_holder);
    // Stands last, when filter and body are in place, and in this class rather than a base: during
    // a base constructor the virtual calls would not reach the overrides below.
    refresh();
}

CustomerBalancesScreen::~CustomerBalancesScreen() = default;

ReportInputs CustomerBalancesScreen::requestInputs() const {
    return singleStoreInputs();
}

void CustomerBalancesScreen::takeAnswer(Json answer) {
    if (!answer.is_object())
        throw TypeError(QStringLiteral("The customer balances report is not an object"));
    if (!reportListMember(answer, "customers", "answer's"))
        throw TypeError(QStringLiteral("The customer balances report lacks its customers"));
    // Moves the list out of the answer, so answer["customers"] must not be read after this line.
    // Both checks stand above it, so a refused answer leaves the former customers in place.
    m_data.assign(std::move(answer["customers"]));
    showTable();
    // Before the first layout the width is 0 and placing is left to applyWidth. Later answers need
    // it here, since no resize need follow them.
    if (laidOutWidth() > 0)
        table()->placeColumns(laidOutWidth());
    refreshContent();
}

void CustomerBalancesScreen::applyWidth(int width) {
    TableReportScreen::applyWidth(width);
    // A width can arrive before the first answer, when there is no table yet.
    if (table())
        table()->placeColumns(width);
}

CustomerStatementScreen::CustomerStatementScreen(const ScreenContext &context, QString periodStart,
                                                 QString periodEnd, QWidget *parent)
    : ListReportScreen(context, ReportKind::customerStatement, std::move(periodStart), std::move(periodEnd),
                       parent) {
    setObjectName(QStringLiteral("customerStatementScreen"));
    setChosenStore(signedInStore());
    addStoreFilter(chosenStore().isEmpty() ? QStringLiteral("Select...") : signedInStoreName(), false);
    // The default customer: the first account customer not marked inactive (one without live counts).
    std::shared_ptr<Community> fallback;
    for (const auto &community : context.registry.get<CommunityBloc>().communityBox().values())
        if (community && community->type == QLatin1String("0") && community->live != QLatin1String("0")) {
            fallback = community;
            break;
        }
    // Without a default the guid is empty and the name "Unknown Customer". The name is set only
    // here: chooseCustomer changes the guid alone, and the statement's heading takes its name from
    // the answer.
    m_customerGuid = fallback ? fallback->guid.value_or(QString()) : QString();
    m_customerName = fallback && fallback->name ? *fallback->name : QStringLiteral("Unknown Customer");
    addCustomerFilter(m_customerName.isEmpty() ? QStringLiteral("Select...") : m_customerName, false,
                      {QStringLiteral("0")},
                      [this](const std::optional<QString> &guid) { chooseCustomer(guid); });
    m_body->setObjectName(QStringLiteral("customerStatementBody"));
    setBody(m_body);
    refresh();
}

CustomerStatementScreen::~CustomerStatementScreen() = default;

// Only stores the guid; no request starts here, and the choice goes out with the next
// requestInputs().
void CustomerStatementScreen::chooseCustomer(const std::optional<QString> &guid) {
    debugLog(QStringLiteral("Selected customer with guid: ") + guid.value_or(QStringLiteral("null")));
    // The test for an absent guid comes first, so the later ones never dereference an empty
    // optional.
    m_customerGuid = !guid || guid->isEmpty() || *guid == QLatin1String("null") ? QString() : *guid;
}

ReportInputs CustomerStatementScreen::requestInputs() const {
    ReportInputs inputs = singleStoreInputs();
    // The cashier is the user signed in at the moment of the request.
    for (const auto &user : m_context.registry.get<UserBloc>().userBox().values())
        if (user && user->isSignedIn.value_or(false)) {
            // The first signed-in user ends the search even without a guid, which is then sent as
            // empty. With nobody signed in, the field keeps what singleStoreInputs() gave it.
            inputs.statementCashier = user->guid.value_or(QString());
            break;
        }
    // Sent also when empty, as a bare key.
    inputs.statementCustomer = m_customerGuid;
    return inputs;
}

void CustomerStatementScreen::beforeViewRequest() {
    debugLog((chosenStore().isEmpty() ? QStringLiteral("Default site") : QStringLiteral("Selected site")) +
             QStringLiteral(" - Selected customer (") + m_customerGuid + QLatin1Char(')'));
}

void CustomerStatementScreen::takeAnswer(Json answer) {
    if (!answer.is_object())
        throw TypeError(QStringLiteral("The customer statement is not an object"));
    if (!reportListMember(answer, "transactions", "answer's"))
        throw TypeError(QStringLiteral("The customer statement lacks its transactions"));
    // Put on the heap so that its address stays the same when m_data takes it over below; the
    // table is built on a reference to this very object.
    auto transactions = std::make_unique<Json>(std::move(answer["transactions"]));
    m_body->start();
    m_body->addHeading(shownAsSent(reportMember(answer, "customer"), QStringLiteral("Unknown Customer")),
                       QStringLiteral("customer"), 18, true);
    m_body->addTable(new VTableCustomerStatement(*transactions, reportMember(answer, "opening_balance"),
                                                 reportMember(answer, "closing_balance")));
    m_body->finish();
    // Comes after the body is rebuilt, so the former transactions live on until start() has begun
    // the new page.
    m_data.replace(std::move(transactions));
    refreshContent();
}

CustomerPurchaseSummaryScreen::CustomerPurchaseSummaryScreen(const ScreenContext &context,
                                                             QString periodStart, QString periodEnd,
                                                             QWidget *parent)
    : BodyReportScreen(context, ReportKind::customerPurchaseSummary, std::move(periodStart),
                       std::move(periodEnd), parent) {
    setObjectName(QStringLiteral("purchaseSummaryScreen"));
    m_body->setObjectName(QStringLiteral("purchaseSummaryBody"));
    setBody(m_body);
    refresh();
}

void CustomerPurchaseSummaryScreen::takeAnswer(Json answer) {
    takeCustomers(std::move(answer), "purchase summary", &checkPurchaseSummaryCustomer,
                  [this](const Json &customers) {
                      // Static, so that a table given one of these in place of a missing member
                      // refers to something that outlives the callback.
                      static const Json none = Json::object();
                      static const Json noBaskets = Json::array();
                      m_body->start();
                      bool first = true;
                      for (const Json &customer : customers) {
                          // The divider goes before each customer but the first, so three
                          // customers get two dividers and none trails at the end.
                          if (!first)
                              m_body->addDivider();
                          first = false;
                          m_body->addHeading(shownAsSent(reportMember(customer, "customer_name"),
                                                         QStringLiteral("Unknown Customer")),
                                             QStringLiteral("customer"), 18, true);
                          // The total is the figure sent in sales_total, not a sum over the
                          // baskets.
                          m_body->addHeading(
                              QStringLiteral("Total Sales: ") +
                                  shownAsSent(reportMember(customer, "sales_total"), QStringLiteral("0.00")),
                              QStringLiteral("total"), 12, false);
                          const Json *baskets = reportMember(customer, "baskets");
                          const Json *totals = reportMember(customer, "totals");
                          // Both arms of each conditional are const objects, so it yields a
                          // reference and copies nothing.
                          m_body->addTable(new VTablePurchaseSummary(baskets ? *baskets : noBaskets,
                                                                     totals ? *totals : none));
                      }
                      m_body->finish();
                  });
}

CustomerPurchaseDetailedScreen::CustomerPurchaseDetailedScreen(const ScreenContext &context,
                                                               QString periodStart, QString periodEnd,
                                                               QWidget *parent)
    : BodyReportScreen(context, ReportKind::customerPurchaseDetailed, std::move(periodStart),
                       std::move(periodEnd), parent) {
    setObjectName(QStringLiteral("purchaseDetailedScreen"));
    m_body->setObjectName(QStringLiteral("purchaseDetailedBody"));
    setBody(m_body);
    refresh();
}

// This body runs before the base classes' members are destroyed, so the rows go while the
// customers they point into still exist. Left to the deletion of child widgets, they would go
// later.
CustomerPurchaseDetailedScreen::~CustomerPurchaseDetailedScreen() {
    m_body->clearRows(); // the rows point into the customers
}

// The customers are passed on by reference, never as a local copy, because the rows keep pointing
// into them after the callback returns.
void CustomerPurchaseDetailedScreen::takeAnswer(Json answer) {
    takeCustomers(std::move(answer), "purchase detailed report", &checkPurchaseDetailedCustomer,
                  [this](const Json &customers) { m_body->setPurchases(customers); });
}

} // namespace vantro
