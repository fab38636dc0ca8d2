// The signed-in company: sign-in stores it, onboarding and the account settings send its changes.
#pragma once

#include "blocs/bloc.h"
#include "models/company.h"

namespace vantro {

class CompanyBloc : public Bloc {
    Q_OBJECT
public:
    explicit CompanyBloc(const StoreServices &services);

    db::Box<Company> companyBox() const { return m_companyBox; }

    // Adds the company; listeners are not told. Failures are logged ("Error creating company: ").
    QCoro::Task<> createCompany(std::shared_ptr<Company> company);

    // PATCH /companies with the company's fields ("null" for a missing one). Nothing changes locally
    // (a company has no sync flags). A request without an answer fails to the caller.
    QCoro::Task<> updateCompanyTransporter(std::shared_ptr<Company> company);

private:
    db::Box<Company> m_companyBox;
};

} // namespace vantro
