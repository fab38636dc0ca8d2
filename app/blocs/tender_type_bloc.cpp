/*
 * Creates, finds, sends and updates the ways a sale can be paid. A creation is described by a
 * small value naming its title, numbers and log texts; one shared coroutine turns it into a
 * record, puts it in the box and then posts it. The request body is built from the record before
 * the request starts, and a successful create answer marks that record as held by the back end.
 * Records read from the back end take a separate way in, which changes the box and sends nothing.
 */
#include "blocs/tender_type_bloc.h"

#include "platform/errors.h"
#include "platform/log.h"

namespace vantro {

namespace {
const QString kTenderTypesPath = QStringLiteral("/tender_types");

// The presence test comes first because a type without a category reads as cash: unchecked, it
// would be sent under the cash text. Category 0 is a present value and passes.
QString tenderCategoryText(const TenderType &tenderType) {
    if (!tenderType.category)
        throw ArgumentError(QStringLiteral("Invalid tender type value: the tender type has no category"));
    return TenderTypeEnumExtension::label(tenderType.tenderType());
}

// The keys of every create and update; `category` is the kind's text unless given.
FormFields tenderTypeForm(const TenderType &tenderType, std::optional<QString> category = std::nullopt) {
    FormBuilder form;
    form.add(QStringLiteral("guid"), tenderType.guid);
    form.add(QStringLiteral("cguid"), tenderType.cguid);
    form.add(QStringLiteral("index"), tenderType.index);
    // A given category is used as it stands, so the lookup and its missing-category check are
    // skipped for that call.
    form.add(QStringLiteral("category"), category ? *category : tenderCategoryText(tenderType));
    form.add(QStringLiteral("name"), tenderType.name);
    return form.fields();
}
} // namespace

std::shared_ptr<TenderType> firstCashTenderType(const db::Box<TenderType> &tenderTypeBox) {
    // Null entries are passed over. The walk ends at the first match, so with two cash types the
    // earlier one in the box wins and later entries are not examined.
    for (const auto &tenderType : tenderTypeBox.values())
        if (tenderType && tenderType->tenderType() == TenderTypeEnum::cash)
            return tenderType;
    return nullptr;
}

// What differs from one creation to the next; create() supplies the rest, such as the guids, the
// live flag and the creation time.
struct TenderTypeBloc::Creation {
    QString name;
    qint64 category;
    qint64 index;
    bool account; // posted with the category "account"
    QString event;
    QString failureText;
    bool notifies;
};

TenderTypeBloc::TenderTypeBloc(const StoreServices &services)
    : Bloc(services, BackEnd::ownClient)
    , m_tenderTypeBox(lookUpBox<TenderType>(QStringLiteral("tenderTypeBox")))
    , m_companyBox(lookUpBox<Company>(QStringLiteral("companyBox"))) {
    notifyListeners();
}

// Takes its argument by reference and reads it again after the request, so the caller must keep
// the value alive until the task has finished.
QCoro::Task<std::shared_ptr<TenderType>> TenderTypeBloc::create(const Creation &creation) {
    try {
        auto tenderType = std::make_shared<TenderType>();
        tenderType->id = newLocalId();
        tenderType->guid = newGuid();
        tenderType->cguid = currentCompanyGuid(m_companyBox);
        tenderType->name = creation.name;
        tenderType->category = creation.category;
        tenderType->index = creation.index;
        tenderType->live = QStringLiteral("1");
        tenderType->createdAt = storeNow();
        // Stored before the request: markTaken() passes over a type that is in no box, so sending
        // first would leave an accepted type unmarked.
        m_tenderTypeBox.add(tenderType);
        if (creation.account)
            co_await insertAccountTenderTypeTransporter(tenderType);
        else
            co_await insertTenderTypeTransporter(tenderType);
        // Reached whenever the send returns without throwing. An answer without success only skips
        // the marking, so the event is still logged and the type returned.
        logEvent(creation.event);
        if (creation.notifies)
            notifyListeners();
        co_return tenderType;
    } catch (...) {
        debugLog(creation.failureText);
        throw;
    }
}

// The built-in types, by kind. Awaited calls get references to these or to named locals: g++ 12
// destroys a braced argument of an awaited call twice.
const TenderTypeBloc::Creation &TenderTypeBloc::builtIn(TenderTypeEnum kind) {
    static const Creation cash{QStringLiteral("Cash"),
                               0,
                               0,
                               false,
                               QStringLiteral("cash_tenderType_created"),
                               QStringLiteral("Error creating cash_tenderType"),
                               false};
    static const Creation card{QStringLiteral("Card"),
                               1,
                               1,
                               false,
                               QStringLiteral("card_tenderType_created"),
                               QStringLiteral("Error creating card_tenderType"),
                               false};
    static const Creation account{QStringLiteral("Account"),
                                  2,
                                  2,
                                  true,
                                  QStringLiteral("account_tenderType_created"),
                                  QStringLiteral("Error creating account_tenderType"),
                                  false};
    static const Creation pax{QStringLiteral("PAX"),
                              13,
                              13,
                              false,
                              QStringLiteral("nueft_tenderType_created"),
                              QStringLiteral("Error creating nueft_tenderType"),
                              false};
    // Kinds without a case of their own also get the PAX values, so a new built-in kind needs its
    // own case here.
    switch (kind) {
    case TenderTypeEnum::cash:
        return cash;
    case TenderTypeEnum::card:
        return card;
    case TenderTypeEnum::account:
        return account;
    default:
        return pax;
    }
}

QCoro::Task<std::shared_ptr<TenderType>> TenderTypeBloc::createCashTenderType() {
    const Creation &type = builtIn(TenderTypeEnum::cash);
    co_return co_await create(type);
}

QCoro::Task<std::shared_ptr<TenderType>> TenderTypeBloc::createCardTenderType() {
    const Creation &type = builtIn(TenderTypeEnum::card);
    co_return co_await create(type);
}

QCoro::Task<std::shared_ptr<TenderType>> TenderTypeBloc::createAccountTenderType() {
    const Creation &type = builtIn(TenderTypeEnum::account);
    co_return co_await create(type);
}

QCoro::Task<std::shared_ptr<TenderType>> TenderTypeBloc::createEftTenderType() {
    const Creation &type = builtIn(TenderTypeEnum::pax);
    co_return co_await create(type);
}

QCoro::Task<std::shared_ptr<TenderType>> TenderTypeBloc::createCustomTenderType(QString name, qint64 category,
                                                                                qint64 index) {
    // This named local lives in the coroutine's frame until the awaited create() is done, which
    // keeps the reference valid. A category that is no kind is noticed only when the form is
    // built, after the record was stored.
    const Creation creation{std::move(name),
                            category,
                            index,
                            false,
                            QStringLiteral("custom_tenderType_created"),
                            QStringLiteral("Error creating custom_tenderType"),
                            true};
    co_return co_await create(creation);
}

// A type the back end took is marked so, quietly (the creation notifies once): the tender-type list
// read removes only types the back end had and no longer lists, never one made here whose create it
// has not taken.
void TenderTypeBloc::markTaken(const std::shared_ptr<TenderType> &tenderType) {
    // The type can leave the box while its request is under way; then nothing is marked or saved.
    if (!tenderType->isInBox())
        return;
    tenderType->isUploaded = true;
    tenderType->isSynced = true;
    // Types from create() already carry a time, which is kept; only one without gets the time of
    // acceptance.
    if (!tenderType->createdAt)
        tenderType->createdAt = storeNow();
    startSave(tenderType);
}

QCoro::Task<> TenderTypeBloc::insertTenderTypeTransporter(std::shared_ptr<TenderType> tenderType) {
    // The form is complete before the wait, so edits made to the record during the request do not
    // change what is sent.
    auto fields = tenderTypeForm(*tenderType);
    const BackEndAnswer answer = co_await sendCreate(kTenderTypesPath, std::move(fields));
    if (answer.success)
        markTaken(tenderType);
}

QCoro::Task<> TenderTypeBloc::insertAccountTenderTypeTransporter(std::shared_ptr<TenderType> tenderType) {
    auto fields = tenderTypeForm(*tenderType, QStringLiteral("account"));
    const BackEndAnswer answer = co_await sendCreate(kTenderTypesPath, std::move(fields));
    if (answer.success)
        markTaken(tenderType);
}

QCoro::Task<> TenderTypeBloc::updateTenderTypeTransporter(std::shared_ptr<TenderType> tenderType) {
    auto fields = tenderTypeForm(*tenderType);
    // The answer is not looked at: an update leaves the record's sync flags as they were.
    co_await sendUpdate(kTenderTypesPath, std::move(fields));
}

QCoro::Task<> TenderTypeBloc::deleteTenderTypeTransporter(std::shared_ptr<TenderType> tenderType) {
    // The guid alone names the type to delete. The local record stays in the box.
    auto formBuilder = FormBuilder().add(QStringLiteral("guid"), tenderType->guid);
    co_await sendDelete(kTenderTypesPath, std::move(formBuilder), DeleteSuccess::upTo299);
}

QCoro::Task<> TenderTypeBloc::createTenderType(std::shared_ptr<TenderType> tenderType) {
    try {
        // A failed add is logged and goes no further, so the caller sees a finished task either
        // way.
        m_tenderTypeBox.add(std::move(tenderType));
    } catch (...) {
        logFailure(QStringLiteral("Error creating tenderType: "), std::current_exception());
    }
    co_return;
}

QCoro::Task<> TenderTypeBloc::updateTenderType(qint64 category, qint64 index, QString name,
                                               std::shared_ptr<TenderType> tenderType) {
    try {
        // Checked before the first assignment. The throw lands in the catch below, so a null type
        // is logged and the caller gets no exception.
        if (!tenderType)
            throw NoElementError(QString::fromLatin1(kNoElementText));
        tenderType->index = index;
        tenderType->category = category;
        tenderType->name = std::move(name);
        // Started after all three fields are set, so one save covers them; the task ends without
        // waiting for it.
        startSave(tenderType);
    } catch (...) {
        logFailure(QStringLiteral("Error updating tender type: "), std::current_exception());
    }
    co_return;
}

} // namespace vantro
