/*
 * Shows the sign-in form and turns its buttons into calls on the controller, which does the
 * sign-in and comes back to this screen for its dialogs. What can change on the form is held in
 * flags, the controller's busy state and the company box, and rebuild() carries all of it to the
 * widgets; a handler changes the state first and then calls rebuild(). applyWidth() separately
 * arranges the card for wide or narrow windows. Both need the widgets of buildCard() and
 * buildFooter(), so the constructor runs them last.
 */
#include "signin/sign_in_screen.h"

#include "blocs/check_sum_bloc.h"
#include "blocs/company_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "components/dialog_presenter.h"
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "components/v_text_fields.h"
#include "db/box.h"
#include "models/check_sum.h"
#include "models/company.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/router.h"
#include "shell/screen_context.h"
#include "shell/sign_in_parts.h"
#include "signin/password_reset_screen.h"
#include "signin/selection_screens.h"
#include "signin/sign_up_screen.h"
#include "signin/two_factor_screens.h"

#include <QDate>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vantro {

namespace sign_in_screen_detail {

QFrame *thinDivider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    return line;
}

// The icon shows the present state of the text, not what a press would do.
QString eyeIcon(bool visible) {
    return visible ? icons::visibility : icons::visibilityOff;
}

// A dialog card of the sign-in flow: a title, texts and two buttons.
QWidget *confirmationCard(const QString &objectName, const QString &title, const QStringList &texts,
                          const QStringList &boldTexts, std::function<void(int)> close) {
    // The card is built without a parent and given to a DialogLayer by the caller. It does not
    // close itself: the buttons only report 0 for Cancel or 1 for Continue through `close`, and
    // the callback has to finish the layer. The callback is copied into both buttons, so anything
    // it captures must stay valid as long as they can be pressed.
    auto *card = new QFrame;
    card->setObjectName(objectName);
    card->setAutoFillBackground(true);
    card->setFixedWidth(420);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    auto *heading = new QLabel(title, card);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setAlignment(Qt::AlignCenter);
    QFont font = heading->font();
    font.setWeight(QFont::Medium);
    // Enlarged by a factor instead of set to a fixed size, so the title keeps its proportion to
    // the application's font.
    font = sign_in_parts::enlarged(font, 1.3);
    heading->setFont(font);
    layout->addWidget(heading);
    for (const QString &text : texts) {
        auto *label = new QLabel(text, card);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    for (const QString &text : boldTexts) {
        auto *label = new QLabel(text, card);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        layout->addWidget(label);
    }
    auto *buttons = new QHBoxLayout;
    auto *cancel = new VSecondaryButton(
        QStringLiteral("Cancel"), [close] { close(0); }, card);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *proceed = new VPrimaryButton(
        QStringLiteral("Continue"), [close] { close(1); }, card);
    proceed->setObjectName(QStringLiteral("continueButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(proceed);
    layout->addLayout(buttons);
    return card;
}

} // namespace sign_in_screen_detail

using namespace sign_in_screen_detail;

// Used both for opening the page and for the text of the error when that fails.
const QUrl SignInScreen::supportPageAddress(QStringLiteral("https://support.vantro.app/"));

SignInScreen::SignInScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); }) {
    setObjectName(QStringLiteral("SignInScreen"));
    // The screen hands itself over as the provider of the dialogs. The controller gets no QObject
    // parent, so m_controller alone owns it, and it keeps references to the context and to this
    // screen, both of which must outlive it.
    m_controller = std::make_unique<SignInController>(context, static_cast<SignInDialogs &>(*this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("signInScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area, its viewport and the page are made transparent, because the gradient is
    // painted by the screen underneath and would otherwise be covered.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("signInPage"));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 20, 0, 20);
    pageLayout->setSpacing(20);
    pageLayout->addWidget(sign_in_parts::logo(page));
    // Centred without stretch, so the card keeps the width that applyWidth() sets instead of
    // filling the row.
    pageLayout->addWidget(buildCard(), 0, Qt::AlignHCenter);
    pageLayout->addWidget(buildFooter());
    pageLayout->addStretch();
    scroll->setWidget(page);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // The busy state swaps the buttons for the busy pane, and a change in the company box can show
    // or hide the PIN section.
    connect(m_controller.get(), &SignInController::busyChanged, this, [this] { rebuild(); });
    StoreRegistry &registry = context.registry;
    connect(&registry.get<CompanyBloc>(), &Bloc::changed, this, [this] { rebuild(); });
    rebuild();
    applyWidth();

    // The resume check runs once, after the first frame.
    QTimer::singleShot(0, this, [this] {
        // The timer is tied to this object, so the check is dropped if the screen is destroyed
        // before it fires. Without a route the form simply stays; with one the screen is being
        // replaced, so nothing may follow this call.
        if (const auto route = signInResumeRoute(m_context))
            m_context.router.replaceNamed(*route);
    });
}

SignInScreen::~SignInScreen() = default;

QWidget *SignInScreen::buildCard() {
    m_card = new QFrame;
    m_card->setObjectName(QStringLiteral("signInCard"));
    m_card->setAutoFillBackground(true);
    // A plain QBoxLayout, because applyWidth() turns its direction between side by side and
    // stacked.
    m_cardLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_card);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(0);

    m_formPane = new QWidget(m_card);
    m_formPane->setObjectName(QStringLiteral("signInForm"));
    auto *form = new QVBoxLayout(m_formPane);
    form->setContentsMargins(30, 30, 30, 30);
    form->setSpacing(8);
    auto *heading = new QLabel(QStringLiteral("Sign in"), m_formPane);
    heading->setObjectName(QStringLiteral("signInHeading"));
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont = sign_in_parts::enlarged(headingFont, 1.6);
    heading->setFont(headingFont);
    form->addWidget(heading);

    form->addWidget(sign_in_parts::fieldLabel(QStringLiteral("Email Address"), m_formPane));
    m_email = new VTextField(m_formPane);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setPlaceholderText(QStringLiteral("Enter email..."));
    m_email->setKeyboard(VTextField::Keyboard::Email);
    m_email->setProperty("autofillHints", QStringLiteral("username"));
    form->addWidget(m_email);

    form->addWidget(sign_in_parts::fieldLabel(QStringLiteral("Password"), m_formPane));
    m_password = new VPasswordTextField(m_formPane);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setPlaceholderText(QStringLiteral("Enter password..."));
    m_password->setProperty("autofillHints", QStringLiteral("password"));
    // The press only flips the flag; rebuild() then updates the field and the icon together, so
    // the two cannot disagree.
    m_passwordEye = new VButtonIcon(eyeIcon(false), [this] {
        m_passwordVisible = !m_passwordVisible;
        rebuild();
    });
    m_passwordEye->setObjectName(QStringLiteral("passwordEye"));
    m_password->setTrailingControl(m_passwordEye);
    m_password->setOnSubmitted([this](const QString &) { startSignIn(); });
    form->addWidget(m_password);

    // The divider, label and field sit in one container so that rebuild() can hide the whole PIN
    // part at once.
    m_pinSection = new QWidget(m_formPane);
    m_pinSection->setObjectName(QStringLiteral("pinSection"));
    auto *pinLayout = new QVBoxLayout(m_pinSection);
    pinLayout->setContentsMargins(0, 8, 0, 0);
    pinLayout->setSpacing(8);
    auto *orRow = new QHBoxLayout;
    orRow->addWidget(thinDivider(m_pinSection), 1);
    auto *orLabel = new QLabel(QStringLiteral("OR"), m_pinSection);
    orLabel->setObjectName(QStringLiteral("orLabel"));
    orRow->addWidget(orLabel);
    orRow->addWidget(thinDivider(m_pinSection), 1);
    pinLayout->addLayout(orRow);
    pinLayout->addWidget(sign_in_parts::fieldLabel(QStringLiteral("PIN"), m_pinSection));
    m_pin = new VPasswordTextField(m_pinSection);
    m_pin->setObjectName(QStringLiteral("pinField"));
    m_pin->setPlaceholderText(QStringLiteral("Enter PIN..."));
    m_pinEye = new VButtonIcon(eyeIcon(false), [this] {
        m_pinVisible = !m_pinVisible;
        rebuild();
    });
    m_pinEye->setObjectName(QStringLiteral("pinEye"));
    m_pin->setTrailingControl(m_pinEye);
    pinLayout->addWidget(m_pin);
    form->addWidget(m_pinSection);

    // Shown in the narrow layout only. In the wide one the card has a fixed height and the stretch
    // below pushes the buttons to its bottom edge.
    m_narrowGap = new QWidget(m_formPane);
    m_narrowGap->setFixedHeight(24);
    form->addWidget(m_narrowGap);
    form->addStretch(1);

    m_actions = new QStackedWidget(m_formPane);
    m_actions->setObjectName(QStringLiteral("signInActions"));
    auto *buttons = new QWidget(m_actions);
    buttons->setObjectName(QStringLiteral("signInButtons"));
    auto *buttonsLayout = new QVBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    auto *signIn = new VPrimaryButton(
        QStringLiteral("Sign in"), [this] { startSignIn(); }, buttons);
    signIn->setObjectName(QStringLiteral("signInButton"));
    auto *forgot = new VSecondaryButton(
        QStringLiteral("Forgot password?"),
        [this] { DialogLayer::present(this, new PasswordResetScreen(m_context)); },
        buttons);
    forgot->setObjectName(QStringLiteral("forgotPasswordButton"));
    row->addWidget(signIn, 1);
    row->addWidget(forgot, 1);
    buttonsLayout->addLayout(row);
    buttonsLayout->addWidget(thinDivider(buttons));
    auto *create = new VSecondaryButton(
        QStringLiteral("Create a Vantro Account"), [this] { createAccount(); }, buttons);
    create->setObjectName(QStringLiteral("createAccountButton"));
    QColor faint = ThemeService::current().primary;
    faint.setAlphaF(0.1);
    create->setBackgroundColor(faint);
    buttonsLayout->addWidget(create);
    // The order matters: rebuild() selects by index, 0 for these buttons and 1 for the busy pane
    // added next.
    m_actions->addWidget(buttons);
    m_actions->addWidget(sign_in_parts::busyPane(m_actions));
    form->addWidget(m_actions);

    m_picture = new QWidget(m_card);
    m_picture->setObjectName(QStringLiteral("lifestyleImage"));
    m_picture->setAttribute(Qt::WA_StyledBackground);
    m_picture->setStyleSheet(QStringLiteral("#lifestyleImage { background: qlineargradient(x1:0, y1:0, x2:1, "
                                            "y2:1, stop:0 #59B55A, stop:1 #1E5F74); }"));
    // Equal stretch factors make the form and the picture share the card's width evenly when they
    // stand side by side.
    m_cardLayout->addWidget(m_formPane, 1);
    m_cardLayout->addWidget(m_picture, 1);
    return m_card;
}

QWidget *SignInScreen::buildFooter() {
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("signInFooter"));
    auto *layout = new QVBoxLayout(footer);
    auto *linkRow = new QHBoxLayout;
    linkRow->addStretch();
    m_supportLink = new QLabel(QStringLiteral("Visit our Support Centre"), footer);
    m_supportLink->setObjectName(QStringLiteral("supportLink"));
    m_supportLink->setCursor(Qt::PointingHandCursor);
    // A QLabel sends no signals for hovering or plain clicks, so this screen filters its events.
    // The attribute makes Qt deliver the HoverEnter and HoverLeave events that eventFilter() waits
    // for.
    m_supportLink->setAttribute(Qt::WA_Hover);
    m_supportLink->installEventFilter(this);
    linkRow->addWidget(m_supportLink);
    auto *arrow = new QLabel(footer);
    arrow->setPixmap(iconPixmap(icons::openInNew, palette().color(QPalette::WindowText), 12));
    linkRow->addWidget(arrow);
    linkRow->addStretch();
    layout->addLayout(linkRow);
    auto *notice = new QLabel(QStringLiteral("\u00A9 %1 Vantro Retail Systems. All rights reserved.")
                                  .arg(QDate::currentDate().year()),
                              footer);
    notice->setObjectName(QStringLiteral("footerNotice"));
    notice->setAlignment(Qt::AlignCenter);
    layout->addWidget(notice);
    return footer;
}

// Brings the existing widgets in line with the state and creates nothing, so typed text survives
// and it can be called at any time after construction, also when nothing has changed.
void SignInScreen::rebuild() {
    m_password->setObscure(!m_passwordVisible);
    m_passwordEye->setIconName(eyeIcon(m_passwordVisible));
    m_pin->setObscure(!m_pinVisible);
    m_pinEye->setIconName(eyeIcon(m_pinVisible));
    // A PIN can be entered only while at least one company is stored on this device; with an empty
    // box the form offers e-mail and password alone.
    m_pinSection->setVisible(!m_context.registry.get<CompanyBloc>().companyBox().isEmpty());
    m_actions->setCurrentIndex(m_controller->isBusy() ? 1 : 0);
    QFont font = m_supportLink->font();
    font.setUnderline(m_supportHover);
    m_supportLink->setFont(font);
}

// Runs on every resize and may cross the limit in either direction, so each branch has to undo the
// size limits that the other one left behind.
void SignInScreen::applyWidth() {
    const int available = width();
    const bool wide = available >= kWideLayoutWidth;
    m_wide = wide;
    m_cardLayout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_narrowGap->setVisible(!wide);
    if (wide) {
        // The card grows with the window up to a limit and keeps 60 pixels free: in the wide
        // layout a 1400 pixel screen gives 1000 - 60 = 940.
        const int cardWidth = std::min(available, 1000) - 60;
        m_card->setFixedSize(cardWidth, 570);
        // Lifts the fixed 500 of the narrow layout, so that the picture can fill the height of the
        // card.
        m_picture->setMinimumHeight(0);
        m_picture->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        // setFixedSize() in the wide branch set both minimum and maximum. Without this reset its
        // maximum height of 570 would still hold here and cut off the stacked form and picture.
        m_card->setMinimumSize(0, 0);
        m_card->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The full width of the screen, with 1 as the least for a screen that has no width yet.
        m_card->setFixedWidth(std::max(available, 1));
        // The card fills at least the visible height; whatever goes beyond it is reached by
        // scrolling.
        m_card->setMinimumHeight(height());
        m_picture->setFixedHeight(500);
    }
}

void SignInScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

void SignInScreen::paintEvent(QPaintEvent *) {
    sign_in_parts::paintBackground(this);
}

// Hover events update the underline and are still passed on, whereas the release that opens the
// support page is consumed. Events of other objects go straight to the base class.
bool SignInScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_supportLink) {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
            m_supportHover = event->type() == QEvent::HoverEnter;
            rebuild();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            launchSupportPage();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SignInScreen::launchSupportPage() {
    // A failed launch is reported as an error object and not thrown, so it does not travel through
    // Qt's event handling.
    if (!m_openUrl(supportPageAddress))
        reportUncaught(std::make_exception_ptr(
            Error(QStringLiteral("Could not launch ") + supportPageAddress.toString())));
}

void SignInScreen::startSignIn() {
    // The busy pane hides the button, but submitting the password field also leads here, so a
    // second sign-in during a running one has to be stopped by this check.
    if (m_controller->isBusy())
        return;
    // The texts are passed by value, so the running coroutine has its own copies and later typing
    // does not affect it. Its outcome reaches the form through busyChanged and the dialogs, not
    // through a result here.
    fireAndForget(m_controller->signIn(m_email->text(), m_password->text(), m_pin->text()));
}

// The question is asked only when both a company and change stamps are stored. If either box is
// empty, the sign-up screen opens at once and nothing is cleared.
void SignInScreen::createAccount() {
    StoreRegistry &registry = m_context.registry;
    if (!registry.get<CompanyBloc>().companyBox().isEmpty() &&
        !registry.get<CheckSumBloc>().checkSumBox().isEmpty()) {
        showDeleteConfirmation();
        return;
    }
    m_context.router.push(new SignUpScreen(m_context), QStringLiteral("/sign-up"));
}

void SignInScreen::showDeleteConfirmation() {
    QPointer<SignInScreen> self(this);
    // The card's callback needs the layer, but the layer is created from the finished card. The
    // callback therefore captures this heap pointer, which is empty at first and filled once
    // present() has returned. It is freed when the layer is destroyed.
    auto *holder = new QPointer<DialogLayer>();
    QWidget *card = confirmationCard(
        QStringLiteral("deleteConfirmationDialog"), QStringLiteral("Confirmation"),
        {QStringLiteral("You will be signed out of your current company."),
         QStringLiteral("Any information that has not synced completely to the cloud will be lost."),
         QStringLiteral("Would you like to continue? This action cannot be undone.")},
        {}, [holder, self](int result) {
            // Empty before the layer is known and again after it has gone; a press then has no
            // effect.
            if (!*holder)
                return;
            (*holder)->finish(result);
            // Finishing the layer may lead to its destruction, which frees the holder, so from
            // here on only `self` and `result` are used. The screen is checked as well, since it
            // may have gone while the question was open.
            if (result == 1 && self) {
                fireAndForget(self->m_controller->clearStoredData());
                self->m_context.router.push(new SignUpScreen(self->m_context), QStringLiteral("/sign-up"));
            }
        });
    *holder = DialogLayer::present(this, card);
    // Connected without a receiver object, so the holder is freed even if the screen is destroyed
    // first.
    connect(holder->data(), &QObject::destroyed, [holder] { delete holder; });
}

// Only asks; clearing the data is left to the awaiting caller. The layer reaches the callback
// through the same kind of holder as in showDeleteConfirmation(), but here the callback just
// finishes the layer, and the decision travels back as the awaited result.
QCoro::Task<bool> SignInScreen::confirmCompanyChange() {
    auto *holder = new QPointer<DialogLayer>();
    QWidget *card = confirmationCard(
        QStringLiteral("companyMismatchDialog"), QStringLiteral("Sign into a new company"),
        {QStringLiteral(
            "You are attempting to sign into a different company. Your current data will be cleared "
            "before continuing.")},
        {QStringLiteral("Do you want to proceed?")}, [holder](int result) {
            if (*holder)
                (*holder)->finish(result);
        });
    DialogLayer *layer = DialogLayer::present(this, card);
    *holder = layer;
    connect(layer, &QObject::destroyed, [holder] { delete holder; });
    // Suspends until the layer has its result. Nothing after this line touches the screen's
    // members, so resuming does not depend on them.
    const int result = co_await DialogLayer::awaitResult(layer);
    // Any result but 1, the value of Continue, counts as a refusal.
    co_return result == 1;
}

void SignInScreen::showMfa(const QString &mfaGuid) {
    // Returns as soon as the dialog is up. The identifier goes into the dialog because its code
    // has to be sent together with the pending sign-in it belongs to.
    DialogLayer::present(this, new MFAScreen(m_context, mfaGuid));
}

void SignInScreen::showMfaSetup(const QString &mfaGuid, const QString &provisioningUrl) {
    DialogLayer::present(this, new MFASetupScreen(m_context, mfaGuid, provisioningUrl));
}

void SignInScreen::showCompanySelection() {
    DialogLayer::present(this, new CompanySelectionScreen(m_context));
}

void SignInScreen::showSiteSelection() {
    DialogLayer::present(this, new SiteSelectionScreen(m_context));
}

} // namespace vantro
