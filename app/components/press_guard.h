// Once per press: an action that prints, sends or processes runs once for each completed press. A
// press that comes while the action's run is still going (the second tap of a double tap) starts
// nothing and says so in a notice (the same notice each time, so repeated taps show it once).
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vantro {

class ToastPresenter;

class PressGuard {
public:
    using Action = std::function<QCoro::Task<>()>;

    // `busyTitle` and `busyMessage` make the notice of a refused press. The toasts must outlive
    // every run; the guard itself may go while one runs.
    PressGuard(ToastPresenter &toasts, QString busyTitle, QString busyMessage);

    // Starts the action without awaiting it, unless a run is going; false when refused.
    bool start(Action action);
    bool isRunning() const { return *m_running; }

private:
    ToastPresenter &m_toasts;
    QString m_busyTitle;
    QString m_busyMessage;
    std::shared_ptr<bool> m_running = std::make_shared<bool>(false);
};

} // namespace vantro
