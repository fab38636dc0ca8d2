// What the sign-in screen does apart from drawing its form: the resume check on opening, the
// choice between the PIN and the e-mail request, reading the answer, storing the signed-in company,
// user and locations, and emptying the local boxes before a different company is signed into.
//
// The controller opens its dialogs through SignInDialogs, which the screen provides, so that the
// flow can be driven without a window. Routes are replaced on the context's router; once a route
// has been replaced the screen, and the controller with it, is on its way out, so nothing runs
// after that.
#pragma once

#include "platform/json_fwd.h"

#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace vantro {

struct ScreenContext;
class RetrievalUtility;
class StoreRegistry;

// The dialogs the sign-in flow opens. Only the company-change question is awaited; the others are
// shown and carry the sign-in on by themselves.
class SignInDialogs {
public:
    virtual ~SignInDialogs() = default;
    // True when the user chose "Continue".
    virtual QCoro::Task<bool> confirmCompanyChange() = 0;
    virtual void showMfa(const QString &mfaGuid) = 0;
    virtual void showMfaSetup(const QString &mfaGuid, const QString &provisioningUrl) = 0;
    virtual void showCompanySelection() = 0;
    virtual void showSiteSelection() = 0;
};

// The title and message of the toast for a sign-in answer other than 200.
struct SignInFailureText {
    QString title;
    QString message;
    bool operator==(const SignInFailureText &) const = default;
};
SignInFailureText signInFailureText(int status, const QString &body);
// The same for an answer to a two-factor code.
SignInFailureText twoFactorFailureText(int status, const QString &body);
// The message of a 429 answer: "reason (reason_code)", the reason, the error, or the raw body.
QString rateLimitMessage(const QString &body);

// What sent the answer being stored: a sign-in by password or PIN (its `technicians` marks the
// user) or a two-factor code (the user is never a technician then).
enum class AnswerSource { signIn, twoFactor };

// The route an opening sign-in screen moves on to, or none when it shows its form.
std::optional<QString> signInResumeRoute(const ScreenContext &context);

// The route after a finished sign-in: /onboarding while any stored company has not finished it.
QString signedInRoute(const ScreenContext &context);

// The change stamps (when none, or no site stamps, are stored), then the roles, the permissions
// and the signed-in user's permissions, each waited for. Failed fetches are logged by the
// retrieval and do not stop the others. The fetches stop between steps once `screen` has gone.
QCoro::Task<> fetchSignedInData(StoreRegistry &registry, RetrievalUtility retrieval, QObject *screen);

class SignInController : public QObject {
    Q_OBJECT
public:
    // The context and the dialogs must outlive the controller.
    SignInController(const ScreenContext &context, SignInDialogs &dialogs, QObject *parent = nullptr);

    bool isBusy() const { return m_busy; }
    // True when a PIN sign-in would be sent for this PIN text.
    bool usesPinPath(const QString &pin) const;

    // Sends the sign-in of the chosen path and acts on its answer.
    QCoro::Task<> signIn(QString email, QString password, QString pin);
    // Stores a status-200 answer without a second factor and routes on (also used by the
    // two-factor dialogs).
    QCoro::Task<> storeSignInAnswer(Json answer, AnswerSource source = AnswerSource::signIn);
    // Runs the health check, sends the code with the pending sign-in's identifier and stores a
    // 200 answer; other answers show their toast. A call while one runs does nothing. `caller` is
    // the dialog the check belongs to.
    QCoro::Task<> verifyTwoFactor(QString code, QString mfaGuid, QWidget *caller);
    // Empties every record box but general settings, promotions, promotion products and advices,
    // location, user and company last. Nothing is uploaded first.
    QCoro::Task<> clearStoredData();

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    void setBusy(bool busy);
    void showConnectionFailure();

    const ScreenContext &m_context;
    SignInDialogs &m_dialogs;
    bool m_busy = false;
};

} // namespace vantro
