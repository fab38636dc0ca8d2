/*
 * Runs the sign-in: sends the credentials, decides what the answer asks for, stores it and chooses
 * the next route. signIn() turns a status-200 answer into an AnswerPlan, which leads to a
 * company-change question, a second-factor dialog or storeSignInAnswer(); verifyTwoFactor() ends
 * in storeSignInAnswer() too. Storing checks the answer before it alters a box, then marks the
 * user, company and location in use, and with at most one location fetches the remaining data and
 * routes on. The coroutines hold a QPointer to the controller and test it after awaits, as it may
 * be destroyed meanwhile.
 */
#include "signin/sign_in_controller.h"

#include "blocs/check_sum_bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "components/toast_service.h"
#include "db/box.h"
#include "db/box_database.h"
#include "models/advise.h"
#include "models/attribute.h"
#include "models/attribute_line.h"
#include "models/barcode.h"
#include "models/basket.h"
#include "models/basket_line.h"
#include "models/brand.h"
#include "models/cashup.h"
#include "models/cashup_line.h"
#include "models/check_sum.h"
#include "models/community.h"
#include "models/company.h"
#include "models/composite.h"
#include "models/currency.h"
#include "models/local_config.h"
#include "models/onhand.h"
#include "models/permission.h"
#include "models/product.h"
#include "models/product_tag.h"
#include "models/product_tag_join.h"
#include "models/product_variant_attribute_join.h"
#include "models/receipt_line.h"
#include "models/receipt_printer.h"
#include "models/role.h"
#include "models/role_built.h"
#include "models/site.h"
#include "models/sns_profile.h"
#include "models/stocktake.h"
#include "models/stocktake_line.h"
#include "models/supplier_order.h"
#include "models/supplier_order_line.h"
#include "models/tax_type.h"
#include "models/tender.h"
#include "models/tender_type.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "models/v_category.h"
#include "models/v_image.h"
#include "net/flavor.h"
#include "net/http_client.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "platform/log.h"
#include "shell/connection_check.h"
#include "shell/invalid_session.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shell/sign_in_parts.h"
#include "sync/retrieval_utility.h"
#include "sync/sync_context.h"

#include <QPointer>
#include <algorithm>
#include <functional>

namespace vantro {

namespace sign_in_controller_detail {

// A string is returned without JSON quotes; any other value becomes its JSON text, so the number
// 12 gives "12".
QString jsonToText(const Json &value) {
    if (value.is_string())
        return fromStd(value.get<std::string>());
    return fromStd(value.dump());
}

template <class T> bool anyOf(const db::Box<T> &box, const std::function<bool(const T &)> &test) {
    const auto records = box.values();
    return std::any_of(records.begin(), records.end(), [&test](const auto &record) { return test(*record); });
}

bool anyNotOnBoarded(const ScreenContext &context) {
    return anyOf<Company>(context.registry.get<CompanyBloc>().companyBox(),
                          [](const Company &company) { return company.OnBoarded == 0; });
}

// Null for an empty box, so callers test the result before they use it.
template <class T> std::shared_ptr<T> firstOf(const db::Box<T> &box) {
    const auto records = box.values();
    return records.empty() ? nullptr : records.front();
}

// One list of the answer: the key when present, else its other spelling.
const Json *answerList(const Json &answer, const char *key, const char *other) {
    if (!answer.is_object())
        return nullptr;
    for (const char *name : {key, other}) {
        const auto found = answer.find(name);
        // A key that is present wins even if its value is null: {"company": null, "companies":
        // [...]} returns the null value, not the list. Callers therefore check the type of what
        // they get.
        if (found != answer.end())
            return &*found;
    }
    return nullptr;
}

// The member of an object, or none (also when the answer is no object).
const Json *member(const Json &object, const char *key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// The result is a null string when the member is missing or is not a string, which planFor() tests
// with isNull().
QString memberText(const Json &object, const char *key) {
    const Json *value = member(object, key);
    return value && value->is_string() ? fromStd(value->get<std::string>()) : QString();
}

// Only JSON numbers match, and they compare by value: 1 and 1.0 both equal 1, while true and "1"
// do not.
bool memberEquals(const Json &object, const char *key, int number) {
    const Json *value = member(object, key);
    return value && value->is_number() && *value == number;
}

// What a status-200 answer asks for.
struct AnswerPlan {
    enum class Kind { store, companyChange, mfaSetup, mfa, nothing };
    Kind kind = Kind::nothing;
    // Filled for the two second-factor kinds only; provisioningUrl is filled for mfaSetup alone.
    QString mfaGuid;
    QString provisioningUrl;
};

// The company test comes first, so an answer for another company leads to the question before its
// second factor is looked at. For example, with "a" stored and "b" as the first company's guid,
// the plan is companyChange even if the answer also carries an "mfa" list.
AnswerPlan planFor(const Json &answer, const std::shared_ptr<Company> &stored) {
    const Json *companies = answerList(answer, "company", "companies");
    // Without a stored company that has a guid there is nothing to compare with, so an empty till
    // never gets the question. Only the first company of the answer is compared.
    if (companies && companies->is_array() && !companies->empty() && stored && stored->guid.has_value()) {
        const QString guid = memberText((*companies)[0], "guid");
        if (!guid.isNull() && guid != *stored->guid)
            return {AnswerPlan::Kind::companyChange, {}, {}};
    }
    const Json *mfa = member(answer, "mfa");
    // No second factor is asked for when "mfa" is absent or null, and the answer can be stored as
    // it is. An "mfa" that is present but empty or no array gives the plan nothing instead.
    if (!mfa || mfa->is_null())
        return {AnswerPlan::Kind::store, {}, {}};
    if (!mfa->is_array() || mfa->empty())
        return {};
    const Json &factor = (*mfa)[0];
    // The number inside the first entry picks the dialog: {"mfa": 0} leads to the set-up with its
    // provisioning address, {"mfa": 1} to the code entry. Any other value falls through to
    // nothing.
    if (memberEquals(factor, "mfa", 0))
        return {AnswerPlan::Kind::mfaSetup, memberText(factor, "mfa_guid"),
                memberText(factor, "provisioning_url")};
    if (memberEquals(factor, "mfa", 1))
        return {AnswerPlan::Kind::mfa, memberText(factor, "mfa_guid"), {}};
    return {};
}

// An empty guid counts as none, as does one that is not a string.
bool hasGuid(const Json &record) {
    const Json *guid = member(record, "guid");
    return guid && guid->is_string() && !guid->get_ref<const std::string &>().empty();
}

// Whether the list is an array that holds a record with a guid.
bool anyWithGuid(const Json *list) {
    if (!list || !list->is_array())
        return false;
    return std::any_of(list->begin(), list->end(), [](const Json &element) { return hasGuid(element); });
}

// Whether the list holds a location the location chooser offers: with its guid, live, not
// deleted, and with a name. A location whose values do not read is none.
bool choosable(const Site &site) {
    return site.guid && !site.guid->isEmpty() && site.live == 1 && !site.deletedAt && site.name &&
           !site.name->trimmed().isEmpty();
}

bool anyChoosableSite(const Json *list) {
    if (!list || !list->is_array())
        return false;
    return std::any_of(list->begin(), list->end(), [](const Json &element) {
        // Tested on the raw JSON first, so an element without a usable guid is never parsed.
        if (!hasGuid(element))
            return false;
        try {
            // The parsed location is a temporary that lives until choosable() has returned. The
            // catch is per element: one that cannot be read counts as not choosable, and the
            // search goes on with the next.
            return choosable(*Site::fromJson(element));
        } catch (const std::exception &) {
            return false;
        }
    });
}

// Whether the stored locations offer one to choose. An earlier version stored answers whose
// locations had every value but the guid nulled: such locations stand in the chooser's way after
// every later sign-in, and the next answer that fits takes their place.
bool storesChoosableSite(const db::Box<Site> &box) {
    const auto stored = box.values();
    return std::any_of(stored.begin(), stored.end(), [](const auto &site) { return site && choosable(*site); });
}

// An answer that leaves nothing to sign in to is stored in no part: a company without a guid
// would be the till's company for good (later answers are stored only into empty boxes), and
// the location chooser would open on locations that cannot be chosen, after this sign-in and
// every later one (the locations too are stored only into an empty box). The answer needs a
// company with its guid; a location list, unless it is absent (the business has none yet and goes
// to onboarding) or the till keeps its locations, needs a live location with its guid and a name;
// a user, one with its guid.
bool answerFits(const Json &answer, bool storesSites) {
    if (!anyWithGuid(answerList(answer, "company", "companies")))
        return false;
    // A missing or null user passes here, because storeSignInAnswer() has its own way out for it.
    // A user that is present without a guid refuses the whole answer.
    if (const Json *user = member(answer, "user"); user && !user->is_null() && !hasGuid(*user))
        return false;
    const Json *sites = answerList(answer, "sites", "sites");
    // The location list matters only if it would be stored. With storesSites true, an absent or
    // null list passes, while an empty array fails, as it holds no location to choose.
    return !storesSites || !sites || sites->is_null() || anyChoosableSite(sites);
}

// The type and the name must belong to the same box, since the name is all that picks it out of
// the database.
template <class T> void clearBox(db::BoxDatabase &database, const char *name) {
    database.box<T>(QString::fromLatin1(name)).clear();
}

// Sign-in requests carry their values in the query, with no body. The back end reads the
// credentials from there, so neither the address nor an error text (which may hold it) is logged.
QCoro::Task<std::optional<HttpResponse>> postSignInRequest(QString path, QueryPairs query) {
    // Path and query are taken by value so that they live in the coroutine's frame across the
    // await. An empty result means that the request threw; an answer with an error status is still
    // returned, and the caller reads the status.
    try {
        HttpClient client;
        const QString url = backendAddress(path, query);
        const HttpHeaders headers{
            {QStringLiteral("Content-Type"), QStringLiteral("application/json; charset=UTF-8")}};
        const QByteArray method = QByteArrayLiteral("POST");
        const QString none;
        HttpResponse response = co_await client.send(method, url, none, headers);
        co_return std::optional<HttpResponse>(std::move(response));
    } catch (const std::exception &) {
        debugLog(QStringLiteral("Auth request failed: ") + path);
    }
    co_return std::nullopt;
}

ToastOptions errorToast() {
    ToastOptions options;
    options.type = ToastType::Error;
    return options;
}

} // namespace sign_in_controller_detail

using namespace sign_in_controller_detail;

// Picks the most telling text the body offers: the reason with its code, then the reason, then the
// error, then the body as it came. {"reason": "Locked", "reason_code": 12} gives "Locked (12)". A
// body that is not JSON, or is no object, is returned unchanged.
QString rateLimitMessage(const QString &body) {
    Json json;
    try {
        json = parseJson(body);
    } catch (const std::exception &) {
        return body;
    }
    if (!json.is_object())
        return body;
    // contains() is asked first because operator[] on a non-const JSON object would add the
    // missing key.
    const auto present = [&json](const char *key) { return json.contains(key) && !json[key].is_null(); };
    if (present("reason") && present("reason_code"))
        return jsonToText(json["reason"]) + QStringLiteral(" (") + jsonToText(json["reason_code"]) +
               QStringLiteral(")");
    if (json.contains("reason"))
        return jsonToText(json["reason"]);
    if (json.contains("error"))
        return jsonToText(json["error"]);
    return body;
}

SignInFailureText twoFactorFailureText(int status, const QString &body) {
    const QString anError = QStringLiteral("An error occurred.");
    if (status == 400) {
        // The body is compared as a whole and with its case. Any other 400 gets the general text
        // below, so a change of wording in the back end loses only the more exact message.
        if (body == QLatin1String("Missing mfa_guid or mfa_code parameter"))
            return {anError, QStringLiteral("No verification code provided, please try again.")};
        return {QStringLiteral("Bad request."),
                QStringLiteral("Please enter a verification code, and try again.")};
    }
    if (status == 403)
        return {QStringLiteral("Invalid credentials."),
                QStringLiteral("Please check your verification code, and try again.")};
    if (status == 429)
        return {anError, rateLimitMessage(body)};
    return {anError, QStringLiteral("MFA verification failed. Please try again.")};
}

// The same scheme as twoFactorFailureText(), with the texts for email and password. Status 400
// with "password Not Provided" names the missing password, 429 shows the back end's own reason,
// and a status not listed gets the last text.
SignInFailureText signInFailureText(int status, const QString &body) {
    const QString anError = QStringLiteral("An error occurred.");
    const QString checkCredentials = QStringLiteral("Please check your email and password, and try again.");
    if (status == 400) {
        if (body == QLatin1String("username Not Provided"))
            return {anError, QStringLiteral("No email provided, please try again.")};
        if (body == QLatin1String("password Not Provided"))
            return {anError, QStringLiteral("No password provided, please try again.")};
        return {QStringLiteral("Bad request."), checkCredentials};
    }
    if (status == 403)
        return {QStringLiteral("Invalid credentials."), checkCredentials};
    if (status == 429)
        return {anError, rateLimitMessage(body)};
    return {anError, QStringLiteral("Sign in failed. Please check your credentials and try again.")};
}

// No value means that there is no sign-in to resume: it takes a signed-in user and at least one
// company, location and check sum record.
std::optional<QString> signInResumeRoute(const ScreenContext &context) {
    StoreRegistry &registry = context.registry;
    const bool userSignedIn = anyOf<User>(registry.get<UserBloc>().userBox(),
                                          [](const User &user) { return user.isSignedIn == true; });
    if (!userSignedIn || registry.get<CompanyBloc>().companyBox().isEmpty() ||
        registry.get<SiteBloc>().siteBox().isEmpty() || registry.get<CheckSumBloc>().checkSumBox().isEmpty())
        return std::nullopt;
    // Onboarding goes before the location test, so a company that is not on board never reaches
    // "/loading" or "/switch" from here. With every company on board and two locations of which
    // none is marked, the result is "/switch".
    if (anyNotOnBoarded(context))
        return QStringLiteral("/onboarding");
    if (anyOf<Site>(registry.get<SiteBloc>().siteBox(),
                    [](const Site &site) { return site.isSignedIn == true; }))
        return QStringLiteral("/loading");
    return QStringLiteral("/switch");
}

// The registry is a reference and must outlive the coroutine, while the retrieval is a copy in its
// frame. After each await but the last, sync.mounted() is asked and the rest is skipped if it says
// no. The check sums are dealt with first, then roles, permissions and the user's own permissions,
// each step awaited before the next begins.
QCoro::Task<> fetchSignedInData(StoreRegistry &registry, RetrievalUtility retrieval, QObject *screen) {
    const SyncContext sync(registry, screen);
    CheckSumBloc &checkSums = registry.get<CheckSumBloc>();
    if (checkSums.checkSumBox().isEmpty()) {
        co_await retrieval.fetchCompanyCheckSum(sync);
        if (!sync.mounted())
            co_return;
        co_await retrieval.fetchSiteCheckSum(sync);
        if (!sync.mounted())
            co_return;
    }
    // Read only now, so that stamps fetched just above are seen. A record without sguid, whether
    // stored earlier or left so by that fetch, gets one more fetch of the location check sum.
    const auto stamps = firstOf(checkSums.checkSumBox());
    if (stamps && !stamps->sguid.has_value()) {
        co_await retrieval.fetchSiteCheckSum(sync);
        if (!sync.mounted())
            co_return;
    }
    co_await retrieval.fetchUpsertRoles(sync);
    if (!sync.mounted())
        co_return;
    co_await retrieval.fetchUpsertPermissions(sync);
    if (!sync.mounted())
        co_return;
    QString userGuid;
    // The first user marked as signed in is taken. userGuid stays empty if nobody is marked or
    // that user has no guid.
    for (const auto &user : registry.get<UserBloc>().userBox().values()) {
        if (user->isSignedIn == true) {
            userGuid = user->guid.value_or(QString());
            break;
        }
    }
    co_await retrieval.fetchUpsertUserPermissions(sync, userGuid);
}

// Unlike signInResumeRoute() this never gives "/switch": it is asked after a sign-in or a location
// choice has fetched its data.
QString signedInRoute(const ScreenContext &context) {
    return anyNotOnBoarded(context) ? QStringLiteral("/onboarding") : QStringLiteral("/loading");
}

SignInController::SignInController(const ScreenContext &context, SignInDialogs &dialogs, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_dialogs(dialogs) {}

void SignInController::showConnectionFailure() {
    sign_in_parts::showConnectionError(m_context.toasts, QStringLiteral("An error occurred."));
}

QCoro::Task<> SignInController::verifyTwoFactor(QString code, QString mfaGuid, QWidget *caller) {
    // A second press while a verification runs would store the answer twice.
    if (m_busy)
        co_return;
    QPointer<SignInController> self(this);
    setBusy(true);
    // Before the code is accepted nobody may be signed in (a till where everyone signed out): then
    // there is no session to validate, and a validation of no user would be refused and end in a
    // forced sign-out over the dialog. The connection alone is tested.
    const auto users = m_context.registry.get<UserBloc>().userBox().values();
    // With no user signed in this is false, and its negation below tells checkConnection() to
    // leave out the session check.
    const bool anyoneSignedIn = std::any_of(
        users.begin(), users.end(), [](const auto &user) { return user && user->isSignedIn == true; });
    const SessionHooks hooks = sessionHooksFor(m_context.router);
    co_await checkConnection(m_context.registry, caller, hooks, !anyoneSignedIn);
    if (!self)
        co_return;
    const QueryPairs query{{QStringLiteral("mfa_code"), code}, {QStringLiteral("mfa_guid"), mfaGuid}};
    const QString path = QStringLiteral("/mfalogin");
    const std::optional<HttpResponse> response = co_await postSignInRequest(path, query);
    if (!self)
        co_return;
    // The busy state ends before the answer is examined, so no way out below, be it a failure or
    // an unreadable answer, can leave the controller busy.
    setBusy(false);
    if (!response) {
        showConnectionFailure();
        co_return;
    }
    debugLog(QStringLiteral("Auth Status: ") + QString::number(response->statusCode));
    if (response->statusCode != 200) {
        const SignInFailureText text = twoFactorFailureText(response->statusCode, response->body());
        VToastError::showToast(m_context.toasts, text.message, text.title, errorToast());
        co_return;
    }
    Json answer;
    try {
        answer = parseJson(response->bytes);
    } catch (const std::exception &) {
        debugLog(QStringLiteral("Auth answer is not JSON"));
        co_return;
    }
    if (!answer.is_object())
        co_return;
    // The source is passed on because the technician mark is read only from a direct sign-in's
    // answer.
    co_await storeSignInAnswer(std::move(answer), AnswerSource::twoFactor);
}

// The signal goes out on a real change only, so setting the same state twice does not reach the
// listeners.
void SignInController::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

// The PIN request names the company by its guid, hence the test for one. Without a stored user, or
// with an empty PIN, signIn() uses email and password even on a till that has a company.
bool SignInController::usesPinPath(const QString &pin) const {
    const auto company = firstOf(m_context.registry.get<CompanyBloc>().companyBox());
    return company && company->guid.has_value() && !m_context.registry.get<UserBloc>().userBox().isEmpty() &&
           !pin.isEmpty();
}

QCoro::Task<> SignInController::signIn(QString email, QString password, QString pin) {
    QPointer<SignInController> self(this);
    const bool pinPath = usesPinPath(pin);
    const bool pinTyped = !m_context.registry.get<UserBloc>().userBox().isEmpty() && !pin.isEmpty();
    QString path;
    QueryPairs query;
    if (pinPath) {
        const auto company = firstOf(m_context.registry.get<CompanyBloc>().companyBox());
        path = QStringLiteral("/pin-login");
        // The guid can be dereferenced without a test: usesPinPath() has just checked it on the
        // same first record, and no await lies between.
        query = {{QStringLiteral("pin"), pin}, {QStringLiteral("cguid"), *company->guid}};
    } else {
        path = QStringLiteral("/authenticate");
        query = {{QStringLiteral("username"), email}, {QStringLiteral("password"), password}};
    }
    setBusy(true);
    const std::optional<HttpResponse> reply = co_await postSignInRequest(path, query);
    if (!self)
        co_return;
    setBusy(false);
    if (!reply) {
        showConnectionFailure();
        co_return;
    }
    const HttpResponse &response = *reply;
    debugLog(QStringLiteral("Auth Status: ") + QString::number(response.statusCode) +
             QStringLiteral(", Method: ") +
             (pinTyped ? QStringLiteral("PIN") : QStringLiteral("Email/Password")));
    if (response.statusCode != 200) {
        const SignInFailureText text = signInFailureText(response.statusCode, response.body());
        VToastError::showToast(m_context.toasts, text.message, text.title, errorToast());
        co_return;
    }
    Json answer;
    try {
        answer = parseJson(response.bytes);
    } catch (const std::exception &) {
        debugLog(QStringLiteral("Auth answer is not JSON"));
        co_return;
    }
    if (!answer.is_object())
        co_return;

    // The plan is made before anything is stored, so it compares the answer with the company the
    // till had until now. It holds its own strings and stays valid after the answer is moved away.
    const AnswerPlan plan = planFor(answer, firstOf(m_context.registry.get<CompanyBloc>().companyBox()));
    switch (plan.kind) {
    case AnswerPlan::Kind::companyChange: {
        // Nothing has been stored or cleared at this point, so a refusal leaves the till as it
        // was.
        const bool proceed = co_await m_dialogs.confirmCompanyChange();
        if (!self || !proceed)
            co_return;
        co_await clearStoredData();
        if (!self)
            co_return;
        // The first answer is dropped and the request sent again. With the user and company boxes
        // empty, the second run takes the email and password path and finds no stored company to
        // differ from, so it does not ask again.
        co_await signIn(email, password, pin);
        co_return;
    }
    case AnswerPlan::Kind::store:
        co_await storeSignInAnswer(std::move(answer));
        co_return;
    case AnswerPlan::Kind::mfaSetup:
        // Nothing of this answer is stored when a second factor is due. The answer to
        // verifyTwoFactor() is the one that gets stored.
        m_dialogs.showMfaSetup(plan.mfaGuid, plan.provisioningUrl);
        co_return;
    case AnswerPlan::Kind::mfa:
        m_dialogs.showMfa(plan.mfaGuid);
        co_return;
    case AnswerPlan::Kind::nothing:
        co_return;
    }
}

// Both ways of signing in end here. The answer is taken by value because the code below keeps
// pointers into it across awaits; they stay valid as long as the coroutine's own copy does.
QCoro::Task<> SignInController::storeSignInAnswer(Json answer, AnswerSource source) {
    QPointer<SignInController> self(this);
    StoreRegistry &registry = m_context.registry;
    CompanyBloc &companies = registry.get<CompanyBloc>();
    UserBloc &users = registry.get<UserBloc>();
    SiteBloc &sites = registry.get<SiteBloc>();

    // Settled before any record is removed, and used twice: to decide whether the answer must
    // bring a location, and to clear out the stored ones. An empty box gives true.
    const bool replacesSites = !storesChoosableSite(sites.siteBox());
    // The check runs ahead of the removals below, so a refused answer costs the till none of its
    // records.
    if (!answerFits(answer, replacesSites)) {
        debugLog(QStringLiteral(
            "Sign-in answer not stored: it holds no company with its guid or no location to choose"));
        VToastError::showToast(
            m_context.toasts,
            QStringLiteral("The answer to the sign-in holds no company or location to sign in "
                           "to, so nothing was stored. Please try again, or contact support "
                           "if this goes on."),
            QStringLiteral("Sign In Failed"), errorToast());
        co_return;
    }
    try {
        // A company or location that an earlier version stored without its guid can never be
        // signed in to, and would keep every answer out of its box: it goes first.
        for (const auto &company : companies.companyBox().values())
            if (company && (!company->guid || company->guid->isEmpty()))
                company->remove();
        // With replacesSites true every stored location goes, which leaves the box empty for the
        // answer's list. Otherwise only those without a guid go and the rest are kept.
        for (const auto &site : sites.siteBox().values())
            if (site && (replacesSites || !site->guid || site->guid->isEmpty()))
                site->remove();
        // A till that still has a company keeps it, and the answer's companies are then not
        // stored.
        if (companies.companyBox().isEmpty()) {
            if (const Json *list = answerList(answer, "company", "companies"); list && list->is_array()) {
                for (const Json &element : *list) {
                    // A record without its key is never stored.
                    if (!hasGuid(element))
                        continue;
                    std::shared_ptr<Company> company = Company::fromJson(element);
                    co_await companies.createCompany(std::move(company));
                }
            }
        }
        const Json *userMember = member(answer, "user");
        const Json userJson = userMember ? *userMember : Json();
        if (users.userBox().isEmpty()) {
            // With no stored user and none in the answer there is nobody to mark as signed in, so
            // the flow goes to onboarding before locations are stored or marks are set.
            if (userJson.is_null()) {
                m_context.router.replaceNamed(QStringLiteral("/onboarding"));
                co_return;
            }
            std::shared_ptr<User> user = User::fromJson(userJson);
            co_await users.createUser(std::move(user));
        }
        if (sites.siteBox().isEmpty()) {
            const Json *list = answerList(answer, "sites", "sites");
            // The business has no locations yet. Companies and the user are stored by now, but no
            // marks have been set.
            if (!list || list->is_null()) {
                m_context.router.replaceNamed(QStringLiteral("/onboarding"));
                co_return;
            }
            if (list->is_array()) {
                for (const Json &element : *list) {
                    if (!hasGuid(element))
                        continue;
                    std::shared_ptr<Site> site = Site::fromJson(element);
                    co_await sites.createSite(std::move(site));
                }
            }
        }
        if (!self)
            co_return;

        // One user is the signed-in one: the mark goes off every other stored user.
        const std::shared_ptr<User> answered = userJson.is_null() ? nullptr : User::fromJson(userJson);
        // The two-factor answer never grants the technician mark: for that source this is false,
        // and false is written to the user below.
        const bool technician = source == AnswerSource::signIn && memberEquals(answer, "technicians", 1);
        if (answered && answered->guid) {
            std::shared_ptr<User> signedIn;
            for (const auto &user : users.userBox().values()) {
                // Only the first record with the answered guid is taken. If two stored users share
                // it, the second falls into the other branch and loses its mark.
                if (!signedIn && user->guid == answered->guid) {
                    signedIn = user;
                } else if (user->isSignedIn == true) {
                    user->isSignedIn = false;
                    user->save();
                }
            }
            if (signedIn) {
                signedIn->isSignedIn = true;
                signedIn->technician = technician;
                signedIn->save();
            }
        }
        Q_EMIT users.changed();

        const auto companyRecords = companies.companyBox().values();
        // A single company is marked without asking, two or more open the chooser, and none leaves
        // the box alone.
        if (companyRecords.size() < 2) {
            if (!companyRecords.empty()) {
                companyRecords.front()->isSignedIn = true;
                companyRecords.front()->save();
                Q_EMIT companies.changed();
            }
        } else {
            m_dialogs.showCompanySelection();
        }

        const auto siteRecords = sites.siteBox().values();
        if (siteRecords.size() >= 2) {
            // The data fetch and the route are left to the location picker's Continue, so this
            // coroutine ends here. Fetching now would run before a location is marked.
            m_dialogs.showSiteSelection();
            co_return;
        }
        if (!siteRecords.empty()) {
            siteRecords.front()->isSignedIn = true;
            siteRecords.front()->save();
            Q_EMIT sites.changed();
        }
    } catch (const std::exception &error) {
        // An answer that does not fit: the sign-in stops here, the form stays.
        debugLog(QStringLiteral("Sign-in answer not stored: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    // The fetch is reached with at most one stored location, which has been marked by then if
    // there is one.
    if (!self)
        co_return;
    const RetrievalUtility retrieval;
    co_await fetchSignedInData(registry, retrieval, this);
    if (!self)
        co_return;
    m_context.router.replaceNamed(signedInRoute(m_context));
}

QCoro::Task<> SignInController::clearStoredData() {
    db::BoxDatabase &database = m_context.registry.services().database;
    // Sales first, then catalogue and set-up, then the stamps; the location, user and company last.
    clearBox<Basket>(database, "basketBox");
    clearBox<BasketLine>(database, "basketLineBox");
    clearBox<CashUp>(database, "cashUpBox");
    clearBox<CashUpLine>(database, "cashUpLineBox");
    clearBox<StockTake>(database, "stockTakeBox");
    clearBox<StockTakeLine>(database, "stockTakeLineBox");
    clearBox<SupplierOrder>(database, "supplierOrderBox");
    clearBox<SupplierOrderLine>(database, "supplierOrderLineBox");
    clearBox<Tender>(database, "tenderBox");
    clearBox<Onhand>(database, "onhandBox");
    clearBox<Product>(database, "productBox");
    clearBox<Composite>(database, "compositeBox");
    clearBox<Attribute>(database, "attributeBox");
    clearBox<AttributeLine>(database, "attributeLineBox");
    clearBox<Brand>(database, "brandBox");
    clearBox<VCategory>(database, "categoryBox");
    clearBox<Community>(database, "communityBox");
    clearBox<VImage>(database, "imageBox");
    clearBox<Permission>(database, "permissionBox");
    clearBox<ProductTag>(database, "productTagBox");
    clearBox<ProductTagJoin>(database, "productTagJoinBox");
    clearBox<ProductVariantAttributeJoin>(database, "productVariantAttributeJoinBox");
    clearBox<ReceiptPrinter>(database, "receiptPrinterBox");
    clearBox<Role>(database, "roleBox");
    clearBox<RoleBuilt>(database, "roleBuiltBox");
    clearBox<SNSProfile>(database, "snsProfileBox");
    clearBox<TenderType>(database, "tenderTypeBox");
    clearBox<Barcode>(database, "barcodeBox");
    clearBox<Currency>(database, "currencyBox");
    clearBox<VLocalConfig>(database, "localConfigBox");
    clearBox<ReceiptLine>(database, "receiptLineBox");
    clearBox<TaxType>(database, "taxTypeBox");
    clearBox<UserPermission>(database, "userPermissionBox");
    // With this box empty, signInResumeRoute() finds nothing to resume, and fetchSignedInData()
    // fetches both the company and the location check sums afresh.
    clearBox<CheckSum>(database, "checkSumBox");
    clearBox<Site>(database, "siteBox");
    clearBox<User>(database, "userBox");
    clearBox<Company>(database, "companyBox");
    // The signals wait until every box is empty. A listener that rebuilds on the first of them
    // would otherwise still read users or companies that are about to go.
    Q_EMIT m_context.registry.get<SiteBloc>().changed();
    Q_EMIT m_context.registry.get<UserBloc>().changed();
    Q_EMIT m_context.registry.get<CompanyBloc>().changed();
    // Nothing is awaited here; this co_return is what makes the function a coroutine that its
    // caller can await.
    co_return;
}

} // namespace vantro
