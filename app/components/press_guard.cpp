#include "components/press_guard.h"

#include "components/toast_service.h"
#include "platform/log.h"
#include "platform/uncaught.h"

namespace vantro {

namespace {

// The flag is the run's own: it clears however the action ends, and whether the guard is there.
QCoro::Task<> guardedRun(std::shared_ptr<bool> running, PressGuard::Action action) {
    try {
        co_await action();
    } catch (...) {
        *running = false;
        throw;
    }
    *running = false;
}

} // namespace

PressGuard::PressGuard(ToastPresenter &toasts, QString busyTitle, QString busyMessage)
    : m_toasts(toasts)
    , m_busyTitle(std::move(busyTitle))
    , m_busyMessage(std::move(busyMessage)) {}

bool PressGuard::start(Action action) {
    if (*m_running) {
        debugLog(QStringLiteral("Press ignored while its action runs: ") + m_busyTitle);
        VToastError::showToast(m_toasts, m_busyMessage, m_busyTitle);
        return false;
    }
    *m_running = true;
    fireAndForget(guardedRun(m_running, std::move(action)));
    return true;
}

} // namespace vantro
