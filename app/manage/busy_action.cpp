/*
 * Runs a screen's request with the busy flag on and turns a failure into a toast. run() awaits the
 * request, keeps what it threw, switches the flag off and then words the toast through textFor().
 * start() launches run() detached and calls the follow-up on success. After the await both look at
 * the screen before going on.
 */
#include "manage/busy_action.h"

#include "components/toast_service.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"

#include <QWidget>

namespace vantro {

BusyAction::BusyAction(QWidget *screen, ToastPresenter &toasts, SetBusy setBusy)
    : m_screen(screen)
    , m_toasts(toasts)
    , m_setBusy(std::move(setBusy)) {}

FailureText BusyAction::textFor(std::exception_ptr error) const {
    // A text set by the screen wins for any failure, even a network one.
    if (m_failureText)
        return *m_failureText;
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError &) {
        return {QStringLiteral("Offline"), QStringLiteral("Please connect to the internet and try again.")};
    } catch (...) {
        return {QStringLiteral("Something went wrong"), QStringLiteral("Please try again.")};
    }
}

QCoro::Task<bool> BusyAction::run(Request request) {
    if (m_busy || !m_screen)
        co_return false;
    // A copy in the coroutine's frame: m_screen may have gone with the action by the time the
    // await ends.
    const QPointer<QWidget> screen = m_screen;
    m_busy = true;
    m_setBusy(true);
    std::exception_ptr failure;
    try {
        co_await request();
    } catch (...) {
        failure = std::current_exception();
    }
    // The action belongs to the screen: once the screen has gone, so has the action.
    if (!screen)
        co_return false;
    m_busy = false;
    m_setBusy(false);
    if (!failure)
        co_return true;
    debugLog(QStringLiteral("Request failed: ") + errorText(failure));
    const FailureText text = textFor(failure);
    VToastError::showToast(m_toasts, text.message, text.title);
    co_return false;
}

void BusyAction::start(Request request, std::function<void()> then) {
    // Passed as parameters, not captured: the closure dies with this statement, while parameters
    // live in the coroutine's frame.
    fireAndForget([](BusyAction *busy, QPointer<QWidget> screen, Request request,
                     std::function<void()> then) -> QCoro::Task<> {
        const bool done = co_await busy->run(std::move(request));
        if (done && screen && then)
            then();
    }(this, m_screen, std::move(request), std::move(then)));
}

} // namespace vantro
