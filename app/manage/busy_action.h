// The one busy rule of the list and editor screens for an awaited request: the screen's busy flag
// (and with it its progress indicator) is on while the request runs and off when it ends. A request
// that throws leaves the screen open and shows a warning toast: the screen's own text when it has
// one, else "Offline" when no answer came and "Something went wrong" for any other failure.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace vantro {

class ToastPresenter;

struct FailureText {
    QString title;
    QString message;
};

class BusyAction {
public:
    using SetBusy = std::function<void(bool)>;
    using Request = std::function<QCoro::Task<>()>;

    // The screen may go while a request runs: the flag is then left alone and nothing is shown.
    // The toasts must outlive the action.
    BusyAction(QWidget *screen, ToastPresenter &toasts, SetBusy setBusy);

    // The screen's own toast for a failed request, in place of the two general ones.
    void setFailureText(FailureText text) { m_failureText = std::move(text); }

    // Whether the request ran to its end. A second run while one is running does nothing and
    // gives false.
    QCoro::Task<bool> run(Request request);
    // run() without awaiting it; `then` follows when the request ran to its end and the screen still
    // stands (an editor's way back, a dialog's closing).
    void start(Request request, std::function<void()> then);
    bool isBusy() const { return m_busy; }

    // The toast for a failure (tests and screens that catch on their own).
    FailureText textFor(std::exception_ptr error) const;

private:
    QPointer<QWidget> m_screen;
    ToastPresenter &m_toasts;
    SetBusy m_setBusy;
    std::optional<FailureText> m_failureText;
    bool m_busy = false;
};

} // namespace vantro
