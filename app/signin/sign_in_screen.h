// The sign-in screen, the App's first page: the e-mail and password form, the PIN field while a
// company is stored, the buttons, the support link, and the dialogs of the sign-in flow over it.
// What it does with what is typed is SignInController's.
#pragma once

#include "signin/sign_in_controller.h"

#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QBoxLayout;
class QLabel;
class QStackedWidget;

namespace vantro {

class VPasswordTextField;
class VTextField;
class VButtonIcon;

class SignInScreen : public QWidget, private SignInDialogs {
    Q_OBJECT
public:
    // From this available width on the form and the picture stand side by side.
    static constexpr int kWideLayoutWidth = 700;
    static const QUrl supportPageAddress;

    explicit SignInScreen(const ScreenContext &context, QWidget *parent = nullptr);
    ~SignInScreen() override;

    SignInController &controller() { return *m_controller; }
    bool isWideLayout() const { return m_wide; }
    // Opens a web address in the browser; false when the system could not. Tests replace it.
    void setUrlOpener(std::function<bool(const QUrl &)> opener) { m_openUrl = std::move(opener); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<bool> confirmCompanyChange() override;
    void showMfa(const QString &mfaGuid) override;
    void showMfaSetup(const QString &mfaGuid, const QString &provisioningUrl) override;
    void showCompanySelection() override;
    void showSiteSelection() override;

    QWidget *buildCard();
    QWidget *buildFooter();
    void rebuild();
    void applyWidth();
    void startSignIn();
    void createAccount();
    void showDeleteConfirmation();
    void launchSupportPage();

    const ScreenContext &m_context;
    std::unique_ptr<SignInController> m_controller;
    std::function<bool(const QUrl &)> m_openUrl;
    bool m_wide = false;
    bool m_passwordVisible = false;
    bool m_pinVisible = false;

    QWidget *m_card = nullptr;
    QWidget *m_viewport = nullptr; // the scroll area's, whose width the narrow card takes
    QBoxLayout *m_cardLayout = nullptr;
    QWidget *m_formPane = nullptr;
    QWidget *m_picture = nullptr;
    VTextField *m_email = nullptr;
    VPasswordTextField *m_password = nullptr;
    VPasswordTextField *m_pin = nullptr;
    VButtonIcon *m_passwordEye = nullptr;
    VButtonIcon *m_pinEye = nullptr;
    QWidget *m_pinSection = nullptr;
    QWidget *m_narrowGap = nullptr;
    QStackedWidget *m_actions = nullptr;
};

} // namespace vantro
