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

namespace vantro {

struct ScreenContext;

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

// The route an opening sign-in screen moves on to, or none when it shows its form.
std::optional<QString> signInResumeRoute(const ScreenContext &context);

// The route after a finished sign-in: /onboarding while any stored company has not finished it.
QString signedInRoute(const ScreenContext &context);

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
    QCoro::Task<> storeSignInAnswer(Json answer);
    // Empties every record box but general settings, promotions, promotion products and advices,
    // location, user and company last. Nothing is uploaded first.
    QCoro::Task<> clearStoredData();

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    void setBusy(bool busy);

    const ScreenContext &m_context;
    SignInDialogs &m_dialogs;
    bool m_busy = false;
};

} // namespace vantro
