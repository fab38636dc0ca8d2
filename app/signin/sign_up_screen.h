// The sign-up page: a new business's owner, business name, phone, e-mail and password, sent to the
// back end; the outcome shows in a confirmation dialog whose "Continue" opens a fresh sign-in
// screen above. Nothing is stored on the till.
#pragma once

#include <QFrame>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QBoxLayout;
class QLabel;
class QStackedWidget;

namespace vantro {

struct ScreenContext;
class VButtonIcon;
class VPasswordTextField;
class VTextField;

// The sign-up outcome's dialog: an icon, a title, a message and "Continue".
class ConfimationScreen : public QFrame {
    Q_OBJECT
public:
    enum class Icon { tickedCircle, personAndMagnifier };
    // The context must outlive the dialog.
    ConfimationScreen(const ScreenContext &context, QString title, QString message, Icon icon,
                      QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    const ScreenContext &m_context;
};

class SignUpScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideLayoutWidth = 700;

    explicit SignUpScreen(const ScreenContext &context, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    bool isWideLayout() const { return m_wide; }
    // "Passwords do not match" while both password fields hold differing texts, else empty.
    QString mismatchText() const { return m_mismatch; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void matchPasswords();
    void createAccount();
    QCoro::Task<> signUp();
    void setBusy(bool busy);
    void applyWidth();
    void showOutcome(const QString &title, const QString &message, ConfimationScreen::Icon icon);
    void openSignIn();
    VTextField *addTextField(QBoxLayout *layout, const QString &label, const QString &name, const QString &hint,
                             const QString &autofill);

    const ScreenContext &m_context;
    bool m_busy = false;
    bool m_wide = false;
    bool m_passwordsVisible = false;
    QString m_mismatch;

    QWidget *m_card = nullptr;
    QBoxLayout *m_namePair = nullptr;
    QBoxLayout *m_passwordPair = nullptr;
    VTextField *m_firstName = nullptr;
    VTextField *m_lastName = nullptr;
    VTextField *m_business = nullptr;
    VTextField *m_phone = nullptr;
    VTextField *m_email = nullptr;
    VPasswordTextField *m_password = nullptr;
    VPasswordTextField *m_confirm = nullptr;
    VButtonIcon *m_passwordEye = nullptr;
    VButtonIcon *m_confirmEye = nullptr;
    QLabel *m_mismatchLabel = nullptr;
    QStackedWidget *m_actions = nullptr;
};

} // namespace vantro
