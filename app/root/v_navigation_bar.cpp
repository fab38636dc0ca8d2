/*
 * Builds the navigation bar of the main screen: a logo with status markers, tab buttons, and a
 * user pill with icon buttons, plus the drop-down user menu. Nothing in the bar is patched in
 * place: a state change sets a member and calls redraw(), which builds a new content widget from
 * those members and the registry. The menu lives outside that content, as a layer over the whole
 * window, so it survives redraws and must be removed separately. Work that waits for the network
 * runs in coroutines that hold the bar through a QPointer and check it after the wait, because the
 * bar may be gone by then.
 */
#include "root/v_navigation_bar.h"

#include "blocs/local_config_bloc.h"
#include "blocs/site_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "components/dialog_presenter.h"
#include "platform/durations.h"
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "components/v_button.h"
#include "net/flavor.h"
#include "net/image_fetch.h"
#include "net/update_checker.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "platform/url_opener.h"
#include "root/main_screen.h"
#include "shell/connection_check.h"
#include "shell/deployment_links.h"
#include "shell/invalid_session.h"
#include "shell/permissions.h"
#include "shell/router.h"
#include "shell/tab_entries.h"
#include "shell/v_sync_modal_screen.h"
#include "sync/cloud_sync_utility.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSvgRenderer>
#include <QUrl>
#include <QVBoxLayout>

namespace vantro {

namespace v_navigation_bar_detail {

constexpr QRgb kBlueGrey = 0xFF546E7A; // under white text at 5.4:1
constexpr QRgb kOrange = 0xFFFF9800;
// Shared by the left and right sections, so both keep the same height whether or not markers or a
// pill are present.
constexpr int kSectionHeight = 40;

// Sizes are set in pixels, not points, so that text keeps its proportion to the pixel boxes it is
// painted into.
QFont pixelFont(const QFont &base, int pixelSize, QFont::Weight weight) {
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The container colour is optional in a theme; an invalid QColor means it is not set, and the
// primary colour stands in. Both the open pill and the selected buttons go through here, so they
// match.
QColor containerOrPrimary(const Theme &theme) {
    return theme.primaryContainer.isValid() ? theme.primaryContainer : theme.primary;
}

// A button drawn by a function: the logo, the two markers, the pill, the menu entries and links.
class PaintedButton : public QAbstractButton {
public:
    using Painter = std::function<void(QPainter &, const PaintedButton &)>;
    // The action may be empty, which makes a click do nothing. The paint function has no such
    // check and must be set, since calling an empty std::function throws. Text given through
    // setText() is not painted by this class; a paint function draws its own copy.
    PaintedButton(QSize size, Painter paint, std::function<void()> action, QWidget *parent)
        : QAbstractButton(parent)
        , m_size(size)
        , m_paint(std::move(paint)) {
        setCursor(Qt::PointingHandCursor);
        // Fixed in both directions, so a layout uses sizeHint() exactly; a caller that wants the
        // button to stretch, as the menu entries do, overrides this afterwards.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
            if (action)
                action();
        });
    }
    QSize sizeHint() const override { return m_size; }
    // Lets a paint function vary with the pointer, as the menu's links do with their underline.
    // The enter and leave handlers call update() so that the change is painted at once.
    bool hovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter, *this);
    }
    void enterEvent(QEnterEvent *event) override {
        m_hovered = true;
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override {
        m_hovered = false;
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    QSize m_size;
    Painter m_paint;
    bool m_hovered = false;
};

// A marker pill of the left section: an icon of 15, optionally a bold word after it, white, or
// ink on a colour white does not read on.
PaintedButton *markerPill(const QString &objectName, QRgb colour, const QString &iconName,
                          const QString &word, bool dimIcon, int rightInset, std::function<void()> action,
                          QWidget *parent) {
    // Taken from the parent and captured by the paint function, so the width measured here and the
    // text drawn later use the same font.
    const QFont font = pixelFont(parent->font(), 12, QFont::Bold);
    // The 4 is the gap between icon and word. Without a word both drop out: with a right inset of
    // 5 the pill is 5 + 15 + 0 + 5 = 25 wide.
    const int wordWidth = word.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(word) + 4;
    const QSize size(5 + 15 + wordWidth + rightInset, 24);
    auto *pill = new PaintedButton(
        size,
        [=](QPainter &painter, const PaintedButton &self) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(self.rect()), 12, 12);
            painter.fillPath(shape, QColor::fromRgba(colour));
            // White is kept from a contrast of 4.5 upwards. The blue-grey reaches 5.4 and gets
            // white; the orange gives white only about 2.2 and gets the ink. The ink comes from
            // the light theme whatever theme is active, because the pill's own colour does not
            // follow the theme either.
            const QColor content = contrastRatio(Qt::white, QColor::fromRgba(colour)) >= 4.5
                                       ? QColor(Qt::white)
                                       : lightTheme().onSurface;
            const QColor iconColour = dimIcon ? withOpacity(content, 0.5) : content;
            painter.drawPixmap(5, (self.height() - 15) / 2,
                               iconPixmap(iconName, iconColour, 15, self.devicePixelRatioF()));
            if (!word.isEmpty()) {
                painter.setPen(content);
                painter.setFont(font);
                // Starts at 24, after the left inset, the icon and the gap. wordWidth already
                // includes the gap's 4 pixels, so the rectangle is 4 wider than the measured text
                // and does not clip it.
                painter.drawText(QRect(5 + 15 + 4, 0, wordWidth, self.height()),
                                 Qt::AlignVCenter | Qt::AlignLeft, word);
            }
        },
        std::move(action), parent);
    pill->setObjectName(objectName);
    // The word is also set as the button's text, where it can be read from outside; the painting
    // uses the captured copy.
    pill->setText(word);
    return pill;
}

// The avatar of the user pill: the image, else a blue-grey box with the letters.
QWidget *avatarBox(const QPixmap &image, const QString &letters, QWidget *parent) {
    auto *avatar = new PaintedButton(
        QSize(30, 30),
        [image, letters](QPainter &painter, const PaintedButton &self) {
            QPainterPath shape;
            // Qt limits a corner radius to half the side, so 20 on a box of 30 acts as 15 and the
            // box becomes a circle.
            shape.addRoundedRect(QRectF(self.rect()), 20, 20);
            if (!image.isNull()) {
                // Cropped to the box: scaled to cover it, centred.
                painter.setClipPath(shape);
                // A 60 by 40 image becomes 45 by 30, is drawn at x = (30 - 45) / 2 = -7, and loses
                // its left and right edges to the clip.
                const QPixmap cover =
                    image.scaled(self.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
                painter.drawPixmap((self.width() - cover.width()) / 2, (self.height() - cover.height()) / 2,
                                   cover);
                return;
            }
            painter.fillPath(shape, QColor::fromRgba(kBlueGrey));
            painter.setPen(Qt::white);
            painter.setFont(pixelFont(self.font(), 13, QFont::DemiBold));
            painter.drawText(self.rect(), Qt::AlignCenter, letters);
        },
        {}, parent);
    avatar->setObjectName(QStringLiteral("userAvatar"));
    avatar->setText(letters);
    // The avatar is itself a button lying on the pill; letting mouse events through makes a click
    // on it count as a click on the pill.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    return avatar;
}

// The user pill: a button around the avatar and, unless very narrow, the two lines of text.
class UserPill : public QAbstractButton {
public:
    // Both flags are fixed for the pill's life. Opening or closing the menu therefore shows only
    // after redraw() has built a new pill.
    UserPill(bool veryNarrow, bool open, QWidget *parent)
        : QAbstractButton(parent)
        , m_veryNarrow(veryNarrow)
        , m_open(open) {
        setObjectName(QStringLiteral("userPill"));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto *layout = new QHBoxLayout(this);
        layout->setSpacing(8);
        // Very narrow, the pill holds just the avatar, and equal margins make it 30 + 4 + 4 = 38
        // on each side. Otherwise the wider right margin leaves room after the text.
        layout->setContentsMargins(veryNarrow ? QMargins(4, 4, 4, 4) : QMargins(6, 4, 15, 4));
    }
    // QAbstractButton leaves sizeHint() to its subclasses and the size policy is Fixed, so the
    // pill must ask its own layout how much its contents need.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        // A closed pill has no background; the avatar and labels are child widgets and paint
        // themselves.
        if (!m_open)
            return;
        const Theme &theme = ThemeService::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // On the square pill of 38, a radius of 20 is limited to 19 and gives a circle around the
        // avatar; the pill with text gets ordinary rounded corners.
        const qreal radius = m_veryNarrow ? 20 : 11;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(shape, m_veryNarrow ? withOpacity(theme.primary, 0.5) : containerOrPrimary(theme));
    }

private:
    bool m_veryNarrow;
    bool m_open;
};

// The full-window layer of the user menu: a tap beside the card closes the menu.
class UserMenuLayer : public QWidget {
public:
    UserMenuLayer(QWidget *window, std::function<void()> onTapOutside)
        : QWidget(window)
        , m_onTapOutside(std::move(onTapOutside)) {
        setObjectName(QStringLiteral("userMenuLayer"));
        setGeometry(window->rect());
        // The layer is a plain child of the window and in no layout, so it has to watch the
        // window's resize events to keep covering it. Qt drops the filter when the layer is
        // destroyed.
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // The event is only observed and goes on to the window; returning true here would keep the
        // window from handling its own resize.
        return QWidget::eventFilter(watched, event);
    }
    void mousePressEvent(QMouseEvent *event) override {
        // Accepting the press stops it from reaching the widgets beneath, so a tap beside the card
        // closes the menu and does nothing else.
        event->accept();
        if (m_onTapOutside)
            m_onTapOutside();
    }

private:
    std::function<void()> m_onTapOutside;
};

// The visible card inside the layer. It paints its own rounded background, and the shadow effect
// follows that painted shape.
class UserMenuCard : public QFrame {
public:
    explicit UserMenuCard(QWidget *parent)
        : QFrame(parent) {
        setObjectName(QStringLiteral("userMenu"));
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(22);
        shadow->setOffset(0, 4);
        shadow->setColor(QColor(0, 0, 0, 128));
        setGraphicsEffect(shadow);
    }

protected:
    // Presses that no entry or link takes, such as those on the labels or the margins, end here.
    // Left to propagate, they would reach the layer and close the menu.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = ThemeService::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The outline is 0.5 wide and centred on the path, so pulling the path in by 0.25 keeps
        // the outer half of the stroke inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 11, 11);
        painter.fillPath(shape, theme.cardColor.isValid() ? theme.cardColor : theme.surfaceContainer);
        painter.strokePath(shape, QPen(theme.divider, 0.5));
    }
};

// "User: Ann Smith", the site's name and the like: the user menu's small print.
QString fullName(const std::shared_ptr<User> &user) {
    // The parts are joined by a space even when one is absent: a first name "Ann" without a
    // surname gives "Ann " and no user gives a single space.
    if (!user)
        return QStringLiteral(" ");
    return user->fname.value_or(QString()) + QLatin1Char(' ') + user->sname.value_or(QString());
}

// One initial for the avatar: "ann" gives "A", while an absent or empty name gives nothing, so the
// two initials can simply be joined.
QString firstUpper(const std::optional<QString> &text) {
    return text && !text->isEmpty() ? text->left(1).toUpper() : QString();
}

// The record in use: isSignedIn holds true. A record signed out earlier holds false, which is a
// value all the same, so the optional is compared, not tested.
template <class R> std::shared_ptr<R> firstSignedIn(const std::vector<std::shared_ptr<R>> &records) {
    // The first match in the order given wins, and null entries are skipped. Callers must handle a
    // null result, which means nobody is signed in.
    for (const auto &record : records)
        if (record && record->isSignedIn == true)
            return record;
    return nullptr;
}

// The address is taken by value because the coroutine can outlive the caller's string. Having no
// opener counts as a failed launch, and either case ends in the exception.
QCoro::Task<> launchAddress(UrlOpener *opener, QString address) {
    bool launched = false;
    if (opener)
        launched = co_await opener->launch(address);
    if (!launched)
        throw Error(QStringLiteral("Could not launch ") + address);
}

QCoro::Task<> signOutThen(VNavigationBar::MessagingSignOut messagingSignOut, QPointer<Router> router) {
    // A failure of the messaging service, or its absence, is logged and swallowed: it must not
    // keep the user from signing out of the till.
    try {
        if (!messagingSignOut)
            throw Error(QStringLiteral("The customer-messaging service is not available."));
        co_await messagingSignOut();
    } catch (...) {
        debugLog(QStringLiteral("Error signing out of Intercom"));
    }
    // The router is checked only now, since it may have been destroyed while the messaging
    // sign-out was awaited.
    if (router)
        router->replaceNamed(QStringLiteral("/sign-out"));
}

QCoro::Task<> fetchAvatar(QPointer<VNavigationBar> bar, QString address, std::function<void(QPixmap)> done) {
    const std::optional<QByteArray> bytes = co_await fetchImageAsUint8List(address);
    // This check must stay between the wait and the call to done, which uses the bar through a
    // plain pointer.
    if (!bar)
        co_return;
    // Stays null when nothing was fetched or the bytes are not a readable image, and is handed
    // over all the same.
    QPixmap image;
    if (bytes)
        image.loadFromData(*bytes);
    done(image);
}

} // namespace v_navigation_bar_detail

namespace vnb = v_navigation_bar_detail;

VNavigationBar::VNavigationBar(const ScreenContext &context, int currentIndex, TabCallback onTabSelected,
                               QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_currentIndex(currentIndex)
    , m_onTabSelected(std::move(onTabSelected)) {
    setObjectName(QStringLiteral("VNavigationBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    connect(&m_context.registry.get<LocalConfigBloc>(), &Bloc::changed, this, &VNavigationBar::redraw);
    // Both must be set before redraw(), which reads them. The width is still Qt's default at this
    // point unless a size was given, and resizeEvent() corrects the arrangement once the real size
    // arrives.
    m_layout = layoutFor(width());
    m_wideInset = width() > kNarrowInsetWidth;
    redraw();
    const QString address = releaseMetadataAddress(currentFlavor().value_or(Flavor::production));
    // Not awaited, so the bar appears without the update marker and is redrawn when the answer
    // comes. The coroutine gets a QPointer because the bar may be closed before that.
    fireAndForget(checkForUpdate(QPointer<VNavigationBar>(this), m_context.platform.updateChecker, address));
}

VNavigationBar::~VNavigationBar() {
    // The layer is a child of the window, not of the bar, so it would otherwise stay behind with
    // callbacks into a destroyed bar.
    removeOverlay();
}

QString VNavigationBar::termsUrl() {
    return deploymentLinks().termsAddress();
}

QString VNavigationBar::privacyUrl() {
    return deploymentLinks().privacyAddress();
}

QString VNavigationBar::supportEmailUri() {
    // The subject must be percent-encoded to be valid inside a link: its space becomes %20 and its
    // colon %3A.
    return deploymentLinks().mailLink() + QStringLiteral("?subject=") +
           QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral("Vantro Support:")));
}

// The wide limit itself counts as wide and the very narrow limit itself as narrow. The result
// decides whether tabs are shown and whether the pill carries text.
VNavigationBar::Layout VNavigationBar::layoutFor(int width) const {
    if (width >= kWideWidth)
        return Layout::wide;
    return width < kVeryNarrowWidth ? Layout::veryNarrow : Layout::narrow;
}

void VNavigationBar::setCurrentIndex(int index) {
    // Selecting the current tab again costs no rebuild.
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    redraw();
}

void VNavigationBar::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A resize usually changes neither value, and then the layouts just stretch. The content is
    // rebuilt only when a limit is crossed; the inset has a limit of its own, so it is compared
    // separately.
    if (layoutFor(width()) != m_layout || (width() > kNarrowInsetWidth) != m_wideInset) {
        m_layout = layoutFor(width());
        m_wideInset = width() > kNarrowInsetWidth;
        redraw();
    }
}

// Hidden (its page covered, taken off the stack or going with its window): the menu goes at once.
// The pill is drawn closed again once the bar shows; nothing is built while it hides, since its
// parents may be on their way out.
void VNavigationBar::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, for example when the window is minimised,
    // and leaves the menu open. The flag has to be read before removeOverlay(), which clears it.
    if (!event->spontaneous() && m_isDropdownOpen) {
        removeOverlay();
        m_redrawWhenShown = true;
    }
}

void VNavigationBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_redrawWhenShown) {
        // Cleared before the redraw, so that one hidden menu leads to one rebuild.
        m_redrawWhenShown = false;
        redraw();
    }
}

void VNavigationBar::redraw() {
    // This can run from a click on a button inside the old content, as with the offline marker, so
    // the old widgets may still be in the middle of handling that click.
    retireBarContent(m_content);
    const int inset = m_wideInset ? 25 : 15;
    static_cast<QHBoxLayout *>(layout())->setContentsMargins(inset, 15, inset, 15);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("navigationBarContent"));
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QWidget *left = buildLeft(m_content);
    QWidget *right = buildRight(m_content, m_layout == Layout::veryNarrow);
    if (m_layout == Layout::wide) {
        // A quarter, a half and a quarter of the bar, whatever the sections hold.
        QWidget *middle = buildMiddle(m_content);
        // With Ignored the layout disregards the width hints, and the stretch factors alone
        // decide: 1200 pixels between the insets become 300, 600 and 300. With any other policy a
        // long user name could push the tabs off centre.
        for (QWidget *section : {left, middle, right})
            section->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(left, 1);
        row->addWidget(middle, 2);
        row->addWidget(right, 1);
    } else {
        // Without the middle section there are no tab buttons; the stretch pushes the two sections
        // to opposite ends.
        row->addWidget(left);
        row->addStretch(1);
        row->addWidget(right);
    }
    layout()->addWidget(m_content);
}

QWidget *VNavigationBar::buildLeft(QWidget *parent) {
    auto *left = new QWidget(parent);
    left->setObjectName(QStringLiteral("leftSection"));
    left->setFixedHeight(vnb::kSectionHeight);
    auto *row = new QHBoxLayout(left);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *logo = new vnb::PaintedButton(
        QSize(82, 20),
        [](QPainter &painter, const vnb::PaintedButton &self) {
            QSvgRenderer renderer(QStringLiteral(":/vantro/shell/VantroLogo.svg"));
            renderer.render(&painter, QRectF(self.rect()));
        },
        [this] {
            if (m_onTabSelected)
                m_onTabSelected(0);
        },
        left);
    logo->setObjectName(QStringLiteral("logo"));
    row->addWidget(logo);
    // Read afresh on each redraw. The marker starts as a bare icon, and tapOffline() switches it
    // to the wider form with the word and a dimmed icon.
    if (!tillIsOnline(m_context.registry)) {
        row->addWidget(vnb::markerPill(
            QStringLiteral("offlineMarker"), vnb::kOrange, QStringLiteral("wifiOff"),
            m_showOfflineLabel ? QStringLiteral("OFFLINE") : QString(), m_showOfflineLabel,
            m_showOfflineLabel ? 10 : 5, [this] { tapOffline(); }, left));
    }
    if (m_updateAvailable) {
        row->addWidget(vnb::markerPill(
            QStringLiteral("updateMarker"), vnb::kBlueGrey, QStringLiteral("cloudDownload"),
            QStringLiteral("UPDATE"), false, 10, [this] { tapUpdate(); }, left));
    }
    row->addStretch(1);
    return left;
}

QWidget *VNavigationBar::buildMiddle(QWidget *parent) {
    const Theme &theme = ThemeService::current();
    auto *middle = new QWidget(parent);
    middle->setObjectName(QStringLiteral("tabButtons"));
    auto *row = new QHBoxLayout(middle);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch(1);
    for (const TabEntry &tab :
         visibleTabs(m_context.registry, tillIsOnline(m_context.registry), this, [this] { redraw(); })) {
        // The tab's own index, not its position among the visible ones, is reported and compared
        // with m_currentIndex, so a hidden tab does not shift the numbers of those after it.
        const int index = tab.index;
        auto *button = new VSecondaryButton(
            tab.label,
            [this, index] {
                if (m_onTabSelected)
                    m_onTabSelected(index);
            },
            middle);
        button->setObjectName(QStringLiteral("tab_%1").arg(index));
        button->setForegroundColor(theme.onSurface);
        button->setBackgroundColor(index == m_currentIndex ? vnb::containerOrPrimary(theme) : theme.surface);
        button->setProperty("selected", index == m_currentIndex);
        row->addWidget(button);
    }
    row->addStretch(1);
    return middle;
}

QWidget *VNavigationBar::buildRight(QWidget *parent, bool veryNarrow) {
    auto *right = new QWidget(parent);
    right->setObjectName(QStringLiteral("rightSection"));
    right->setFixedHeight(vnb::kSectionHeight);
    StoreRegistry &registry = m_context.registry;
    const auto site = vnb::firstSignedIn(registry.get<SiteBloc>().siteBox().values());
    // Without a signed-in site the section is returned empty, with no pill and no icon buttons,
    // yet it keeps its height and its place in the row.
    if (!site)
        return right;
    const auto user = vnb::firstSignedIn(registry.get<UserBloc>().userBox().values());
    const Theme &theme = ThemeService::current();
    auto *row = new QHBoxLayout(right);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch(1);

    auto *pill = new vnb::UserPill(veryNarrow, m_isDropdownOpen, right);
    connect(pill, &QAbstractButton::clicked, this, [this] { toggleDropdown(); });
    const std::optional<QString> imagePath = user ? user->imagePath : std::nullopt;
    const bool hasImage = imagePath && !imagePath->isEmpty();
    // The address is stored before the fetch starts. The redraw when the image arrives then finds
    // the same address and does not fetch again; without this, each redraw would start another
    // fetch.
    if (hasImage && m_avatarAddress != *imagePath) {
        m_avatarAddress = *imagePath;
        m_avatar = QPixmap();
        fireAndForget(vnb::fetchAvatar(QPointer<VNavigationBar>(this), *imagePath, [this](QPixmap image) {
            m_avatar = image;
            redraw();
        }));
    }
    const QString letters = user ? vnb::firstUpper(user->fname) + vnb::firstUpper(user->sname) : QString();
    // With an image path the letters are left out even before the image is there, so the box is
    // plain blue-grey during loading rather than switching from letters to a picture.
    pill->layout()->addWidget(
        vnb::avatarBox(hasImage ? m_avatar : QPixmap(), hasImage ? QString() : letters, pill));
    if (!veryNarrow) {
        auto *lines = new QVBoxLayout;
        lines->setSpacing(0);
        const QString name = (user ? user->fname.value_or(QString()) : QString()) + QLatin1Char(' ') +
                             (user && user->sname ? *user->sname : QStringLiteral("My User"));
        auto *nameLabel = shellLabel(QString(), 14, QFont::DemiBold, theme.onSurface, pill);
        nameLabel->setObjectName(QStringLiteral("userName"));
        // The text is cut to the 150 pixels the label may occupy, measured with the label's own
        // font, and the tooltip keeps the whole name.
        nameLabel->setText(nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, 150));
        nameLabel->setToolTip(name);
        nameLabel->setMaximumWidth(150);
        auto *siteLabel = shellLabel(QString(), 12, QFont::Normal, theme.onSurface, pill);
        siteLabel->setObjectName(QStringLiteral("siteName"));
        siteLabel->setText(
            siteLabel->fontMetrics().elidedText(site->name.value_or(QString()), Qt::ElideRight, 150));
        siteLabel->setMaximumWidth(150);
        lines->addWidget(nameLabel);
        lines->addWidget(siteLabel);
        static_cast<QHBoxLayout *>(pill->layout())->addLayout(lines);
    }
    row->addWidget(pill);

    // Captures by reference, which works because it is called only within this function; the
    // actions passed in capture the bar itself.
    const auto iconButton = [&](const QString &name, const QString &icon, const QColor &background,
                                VButton::Action action) {
        auto *button = new VButtonIcon(icon, std::move(action), right);
        button->setObjectName(name);
        button->setForegroundColor(theme.onSurface);
        button->setBackgroundColor(background);
        button->setIconSize(QSize(20, 20));
        row->addWidget(button);
        return button;
    };
    iconButton(QStringLiteral("pendingUploadsButton"), QStringLiteral("cloud"), Qt::transparent,
               [this] { showSyncModal(); });
    iconButton(QStringLiteral("supportButton"), QStringLiteral("chatBubble"), Qt::transparent,
               [this] { launch(supportEmailUri()); });
    // Settings has no button among the tabs here but is selected in the same way, by index 5, and
    // so shows the same highlight when current.
    iconButton(QStringLiteral("settingsButton"), QStringLiteral("gear"),
               m_currentIndex == 5 ? vnb::containerOrPrimary(theme) : theme.surface, [this] {
                   if (m_onTabSelected)
                       m_onTabSelected(5);
               });
    return right;
}

void VNavigationBar::toggleDropdown() {
    if (m_isDropdownOpen)
        closeDropdown();
    else
        openDropdown();
}

void VNavigationBar::openDropdown() {
    // A second layer would replace the pointer to the first, which could then no longer be
    // removed.
    if (m_overlay)
        return;
    m_overlay = createOverlayEntry();
    m_overlay->show();
    m_overlay->raise();
    // Set before redraw(), so that the new pill is built in its open state. The layer belongs to
    // the window and is not touched by that redraw.
    m_isDropdownOpen = true;
    redraw();
}

void VNavigationBar::closeDropdown() {
    // removeOverlay() clears the flag, so it has to be remembered first; without an open menu
    // there is nothing to redraw.
    const bool wasOpen = m_isDropdownOpen;
    removeOverlay();
    if (wasOpen)
        redraw();
}

// Takes the menu away without redrawing, so that the destructor and hideEvent() can use it. It
// does nothing harmful when no menu is open.
void VNavigationBar::removeOverlay() {
    if (QWidget *overlay = m_overlay) {
        m_overlay = nullptr;
        // An entry's own click may be what closes the menu: the layer goes after it.
        overlay->hide();
        // The layer lives on until the event loop deletes it. Without its name, a lookup finds
        // only a menu opened in the meantime.
        overlay->setObjectName(QString());
        overlay->deleteLater();
    }
    m_isDropdownOpen = false;
}

QWidget *VNavigationBar::createOverlayEntry() {
    QWidget *window = this->window();
    // The bar's position in window coordinates, since the card is placed in a layer that covers
    // the window and not in the bar.
    const QPoint barTop = mapTo(window, QPoint(0, 0));
    StoreRegistry &registry = m_context.registry;
    const auto user = vnb::firstSignedIn(registry.get<UserBloc>().userBox().values());
    const auto site = vnb::firstSignedIn(registry.get<SiteBloc>().siteBox().values());
    const Theme &theme = ThemeService::current();
    const QColor grey = theme.mutedText;

    auto *layer = new vnb::UserMenuLayer(window, [this] { closeDropdown(); });
    auto *card = new vnb::UserMenuCard(layer);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    const QFont entryFont = vnb::pixelFont(font(), 14, QFont::DemiBold);
    // The helper is used only while the menu is being built and may capture by reference. The
    // paint function inside it runs later and therefore copies its colour, font, text and icon
    // name.
    const auto addEntry = [&](const QString &name, const QString &text, const QString &icon,
                              const QColor &colour, std::function<void()> action) {
        auto *entry = new vnb::PaintedButton(
            QSize(244, 44),
            [=](QPainter &painter, const vnb::PaintedButton &self) {
                painter.setPen(colour);
                painter.setFont(entryFont);
                // On a width of 244 the text runs from 4 to 214 and the icon from 218 to 240; the
                // lowest pixel row is left to the divider.
                painter.drawText(self.rect().adjusted(4, 0, -30, -1), Qt::AlignVCenter | Qt::AlignLeft, text);
                painter.drawPixmap(self.width() - 26, (self.height() - 22) / 2,
                                   iconPixmap(icon, colour, 22, self.devicePixelRatioF()));
                painter.fillRect(QRect(0, self.height() - 1, self.width(), 1),
                                 withOpacity(ThemeService::current().onSurface, 0.1));
            },
            std::move(action), card);
        entry->setObjectName(name);
        entry->setText(text);
        entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(entry);
    };
    // The entry is decided when the menu is built. The callback redraws the bar, which does not
    // rebuild a menu that is already open.
    if (checkPermissionUpdateLive(registry, QStringLiteral("Allow Store Switching"), this,
                                  [this] { redraw(); })) {
        addEntry(QStringLiteral("switchLocationEntry"), QStringLiteral("Switch Location"),
                 QStringLiteral("shopFront"), theme.primary, [this] {
                     closeDropdown();
                     showSwitchConfirmation();
                 });
    }
    addEntry(QStringLiteral("reloadEntry"), QStringLiteral("Reload"), icons::refresh, theme.primary, [this] {
        // Each entry closes the menu before it acts, so the layer is not left lying over the page
        // or dialog that follows. Its deletion is deferred, which keeps this callback alive to the
        // end.
        closeDropdown();
        reload();
    });
    addEntry(QStringLiteral("getSupportEntry"), QStringLiteral("Get Support"), QStringLiteral("headset"),
             theme.primary, [this] {
                 closeDropdown();
                 openMainScreen(8);
             });
    addEntry(QStringLiteral("signOutEntry"), QStringLiteral("Sign Out"), QStringLiteral("signOut"),
             theme.errorText, [this] {
                 closeDropdown();
                 signOut();
             });

    const QColor faint = theme.mutedText;
    column->addSpacing(8);
    auto *userLine =
        shellLabel(QStringLiteral("User: ") + vnb::fullName(user), 12, QFont::Normal, faint, card);
    userLine->setObjectName(QStringLiteral("menuUser"));
    column->addWidget(userLine);
    auto *storeLine =
        shellLabel(QStringLiteral("Store: ") + (site ? site->name.value_or(QString()) : QString()), 12,
                   QFont::Normal, faint, card);
    storeLine->setObjectName(QStringLiteral("menuStore"));
    column->addWidget(storeLine);
    column->addSpacing(10);
    auto *version = shellLabel(QStringLiteral("Version " VANTRO_VERSION), 12, QFont::Normal, grey, card);
    version->setObjectName(QStringLiteral("menuVersion"));
    column->addWidget(version);
    auto *legal =
        shellLabel(QStringLiteral("\u00A9 Vantro. All rights reserved."), 12, QFont::Normal, grey, card);
    legal->setWordWrap(true);
    column->addWidget(legal);
    auto *links = new QHBoxLayout;
    links->setSpacing(0);
    const QFont linkFont = vnb::pixelFont(font(), 12, QFont::Normal);
    const auto addLink = [&](const QString &name, const QString &text, std::function<void()> action) {
        const int width = QFontMetrics(linkFont).horizontalAdvance(text) + 2;
        auto *link = new vnb::PaintedButton(
            QSize(width, 18),
            [=](QPainter &painter, const vnb::PaintedButton &self) {
                QFont font = linkFont;
                // Evaluated at each paint, so the underline follows the pointer. The links, unlike
                // the entries, leave the menu open.
                font.setUnderline(self.hovered());
                painter.setFont(font);
                painter.setPen(grey);
                painter.drawText(self.rect(), Qt::AlignVCenter | Qt::AlignLeft, text);
            },
            std::move(action), card);
        link->setObjectName(name);
        link->setText(text);
        links->addWidget(link);
    };
    addLink(QStringLiteral("termsLink"), QStringLiteral("Terms of Service"), [this] { launch(termsUrl()); });
    links->addWidget(shellLabel(QStringLiteral(" \u2022 "), 12, QFont::Normal, grey, card));
    addLink(QStringLiteral("privacyLink"), QStringLiteral("Privacy Policy"),
            [this] { launch(privacyUrl()); });
    links->addStretch(1);
    column->addLayout(links);

    card->setFixedWidth(260);
    // The card is in no layout, so nothing sizes it on its own: the width is fixed first, and then
    // the height is taken from the column.
    card->adjustSize();
    // The right edge sits 70 from the window's right side: in a window 1280 wide the card starts
    // at x = 950. Its top overlaps the lowest 10 pixels of the bar.
    card->move(window->width() - 70 - 260, barTop.y() + height() - 10);
    return layer;
}

void VNavigationBar::tapOffline() {
    // Each tap toggles the word, and each tap, whether it shows or hides the word, also starts a
    // connection check and sync.
    m_showOfflineLabel = !m_showOfflineLabel;
    redraw();
    fireAndForget(checkAndSync(QPointer<VNavigationBar>(this), m_context.registry, m_context.router,
                               m_messagingSignOut));
}

// The registry and the router are held by reference across the waits and must outlive the whole
// pass; only the bar is guarded by a QPointer.
QCoro::Task<> VNavigationBar::checkAndSync(QPointer<VNavigationBar> bar, StoreRegistry &registry,
                                           Router &router, MessagingSignOut messagingSignOut) {
    SessionHooks hooks = sessionHooksFor(router);
    hooks.messagingSignOut = std::move(messagingSignOut);
    auto *screen = bar.data();
    co_await checkConnection(registry, screen, hooks);
    // The bar may have been destroyed during the connection check, and the sync needs it as its
    // screen.
    if (!bar)
        co_return;
    // The upload order of the health check's pass, without the card-terminal advices.
    CloudSyncUtility sync(registry, bar.data());
    co_await sync.syncAllData(false);
}

QCoro::Task<> VNavigationBar::checkForUpdate(QPointer<VNavigationBar> bar, UpdateChecker *checker,
                                             QString address) {
    std::optional<UpdateMetadata> metadata;
    try {
        if (checker) {
            auto checking = checker->getUpdateMetadataIfAvailable(address);
            metadata = co_await std::move(checking);
        }
    } catch (...) {
        // A till without the internet (or a release host that is down) is no fault of the program.
        debugLog(QStringLiteral("Update check failed: ") + errorText(std::current_exception()));
    }
    // Reached after success and failure alike. A failed check leaves the metadata empty, which
    // counts as no update.
    if (!bar)
        co_return;
    bar->m_updateAvailable = metadata.has_value();
    bar->redraw();
    debugLog(QStringLiteral("Checked for update..."));
}

void VNavigationBar::tapUpdate() {
    // The marker goes as soon as it is tapped. It returns only with a new result from
    // checkForUpdate(), which the constructor starts.
    m_updateAvailable = false;
    redraw();
    openMainScreen(5);
}

void VNavigationBar::openMainScreen(int initialIndex) {
    // A copy, so that clearing the tab for the pushed screen leaves the bar's own context as it
    // was.
    ScreenContext root = m_context;
    root.tab = nullptr;
    m_context.router.push(new MainScreen(root, initialIndex));
}

void VNavigationBar::reload() {
    m_context.router.replaceNamed(QStringLiteral("/sign-in"));
}

void VNavigationBar::signOut() {
    fireAndForget(vnb::signOutThen(m_messagingSignOut, QPointer<Router>(&m_context.router)));
}

void VNavigationBar::launch(const QString &address) {
    fireAndForget(vnb::launchAddress(m_context.platform.urlOpener, address));
}

void VNavigationBar::showSyncModal() {
    auto *dialog = new VSyncModalScreen(m_context.registry);
    DialogOptions options;
    options.barrier = QColor(0, 0, 0, 128);
    options.slideMs = durations().syncDialogSlideMs;
    DialogLayer *layer = DialogLayer::present(window(), dialog, options);
    layer->setObjectName(QStringLiteral("syncModalLayer"));
    // The layer is the context object of the connection, so the connection ends with it and
    // finish() is not called on a destroyed layer.
    connect(dialog, &VSyncModalScreen::closeRequested, layer, [layer] { layer->finish(); });
}

void VNavigationBar::showSwitchConfirmation() {
    const Theme &theme = ThemeService::current();
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("switchConfirmation"));
    card->setAutoFillBackground(true);
    QPalette palette = card->palette();
    palette.setColor(QPalette::Window, theme.cardColor.isValid() ? theme.cardColor : theme.surfaceContainer);
    card->setPalette(palette);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(8);
    column->addWidget(shellLabel(QStringLiteral("Confirmation"), 20, QFont::Medium, theme.onSurface, card));
    column->addSpacing(8);
    for (const char *line : {"Any information that has not synced completely to the cloud will be lost.",
                             "Would you like to continue? This action cannot be undone."}) {
        auto *label = shellLabel(QString::fromLatin1(line), 14, QFont::Normal, theme.onSurface, card);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    column->addSpacing(12);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Captured by the "Continue" action in place of the bar, which may not outlive the dialog; the
    // pointer turns null if the router goes first.
    QPointer<Router> router(&m_context.router);
    auto *cancel = new VSecondaryButton(QStringLiteral("Cancel"), {}, card);
    cancel->setObjectName(QStringLiteral("cancelSwitch"));
    auto *proceed = new VPrimaryButton(QStringLiteral("Continue"), {}, card);
    proceed->setObjectName(QStringLiteral("continueSwitch"));
    buttons->addWidget(cancel);
    buttons->addWidget(proceed);
    column->addLayout(buttons);
    card->setFixedWidth(420);
    // What is not synced is lost on "Continue": a stray Enter lands on "Cancel".
    card->setFocusProxy(cancel);

    DialogOptions options;
    options.dismissOnTapOutside = true;
    DialogLayer *layer = DialogLayer::present(window(), card, options);
    layer->setObjectName(QStringLiteral("switchConfirmationLayer"));
    // The buttons are created without actions because these need the layer, which exists only
    // after present().
    cancel->setAction([layer] { layer->finish(0); });
    proceed->setAction([layer, router] {
        // The dialog is finished before the route is replaced, so it does not remain over the page
        // that comes next.
        layer->finish(1);
        if (router)
            router->replaceNamed(QStringLiteral("/switch"));
    });
}

} // namespace vantro
