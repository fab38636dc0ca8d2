/*
 * Stores company records and sends their changes, as two separate steps: createCompany only adds
 * to the box and logs a failure, while updateCompanyTransporter only sends and lets a failure
 * through.
 */
#include "blocs/company_bloc.h"

namespace vantro {

namespace {
// The keys are what the back end receives, so their spelling matters: the name goes out as
// "company", and "OnBoarded" keeps its capitals.
const FormTable<Company> &companyForm() {
    static const FormTable<Company> form{
        {QStringLiteral("guid"), &Company::guid},
        {QStringLiteral("company"), &Company::name},
        {QStringLiteral("trading_as"), &Company::tradingAs},
        {QStringLiteral("country_code"), &Company::countryCode},
        {QStringLiteral("live"), &Company::live},
        {QStringLiteral("OnBoarded"), &Company::OnBoarded},
    };
    return form;
}
} // namespace

CompanyBloc::CompanyBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_companyBox(lookUpBox<Company>(QStringLiteral("companyBox"))) {}

QCoro::Task<> CompanyBloc::createCompany(std::shared_ptr<Company> company) {
    try {
        m_companyBox.add(std::move(company));
    } catch (...) {
        logFailure(QStringLiteral("Error creating company: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> CompanyBloc::updateCompanyTransporter(std::shared_ptr<Company> company) {
    const QString path = QStringLiteral("/companies");
    auto fields = companyForm().fields(*company);
    co_await sendUpdate(path, std::move(fields));
}

} // namespace vantro
