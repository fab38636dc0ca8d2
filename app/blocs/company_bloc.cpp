#include "blocs/company_bloc.h"

namespace vantro {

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
    FormBuilder form;
    form.add(QStringLiteral("guid"), company->guid)
        .add(QStringLiteral("company"), company->name)
        .add(QStringLiteral("trading_as"), company->tradingAs)
        .add(QStringLiteral("country_code"), company->countryCode)
        .add(QStringLiteral("live"), company->live)
        .add(QStringLiteral("OnBoarded"), company->OnBoarded);
    co_await sendUpdate(QStringLiteral("/companies"), form.fields());
}

} // namespace vantro
