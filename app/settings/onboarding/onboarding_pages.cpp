/*
 * Builds the first and last pages of the onboarding and the panel they share. Both screens make a
 * card without a parent, hand it to an OnboardingPanel, which sets it beside or above a picture
 * depending on its width, and put the panel in a scrolling area. The welcome page moves the pager
 * on, or to its last page once a skip is confirmed. The final page marks the signed-in company as
 * onboarded, tells the back end and opens the loading page; if the update fails, it takes the mark
 * back so that the user can try again.
 */
#include "settings/onboarding/onboarding_pages.h"

#include "blocs/company_bloc.h"
#include "blocs/store_registry.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "components/v_rectangle_icon.h"
#include "manage/delete_dialog.h"
#include "manage/manage_label.h"
#include "models/company.h"
#include "net/analytics_service.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "settings/onboarding/onboarding_screens.h"
#include "shell/router.h"
#include "shell/site_records.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace vantro {

namespace onboarding_pages_detail {

// The shop picture, cropped to fill its box.
class OnboardingPicture : public QWidget {
public:
    explicit OnboardingPicture(QWidget *parent)
        : QWidget(parent)
        , m_renderer(QStringLiteral(":/vantro/onboarding/lifestyle.svg")) {
        setObjectName(QStringLiteral("onboardingPicture"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 16, 16);
        painter.setClipPath(clip);
        // The picture is scaled until it covers the box, then centred: an 800 x 600 picture in a
        // 400 x 600 box stays 800 wide, starts at (400 - 800) / 2 = -200 and loses 200 pixels on
        // either side.
        const QSize drawn = m_renderer.defaultSize().scaled(size(), Qt::KeepAspectRatioByExpanding);
        m_renderer.render(&painter, QRectF((width() - drawn.width()) / 2.0, (height() - drawn.height()) / 2.0,
                                           drawn.width(), drawn.height()));
    }

private:
    QSvgRenderer m_renderer;
};

// The rounded ground of the card and the picture, with its light shadow.
class PanelFrame : public QWidget {
public:
    explicit PanelFrame(QWidget *parent)
        : QWidget(parent) {
        // An effect on a widget takes in its children too, so the frame is drawn together with the
        // card and picture inside it. Alpha 40 of 255 is about 16 percent black.
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(24);
        shadow->setOffset(0, 4);
        shadow->setColor(QColor(0, 0, 0, 40));
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Read at paint time, so a changed theme shows with the next repaint.
        painter.setBrush(ThemeService::current().cardColor);
        painter.drawRoundedRect(QRectF(rect()), 20, 20);
    }
};

QLabel *pageText(const QString &text, int pixelSize, QFont::Weight weight, QWidget *parent,
                 QColor color = {}) {
    auto *label = new QLabel(text, parent);
    QFont font(ThemeService::fontFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setWordWrap(true);
    // A default QColor is invalid and means that the label keeps its inherited text colour.
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

// The page's scrolling area around the panel, so a short window still reaches everything.
QScrollArea *scrollingPage(QWidget *page, QWidget *panel) {
    auto *scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, which is how a window's resize reaches
    // OnboardingPanel::resizeEvent() and its choice of layout.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(15, 10, 15, 10);
    column->addStretch(1);
    column->addWidget(panel);
    column->addStretch(1);
    scroll->setWidget(body);
    // Over the onboarding's gradient: setWidget() makes the body fill itself.
    body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    return scroll;
}

} // namespace onboarding_pages_detail

namespace opd = onboarding_pages_detail;

// Takes over the card: the new parent makes Qt delete it with the panel. The sizes are just stored
// here, since applyWidth() needs the panel's real width to choose between them.
OnboardingPanel::OnboardingPanel(QWidget *card, int cardHeight, int pictureHeight, int narrowPictureHeight,
                                 QWidget *parent)
    : QWidget(parent)
    , m_card(card)
    , m_cardHeight(cardHeight)
    , m_pictureHeight(pictureHeight)
    , m_narrowPictureHeight(narrowPictureHeight) {
    setObjectName(QStringLiteral("onboardingPanel"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new opd::PanelFrame(this);
    outer->addWidget(m_frame, 0, Qt::AlignCenter);
    m_row = new QBoxLayout(QBoxLayout::LeftToRight, m_frame);
    m_row->setContentsMargins(16, 16, 16, 16);
    m_row->setSpacing(16);
    card->setParent(m_frame);
    m_row->addWidget(card);
    m_picture = new opd::OnboardingPicture(m_frame);
    m_row->addWidget(m_picture);
}

void OnboardingPanel::applyWidth() {
    const bool side = width() >= kWideWidth;
    // m_placed lets the first call through, when m_sideBySide holds no real choice yet. Later
    // calls return unless the width has crossed kWideWidth, so the size changes below, which can
    // cause another resize, are not repeated.
    if (m_placed && side == m_sideBySide)
        return;
    m_placed = true;
    m_sideBySide = side;
    m_row->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (side) {
        m_card->setFixedSize(kColumnWidth, m_cardHeight);
        m_picture->setFixedSize(kColumnWidth, m_pictureHeight);
        m_frame->setMinimumWidth(0);
        m_frame->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        // setFixedSize() in the other branch sets minimum and maximum alike, so both are opened
        // again here, or the card would keep its wide size when stacked.
        m_card->setMinimumSize(0, 0);
        m_card->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        m_card->setMinimumHeight(m_card->sizeHint().height());
        // Equal minimum and maximum heights fix the height while the width stays free.
        m_picture->setMinimumSize(0, m_narrowPictureHeight);
        m_picture->setMaximumSize(QWIDGETSIZE_MAX, m_narrowPictureHeight);
    }
    // Centred, the frame keeps its preferred size; without an alignment it fills the panel's
    // width.
    layout()->setAlignment(m_frame, side ? Qt::AlignCenter : Qt::Alignment());
}

void OnboardingPanel::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

// Covers a first show without a resize before it; otherwise applyWidth() returns at once.
void OnboardingPanel::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    applyWidth();
}

OnboardingWelcomeScreen::OnboardingWelcomeScreen(const ScreenContext &context, OnboardingPager &pager,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_pager(pager) {
    setObjectName(QStringLiteral("OnboardingWelcomeScreen"));
    const Theme &theme = ThemeService::current();
    auto *card = new QWidget;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(opd::pageText(QStringLiteral("Hello,"), 30, QFont::DemiBold, card, theme.onSurface));
    auto *welcome =
        opd::pageText(QStringLiteral("Welcome to Vantro"), 30, QFont::DemiBold, card, theme.primary);
    welcome->setObjectName(QStringLiteral("onboardingWelcomeTitle"));
    column->addWidget(welcome);
    column->addWidget(opd::pageText(
        QStringLiteral("Let's setup your store and get everything ready for you to start selling"), 15,
        QFont::Normal, card));
    column->addSpacing(8);
    struct Step {
        const char *icon;
        const char *text;
    };
    for (const Step &step :
         {Step{"settingsLocations", "Setup Store Locations"}, Step{"settingsUsers", "Add Users"},
          Step{"onboardingSuppliers", "Add Suppliers"}, Step{"supportProducts", "Add Products"},
          Step{"supportCashUps", "Setup Payment Types"}}) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *tile = new VRectangleIcon(theme.primary, QString::fromLatin1(step.icon), card);
        tile->setFixedSize(35, 35);
        row->addWidget(tile);
        row->addWidget(opd::pageText(QString::fromUtf8(step.text), 15, QFont::Medium, card), 1);
        column->addLayout(row);
    }
    // Takes up the spare height of the card, so that the buttons sit at its bottom.
    column->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *proceed = new VPrimaryButton(
        QStringLiteral("Continue"), [this] { m_pager.nextPage(); }, card);
    proceed->setObjectName(QStringLiteral("onboardingContinue"));
    buttons->addWidget(proceed, 1);
    auto *skipButton = new VSecondaryButton(
        QStringLiteral("Skip"), [this] { skip(); }, card);
    skipButton->setObjectName(QStringLiteral("onboardingSkip"));
    buttons->addWidget(skipButton, 1);
    column->addLayout(buttons);
    // Side by side, card and picture are 600 high; stacked, the picture gets 500 and the card at
    // least the height of its size hint.
    m_panel = new OnboardingPanel(card, 600, 600, 500);
    opd::scrollingPage(this, m_panel);
}

void OnboardingWelcomeScreen::skip() {
    fireAndForget(confirmSkip());
}

// Asks through the delete dialog, relabelled and without its red, so DeleteChoice::remove means
// "skip" here. Any other choice leaves the page as it is.
QCoro::Task<> OnboardingWelcomeScreen::confirmSkip() {
    const QPointer<OnboardingWelcomeScreen> self = this;
    OnboardingPager *pager = &m_pager;
    // Taken before the wait, since this page may be gone when the dialog answers; the QPointer
    // then tells whether the pager still exists.
    const QPointer<OnboardingPager> pagerAlive = pager;
    DeleteDialogTexts texts{QStringLiteral("Skip Onboarding"),
                            QStringLiteral("You will still be able to set up everything later.")};
    texts.removeLabel = QStringLiteral("Skip");
    texts.removeInRed = false;
    // Awaited into a local from named arguments: g++ 12 mishandles temporaries in a co_await.
    const DeleteStep step;
    const DeleteChoice choice = co_await askToDelete(this, std::move(texts), step);
    if (choice == DeleteChoice::remove && pagerAlive)
        pager->lastPage();
}

OnboardingCompleteScreen::OnboardingCompleteScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("OnboardingCompleteScreen"));
    const Theme &theme = ThemeService::current();
    auto *card = new QWidget;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    auto *done = opd::pageText(QStringLiteral("All done!"), 30, QFont::DemiBold, card, theme.onSurface);
    done->setAlignment(Qt::AlignCenter);
    column->addWidget(done);
    auto *ready = opd::pageText(QStringLiteral("Your Till is ready to start selling"), 18, QFont::Medium,
                                card, theme.primary);
    ready->setAlignment(Qt::AlignCenter);
    column->addWidget(ready);
    column->addSpacing(12);
    m_goToTill = new VPrimaryButton(
        QStringLiteral("Go to Till"), [this] { goToTill(); }, card);
    m_goToTill->setObjectName(QStringLiteral("onboardingGoToTill"));
    column->addWidget(m_goToTill, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_panel = new OnboardingPanel(card, 400, 400, 400);
    opd::scrollingPage(this, m_panel);
}

// finish() sets m_finishing before its first suspension, so a second tap during the request ends
// here and the company is not sent twice.
void OnboardingCompleteScreen::goToTill() {
    if (m_finishing)
        return;
    fireAndForget(finish());
}

// Carries on even if the page is destroyed during the request: the services are taken from
// m_context beforehand, and after the wait members are touched only while self is set.
QCoro::Task<> OnboardingCompleteScreen::finish() {
    const QPointer<OnboardingCompleteScreen> self = this;
    m_finishing = true;
    m_goToTill->setEnabled(false);
    StoreRegistry &registry = m_context.registry;
    Router &router = m_context.router;
    ToastPresenter &toasts = m_context.toasts;
    const std::shared_ptr<Company> company = firstSignedIn(registry.get<CompanyBloc>().companyBox());
    bool reached = true;
    if (company) {
        // Set and stored before the request, because the request is given this same object; a
        // failure has to undo both below.
        company->OnBoarded = 1;
        if (company->isInBox())
            company->save();
        try {
            co_await registry.get<CompanyBloc>().updateCompanyTransporter(company);
        } catch (...) {
            // Noted and not rethrown, so that the undo, the toast and the button's return can
            // follow.
            reached = false;
            debugLog(QStringLiteral("Error updating company: ") + errorText(std::current_exception()));
        }
        if (!reached) {
            // The back end still holds "not onboarded", and every other till would start onboarding
            // over: this till keeps the company as the back end has it, and the page offers the
            // button again.
            company->OnBoarded = 0;
            if (company->isInBox())
                company->save();
        }
    } else {
        // With no company there is nothing to send; reached stays true and the user still gets to
        // the till.
        debugLog(QStringLiteral("No signed-in company to mark as onboarded"));
    }
    if (!reached) {
        VToastError::showToast(
            toasts,
            QStringLiteral("Could not reach the back end. Please check your connection and "
                           "press Go to Till again."),
            QStringLiteral("Onboarding not completed"));
        // Frees the button for the second try that the toast asks for.
        if (self) {
            m_finishing = false;
            m_goToTill->setEnabled(true);
        }
        co_return;
    }
    // Not awaited, so a slow analytics call does not hold up the way to the till. A failed update
    // has returned above and is not logged as completed.
    fireAndForget(registry.services().analytics.logEvent(QStringLiteral("onboarding_completed")));
    // The onboarding page stays beneath the loading page.
    router.pushNamed(QStringLiteral("/loading"));
    if (self)
        m_finishing = false;
}

} // namespace vantro
