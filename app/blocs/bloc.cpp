/*
 * Turns a store's writes into back-end requests and decides from the answer what the till
 * remembers of them. sendCreate and sendUpdate share sendWrite, which sends the form, checks that
 * the answer names the record, logs it and passes the outcome to LocalConfigBloc; sendDelete takes
 * a shorter path with its own success rule and normally its own client. Both can resume after the
 * store has closed, so past the await they reach the store through a QPointer. Local saves and
 * removals are started as tasks that nobody waits for.
 */
#include "blocs/bloc.h"
#include "blocs/local_config_bloc.h"

#include "models/company.h"
#include "models/site.h"
#include "models/user.h"
#include "net/analytics_service.h"
#include "net/flavor.h"
#include "net/http_client.h"
#include "net/log_redaction.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QUuid>
#include <optional>

namespace vantro {

namespace {
// An empty isSignedIn does not compare equal to true, so such a record counts as signed out. If
// several are signed in, the first in the order of values() wins.
template <class T> std::shared_ptr<T> firstSignedIn(const db::Box<T> &box) {
    for (const auto &record : box.values())
        if (record && record->isSignedIn == true)
            return record;
    throw NoElementError(QString::fromLatin1(kNoElementText));
}

// Being a coroutine, this turns an exception from save() into a failure of the task instead of
// throwing into startSave's caller. The record is taken by value, so the frame keeps it alive.
QCoro::Task<> saveTask(std::shared_ptr<db::BoxObject> record) {
    record->save();
    co_return;
}

QCoro::Task<> removeTask(std::shared_ptr<db::BoxObject> record) {
    record->remove();
    co_return;
}

std::unique_ptr<PerformanceHttpClient> makeStoreClient(const StoreServices &services) {
    return services.makeHttpClient ? services.makeHttpClient() : createPerformanceHttpClient();
}

using OneOffClients = std::list<std::unique_ptr<PerformanceHttpClient>>;

// A client made for one request, in its store's list while the request runs. A store that closes
// first closes the client with it, the request is dropped, and its frame (and this) never ends.
class OneOffClient {
public:
    OneOffClient(OneOffClients &clients, std::unique_ptr<PerformanceHttpClient> client)
        : m_clients(clients)
        , m_at(clients.insert(clients.end(), std::move(client))) {}
    // List iterators stay valid while other entries come and go, so deletes running side by side
    // each erase their own client, in whatever order they finish.
    ~OneOffClient() { m_clients.erase(m_at); }
    // A copy would hold the same iterator and erase the entry a second time.
    OneOffClient(const OneOffClient &) = delete;
    OneOffClient &operator=(const OneOffClient &) = delete;
    PerformanceHttpClient &client() const { return **m_at; }

private:
    OneOffClients &m_clients;
    OneOffClients::iterator m_at;
};

// The guid a write names its record by; none for the few writes that name no record of their own.
QString writtenGuid(const FormFields &form) {
    // A missing guid travels as the text "null". It is returned as an empty string here, so that
    // no refusal is ever filed under a record called "null".
    for (const auto &[key, value] : form)
        if (key == QLatin1String("guid"))
            return value == QLatin1String("null") ? QString() : value;
    return {};
}

bool namesGuid(const Json &value, const std::string &guid) {
    if (!value.is_object())
        return false;
    const auto found = value.find("guid");
    return found != value.end() && found->is_string() && found->get<std::string>() == guid;
}

// What the back end gave as its reason for a refusal: its "message" (or "error"), else the text.
QString refusalReason(const BackEndAnswer &answer) {
    // The first of the three keys that is present decides. A value that is not a string is given
    // as JSON text: {"errors":{"name":["required"]}} yields {"name":["required"]}. A body that is
    // not JSON, or is JSON but no object, falls through to the plain text below. Each form is cut
    // to 300 characters.
    try {
        const Json body = parseJson(answer.bytes);
        for (const char *key : {"message", "error", "errors"}) {
            if (!body.is_object())
                break;
            const auto found = body.find(key);
            if (found == body.end())
                continue;
            if (found->is_string())
                return QString::fromStdString(found->get<std::string>()).simplified().left(300);
            return QString::fromStdString(found->dump()).left(300);
        }
    } catch (...) {
    }
    const QString text = answer.body().simplified();
    return text.isEmpty() ? QStringLiteral("No reason given") : text.left(300);
}

void logAnswer(const BackEndAnswer &answer, AnswerLog log) {
    if (log == AnswerLog::none)
        return;
    // With statusLine the answer is passed on as a success whatever it was, which is what
    // suppresses the "Error: " line.
    logBackEndAnswer(answer, answer.success || log == AnswerLog::statusLine);
}
} // namespace

bool answerNamesRecord(const QByteArray &bytes, const QString &guid) {
    Json body;
    try {
        body = parseJson(bytes);
    } catch (...) {
        return false;
    }
    // The comparison is exact, letter case included. For the guid "b", {"guid":"b"},
    // {"data":{"guid":"b"}} and {"data":[{"guid":"a"},{"guid":"b"}]} all match, while
    // {"data":{"item":{"guid":"b"}}} does not, since nothing deeper is searched.
    const std::string wanted = guid.toStdString();
    if (namesGuid(body, wanted))
        return true;
    if (!body.is_object())
        return false;
    const auto data = body.find("data");
    if (data == body.end())
        return false;
    if (namesGuid(*data, wanted))
        return true;
    if (data->is_array())
        for (const Json &item : *data)
            if (namesGuid(item, wanted))
                return true;
    return false;
}

QString newGuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

qint64 newLocalId() {
    return QRandomGenerator::global()->bounded(100);
}

QString currentCompanyGuid(const db::Box<Company> &companyBox) {
    return firstSignedIn(companyBox)->guid.value_or(QStringLiteral("0000"));
}

QString currentSiteGuid(const db::Box<Site> &siteBox) {
    return firstSignedIn(siteBox)->guid.value_or(QStringLiteral("0000"));
}

std::shared_ptr<User> currentUser(const db::Box<User> &userBox) {
    return firstSignedIn(userBox);
}

QString BackEndAnswer::body() const {
    return decodeBodyText(bytes, contentType);
}

void logBackEndAnswer(const BackEndAnswer &answer, bool success) {
    // The body is redacted once and both lines use that text, so a change to what may be logged
    // belongs in redactedForLog.
    const QString logged = redactedForLog(answer.bytes, answer.contentType);
    debugLog(QStringLiteral("API call status: ") + QString::number(answer.status) +
             QStringLiteral(", Response: ") + logged);
    if (!success)
        debugLog(QStringLiteral("Error: ") + logged);
}

Bloc::Bloc(const StoreServices &services, BackEnd backEnd)
    : m_services(services) {
    // A store built with BackEnd::none keeps a null client, and httpClient() then throws. Such a
    // store can still delete, because a one-off client does not need this one.
    if (backEnd == BackEnd::ownClient)
        m_client = makeStoreClient(m_services);
}

// Defined here because the header merely declares PerformanceHttpClient, and destroying the
// unique_ptr members needs the complete type.
Bloc::~Bloc() = default;

void Bloc::logFailure(const QString &text, std::exception_ptr error) {
    debugLog(text + errorText(error));
}

void Bloc::logEvent(const QString &name) const {
    fireAndForget(m_services.analytics.logEvent(name));
}

void Bloc::startSave(std::shared_ptr<db::BoxObject> record) {
    // The task runs up to the write at once, so writes keep the order in which they were started.
    fireAndForget(saveTask(std::move(record)));
}

void Bloc::startRemove(std::shared_ptr<db::BoxObject> record) {
    fireAndForget(removeTask(std::move(record)));
}

void Bloc::markBackEndAway() {
    // The next writes of the selling path need not wait out their time limits as well.
    if (StoreRegistry::stands(m_services.registry))
        m_services.registry->get<LocalConfigBloc>().noAnswerFromBackEnd();
}

// Sorts an answer three ways. An accepted write clears the record's refusal and reports the
// acceptance; a 4xx for a named record is stored as a refusal; anything else, such as a 503 or a
// 200 that did not name the record, leaves no note here. Failures while noting are logged and not
// thrown, so the caller still gets its answer.
void Bloc::noteWriteOutcome(const QString &path, const QString &guid, const BackEndAnswer &answer) {
    if (answer.success) {
        if (!guid.isEmpty() && StoreRegistry::stands(m_services.registry)) {
            try {
                m_services.registry->get<LocalConfigBloc>().clearRefusal(path, guid);
            } catch (...) {
                logFailure(QStringLiteral("Refusal not cleared: "), std::current_exception());
            }
        }
        // Reached even when clearing the refusal failed, since the back end has answered either
        // way.
        noteAccepted();
        return;
    }
    if (answer.status < 400 || answer.status > 499 || guid.isEmpty() ||
        !StoreRegistry::stands(m_services.registry))
        return;
    LocalConfigBloc::Refusal refusal;
    refusal.path = path;
    refusal.guid = guid;
    refusal.status = answer.status;
    refusal.reason = refusalReason(answer);
    try {
        m_services.registry->get<LocalConfigBloc>().noteRefused(std::move(refusal));
    } catch (...) {
        logFailure(QStringLiteral("Refusal not noted: "), std::current_exception());
    }
}

void Bloc::noteAccepted() {
    // A store made outside the registry may finish a write after the registry has gone.
    if (!StoreRegistry::stands(m_services.registry))
        return;
    // Telling the retry is no part of the write: the stores closing meanwhile changes nothing.
    try {
        m_services.registry->get<LocalConfigBloc>().answerFromBackEnd();
    } catch (...) {
        logFailure(QStringLiteral("Accepted write not noted: "), std::current_exception());
    }
}

PerformanceHttpClient &Bloc::httpClient() const {
    if (!m_client)
        throw Error(QStringLiteral("This store has no back-end client."));
    return *m_client;
}

QCoro::Task<BackEndAnswer> Bloc::sendWrite(QByteArray method, QString path, FormFields form, AnswerLog log) {
    const QString address = backendAddress(path);
    // Read before the form is moved into the request, after which its fields are gone.
    const QString guid = writtenGuid(form);
    PerformanceHttpClient &client = httpClient();
    QPointer<Bloc> self(this);
    HttpResponse response;
    std::exception_ptr noAnswer;
    try {
        const HttpHeaders headers = formHeaders();
        if (method == "POST")
            response = co_await client.post(address, std::move(form), headers);
        else
            response = co_await client.patch(address, std::move(form), headers);
    } catch (const NetworkTimeout &) {
        noAnswer = std::current_exception();
    }
    if (noAnswer) {
        if (self)
            self->markBackEndAway();
        // The caller still sees the original timeout; marking the till does not replace it.
        std::rethrow_exception(noAnswer);
    }
    BackEndAnswer answer{response.statusCode, response.bytes, response.contentType,
                         response.statusCode >= 200 && response.statusCode <= 299};
    // A good status is not enough when the form named a record. With guid "abc", a 200 whose body
    // is {} becomes a failure: the "Error: " line is logged, no refusal is noted because 200 is
    // not a 4xx, and the caller does not mark the record synced. A refused answer skips the
    // parsing.
    const bool named = !answer.success || guid.isEmpty() || answerNamesRecord(answer.bytes, guid);
    if (!named)
        answer.success = false;
    logAnswer(answer, log);
    if (self)
        self->noteWriteOutcome(path, guid, answer);
    co_return answer;
}

QCoro::Task<BackEndAnswer> Bloc::sendCreate(QString path, FormFields form, AnswerLog log) {
    // Not a coroutine itself: it hands back sendWrite's task, and the arguments are moved into
    // that frame.
    return sendWrite("POST", std::move(path), std::move(form), log);
}

QCoro::Task<BackEndAnswer> Bloc::sendUpdate(QString path, FormFields form, AnswerLog log) {
    return sendWrite("PATCH", std::move(path), std::move(form), log);
}

QCoro::Task<BackEndAnswer> Bloc::sendDelete(QString path, FormFields form, DeleteSuccess rule,
                                            DeleteClient client, AnswerLog log) {
    const QString address = backendAddress(path);
    // As a rule a client for this one request, closed when it is done (or with the store).
    std::optional<OneOffClient> oneOff;
    if (client == DeleteClient::oneOff)
        oneOff.emplace(m_oneOffClients, makeStoreClient(m_services));
    // With DeleteClient::store this throws before anything is sent if the store was built without
    // a client.
    PerformanceHttpClient &sender = oneOff ? oneOff->client() : httpClient();
    QPointer<Bloc> self(this);
    HttpResponse response;
    std::exception_ptr noAnswer;
    try {
        auto headers = formHeaders();
        response = co_await sender.deleteRequest(address, std::move(form), std::move(headers));
    } catch (const NetworkTimeout &) {
        noAnswer = std::current_exception();
    }
    if (noAnswer) {
        if (self)
            self->markBackEndAway();
        std::rethrow_exception(noAnswer);
    }
    // A 204 shows the difference: it fails under only200 and succeeds under upTo299.
    const bool success =
        rule == DeleteSuccess::only200 ? response.statusCode == 200 : response.statusCode <= 299;
    BackEndAnswer answer{response.statusCode, response.bytes, response.contentType, success};
    logAnswer(answer, log);
    // The answer's body is not checked for the guid, and a 4xx is not kept as a refusal; an
    // accepted delete just tells LocalConfigBloc that the back end is answering.
    if (answer.success && self)
        self->noteAccepted();
    co_return answer;
}

} // namespace vantro
