/*
 * Holds the deployment's addresses in one shared table and opens links without making the caller
 * wait. launchLink() starts launchOrWarn() as a detached task, which tries the opener and turns
 * failure into a log line and, if wanted, a toast.
 */
#include "shell/deployment_links.h"

#include "components/toast_service.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "platform/url_opener.h"

#include <QPointer>

namespace vantro {

const DeploymentLinks &deploymentLinks() {
    // Built on the first call and shared from then on. The values are matched to the fields by
    // position, and since all of them are strings, a swapped pair would still compile.
    static const DeploymentLinks links{
        QStringLiteral("https://www.vantro.app"),
        QStringLiteral("support@vantro.app"),
        QStringLiteral("010 500 1234"),
        QStringLiteral("+27105001234"),
        QStringLiteral("https://www.teamviewer.com/en/download/quicksupport/"),
        QStringLiteral("https://help.vantro.app/en/collections/getting-started"),
        QStringLiteral("https://help.vantro.app/en/collections/till-and-sales"),
        QStringLiteral("https://help.vantro.app/en/collections/cash-ups"),
        QStringLiteral("https://help.vantro.app/en/collections/products-and-inventory"),
        QStringLiteral("https://help.vantro.app/en/collections/suppliers-and-orders"),
        QStringLiteral("https://help.vantro.app/en/collections/reports"),
        QStringLiteral("https://till.vantro.app"),
    };
    return links;
}

namespace deployment_links_detail {

// The address is copied into the coroutine because the caller's string may be gone before the
// launch ends.
QCoro::Task<> launchOrWarn(UrlOpener *opener, QPointer<ToastPresenter> toasts, QString address, bool warn) {
    // Stays false when there is no opener, when the opener reports failure and when it throws, so
    // all three cases reach the same message below.
    bool launched = false;
    try {
        if (opener)
            launched = co_await opener->launch(address);
    } catch (...) {
        debugLog(QStringLiteral("Launcher error: ") + errorText(std::current_exception()));
    }
    if (launched)
        co_return;
    const QString text = QStringLiteral("Could not launch ") + address;
    debugLog(text);
    if (warn && toasts)
        VToastError::showToast(*toasts, text, QStringLiteral("Link"));
}

} // namespace deployment_links_detail

void launchLink(UrlOpener *opener, ToastPresenter &toasts, const QString &address, bool warn) {
    fireAndForget(
        deployment_links_detail::launchOrWarn(opener, QPointer<ToastPresenter>(&toasts), address, warn));
}

} // namespace vantro
