// The two-factor dialogs of the sign-in flow, shown with DialogLayer over the sign-in screen:
// MFAScreen asks for the code of an authenticator app already set up; MFASetupScreen first shows
// the provisioning address as a QR code and the identifier to type in by hand. Both send the code
// through SignInController::verifyTwoFactor, which stores a good answer and routes on; the company
// and location pickers open above the dialog.
#pragma once

#include "signin/sign_in_controller.h"

#include <QFrame>
#include <memory>

class QBoxLayout;
class QLabel;
class QLineEdit;

namespace vantro {

class VButton;

class TwoFactorDialog : public QFrame, private SignInDialogs {
    Q_OBJECT
public:
    ~TwoFactorDialog() override;

    SignInController &controller() { return *m_controller; }
    QLineEdit *codeField() const { return m_code; }

protected:
    // The context must outlive the dialog.
    TwoFactorDialog(const ScreenContext &context, QString mfaGuid, QWidget *parent);

    // The code field: one line, 300 wide, large bold centred digits; at six characters the focus
    // moves on to "Continue".
    QLineEdit *buildCodeField(QWidget *parent);
    // "Continue", which shows a progress circle while a verification runs.
    VButton *buildContinueButton();
    // The close icon at the top right corner, over the content.
    void addCloseButton();
    void resizeEvent(QResizeEvent *event) override;

    const ScreenContext &m_context;
    const QString m_mfaGuid;

private:
    QCoro::Task<bool> confirmCompanyChange() override;
    void showMfa(const QString &mfaGuid) override;
    void showMfaSetup(const QString &mfaGuid, const QString &provisioningUrl) override;
    void showCompanySelection() override;
    void showSiteSelection() override;
    QWidget *host() const;
    void verify();
    void showBusy(bool busy);

    std::unique_ptr<SignInController> m_controller;
    QLineEdit *m_code = nullptr;
    VButton *m_continue = nullptr;
    QWidget *m_close = nullptr;
};

class MFAScreen : public TwoFactorDialog {
    Q_OBJECT
public:
    MFAScreen(const ScreenContext &context, QString mfaGuid, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_focused = false;
};

class MFASetupScreen : public TwoFactorDialog {
    Q_OBJECT
public:
    // From this window width on the QR code and the instructions stand side by side.
    static constexpr int kSideBySideWidth = 700;

    MFASetupScreen(const ScreenContext &context, QString mfaGuid, QString provisioningUrl,
                   QWidget *parent = nullptr);
    bool isSideBySide() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyWidth();
    void copyIdentifier();

    QBoxLayout *m_block = nullptr;
    QWidget *m_keyListener = nullptr;
    QLabel *m_identifier = nullptr;
    QWidget *m_watchedWindow = nullptr;
};

} // namespace vantro
