/*
 * Posts the typed email address to have a reset link sent, and reports the outcome in a toast. The
 * button starts sendResetEmail as a detached coroutine, which marks the screen busy, awaits the
 * reply and then tells apart no reply, success and any other status. Success alone closes the
 * dialog; otherwise it stays open with the address still in the field.
 */
#include "signin/password_reset_screen.h"

#include "components/dialog_presenter.h"
#include "components/theme/icons.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "net/flavor.h"
#include "net/form_encoder.h"
#include "net/http_client.h"
#include "net/log_redaction.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/screen_context.h"
#include "shell/sign_in_parts.h"
#include "signin/sign_in_glyphs.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vantro {

PasswordResetScreen::PasswordResetScreen(const ScreenContext &context, QWidget *parent)
    : QFrame(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("PasswordResetScreen"));
    QVBoxLayout *column = sign_in_parts::dialogColumn(this, 700);
    column->addWidget(new SignInGlyph(SignInGlyph::Kind::mailAndPadlock, 60, this), 0, Qt::AlignHCenter);
    column->addWidget(sign_in_parts::heading(QStringLiteral("Reset your password"), 20, this));
    column->addWidget(sign_in_parts::mutedText(
        QStringLiteral("We will send you a link to reset your password, please enter your email address below"),
        this));
    column->addWidget(sign_in_parts::fieldLabel(QStringLiteral("Email Address"), this));
    m_email = new VTextField(this);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setPlaceholderText(QStringLiteral("Enter email..."));
    m_email->setKeyboard(VTextField::Keyboard::Email);
    m_email->setProperty("autofillHints", QStringLiteral("username"));
    column->addWidget(m_email);
    m_send = new VButtonPrimaryLarge(
        QStringLiteral("Send Reset Email"), [this] { fireAndForget(sendResetEmail()); }, this);
    m_send->setObjectName(QStringLiteral("sendResetButton"));
    column->addWidget(m_send);
    // Not part of the column: resizeEvent puts it in place by hand whenever the size changes.
    m_close = sign_in_parts::closeButton(this);
}

// The width depends on the window the screen ends up in, so it is worked out on showing and not in
// the constructor. adjustSize comes second, to fit the height to that width.
void PasswordResetScreen::showEvent(QShowEvent *event) {
    QFrame::showEvent(event);
    setFixedWidth(sign_in_parts::cardWidth(window(), 700));
    adjustSize();
}

void PasswordResetScreen::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    sign_in_parts::placeCloseButton(this, m_close);
}

// Flag and button change together here, so what the user sees matches what sendResetEmail checks.
void PasswordResetScreen::setBusy(bool busy) {
    m_busy = busy;
    sign_in_parts::showButtonBusy(m_send, busy);
}

QCoro::Task<> PasswordResetScreen::sendResetEmail() {
    // One request at a time: a press while one is on its way is not sent again.
    if (m_busy)
        co_return;
    // Taken before the await, since the screen can be destroyed while the coroutine is suspended.
    // The pointer is null then, and even setBusy would touch freed memory.
    QPointer<PasswordResetScreen> self(this);
    setBusy(true);
    const FormFields fields{{QStringLiteral("email"), m_email->text()}};
    const HttpHeaders noHeaders;
    const QString path = QStringLiteral("/reset_password_email");
    const std::optional<HttpResponse> reply = co_await sign_in_parts::postForm(path, fields, noHeaders);
    if (!self)
        co_return;
    // Lowered before the outcomes part, so each of them leaves the button ready for another press.
    setBusy(false);
    ToastOptions error;
    error.type = ToastType::Error;
    if (!reply) {
        sign_in_parts::showConnectionError(m_context.toasts, QStringLiteral("An error occurred"));
        co_return;
    }
    const HttpResponse &response = *reply;
    debugLog(QStringLiteral("API call status: ") + QString::number(response.statusCode) +
             QStringLiteral(", Response: ") + redactedForLog(response.bytes, response.contentType));
    if (response.statusCode == 200) {
        VToastError::showSuccessToast(m_context.toasts,
                                      QStringLiteral("Follow the steps on the email to reset your password."),
                                      QStringLiteral("Password Reset Email Sent Successfully"));
        // The toast comes first because it needs m_context, and finishing the layer may take this
        // screen down. Outside a layer, the toast is all that happens.
        if (DialogLayer *layer = sign_in_parts::layerOf(this))
            layer->finish();
        co_return;
    }
    // Only 404 has a text of its own; other statuses, even a 204, get the general one.
    VToastError::showToast(m_context.toasts,
                           response.statusCode == 404
                               ? QStringLiteral("We can't find an account matching the email provided, please try again.")
                               : QStringLiteral("Something went wrong, please try again."),
                           QStringLiteral("An error occurred"), error);
}

} // namespace vantro
