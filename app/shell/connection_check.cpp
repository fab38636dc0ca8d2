/*
 * Runs the health check as a coroutine and, when a session is rejected, puts up a modal dialog.
 * checkConnection() records the answer in the config store, uploads if the answer was 200, then
 * passes on to validateSession(), which may call showInvalidSessionModal(). Stores, screens and
 * the router can disappear while a request is pending, so they are watched through QPointers that
 * are tested after the wait. The dialog is tracked in one shared pointer, which keeps a second one
 * from opening.
 */
#include "shell/connection_check.h"

#include "blocs/local_config_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "components/theme/theme.h"
#include "models/user.h"
#include "net/flavor.h"
#include "net/http_client.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/router.h"
#include "sync/cloud_sync_utility.h"

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantro {

namespace connection_check_detail {

// The pointer is shared by the functions below. It turns null by itself once the dialog is
// deleted, so no code has to reset it.
QPointer<QDialog> &shownModal() {
    static QPointer<QDialog> dialog;
    return dialog;
}

// Neither Escape nor a click outside closes it: "Sign Out" is the only way out.
class InvalidSessionDialog final : public QDialog {
public:
    explicit InvalidSessionDialog(QWidget *parent)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {}
    // QDialog sends both Escape and a close request through reject(). With nothing done here the
    // dialog stays visible and the close event is ignored.
    void reject() override {}
};

// Takes the first user marked as signed in. If there is none, a blank User is returned instead of
// null, so the caller can dereference the result without a test.
std::shared_ptr<User> signedInUser(const std::vector<std::shared_ptr<User>> &users) {
    for (const auto &user : users)
        if (user && user->isSignedIn == true)
            return user;
    return std::make_shared<User>();
}

// The caller and the hooks are taken by value because the coroutine goes on after its own caller
// has moved on. The registry is a plain reference and has to stay alive until the user has been
// read.
QCoro::Task<> validateSession(StoreRegistry &registry, QPointer<QWidget> caller, SessionHooks hooks) {
    try {
        const std::vector<std::shared_ptr<User>> users = registry.get<UserBloc>().userBox().values();
        if (users.empty())
            co_return;
        const std::shared_ptr<User> user = signedInUser(users);
        if (user->technician)
            co_return;
        // A user without a guid is still asked about, with the literal word as the value:
        // uguid=null.
        const QString guid = user->guid ? *user->guid : QStringLiteral("null");
        const QueryPairs query{{QStringLiteral("uguid"), guid}};
        const QString url = backendAddress(QStringLiteral("/validation"), query);
        const HttpResponse response = co_await sendGetRequest(url);
        // Any other status that arrives counts as a rejected session. A request that throws goes
        // to the outer handler instead, which logs it and shows no dialog.
        if (response.statusCode == 200)
            co_return;
        // The inner handler keeps a failed messaging sign-out from stopping the dialog. A missing
        // hook throws on purpose to take the same path.
        try {
            if (!hooks.messagingSignOut)
                throw Error(QStringLiteral("customer messaging is not available"));
            co_await hooks.messagingSignOut();
        } catch (...) {
            debugLog(QStringLiteral("Error signing out of Intercom"));
        }
        showInvalidSessionModal(caller.data(), hooks.openSignOut);
    } catch (...) {
        debugLog(QStringLiteral("Validation check failed: ") + errorText(std::current_exception()));
    }
}

} // namespace connection_check_detail

namespace ccd = connection_check_detail;

SessionHooks sessionHooksFor(Router &router) {
    SessionHooks hooks;
    // The hook may be called long after this function returns, so it holds the router weakly and
    // does nothing once the router is gone.
    QPointer<Router> target(&router);
    hooks.openSignOut = [target] {
        if (target)
            target->pushNamed(QStringLiteral("/sign-out"));
    };
    return hooks;
}

QCoro::Task<> checkConnection(StoreRegistry &registry, QWidget *caller, SessionHooks hooks, bool isLoading) {
    // A QPointer is null both for a caller that was not given and for one since destroyed. This
    // flag tells them apart: without it, a check that belongs to no screen would end before its
    // upload.
    const bool hasCaller = caller != nullptr;
    QPointer<QWidget> screen(caller);
    // The stores may go while the check waits (the App closing): then nothing is touched.
    QPointer<LocalConfigBloc> config;
    bool storesGone = false;
    std::optional<QString> failure;
    try {
        config = &registry.get<LocalConfigBloc>();
        const QString url = backendAddress(QStringLiteral("/health"));
        const HttpResponse health = co_await sendGetRequest(url);
        // The first moment after the wait at which the store may have been destroyed, so this is
        // tested before config is used.
        storesGone = config.isNull();
        if (storesGone) {
            debugLog(QStringLiteral("Connection check ended after the stores closed"));
        } else if (health.statusCode == 200) {
            co_await config->updateConnectionOnline();
            // The online flag has been recorded by now; what a vanished screen cancels is the
            // upload and the validation.
            if (hasCaller && screen.isNull())
                co_return;
            CloudSyncUtility pass(registry, caller);
            co_await pass.syncAllData();
        } else {
            co_await config->updateConnectionOffline();
            debugLog(QStringLiteral("Received non-200 status code: ") + QString::number(health.statusCode));
        }
    } catch (...) {
        failure = errorText(std::current_exception());
        // The exception may have arrived after the stores closed, in which case the validation
        // below must be skipped as well.
        storesGone = storesGone || config.isNull();
    }
    // An error thrown by the upload pass also ends up here, so a check that was answered with 200
    // can set the flag to online and then back to offline.
    if (failure) {
        // co_await may not stand in a handler: the flag is cleared here.
        if (config)
            co_await config->updateConnectionOffline();
        debugLog(QStringLiteral("Error occurred: ") + *failure + QStringLiteral(". Device offline."));
    }
    // Being offline does not end the check. After a non-200 answer or an error, validation is
    // still tried, as long as the stores exist and this is not the loading screen.
    if (isLoading || storesGone)
        co_return;
    co_await ccd::validateSession(registry, screen, std::move(hooks));
}

bool showInvalidSessionModal(QWidget *caller, std::function<void()> onSignOut) {
    if (ccd::shownModal()) {
        debugLog(QStringLiteral("Invalid session: the dialog is already shown"));
        return false;
    }
    // Without a caller the dialog has no parent and stands as a window of its own.
    auto *dialog = new ccd::InvalidSessionDialog(caller ? caller->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setObjectName(QStringLiteral("invalidSessionDialog"));
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Invalid Session"), dialog);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Your session has expired. Please sign in again."), dialog));
    auto *signOut = new QPushButton(QStringLiteral("Sign Out"), dialog);
    signOut->setObjectName(QStringLiteral("signOutButton"));
    signOut->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; padding: 8px 16px; }")
                               .arg(QColor::fromRgba(kBrandGreen).name()));
    layout->addWidget(signOut, 0, Qt::AlignRight);
    QObject::connect(signOut, &QPushButton::clicked, dialog, [dialog, onSignOut = std::move(onSignOut)] {
        // close() would be refused like every other way out: the dialog goes here.
        dialog->hide();
        // Deletion waits for the event loop because the button inside the dialog is still handling
        // its click. Until then shownModal() points at the hidden dialog, so a further call to
        // show one is refused.
        dialog->deleteLater();
        if (onSignOut)
            onSignOut();
    });
    ccd::shownModal() = dialog;
    dialog->show();
    return true;
}

QWidget *invalidSessionModal() {
    return ccd::shownModal().data();
}

} // namespace vantro
