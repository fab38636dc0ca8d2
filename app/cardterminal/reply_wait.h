// One result that arrives later (a reply, a failure or a time-out), awaited by one coroutine.
//
// The first outcome counts and later ones are ignored. The waiting coroutine is woken on the next
// turn of the event loop, never inside whoever settled it, so a socket's signal handler never runs
// the rest of a request (which may close and delete that very socket). Hold it by shared_ptr from
// everything that may settle it (made by create()); it lives until the last of them is done, and
// is then deleted on the event loop, never inside its own wake-up call.
#pragma once

#include <QObject>
#include <QTimer>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vantro {

template <class T> class ReplyWait : public QObject {
public:
    static std::shared_ptr<ReplyWait> create() {
        return std::shared_ptr<ReplyWait>(new ReplyWait, [](ReplyWait *wait) { wait->deleteLater(); });
    }

    bool isSettled() const { return m_settled; }

    void resolve(T value) {
        if (m_settled)
            return;
        m_value = std::move(value);
        settle();
    }

    void fail(std::exception_ptr error) {
        if (m_settled)
            return;
        m_error = std::move(error);
        settle();
    }

    // Fails with the error that makeError gives when nothing else settled it within waitMs.
    void failAfter(int waitMs, std::function<std::exception_ptr()> makeError) {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this,
                         [this, makeError = std::move(makeError)] { fail(makeError()); });
        m_timer.start(waitMs);
    }

    auto wait() {
        struct Awaiter {
            ReplyWait *self;
            bool await_ready() const noexcept { return self->m_settled; }
            void await_suspend(std::coroutine_handle<> handle) noexcept { self->m_waiter = handle; }
            T await_resume() {
                if (self->m_error)
                    std::rethrow_exception(self->m_error);
                return std::move(*self->m_value);
            }
        };
        return Awaiter{this};
    }

private:
    ReplyWait() = default;

    void settle() {
        m_settled = true;
        m_timer.stop();
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_waiter)
                    std::exchange(m_waiter, {}).resume();
            },
            Qt::QueuedConnection);
    }

    QTimer m_timer;
    bool m_settled = false;
    std::optional<T> m_value;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiter;
};

} // namespace vantro
