/*
 * Creates, edits and sends the Community records that stand for customers and suppliers. Local
 * edits change the record in memory and then save it; updateCustomer and updateCommunityOnboarding
 * also clear the sync flags, so the record counts as unsent. The four create and update
 * transporters meet in sendCommunity, which claims the record, builds a form, awaits the answer
 * and, on success, has updateCommunitySync mark it. Local edits log their failures and end
 * normally, but createAndRetreiveCustomer has a record to return and so rethrows.
 */
#include "blocs/community_bloc.h"

#include "blocs/send_claim.h"
#include "platform/log.h"

namespace vantro {

namespace community_bloc_detail {

// Creating, updating and deleting share this one path; the kind of request tells them apart.
const QString kCommunitiesPath = QStringLiteral("/communities");

// Keys in the order the back end takes them; a missing value is "null".
const FormTable<Community> &customerForm() {
    static const FormTable<Community> form{
        {QStringLiteral("guid"), &Community::guid},
        {QStringLiteral("cguid"), &Community::cguid},
        {QStringLiteral("type"), &Community::type},
        {QStringLiteral("name"), &Community::name},
        {QStringLiteral("fname"), &Community::fname},
        {QStringLiteral("sname"), &Community::sname},
        {QStringLiteral("email"), &Community::email},
        {QStringLiteral("number"), &Community::number},
        {QStringLiteral("current_balance"), &Community::currentBalance},
        {QStringLiteral("credit_limit"), &Community::creditLimit},
        {QStringLiteral("daily_limit"), &Community::dailyLimit},
        {QStringLiteral("address1"), &Community::address1},
        {QStringLiteral("address2"), &Community::address2},
        {QStringLiteral("address3"), &Community::address3},
        {QStringLiteral("city"), &Community::city},
        {QStringLiteral("states"), &Community::states},
        {QStringLiteral("zip"), &Community::zip},
        {QStringLiteral("country_code"), &Community::countryCode},
        {QStringLiteral("tax_reference"), &Community::taxReference},
        {QStringLiteral("live"), &Community::live},
    };
    return form;
}

// A supplier has no amounts, is always sent as type "1", and names its live before its tax number.
const FormTable<Community> &supplierForm() {
    // The type row is a function instead of a member pointer, so the form says "1" whatever the
    // record's own type holds, and the record itself is not changed.
    static const FormTable<Community> form{
        {QStringLiteral("guid"), &Community::guid},
        {QStringLiteral("cguid"), &Community::cguid},
        {QStringLiteral("type"), [](const Community &) { return QStringLiteral("1"); }},
        {QStringLiteral("name"), &Community::name},
        {QStringLiteral("fname"), &Community::fname},
        {QStringLiteral("sname"), &Community::sname},
        {QStringLiteral("email"), &Community::email},
        {QStringLiteral("number"), &Community::number},
        {QStringLiteral("address1"), &Community::address1},
        {QStringLiteral("address2"), &Community::address2},
        {QStringLiteral("address3"), &Community::address3},
        {QStringLiteral("city"), &Community::city},
        {QStringLiteral("states"), &Community::states},
        {QStringLiteral("zip"), &Community::zip},
        {QStringLiteral("country_code"), &Community::countryCode},
        {QStringLiteral("live"), &Community::live},
        {QStringLiteral("tax_reference"), &Community::taxReference},
    };
    return form;
}

// The signed-in company's guid, the empty text when it has none (not "0000": a customer's rule).
QString signedInCompanyGuidOrEmpty(const db::Box<Company> &companyBox) {
    // The first signed-in company in box order decides. One without a guid gives the empty text,
    // whereas finding no signed-in company at all throws.
    for (const auto &company : companyBox.values())
        if (company && company->isSignedIn == true)
            return company->guid.value_or(QString());
    throw NoElementError(QString::fromLatin1(kNoElementText));
}

} // namespace community_bloc_detail

// The company box is only read in this class, to find the cguid of a new customer.
CommunityBloc::CommunityBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_communityBox(lookUpBox<Community>(QStringLiteral("communityBox")))
    , m_companyBox(lookUpBox<Company>(QStringLiteral("companyBox"))) {}

QCoro::Task<std::shared_ptr<Community>> CommunityBloc::createAndRetreiveCustomer() {
    try {
        auto customer = std::make_shared<Community>();
        customer->guid = newGuid();
        // This may throw when nobody is signed in. It runs before the record is added, so such a
        // failure leaves no half-filled customer in the box.
        customer->cguid = community_bloc_detail::signedInCompanyGuidOrEmpty(m_companyBox);
        customer->type = QStringLiteral("0");
        customer->currentBalance = 0.0;
        customer->dailyLimit = 0.0;
        customer->live = QStringLiteral("1");
        customer->updatedAt = storeNow();
        // Passed without std::move because the same pointer is returned below.
        m_communityBox.add(customer);
        logEvent(QStringLiteral("customer_created"));
        co_return customer;
    } catch (...) {
        logFailure(QStringLiteral("Error creating customer: "), std::current_exception());
        // Without a customer there is nothing to return, so the failure goes on to the awaiting
        // caller once it is logged.
        throw;
    }
}

// The assignments are unconditional: a value left out of the edit empties the field. An edit
// holding only fname would clear the e-mail, balance, type and live as well, so the caller must
// fill in everything it wants to keep.
QCoro::Task<> CommunityBloc::updateCustomer(std::shared_ptr<Community> customer, CustomerEdit values) {
    try {
        Community &record = *customer;
        record.fname = std::move(values.fname);
        record.sname = std::move(values.sname);
        record.email = std::move(values.email);
        record.number = std::move(values.number);
        record.currentBalance = values.currentBalance;
        record.creditLimit = values.creditLimit;
        // CustomerEdit and FetchedCommunity both derive from AddressValues, which lets this helper
        // serve here and in updateCommunityFromDB.
        moveAddressInto(record, values);
        record.taxReference = std::move(values.taxReference);
        record.type = std::move(values.type);
        record.live = std::move(values.live);
        record.updatedAt = storeNow();
        // A change the back end has not taken yet: the upload pass sends it when this save's own
        // write fails or is never made.
        record.isSynced = false;
        record.isUploaded = false;
        // Started after updatedAt and the flags are set, so that the saved record already counts
        // as unsent.
        startSave(customer);
        logEvent(QStringLiteral("customer_updated"));
        notifyListeners();
    } catch (...) {
        logFailure(QStringLiteral("Error updating customer: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> CommunityBloc::createCommunity(std::shared_ptr<Community> community) {
    try {
        m_communityBox.add(std::move(community));
    } catch (...) {
        logFailure(QStringLiteral("Error creating community: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> CommunityBloc::updateCommunityOnboarding(std::shared_ptr<Community> community) {
    try {
        // The record must exist, belong to this very box and still have a key. The check comes
        // before any change, and the exception is caught below, so a rejected record keeps its
        // flags and listeners hear nothing.
        if (!community || community->box() != &m_communityBox.base() || !community->key())
            throw DbError(QStringLiteral("This community is not in the community box."));
        // The change is unsent until the back end takes it.
        community->isSynced = false;
        community->isUploaded = false;
        // The key is copied out first because the next call moves the pointer away. Reading it
        // inside that call would depend on the order in which arguments are evaluated, which C++
        // does not fix.
        const db::Key key = *community->key();
        m_communityBox.put(key, std::move(community));
        notifyListeners();
        logEvent(QStringLiteral("community_updated"));
    } catch (...) {
        logFailure(QStringLiteral("Error updating community: "), std::current_exception());
    }
    co_return;
}

// The sync flags stay as they are: neither form carries the image path, so a new image gives the
// back end nothing to take.
QCoro::Task<> CommunityBloc::updateCommunityImage(std::shared_ptr<Community> community, QString imagePath) {
    try {
        community->imagePath = std::move(imagePath);
        community->updatedAt = storeNow();
        startSave(community);
    } catch (...) {
        logFailure(QStringLiteral("Error updating community: "), std::current_exception());
    }
    co_return;
}

// As in updateCustomer, an empty optional empties its field, so the caller has to supply a full
// set of values. The sync flags are left alone, since these values come from the back end and are
// not a local change to send.
QCoro::Task<> CommunityBloc::updateCommunityFromDB(std::shared_ptr<Community> community,
                                                   FetchedCommunity values) {
    try {
        Community &record = *community;
        record.fname = std::move(values.fname);
        record.sname = std::move(values.sname);
        record.email = std::move(values.email);
        record.number = std::move(values.number);
        moveAddressInto(record, values);
        record.live = std::move(values.live);
        record.type = std::move(values.type);
        record.description = std::move(values.description);
        record.currentBalance = values.currentBalance;
        record.dailyLimit = values.dailyLimit;
        record.creditLimit = values.creditLimit;
        record.taxReference = std::move(values.taxReference);
        record.lat = std::move(values.lat);
        record.long_ = std::move(values.long_);
        record.billingAddress1 = std::move(values.billingAddress1);
        record.billingAddress2 = std::move(values.billingAddress2);
        record.billingAddress3 = std::move(values.billingAddress3);
        record.billingCity = std::move(values.billingCity);
        record.billingStates = std::move(values.billingStates);
        record.billingZip = std::move(values.billingZip);
        record.billingCountryCode = std::move(values.billingCountryCode);
        record.billingLat = std::move(values.billingLat);
        record.billingLong = std::move(values.billingLong);
        // This is the time of the local write; FetchedCommunity brings no time of its own.
        record.updatedAt = storeNow();
        startSave(community);
    } catch (...) {
        logFailure(QStringLiteral("Error updating customer: "), std::current_exception());
    }
    co_return;
}

// The two switches are independent: create picks the request and the kind of claim, supplier picks
// only the form. updateSupplierTransporter, for example, passes false and true, which gives
// SendOf::update, the supplier form and sendUpdate. There is no try here, so an exception from the
// claim or the request reaches the caller.
QCoro::Task<> CommunityBloc::sendCommunity(bool create, bool supplier, std::shared_ptr<Community> community) {
    auto &registry = services().registry;
    const QString boxName = QStringLiteral("communityBox");
    const auto send = create ? SendOf::create : SendOf::update;
    // The claim is a local of the coroutine and so lasts through the request and the marking that
    // follows. Without a claim the method ends quietly: nothing is sent and no flag changes.
    const std::optional<SendsInFlight::Claim> claim =
        co_await claimSend(registry, boxName, m_communityBox, community, send);
    if (!claim)
        co_return;
    // Built after the wait for the claim, so it carries the values the record has now, not those
    // it had when the method was called.
    const FormFields form = supplier ? community_bloc_detail::supplierForm().fields(*community)
                                     : community_bloc_detail::customerForm().fields(*community);
    BackEndAnswer answer;
    if (create) {
        // A refused create names the store's own failure, without the body.
        answer = co_await sendCreate(community_bloc_detail::kCommunitiesPath, form, AnswerLog::statusLine);
        if (!answer.success)
            debugLog(QStringLiteral("Error creating community in Transporter"));
    } else {
        answer = co_await sendUpdate(community_bloc_detail::kCommunitiesPath, form);
    }
    // A refused write skips this, which leaves the sync flags as they were.
    if (answer.success)
        co_await updateCommunitySync(community);
}

QCoro::Task<> CommunityBloc::createCustomerTransporter(std::shared_ptr<Community> customer) {
    co_await sendCommunity(true, false, std::move(customer));
}

QCoro::Task<> CommunityBloc::updateCustomerTransporter(std::shared_ptr<Community> customer) {
    co_await sendCommunity(false, false, std::move(customer));
}

QCoro::Task<> CommunityBloc::createSupplierTransporter(std::shared_ptr<Community> supplier) {
    co_await sendCommunity(true, true, std::move(supplier));
}

QCoro::Task<> CommunityBloc::updateSupplierTransporter(std::shared_ptr<Community> supplier) {
    co_await sendCommunity(false, true, std::move(supplier));
}

// sendCommunity comes here after updates as well as creates, so createdAt is set anew by either.
QCoro::Task<> CommunityBloc::updateCommunitySync(std::shared_ptr<Community> community) {
    const QString prefix = QStringLiteral("Error updating community after cloud sync: ");
    co_await markSynced<SyncMarking::flagsAndCreatedAt>(community, prefix);
}

QCoro::Task<> CommunityBloc::deleteCommunityTransporter(std::shared_ptr<Community> community) {
    FormBuilder form;
    // The guid alone identifies the record to delete; no other field is sent.
    form.add(QStringLiteral("guid"), community->guid);
    // The builder is a local of the coroutine, so it stays alive across the wait and the fields
    // remain valid.
    const FormFields &fields = form.fields();
    co_await sendDelete(community_bloc_detail::kCommunitiesPath, fields);
}

} // namespace vantro
