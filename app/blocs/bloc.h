// The frame every record store is built on.
//
// A store is one QObject over the boxes of its record kind; changed() is its change notification.
// It is built with StoreServices (database, analytics, toasts, HTTP client factory, registry),
// finds its box handles by name when it is constructed and keeps them for the run, holds its own
// write client when it talks to the back end, and caches no records: every read goes to the boxes.
//
// Shared rules, so that each store states only what differs:
// - The current company, site and user are looked up afresh by each routine that needs them: the
//   first record in key order whose isSignedIn is true; a company or site without guid gives
//   "0000"; with none signed in the look-up throws NoElementError.
// - Other stores are reached through store<S>() when a routine needs them, never kept from the
//   constructor, so the registry creates them lazily and two stores may use each other.
// - Back-end creates and updates are form-encoded POST and PATCH requests through the store's
//   client (forms: FormTable in net/form_encoder.h). The answer is logged ("API call status:
//   <status>, Response: <body>"); unless the write is taken (a status from 200 to 299 whose answer
//   is the record, see answerNamesRecord) a second line "Error: <body>" follows and the record
//   stays unsynced; a 4xx is kept as the record's refusal (LocalConfigBloc::Refusal). A request without a whole answer fails to the caller (NetworkError); one that
//   waited out its time limit also marks the till offline (LocalConfigBloc::noAnswerFromBackEnd)
//   until a health check reaches the back end again.
// - Deletes go through a client made for that one request; as a rule only 200 counts as success.
// - After an accepted write the kind's sync marking runs (markSynced<SyncMarking::...>).
// - Saves that a routine only starts are not awaited: their errors reach the uncaught-error handler.
// - Analytics events are handed over without waiting.
//
// A back-end create in a store, as most kinds have it:
//
//     QCoro::Task<> BrandBloc::insertBrandTransporter(std::shared_ptr<Brand> brand) {
//         const BackEndAnswer answer = co_await sendCreate("/brands", brandForm().fields(*brand));
//         if (answer.success)
//             co_await updateBrandSync(brand);
//     }
//
// Await into a local, as above: g++ 12 mishandles a co_await inside an if condition.
//     QCoro::Task<> BrandBloc::updateBrandSync(std::shared_ptr<Brand> brand) {
//         co_await markSynced<SyncMarking::flagsAndCreatedAt>(brand, "Error updating brand after cloud sync:
//         ");
//     }
#pragma once

#include "blocs/store_registry.h"
#include "blocs/store_services.h"
#include "db/box.h"
#include "db/box_database.h"
#include "db/box_object.h"
#include "net/form_encoder.h"
#include "platform/errors.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <exception>
#include <list>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vantro {

struct Company;
struct Site;
struct User;
class PerformanceHttpClient;
class ToastService;

// The text of a look-up that found no signed-in record.
inline constexpr const char *kNoElementText = "Bad state: No element";

QString currentCompanyGuid(const db::Box<Company> &companyBox);
QString currentSiteGuid(const db::Box<Site> &siteBox);
std::shared_ptr<User> currentUser(const db::Box<User> &userBox);

// "Now" for the stamps the stores write: local time, read at the moment of the write.
inline QDateTime storeNow() {
    return QDateTime::currentDateTime();
}

// What a store's write that logs its failure left: the failure, none when the record was stored.
struct StoreWrite {
    std::exception_ptr failure;
    bool stored() const { return !failure; }
};

// A record changed on the till that the back end has not taken yet (either sync flag false): a
// fetched copy neither overwrites nor deletes it, since the till's is the newer one and is still to
// be sent.
template <class R> bool hasUnsentChanges(const R &record) {
    return !record.isSynced || !record.isUploaded;
}

// The guid of a record made on the till: a new random version-4 UUID, 36 lower-case characters.
QString newGuid();
// The local id of a record made on the till: a random whole number from 0 to 99 (not unique).
qint64 newLocalId();

// The answer to a back-end write: its status, its whole body, and whether it is a success by the
// write's rule (create and update: 200 to 299 with the record as the answer; delete: by its
// DeleteSuccess).
struct BackEndAnswer {
    int status = 0;
    QByteArray bytes; // the whole body as received
    QString contentType;
    bool success = false;

    // The body decoded by its charset. Decoding a huge answer takes time: only where it is read.
    QString body() const;
};

// Whether a write's answer is the record it sent, named by `guid`: the guid at the top of the answer
// or in its "data" (one record or a list). An empty object, another record's guid or a page that
// is not JSON is not the record, whatever the status says; a create or update is taken only then.
bool answerNamesRecord(const QByteArray &bytes, const QString &guid);

// Which lines a write logs of its answer.
enum class AnswerLog {
    statusAndError, // "API call status: <status>, Response: <body>", and "Error: <body>" on failure
    statusLine,     // the status line only; the store logs its own failure text
    none,           // nothing (the one write whose Part logs no line)
};

enum class DeleteSuccess { only200, upTo299 };
enum class DeleteClient { oneOff, store }; // a client made for the request, or the store's own

// What an accepted write does to the record. Each one sets what it names, saves the record and
// waits, then notifies; a failure after the flags are set is logged with the store's sync text and
// the error, and the flags stay set in memory.
enum class SyncMarking {
    flagsAndCreatedAt,          // both flags, createdAt now: the rule of most kinds
    flagsCreatedAtAndUpdatedAt, // both flags, createdAt and updatedAt now
    flagsAndFirstCreatedAt,     // both flags, createdAt now only when it is still empty
    flagsOnly,                  // both flags; createdAt stays as it is
    firstCreatedAt,             // kinds without flags: createdAt now only when still empty
    none,                       // the record stays as it is; nobody is told
};

class Bloc : public QObject {
    Q_OBJECT
public:
    ~Bloc() override;

Q_SIGNALS:
    void changed();

protected:
    enum class BackEnd { none, ownClient };

    Bloc(const StoreServices &services, BackEnd backEnd);

    template <class T> db::Box<T> lookUpBox(const QString &name) const;

    // Another store, created now if nobody has looked it up before.
    template <class S> S &store() const;

    void notifyListeners() { Q_EMIT changed(); }

    // One debug line: the store's text followed by the error's own text.
    static void logFailure(const QString &text, std::exception_ptr error);

    // Hands the event to analytics without waiting; it leaves the till only in production.
    void logEvent(const QString &name) const;

    ToastService &toasts() const { return m_services.toasts; }

    // Starts writing the record back (or removing it) without waiting for the write.
    static void startSave(std::shared_ptr<db::BoxObject> record);
    static void startRemove(std::shared_ptr<db::BoxObject> record);

    // POST (create) or PATCH (update) of a form to the back end through the store's client, with
    // the answer logged as `log` says. Success: a status from 200 to 299 whose answer is the record
    // sent (its guid, where the form names one); a 4xx answer is noted as the record's refusal.
    // Throws NetworkError when no whole answer came.
    QCoro::Task<BackEndAnswer> sendCreate(QString path, FormFields form,
                                          AnswerLog log = AnswerLog::statusAndError);
    QCoro::Task<BackEndAnswer> sendUpdate(QString path, FormFields form,
                                          AnswerLog log = AnswerLog::statusAndError);

    // DELETE of a form, as a rule through a client made for this request only; "Error: <body>"
    // is logged when the status is not a success by `rule`.
    QCoro::Task<BackEndAnswer> sendDelete(QString path, FormFields form,
                                          DeleteSuccess rule = DeleteSuccess::only200,
                                          DeleteClient client = DeleteClient::oneOff,
                                          AnswerLog log = AnswerLog::statusAndError);

    // The kind's sync marking after an accepted write (see SyncMarking).
    template <SyncMarking marking, class T>
    QCoro::Task<> markSynced(std::shared_ptr<T> record, QString failureText);

    PerformanceHttpClient &httpClient() const;
    const StoreServices &services() const { return m_services; }

private:
    QCoro::Task<BackEndAnswer> sendWrite(QByteArray method, QString path, FormFields form, AnswerLog log);
    // A write that waited out its time limit marks the till offline.
    void markBackEndAway();
    // An accepted write tells the till's retry of unsent records (LocalConfigBloc::answerFromBackEnd)
    // and clears a refusal of the record; a 4xx answer notes the refusal (LocalConfigBloc::Refusal).
    void noteWriteOutcome(const QString &path, const QString &guid, const BackEndAnswer &answer);
    void noteAccepted();

    StoreServices m_services;
    std::unique_ptr<PerformanceHttpClient> m_client;
    // The clients made for one delete each, closed with their request or with the store: a request
    // that outlives its store must not come back into it.
    std::list<std::unique_ptr<PerformanceHttpClient>> m_oneOffClients;
};

// Logs the status line of a back-end answer and, unless `success`, "Error: " and the body.
void logBackEndAnswer(const BackEndAnswer &answer, bool success);

template <class T> db::Box<T> Bloc::lookUpBox(const QString &name) const {
    return m_services.database.box<T>(name);
}

template <class S> S &Bloc::store() const {
    if (!m_services.registry)
        throw NoElementError(QStringLiteral("This store was made outside a registry."));
    return m_services.registry->get<S>();
}

template <SyncMarking marking, class T>
QCoro::Task<> Bloc::markSynced(std::shared_ptr<T> record, QString failureText) {
    if constexpr (marking != SyncMarking::none) {
        if constexpr (marking != SyncMarking::firstCreatedAt) {
            record->isSynced = true;
            record->isUploaded = true;
        }
        try {
            const QDateTime now = storeNow();
            if constexpr (marking == SyncMarking::flagsAndCreatedAt ||
                          marking == SyncMarking::flagsCreatedAtAndUpdatedAt)
                record->createdAt = now;
            if constexpr (marking == SyncMarking::flagsCreatedAtAndUpdatedAt)
                record->updatedAt = now;
            if constexpr (marking == SyncMarking::flagsAndFirstCreatedAt ||
                          marking == SyncMarking::firstCreatedAt)
                if (!record->createdAt)
                    record->createdAt = now;
            record->save();
            notifyListeners();
        } catch (...) {
            logFailure(failureText, std::current_exception());
        }
    }
    co_return;
}

} // namespace vantro
