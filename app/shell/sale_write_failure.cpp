/*
 * Turns a failed write into one toast: the exception is thrown again to sort it by type, a refused
 * bound is shown in its own message and not logged here, and anything else is logged and shown
 * with its reason.
 */
#include "shell/sale_write_failure.h"

#include "components/toast_service.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"

namespace vantro {

void tellSaleNotStored(ToastPresenter &toasts, const QString &title, const QString &notDone,
                       std::exception_ptr error) {
    tellNotStored(toasts, title, notDone, QStringLiteral("the sale"), std::move(error));
}

void tellNotStored(ToastPresenter &toasts, const QString &title, const QString &notDone, const QString &what,
                   std::exception_ptr error) {
    // The change would take the record past what money holds: the rule says why.
    try {
        // `error` must not be null, as rethrowing a null pointer is undefined behaviour.
        std::rethrow_exception(error);
    } catch (const BoundError &refused) {
        VToastError::showToast(toasts, refused.message(), title);
        return;
    } catch (...) {
    }
    // Catching the rethrown exception leaves `error` still holding it, so its reason can be read
    // here.
    const QString reason = errorText(error);
    debugLog(QStringLiteral("Error: ") + notDone + QStringLiteral(": ") + reason);
    VToastError::showToast(toasts,
                           notDone + QStringLiteral(": this till could not store ") + what +
                               QStringLiteral(" (") + reason + QStringLiteral(")."),
                           title,
                           ToastOptions{Qt::AlignTop | Qt::AlignRight, std::nullopt, ToastType::Error});
}

} // namespace vantro
