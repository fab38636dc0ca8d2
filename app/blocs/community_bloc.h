// The company's customers and suppliers, both Community records (type "0" a customer with an
// account, "2" one without, "1" a supplier). The customer and supplier editors make, change and
// send them, the payment screens change balances, and the synchronisation brings the company's
// communities from the back end.
#pragma once

#include "blocs/address_values.h"
#include "blocs/bloc.h"
#include "models/community.h"
#include "models/company.h"

namespace vantro {

// What a customer editor writes into a customer (updateCustomer).
struct CustomerEdit : AddressValues {
    std::optional<QString> fname{};
    std::optional<QString> sname{};
    std::optional<QString> email{};
    std::optional<QString> number{};
    std::optional<double> currentBalance{};
    std::optional<double> creditLimit{};
    std::optional<QString> taxReference{};
    std::optional<QString> type{};
    std::optional<QString> live{};
};

// The values of a fetched community that overwrite the stored one (updateCommunityFromDB). The
// fetcher passes an empty text for a missing text, "0" for a missing live and 0 for a missing amount.
struct FetchedCommunity : AddressValues {
    std::optional<QString> fname{};
    std::optional<QString> sname{};
    std::optional<QString> email{};
    std::optional<QString> number{};
    std::optional<QString> live{};
    std::optional<QString> type{};
    std::optional<QString> description{};
    std::optional<double> currentBalance{};
    std::optional<double> dailyLimit{};
    std::optional<double> creditLimit{};
    std::optional<QString> taxReference{};
    std::optional<QString> lat{};
    std::optional<QString> long_{};
    std::optional<QString> billingAddress1{};
    std::optional<QString> billingAddress2{};
    std::optional<QString> billingAddress3{};
    std::optional<QString> billingCity{};
    std::optional<QString> billingStates{};
    std::optional<QString> billingZip{};
    std::optional<QString> billingCountryCode{};
    std::optional<QString> billingLat{};
    std::optional<QString> billingLong{};
};

class CommunityBloc : public Bloc {
    Q_OBJECT
public:
    explicit CommunityBloc(const StoreServices &services);

    db::Box<Community> communityBox() const { return m_communityBox; }

    // A blank customer of the signed-in company (type "0", balance and daily limit 0.0, live "1",
    // updatedAt now; cguid the empty text when the company has no guid), added and returned;
    // "customer_created" is logged and nobody is told. Failures are logged ("Error creating
    // customer: ") and rethrown.
    QCoro::Task<std::shared_ptr<Community>> createAndRetreiveCustomer();

    // Writes the editor's values (not the name, the daily limit, coordinates, billing fields or
    // image), stamps updatedAt, clears both sync flags so that the change is sent again until the
    // back end takes it, starts the save and notifies.
    QCoro::Task<> updateCustomer(std::shared_ptr<Community> customer, CustomerEdit values);

    // Adds a complete record as it is; nobody is told.
    QCoro::Task<> createCommunity(std::shared_ptr<Community> community);
    // Saves a stored supplier under its own key with both sync flags cleared, and notifies. One that
    // is no longer in the box (removed meanwhile) is not brought back: logged ("Error updating
    // community: ") and nothing changes.
    QCoro::Task<> updateCommunityOnboarding(std::shared_ptr<Community> community);
    // Sets the image path, stamps updatedAt and starts the save; nobody is told.
    QCoro::Task<> updateCommunityImage(std::shared_ptr<Community> community, QString imagePath);
    // Overwrites the fetched fields, stamps updatedAt now and starts the save; the name, billing
    // names and e-mail, image, createdAt and the flags stay. Nobody is told.
    QCoro::Task<> updateCommunityFromDB(std::shared_ptr<Community> community, FetchedCommunity values);

    // POST / PATCH /communities with the customer form (the type as stored) or the supplier form
    // (type always "1"); an accepted write marks the record synced. No answer: fails to the caller.
    QCoro::Task<> createCustomerTransporter(std::shared_ptr<Community> customer);
    QCoro::Task<> updateCustomerTransporter(std::shared_ptr<Community> customer);
    QCoro::Task<> createSupplierTransporter(std::shared_ptr<Community> supplier);
    QCoro::Task<> updateSupplierTransporter(std::shared_ptr<Community> supplier);
    // Both flags set, createdAt now, saved, listeners told.
    QCoro::Task<> updateCommunitySync(std::shared_ptr<Community> community);
    // DELETE /communities with the guid; only 200 counts. The local record stays.
    QCoro::Task<> deleteCommunityTransporter(std::shared_ptr<Community> community);

private:
    QCoro::Task<> sendCommunity(bool create, bool supplier, std::shared_ptr<Community> community);

    db::Box<Community> m_communityBox;
    db::Box<Company> m_companyBox;
};

} // namespace vantro
