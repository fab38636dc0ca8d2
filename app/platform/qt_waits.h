// Waiting for Qt objects from coroutines.
//
// A coroutine that Qt resumes inside a signal's emission runs on from there, and what it does next
// may destroy the object that emits: a reply and the manager that owns it, a timer, a dialog's
// outcome, a thread. Qt then goes on inside the emission (it emits the next signal, or looks at
// the sender's connections) and reads freed memory. So the waits here, the only ones the code
// uses, resume the coroutine on a later turn of the event loop of the thread that waits, never
// inside the emission or the call that ends the wait.
#pragma once

#include <QObject>
#include <coroutine>
#include <optional>
#include <qcoro/qcorotask.h>
#include <tuple>
#include <type_traits>
#include <utility>

class QThread;

namespace vantro {

// A one-shot gate a coroutine can await. The awaiting coroutine goes on on a later turn of the
// event loop, never inside the call that opens the gate (often a signal's handler). The gate must
// outlive the wait; a resumption still pending when it goes is dropped.
class AwaitGate {
public:
    AwaitGate() = default;
    AwaitGate(const AwaitGate &) = delete;
    AwaitGate &operator=(const AwaitGate &) = delete;

    void open();
    bool isOpen() const { return m_open; }
    // The waiting coroutine never goes on, also when the gate opened already and its resumption
    // is pending: for a wait whose object went first (a reply its manager took), whose frame is
    // then dropped with the rest of what owned it.
    void drop() { m_dropped = true; }
    // The receiver for connections that open the gate: they end with it.
    QObject *context() { return &m_context; }

    struct Awaiter {
        AwaitGate &gate;
        bool await_ready() const noexcept { return gate.m_open; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { gate.m_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    // co_await gate.wait()
    Awaiter wait() { return Awaiter{*this}; }

private:
    QObject m_context; // drops a pending resumption with the gate
    std::coroutine_handle<> m_waiter;
    bool m_open = false;
    bool m_dropped = false;
};

// Goes on after `ms` (0: after the events and timers that are due already).
QCoro::Task<> pauseFor(int ms);

// Goes on once the thread has finished (at once when it has already).
QCoro::Task<> threadFinished(QThread &thread);

namespace qt_waits_detail {
template <class... Args> struct SignalValue {
    using type = std::tuple<std::decay_t<Args>...>;
};
template <> struct SignalValue<> {
    using type = void;
};
template <class Arg> struct SignalValue<Arg> {
    using type = std::decay_t<Arg>;
};
} // namespace qt_waits_detail

// Goes on after the emitter's next emission of the signal, with its argument (none, one, or a
// tuple of them). The emitter must emit it: a wait for an emitter that goes first never ends.
template <class Object, class... Args>
QCoro::Task<typename qt_waits_detail::SignalValue<Args...>::type> nextSignal(Object *emitter,
                                                                            void (Object::*signal)(Args...)) {
    using Value = typename qt_waits_detail::SignalValue<Args...>::type;
    AwaitGate gate;
    if constexpr (std::is_void_v<Value>) {
        QObject::connect(emitter, signal, gate.context(), [&gate] { gate.open(); });
        co_await gate.wait();
    } else {
        std::optional<Value> value;
        QObject::connect(emitter, signal, gate.context(), [&gate, &value](Args... args) {
            if (gate.isOpen())
                return;
            value.emplace(args...);
            gate.open();
        });
        co_await gate.wait();
        co_return std::move(*value);
    }
}

} // namespace vantro
