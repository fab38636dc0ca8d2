// The password reset dialog of the sign-in screen: asks the back end to e-mail a reset link to the
// address typed. Shown with DialogLayer; it stores nothing.
#pragma once

#include <QFrame>
#include <qcoro/qcorotask.h>

namespace vantro {

struct ScreenContext;
class VButton;
class VTextField;

class PasswordResetScreen : public QFrame {
    Q_OBJECT
public:
    // The context must outlive the dialog.
    explicit PasswordResetScreen(const ScreenContext &context, QWidget *parent = nullptr);
    bool isBusy() const { return m_busy; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> sendResetEmail();
    void setBusy(bool busy);

    const ScreenContext &m_context;
    VTextField *m_email = nullptr;
    VButton *m_send = nullptr;
    QWidget *m_close = nullptr;
    bool m_busy = false;
};

} // namespace vantro
