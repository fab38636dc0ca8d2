/*
 * Runs the second step of signing in as two dialogs over a shared base: one asks for a code, the
 * other also shows how to set up an authenticator app. The base owns a SignInController and hands
 * itself over as its SignInDialogs, so requests for a next dialog come back to the overrides here.
 * "Continue" passes the typed code and m_mfaGuid to the controller, whose busyChanged signal
 * drives the button's busy look. The derived constructors assemble the layout from the base's
 * build methods, and each sets its first focus once, after it is first shown.
 */
#include "signin/two_factor_screens.h"

#include "components/dialog_presenter.h"
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "platform/uncaught.h"
#include "shell/screen_context.h"
#include "shell/sign_in_parts.h"
#include "signin/selection_screens.h"
#include "signin/sign_in_glyphs.h"
#include "signin/two_factor_qr.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <functional>

namespace vantro {

namespace two_factor_screens_detail {

// Takes the focus in place of the field it holds and does nothing with the keys.
class KeyListener final : public QWidget {
public:
    explicit KeyListener(QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("keyListener"));
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    // Ignored keys travel on to the parent widgets, so shortcuts handled further up still work
    // while this widget has the focus.
    void keyPressEvent(QKeyEvent *event) override { event->ignore(); }
};

// The identifier: underlined in the primary colour; a tap copies it.
class IdentifierLabel final : public QLabel {
public:
    IdentifierLabel(const QString &text, std::function<void()> onTap, QWidget *parent)
        : QLabel(text, parent)
        , m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("mfaGuidLink"));
        setCursor(Qt::PointingHandCursor);
        // The label's own text selection is turned off, so that a click means only "copy".
        setTextInteractionFlags(Qt::NoTextInteraction);
        QFont font = this->font();
        font.setUnderline(true);
        setFont(font);
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, ThemeService::current().primary);
        setPalette(colours);
        setWordWrap(true);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace two_factor_screens_detail

namespace tfs = two_factor_screens_detail;

TwoFactorDialog::TwoFactorDialog(const ScreenContext &context, QString mfaGuid, QWidget *parent)
    : QFrame(parent)
    , m_context(context)
    , m_mfaGuid(std::move(mfaGuid))
    , m_controller(std::make_unique<SignInController>(context, static_cast<SignInDialogs &>(*this))) {
    connect(m_controller.get(), &SignInController::busyChanged, this, [this](bool busy) { showBusy(busy); });
}

TwoFactorDialog::~TwoFactorDialog() = default;

// The digits hint only steers on-screen keyboards; letters from a real keyboard are accepted. At
// exactly six characters the focus moves to "Continue", but nothing is submitted by itself. The
// null check is there because both dialogs create this field before the button.
QLineEdit *TwoFactorDialog::buildCodeField(QWidget *parent) {
    m_code = new QLineEdit(parent);
    m_code->setObjectName(QStringLiteral("codeField"));
    m_code->setFixedWidth(300);
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    QFont font = m_code->font();
    font.setPixelSize(28);
    font.setBold(true);
    m_code->setFont(font);
    connect(m_code, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.size() == 6 && m_continue)
            m_continue->setFocus(Qt::TabFocusReason);
    });
    return m_code;
}

VButton *TwoFactorDialog::buildContinueButton() {
    m_continue = new VButtonPrimaryLarge(
        QStringLiteral("Continue"), [this] { verify(); }, this);
    m_continue->setObjectName(QStringLiteral("continueButton"));
    m_continue->setFocusPolicy(Qt::StrongFocus);
    return m_continue;
}

// Call it after the content is built; until then m_close stays unset and resizeEvent skips the
// placing.
void TwoFactorDialog::addCloseButton() {
    m_close = sign_in_parts::closeButton(this);
}

void TwoFactorDialog::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    if (m_close)
        sign_in_parts::placeCloseButton(this, m_close);
}

// The code is passed as typed, without a length check here. The dialog passes itself along too.
void TwoFactorDialog::verify() {
    // Presses while a verification runs are ignored by the controller.
    fireAndForget(m_controller->verifyTwoFactor(m_code->text(), m_mfaGuid, this));
}

void TwoFactorDialog::showBusy(bool busy) {
    sign_in_parts::showButtonBusy(m_continue, busy);
}

// The page beneath the dialogs, found through the layer this dialog sits in, or null when it sits
// in none. Follow-up dialogs are presented on that page, so they do not hang on this dialog.
QWidget *TwoFactorDialog::host() const {
    DialogLayer *layer = sign_in_parts::layerOf(this);
    return layer ? layer->parentWidget() : nullptr;
}

// Answers "no" at once without asking the user; this dialog has no such question to show.
QCoro::Task<bool> TwoFactorDialog::confirmCompanyChange() {
    co_return false;
}

// Already being the second-factor step, the dialog ignores requests to open another one.
void TwoFactorDialog::showMfa(const QString &) {}

void TwoFactorDialog::showMfaSetup(const QString &, const QString &) {}

void TwoFactorDialog::showCompanySelection() {
    if (QWidget *page = host())
        DialogLayer::present(page, new CompanySelectionScreen(m_context));
}

void TwoFactorDialog::showSiteSelection() {
    if (QWidget *page = host())
        DialogLayer::present(page, new SiteSelectionScreen(m_context));
}

MFAScreen::MFAScreen(const ScreenContext &context, QString mfaGuid, QWidget *parent)
    : TwoFactorDialog(context, std::move(mfaGuid), parent) {
    setObjectName(QStringLiteral("MFAScreen"));
    QVBoxLayout *column = sign_in_parts::dialogColumn(this, 460);
    column->addWidget(new SignInGlyph(SignInGlyph::Kind::padlockAndKey, 60, this), 0, Qt::AlignHCenter);
    column->addWidget(sign_in_parts::heading(QStringLiteral("Two-Factor Authentication"), 20, this));
    column->addWidget(
        sign_in_parts::mutedText(QStringLiteral("Enter the verification code from your authenticator app"), this));
    column->addWidget(buildCodeField(this), 0, Qt::AlignHCenter);
    column->addWidget(buildContinueButton());
    addCloseButton();
}

// Only the first showing sets the focus, so a later one does not pull it away from where the user
// left it. The zero timer waits until the show has been processed, and having the field as its
// context cancels it if the field is destroyed first.
void MFAScreen::showEvent(QShowEvent *event) {
    TwoFactorDialog::showEvent(event);
    if (m_focused)
        return;
    m_focused = true;
    QTimer::singleShot(0, codeField(), [field = codeField()] { field->setFocus(Qt::OtherFocusReason); });
}

MFASetupScreen::MFASetupScreen(const ScreenContext &context, QString mfaGuid, QString provisioningUrl,
                               QWidget *parent)
    : TwoFactorDialog(context, std::move(mfaGuid), parent) {
    setObjectName(QStringLiteral("MFASetupScreen"));
    QVBoxLayout *column = sign_in_parts::dialogColumn(this, 700);
    column->addWidget(new SignInGlyph(SignInGlyph::Kind::padlockAndKey, 60, this), 0, Qt::AlignHCenter);
    column->addWidget(sign_in_parts::heading(QStringLiteral("Setup Two-Factor Authentication"), 20, this));
    column->addWidget(sign_in_parts::mutedText(
        QStringLiteral("Use a mobile authentication app like Google Authenticator, 1Password, Microsoft "
                       "Authenticator, or others to get verification codes during sign in."),
        this));

    m_block = new QBoxLayout(QBoxLayout::LeftToRight);
    m_block->setSpacing(24);
    auto *qr = new QLabel(this);
    qr->setObjectName(QStringLiteral("qrCode"));
    qr->setFixedSize(200, 200);
    // Encoding can throw, and an exception leaving the constructor would cost the user the whole
    // dialog. The empty QrCode makes the painter stop after the white square.
    try {
        qr->setPixmap(QPixmap::fromImage(twoFactorQrImage(encodeTwoFactorQr(provisioningUrl))));
    } catch (const std::exception &) {
        // An address the encoder refuses: the white square stays, the code can be typed in.
        qr->setPixmap(QPixmap::fromImage(twoFactorQrImage(QrCode{})));
    }
    m_block->addWidget(qr, 0, Qt::AlignHCenter | Qt::AlignTop);

    auto *instructions = new QVBoxLayout;
    instructions->setSpacing(8);
    instructions->addWidget(sign_in_parts::strongText(QStringLiteral("Scan the QR code"), this));
    QLabel *use = sign_in_parts::mutedText(
        QStringLiteral("Use an authentication app to scan the QR code, or enter this code instead: "), this);
    use->setAlignment(Qt::AlignLeft);
    instructions->addWidget(use);
    // Uses the base class member because the mfaGuid parameter was moved from in the initialiser
    // list and can no longer be relied on.
    m_identifier = new tfs::IdentifierLabel(m_mfaGuid, [this] { copyIdentifier(); }, this);
    instructions->addWidget(m_identifier);
    instructions->addWidget(
        sign_in_parts::strongText(QStringLiteral("Then, enter the verification code from your authentication app"), this));
    // The code field is placed inside the listener, which lets the listener hold the focus in the
    // field's place without taking up extra room.
    m_keyListener = new tfs::KeyListener(this);
    auto *listenerLayout = new QVBoxLayout(m_keyListener);
    listenerLayout->setContentsMargins(0, 0, 0, 0);
    listenerLayout->addWidget(buildCodeField(m_keyListener));
    instructions->addWidget(m_keyListener, 0, Qt::AlignLeft);
    instructions->addStretch();
    m_block->addLayout(instructions, 1);
    column->addLayout(m_block);
    column->addWidget(buildContinueButton());
    addCloseButton();
    // Gives the dialog a first arrangement before it has a window; showEvent repeats this with the
    // real width.
    applyWidth();
}

bool MFASetupScreen::isSideBySide() const {
    return m_block->direction() == QBoxLayout::LeftToRight;
}

// Before the first showing there is no watched window and a width of 1024 is assumed. The
// direction is set before the card width and adjustSize, because stacking the QR code above the
// instructions changes the height needed.
void MFASetupScreen::applyWidth() {
    const QWidget *top = m_watchedWindow;
    const int available = top ? top->width() : 1024;
    const bool wide = available >= kSideBySideWidth;
    m_block->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    setFixedWidth(sign_in_parts::cardWidth(top, 700));
    adjustSize();
}

void MFASetupScreen::showEvent(QShowEvent *event) {
    TwoFactorDialog::showEvent(event);
    // The window is known only once the dialog is shown. Testing the pointer keeps later showings
    // from installing the filter again or moving the focus.
    if (!m_watchedWindow) {
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
        applyWidth();
        // The listener around the field takes the focus; the field waits for a click.
        QTimer::singleShot(0, m_keyListener, [listener = m_keyListener] { listener->setFocus(Qt::OtherFocusReason); });
    }
}

// The window's resizes are watched because this dialog's width is fixed and would not follow by
// itself. The base class result is returned, so the event is not swallowed here.
bool MFASetupScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        applyWidth();
    return TwoFactorDialog::eventFilter(watched, event);
}

// Copies the same member the label shows, so clipboard and screen agree.
void MFASetupScreen::copyIdentifier() {
    QGuiApplication::clipboard()->setText(m_mfaGuid);
    m_context.toasts.showSnackBar(QStringLiteral("Code copied to clipboard"), 2000);
}

} // namespace vantro
