/*
 * Builds the sign-up form and carries one submission from the click to its outcome. Edits in
 * either password field run matchPasswords, which keeps m_mismatch current; createAccount reads
 * that text and the fields, and starts the signUp coroutine only when its checks pass. signUp
 * posts the form and turns the reply into an error toast or, through showOutcome, a
 * ConfimationScreen. That dialog and the "Already have an account?" button both lead on by pushing
 * a new SignInScreen on the router. m_busy changes only in setBusy, which also switches the button
 * pane, so the flag and what is shown agree.
 */
#include "signin/sign_up_screen.h"

#include "components/dialog_presenter.h"
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "net/flavor.h"
#include "net/form_encoder.h"
#include "net/http_client.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shell/sign_in_parts.h"
#include "signin/sign_in_controller.h"
#include "signin/sign_in_glyphs.h"
#include "signin/sign_in_screen.h"

#include <QDate>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantro {

namespace sign_up_screen_detail {

// The icon tells the present state, not what a click would do: visible text gets the visibility
// icon.
QString visibilityIcon(bool visible) {
    return visible ? icons::visibility : icons::visibilityOff;
}

ToastOptions signUpErrorToast() {
    ToastOptions options;
    options.type = ToastType::Error;
    return options;
}

} // namespace sign_up_screen_detail

namespace sus = sign_up_screen_detail;

// The icon is chosen by the caller along with the texts, so one class serves both the "created"
// and the "already exists" outcome. The context is kept by reference because "Continue" needs its
// router long after construction.
ConfimationScreen::ConfimationScreen(const ScreenContext &context, QString title, QString message, Icon icon,
                                     QWidget *parent)
    : QFrame(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("ConfimationScreen"));
    QVBoxLayout *column = sign_in_parts::dialogColumn(this, 700);
    column->addWidget(new SignInGlyph(icon == Icon::tickedCircle ? SignInGlyph::Kind::tickedCircle
                                                                 : SignInGlyph::Kind::personAndMagnifier,
                                      60, this),
                      0, Qt::AlignHCenter);
    QLabel *heading = sign_in_parts::heading(title, 20, this);
    heading->setObjectName(QStringLiteral("confirmationTitle"));
    column->addWidget(heading);
    QLabel *text = sign_in_parts::mutedText(message, this);
    text->setObjectName(QStringLiteral("confirmationMessage"));
    column->addWidget(text);
    auto *proceed = new VButtonPrimaryLarge(
        QStringLiteral("Continue"),
        [this] {
            // A fresh sign-in page above; the sign-up page and this dialog stay below it.
            m_context.router.push(new SignInScreen(m_context), QStringLiteral("/sign-in"));
        },
        this);
    proceed->setObjectName(QStringLiteral("continueButton"));
    column->addWidget(proceed);
}

// The width is worked out here and not in the constructor: a widget without a parent is its own
// window(), so the real window is known only once the dialog has been placed. adjustSize follows
// because the height depends on how the texts wrap at that width.
void ConfimationScreen::showEvent(QShowEvent *event) {
    QFrame::showEvent(event);
    setFixedWidth(sign_in_parts::cardWidth(window(), 700));
    adjustSize();
}

// Order matters in here: m_card must exist before addTextField, which parents labels and fields to
// it, and the card and both pairs must exist before the closing applyWidth, which uses them
// without null checks.
SignUpScreen::SignUpScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("SignUpScreen"));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Clears the scroll area and the page inside its viewport so that the background drawn by
    // paintEvent shows through. The child selectors stop at the page, so the card below it keeps
    // its own fill.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 20, 0, 20);
    pageLayout->setSpacing(20);
    pageLayout->addWidget(sign_in_parts::logo(page));

    m_card = new QFrame(page);
    m_card->setObjectName(QStringLiteral("signUpCard"));
    m_card->setAutoFillBackground(true);
    auto *form = new QVBoxLayout(m_card);
    form->setContentsMargins(30, 30, 30, 30);
    form->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Create a Vantro Account"), m_card);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont = sign_in_parts::enlarged(titleFont, 1.6);
    title->setFont(titleFont);
    form->addWidget(title);

    m_namePair = new QBoxLayout(QBoxLayout::LeftToRight);
    auto *first = new QVBoxLayout;
    m_firstName = addTextField(first, QStringLiteral("First Name *"), QStringLiteral("firstNameField"),
                               QStringLiteral("Enter first name..."), QStringLiteral("name"));
    auto *last = new QVBoxLayout;
    m_lastName = addTextField(last, QStringLiteral("Last Name *"), QStringLiteral("lastNameField"),
                              QStringLiteral("Enter last name..."), QStringLiteral("familyName"));
    m_namePair->addLayout(first, 1);
    m_namePair->addLayout(last, 1);
    form->addLayout(m_namePair);
    m_business = addTextField(form, QStringLiteral("Business Name"), QStringLiteral("businessNameField"),
                              QStringLiteral("Enter company name..."), QStringLiteral("organizationName"));
    m_phone = addTextField(form, QStringLiteral("Phone Number"), QStringLiteral("phoneNumberField"),
                           QStringLiteral("Enter phone number..."), QStringLiteral("telephoneNumber"));
    m_email = addTextField(form, QStringLiteral("Email Address"), QStringLiteral("emailField"),
                           QStringLiteral("Enter email..."), QStringLiteral("newUsername"));
    m_email->setKeyboard(VTextField::Keyboard::Email);

    // One handler serves both eyes, so the two password fields are shown or hidden together. It
    // reads the field and eye members at click time, which is why it can be written before those
    // widgets are created.
    const auto flipVisibility = [this] {
        m_passwordsVisible = !m_passwordsVisible;
        for (VPasswordTextField *field : {m_password, m_confirm})
            field->setObscure(!m_passwordsVisible);
        for (VButtonIcon *eye : {m_passwordEye, m_confirmEye})
            eye->setIconName(sus::visibilityIcon(m_passwordsVisible));
    };
    m_passwordPair = new QBoxLayout(QBoxLayout::LeftToRight);
    auto *passwordColumn = new QVBoxLayout;
    passwordColumn->addWidget(sign_in_parts::fieldLabel(QStringLiteral("Password *"), m_card));
    m_password = new VPasswordTextField(m_card);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setPlaceholderText(QStringLiteral("Enter password..."));
    m_password->setProperty("autofillHints", QStringLiteral("newPassword"));
    m_passwordEye = new VButtonIcon(sus::visibilityIcon(false), flipVisibility);
    m_passwordEye->setObjectName(QStringLiteral("passwordEye"));
    m_password->setTrailingControl(m_passwordEye);
    passwordColumn->addWidget(m_password);
    auto *confirmColumn = new QVBoxLayout;
    auto *confirmRow = new QHBoxLayout;
    confirmRow->addWidget(sign_in_parts::fieldLabel(QStringLiteral("Confirm Password *"), m_card));
    confirmRow->addStretch();
    m_mismatchLabel = new QLabel(m_card);
    m_mismatchLabel->setObjectName(QStringLiteral("mismatchText"));
    QPalette red = m_mismatchLabel->palette();
    red.setColor(QPalette::WindowText, ThemeService::current().errorText);
    m_mismatchLabel->setPalette(red);
    confirmRow->addWidget(m_mismatchLabel);
    confirmColumn->addLayout(confirmRow);
    m_confirm = new VPasswordTextField(m_card);
    m_confirm->setObjectName(QStringLiteral("confirmPasswordField"));
    m_confirm->setPlaceholderText(QStringLiteral("Enter password..."));
    m_confirm->setProperty("autofillHints", QStringLiteral("newPassword"));
    m_confirmEye = new VButtonIcon(sus::visibilityIcon(false), flipVisibility);
    m_confirmEye->setObjectName(QStringLiteral("confirmPasswordEye"));
    m_confirm->setTrailingControl(m_confirmEye);
    confirmColumn->addWidget(m_confirm);
    m_passwordPair->addLayout(passwordColumn, 1);
    m_passwordPair->addLayout(confirmColumn, 1);
    form->addLayout(m_passwordPair);
    // Both fields are watched, since changing the first password after the second can make or end
    // a mismatch just as well.
    connect(m_password, &QLineEdit::textChanged, this, [this] { matchPasswords(); });
    connect(m_confirm, &QLineEdit::textChanged, this, [this] { matchPasswords(); });

    // The page order is relied on by setBusy: index 0 holds the buttons, index 1 the busy pane.
    m_actions = new QStackedWidget(m_card);
    auto *buttons = new QWidget(m_actions);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 12, 0, 0);
    auto *create = new VPrimaryButton(
        QStringLiteral("Create Account"), [this] { createAccount(); }, buttons);
    create->setObjectName(QStringLiteral("createAccountButton"));
    auto *existing = new VSecondaryButton(
        QStringLiteral("Already have an account?"), [this] { openSignIn(); }, buttons);
    existing->setObjectName(QStringLiteral("haveAccountButton"));
    row->addWidget(create, 1);
    row->addWidget(existing, 1);
    m_actions->addWidget(buttons);
    m_actions->addWidget(sign_in_parts::busyPane(m_actions));
    // Fixed to the height of the buttons, so the card does not jump when the busy pane takes their
    // place.
    m_actions->setFixedHeight(buttons->sizeHint().height());
    form->addWidget(m_actions);
    pageLayout->addWidget(m_card, 0, Qt::AlignHCenter);

    pageLayout->addWidget(sign_in_parts::supportFooter(
        [] {
            // A failed launch is wrapped as an exception and handed to reportUncaught, so nothing
            // is thrown out of the click handler.
            const QUrl address = SignInScreen::supportPageAddress;
            if (!QDesktopServices::openUrl(address))
                reportUncaught(
                    std::make_exception_ptr(Error(QStringLiteral("Could not launch ") + address.toString())));
        },
        page));
    pageLayout->addStretch();
    scroll->setWidget(page);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    applyWidth();
}

// Adds a label and its field to the given layout, which may be the form itself or one half of the
// name pair. The card is the Qt parent and so owns the field; the returned pointer is for access
// only. The password fields are built separately because they are of another class and carry an
// eye button.
VTextField *SignUpScreen::addTextField(QBoxLayout *layout, const QString &label, const QString &name,
                                       const QString &hint, const QString &autofill) {
    layout->addWidget(sign_in_parts::fieldLabel(label, m_card));
    auto *field = new VTextField(m_card);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setProperty("autofillHints", autofill);
    layout->addWidget(field);
    return field;
}

// Empty text in either field counts as no mismatch, so nothing is flagged before the second
// password is begun. With "abcd" in the first field, "ab" in the second shows the message, "abcd"
// clears it and "abcD" brings it back, as the comparison is exact.
void SignUpScreen::matchPasswords() {
    const QString password = m_password->text();
    const QString confirm = m_confirm->text();
    m_mismatch = !password.isEmpty() && !confirm.isEmpty() && password != confirm
                     ? QStringLiteral("Passwords do not match")
                     : QString();
    m_mismatchLabel->setText(m_mismatch);
}

// Checks run from cheap to costly and stop at the first failure, so a click gives at most one
// toast: first the busy flag, then empty fields, then the mismatch, which matchPasswords has
// already worked out.
void SignUpScreen::createAccount() {
    if (m_busy)
        return;
    // The casts give text and password fields one common type for the loop. The phone number is
    // not in the list, so it may be sent empty. Only emptiness is tested: a field holding a single
    // space passes.
    for (const VTextFieldBase *field : {static_cast<VTextFieldBase *>(m_firstName), static_cast<VTextFieldBase *>(m_lastName),
                                        static_cast<VTextFieldBase *>(m_business), static_cast<VTextFieldBase *>(m_email),
                                        static_cast<VTextFieldBase *>(m_password), static_cast<VTextFieldBase *>(m_confirm)}) {
        if (field->text().isEmpty()) {
            VToastError::showToast(m_context.toasts,
                                   QStringLiteral("Please ensure all fields are filled, then try again."),
                                   QStringLiteral("Validation Error"), sus::signUpErrorToast());
            return;
        }
    }
    if (!m_mismatch.isEmpty()) {
        VToastError::showToast(m_context.toasts, QStringLiteral("Passwords do not match, please try again."),
                               QStringLiteral("Password Mismatch"), sus::signUpErrorToast());
        return;
    }
    // A QCoro task starts running at once, so signUp has set m_busy before this call returns, and
    // a second click meets the check at the top.
    fireAndForget(signUp());
}

void SignUpScreen::setBusy(bool busy) {
    m_busy = busy;
    m_actions->setCurrentIndex(busy ? 1 : 0);
}

// The page can be destroyed while the request is under way. The QPointer notices that, and after
// the wait no member may be touched until it has been checked. The field texts are copied before
// the wait, so what is sent is what stood there at the click.
QCoro::Task<> SignUpScreen::signUp() {
    QPointer<SignUpScreen> self(this);
    setBusy(true);
    // "os" is the back end's own value for tills of this kind.
    const FormFields fields{{QStringLiteral("fname"), m_firstName->text()},
                            {QStringLiteral("sname"), m_lastName->text()},
                            {QStringLiteral("company_name"), m_business->text()},
                            {QStringLiteral("cellnumber"), m_phone->text()},
                            {QStringLiteral("email"), m_email->text()},
                            {QStringLiteral("password"), m_password->text()},
                            {QStringLiteral("os"), QStringLiteral("macos")}};
    // Headers, path and fields are named locals, so they live in the coroutine's frame and stay
    // valid for the whole wait, even if the page goes.
    const HttpHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded")}};
    const QString path = QStringLiteral("/signup");
    const std::optional<HttpResponse> reply = co_await sign_in_parts::postForm(path, fields, headers);
    if (!self)
        co_return;
    // Cleared before the reply is looked at, so every exit below leaves the buttons usable for
    // another try.
    setBusy(false);
    // No value means there is no response to read a status from; an HTTP error status comes as a
    // value and is handled further down.
    if (!reply) {
        sign_in_parts::showConnectionError(m_context.toasts, QStringLiteral("An error occurred."));
        co_return;
    }
    const HttpResponse &response = *reply;
    debugLog(QStringLiteral("API call status: ") + QString::number(response.statusCode));
    const QString failure = QStringLiteral("We were not able to create your account, please try again.");
    if (response.statusCode == 200) {
        bool secondFactor = false;
        // The status alone decides success unless the body is a JSON object with a non-null "mfa":
        // {"mfa": null}, an array or a body that does not parse all leave secondFactor false. The
        // exception is swallowed on purpose of that rule, so a 200 with an unreadable body still
        // counts as a created account.
        try {
            const Json answer = parseJson(response.bytes);
            secondFactor = answer.is_object() && answer.contains("mfa") && !answer["mfa"].is_null();
        } catch (const std::exception &) {
        }
        if (secondFactor) {
            VToastError::showToast(m_context.toasts, failure, QStringLiteral("An error occurred."),
                                   sus::signUpErrorToast());
            co_return;
        }
        showOutcome(QStringLiteral("Account Created Successfully"),
                    QStringLiteral("Continue to sign in with your newly created account details"),
                    ConfimationScreen::Icon::tickedCircle);
        co_return;
    }
    // Here 301 is read as an answer about the account, not as a redirect, and leads to the same
    // dialog as success with another icon and text.
    if (response.statusCode == 301) {
        showOutcome(QStringLiteral("Account Already Exists"),
                    QStringLiteral("An account with that email already exists. Continue to sign in or reset your "
                                   "password"),
                    ConfimationScreen::Icon::personAndMagnifier);
        co_return;
    }
    // All other statuses end here, 201 and 500 alike, with the general message. Only 429 takes its
    // text from the reply body. The typed values stay in the form for a retry.
    VToastError::showToast(m_context.toasts,
                           response.statusCode == 429 ? rateLimitMessage(response.body()) : failure,
                           QStringLiteral("An error occurred."), sus::signUpErrorToast());
}

// The dialog is created without a parent and handed to the DialogLayer over this page.
void SignUpScreen::showOutcome(const QString &title, const QString &message, ConfimationScreen::Icon icon) {
    DialogLayer::present(this, new ConfimationScreen(m_context, title, message, icon));
}

void SignUpScreen::openSignIn() {
    m_context.router.push(new SignInScreen(m_context), QStringLiteral("/sign-in"));
}

// Picks the layout from the page's own width. At 700 the pairs stand side by side and the card is
// 640 wide; from 1000 on it stays at 940. At 699 the pairs are stacked and the card is 669 wide.
// The lower bound of 1 keeps the width positive when the page is narrower than the 30 pixel
// margin.
void SignUpScreen::applyWidth() {
    const int available = width();
    m_wide = available >= kWideLayoutWidth;
    for (QBoxLayout *pair : {m_namePair, m_passwordPair})
        pair->setDirection(m_wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_card->setFixedWidth(m_wide ? std::min(available, 1000) - 60 : std::max(available - 30, 1));
}

void SignUpScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

void SignUpScreen::paintEvent(QPaintEvent *) {
    sign_in_parts::paintBackground(this);
}

} // namespace vantro
