// Once per press burst: an action that prints, sends or processes runs once for the first press of
// a burst of taps. A press that comes while the action's run is still going (the second tap of a
// double tap), or within the settle time after the run ended (durations().pressSettleMs: a third
// tap, or the press of a double click), starts nothing and says so in a notice (the same notice
// each time, so repeated taps show it once). A press after the settle time runs the action again.
#pragma once

#include <QElapsedTimer>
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

    // Starts the action without awaiting it, unless a run is going or the last one ended within
    // the settle time; false when refused.
    bool start(Action action);
    bool isRunning() const { return m_state->running; }
    // A press now would start the action: no run is going and the last one ended longer ago than
    // the settle time (as the table stands now).
    bool takesPress() const;

    // What a run shares with its guard; the run's own copy outlives the guard.
    struct State {
        bool running = false;
        QElapsedTimer sinceEnd; // started when the last run ended; invalid before the first end
    };

private:
    ToastPresenter &m_toasts;
    QString m_busyTitle;
    QString m_busyMessage;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace vantro
