// The frame every record store is built on.
//
// A store is one QObject over the boxes of its record kind; changed() is its change notification.
// It finds its box handles by name when it is constructed and keeps them for the run, holds its own
// write client when it talks to the back end, and caches no records: every read goes to the boxes.
//
// Shared rules, so that each store states only what differs:
// - The current company, site and user are looked up afresh by each routine that needs them: the
//   first record in key order whose isSignedIn is true; a company or site without guid gives
//   "0000"; with none signed in the look-up throws NoElementError.
// - Back-end creates and updates are form-encoded POST and PATCH requests through the store's
//   client. The answer is logged ("API call status: <status>, Response: <body>"); above 299 a
//   second line "Error: <body>" follows and the record stays unsynced. A request without an answer
//   fails to the caller.
// - Deletes go through a client made for that one request; as a rule only 200 counts as success.
// - Saves that a routine only starts are not awaited: their errors reach the uncaught-error handler.
// - Analytics events are handed over without waiting.
#pragma once

#include "blocs/store_services.h"
#include "db/box.h"
#include "db/box_database.h"
#include "db/box_object.h"
#include "sync/form_encoder.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <exception>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vantro {

struct Company;
struct Site;
struct User;
class PerformanceHttpClient;

// The text of a look-up that found no signed-in record.
inline constexpr const char *kNoElementText = "Bad state: No element";

QString currentCompanyGuid(const db::Box<Company> &companyBox);
QString currentSiteGuid(const db::Box<Site> &siteBox);
std::shared_ptr<User> currentUser(const db::Box<User> &userBox);

// "Now" for the stamps the stores write: local time, read at the moment of the write.
inline QDateTime storeNow() {
    return QDateTime::currentDateTime();
}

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

    void notifyListeners() { Q_EMIT changed(); }

    // One debug line: the store's text followed by the error's own text.
    static void logFailure(const QString &text, std::exception_ptr error);

    // Hands the event to analytics without waiting; it leaves the till only in production.
    void logEvent(const QString &name) const;

    // Starts writing the record back (or removing it) without waiting for the write.
    static void startSave(std::shared_ptr<db::BoxObject> record);
    static void startRemove(std::shared_ptr<db::BoxObject> record);

    // POST (create) or PATCH (update) of a form to the back end through the store's client, with
    // the status lines logged. True when the status is 299 or below.
    QCoro::Task<bool> sendCreate(QString path, FormFields form);
    QCoro::Task<bool> sendUpdate(QString path, FormFields form);

    enum class DeleteSuccess { only200, upTo299 };
    // DELETE of a form through a client made for this request only, with the status lines logged
    // ("Error: <body>" when the status is not a success by the rule).
    QCoro::Task<bool> sendDelete(QString path, FormFields form, DeleteSuccess rule = DeleteSuccess::only200);

    enum class CreatedStamp { always, whenEmpty, never };
    // The sync marking after an accepted write: both flags set first (they stay set even if the
    // rest fails), then createdAt by the kind's rule, the record saved and the listeners notified.
    template <class T>
    QCoro::Task<> markSynced(std::shared_ptr<T> record, CreatedStamp stamp, QString failureText);

    PerformanceHttpClient &httpClient() const;
    const StoreServices &services() const { return m_services; }

private:
    QCoro::Task<bool> sendWrite(QByteArray method, QString path, FormFields form);

    StoreServices m_services;
    std::unique_ptr<PerformanceHttpClient> m_client;
};

// Logs the status line of a back-end answer and, when it is no success, "Error: " and the body.
void logBackEndAnswer(int status, const QString &body, bool success);

template <class T> db::Box<T> Bloc::lookUpBox(const QString &name) const {
    return m_services.database.box<T>(name);
}

template <class T>
QCoro::Task<> Bloc::markSynced(std::shared_ptr<T> record, CreatedStamp stamp, QString failureText) {
    record->isSynced = true;
    record->isUploaded = true;
    try {
        if (stamp == CreatedStamp::always || (stamp == CreatedStamp::whenEmpty && !record->createdAt))
            record->createdAt = storeNow();
        record->save();
        notifyListeners();
    } catch (...) {
        logFailure(failureText, std::current_exception());
    }
    co_return;
}

} // namespace vantro
