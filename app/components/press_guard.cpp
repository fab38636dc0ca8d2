#include "components/press_guard.h"

#include "components/toast_service.h"
#include "platform/durations.h"
#include "platform/log.h"
#include "platform/uncaught.h"

namespace vantro {

namespace {

// The state is the run's own: the run marks its end however the action ends, and whether the
// guard is there.
QCoro::Task<> guardedRun(std::shared_ptr<PressGuard::State> state, PressGuard::Action action) {
    const auto ended = [&state] {
        state->running = false;
        state->sinceEnd.start();
    };
    try {
        co_await action();
    } catch (...) {
        ended();
        throw;
    }
    ended();
}

} // namespace

PressGuard::PressGuard(ToastPresenter &toasts, QString busyTitle, QString busyMessage)
    : m_toasts(toasts)
    , m_busyTitle(std::move(busyTitle))
    , m_busyMessage(std::move(busyMessage)) {}

bool PressGuard::takesPress() const {
    if (m_state->running)
        return false;
    // Read at the press, so that the settle time is the table's as it stands then.
    return !m_state->sinceEnd.isValid() || m_state->sinceEnd.elapsed() >= scaledMs(durations().pressSettleMs);
}

bool PressGuard::start(Action action) {
    if (!takesPress()) {
        debugLog(QStringLiteral("Press ignored while its action runs or settles: ") + m_busyTitle);
        VToastError::showToast(m_toasts, m_busyMessage, m_busyTitle);
        return false;
    }
    m_state->running = true;
    fireAndForget(guardedRun(m_state, std::move(action)));
    return true;
}

} // namespace vantro
