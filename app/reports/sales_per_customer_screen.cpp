#include "reports/sales_per_customer_screen.h"

#include "blocs/community_bloc.h"
#include "blocs/store_registry.h"
#include "components/searchable_dropdown/record_dropdowns.h"
#include "models/community.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "platform/log.h"
#include "reports/report_parts.h"
#include "reports/sales_audit_body.h"
#include "shell/screen_context.h"

namespace vantro {

SalesPerCustomerScreen::SalesPerCustomerScreen(ScreenContext &context, QString periodStart, QString periodEnd,
                                               QWidget *parent)
    : ReportScreen(context, ReportKind::salePerCustomer, std::move(periodStart), std::move(periodEnd), parent)
    , m_body(new SalesAuditBody)
    , m_customers(std::make_unique<Json>(Json::array())) {
    setObjectName(QStringLiteral("salesPerCustomerScreen"));
    setChosenStore(signedInStore());
    addStoreFilter(chosenStore().isEmpty() ? QStringLiteral("Select...") : signedInStoreName(), false);

    StoreRegistry *registry = &context.registry;
    RecordLoader<Community> customers = [registry]() -> QCoro::Task<std::vector<std::shared_ptr<Community>>> {
        std::vector<std::shared_ptr<Community>> offered;
        auto all = std::make_shared<Community>();
        all->name = QStringLiteral("All Customers");
        offered.push_back(all);
        for (const auto &community : registry->get<CommunityBloc>().communityBox().values())
            if (community &&
                (community->type == QLatin1String("0") || community->type == QLatin1String("2")) &&
                community->live == QLatin1String("1"))
                offered.push_back(community);
        co_return offered;
    };
    auto *customerFilter =
        new VDropdownCommunities(QStringLiteral("All Customers"), std::move(customers),
                                 [this](const std::optional<QString> &guid) { chooseCustomer(guid); });
    customerFilter->dropdown().setFieldLook(DropdownFieldLook::filled);
    customerFilter->setObjectName(QStringLiteral("reportCustomerFilter"));
    addFilter(QStringLiteral("Choose a Customer"), customerFilter, 250);

    setBody(m_body);
    refresh();
}

SalesPerCustomerScreen::~SalesPerCustomerScreen() {
    m_body->clearRows();
}

const Json &SalesPerCustomerScreen::customers() const {
    return *m_customers;
}

void SalesPerCustomerScreen::chooseCustomer(const std::optional<QString> &guid) {
    debugLog(QStringLiteral("Selected customer with guid: ") + guid.value_or(QStringLiteral("null")));
    if (!guid || guid->isEmpty() || *guid == QLatin1String("null"))
        m_chosenCustomer.clear();
    else
        m_chosenCustomer = *guid;
}

ReportInputs SalesPerCustomerScreen::requestInputs() const {
    // Always one store and never site_filter: the chosen store, or else the signed-in one.
    ReportInputs inputs;
    inputs.cguid = signedInCompany();
    inputs.sguid = chosenStore().isEmpty() ? signedInStore() : chosenStore();
    inputs.dateStart = periodStart();
    inputs.dateEnd = periodEnd();
    if (!m_chosenCustomer.isEmpty())
        inputs.options.customerGuid = m_chosenCustomer;
    return inputs;
}

void SalesPerCustomerScreen::beforeViewRequest() {
    const QString site =
        chosenStore().isEmpty() ? QStringLiteral("Default site") : QStringLiteral("Selected site");
    const QString customer = m_chosenCustomer.isEmpty() ? QStringLiteral("All customers")
                                                        : QStringLiteral("Selected customer (") +
                                                              m_chosenCustomer + QLatin1Char(')');
    debugLog(site + QStringLiteral(" - ") + customer);
}

void SalesPerCustomerScreen::takeAnswer(Json answer) {
    if (!answer.is_object())
        throw TypeError(QStringLiteral("The sales per customer report is not an object"));
    const Json *list = reportMember(answer, "customers");
    if (!list || !list->is_array())
        throw TypeError(QStringLiteral("The sales per customer report lacks its customers"));
    for (const Json &customer : *list)
        SalesAuditBody::checkCustomer(customer);
    auto customers = std::make_unique<Json>(std::move(answer["customers"]));
    for (Json &customer : *customers)
        if (customer.contains("baskets"))
            SalesAuditBody::sortBaskets(customer["baskets"]);
    m_body->setCustomers(*customers);
    m_customers = std::move(customers);
    refreshContent();
}

bool SalesPerCustomerScreen::hasRows() const {
    return !m_customers->empty();
}

QString SalesPerCustomerScreen::dataForLog() const {
    return fromStd(m_customers->dump());
}

void SalesPerCustomerScreen::applyWidth(int width) {
    m_body->setWindowWidth(width);
}

} // namespace vantro
