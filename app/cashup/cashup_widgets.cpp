/*
 * Builds the small widgets, the dialog and the messages that cash-up screens share, and paints the
 * notice, the type tile and the money pictures with QPainter. The builder functions return raw
 * pointers to widgets owned by their Qt parent, so a caller keeps them only to fill, show or hide
 * them. Discarding runs in two parts: presentDiscardCashUpDialog asks the question and gives its
 * Delete handler guarded pointers to the dialog's parts, and sendCashUpDiscard takes such pointers
 * across its await, since the dialog can be gone before the request ends.
 */
#include "cashup/cashup_widgets.h"

#include "blocs/cash_up_bloc.h"
#include "blocs/store_registry.h"
#include "blocs/user_bloc.h"
#include "components/dialog_card.h"
#include "components/dialog_presenter.h"
#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "db/box_database.h"
#include "manage/manage_label.h"
#include "models/cashup.h"
#include "models/user.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "shell/sale_write_failure.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vantro {

// The stretches above and below the labels keep the icon, title and text together in the middle,
// whatever height the panel is given. The closing setContent call needs all three labels to exist;
// it draws the icon and leaves both texts empty until the screen sets them.
CashUpNotice::CashUpNotice(const QString &iconName, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("cashUpNotice"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(30, 40, 30, 40);
    column->setSpacing(10);
    column->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("noticeIcon"));
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon);
    m_title = manageLabel(QString(), 18, QFont::Bold, this);
    m_title->setObjectName(QStringLiteral("noticeTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_text = manageLabel(QString(), 13, QFont::Normal, this);
    m_text->setObjectName(QStringLiteral("noticeText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    column->addWidget(m_text);
    column->addStretch(1);
    setContent(iconName, QString(), QString());
}

// Replaces all three parts at once, so a caller that only wants another text must pass the icon
// and title again. The icon is rendered for the pixel ratio the widget has at this call.
void CashUpNotice::setContent(const QString &iconName, const QString &title, const QString &text) {
    m_icon->setPixmap(iconPixmap(iconName, QColor(kGrey), 60, devicePixelRatioF()));
    m_title->setText(title);
    m_text->setText(text);
}

QString CashUpNotice::title() const {
    return m_title->text();
}

QString CashUpNotice::text() const {
    return m_text->text();
}

void CashUpNotice::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(QColor(kGrey), 0.12));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

// The closing setSelected(false) is what first gives m_icon a picture, so it has to come after the
// label is created. The texts are fixed from here on; only the selection changes later.
CashUpTypeTile::CashUpTypeTile(const QString &iconName, const QString &title, const QString &text,
                               std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_iconName(iconName)
    , m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    m_icon = new QLabel(this);
    column->addWidget(m_icon);
    auto *titleLabel = manageLabel(title, 16, QFont::DemiBold, this);
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    auto *textLabel = manageLabel(text, 12, QFont::Normal, this);
    textLabel->setWordWrap(true);
    column->addWidget(textLabel);
    column->addStretch(1);
    setSelected(false);
}

// The icon is a finished pixmap and cannot change colour by itself, so it is rendered again in the
// primary colour or grey. The border and tint are painted from m_selected, which is why update()
// asks for a repaint. Tiles know nothing of each other: the owner has to deselect the other one.
void CashUpTypeTile::setSelected(bool selected) {
    m_selected = selected;
    const Theme &theme = ThemeService::current();
    m_icon->setPixmap(
        iconPixmap(m_iconName, selected ? theme.primary : QColor(kGrey), 36, devicePixelRatioF()));
    update();
}

void CashUpTypeTile::paintEvent(QPaintEvent *) {
    const Theme &theme = ThemeService::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline, so a selected tile's 2-wide border reaches 1 beyond the
    // box. Pulling the box in by 1 keeps it whole: a 200 by 150 tile gets a box from 1 to 199
    // across, and the border covers 0 to 200.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(m_selected ? theme.primary : theme.divider, m_selected ? 2.0 : 1.0));
    painter.setBrush(m_selected ? withOpacity(theme.primary, 0.1) : theme.cardColor);
    painter.drawRoundedRect(box, 12, 12);
}

void CashUpTypeTile::mouseReleaseEvent(QMouseEvent *event) {
    // Acting on release lets the user back out: a press dragged off the tile and let go outside
    // does nothing. Other mouse buttons and an empty action are ignored too.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

// Can be const because it changes the widgets pointed to, not the struct. Both pointers must
// already be set, as addCashUpHeaderMenu does; a default-made CashUpHeaderMenu holds nulls.
void CashUpHeaderMenu::setShown(bool shown) const {
    button->setVisible(shown);
    divider->setVisible(shown);
}

// Button and divider are appended in this order at the header's current end, so call it before
// adding the header's other widgets if they are to come first.
CashUpHeaderMenu addCashUpHeaderMenu(QBoxLayout *header, const QString &name, std::function<void()> menu,
                                     QWidget *parent, Qt::Alignment alignment) {
    CashUpHeaderMenu parts;
    parts.button = new VBackIcon(
        [menu = std::move(menu)] {
            // An empty menu function leaves a button that does nothing when pressed.
            if (menu)
                menu();
        },
        parent);
    parts.button->setObjectName(name);
    parts.button->setIconName(icons::menu);
    parts.button->setIconPixelSize(25);
    header->addWidget(parts.button, 0, alignment);
    parts.divider = cashUpDivider(Qt::Vertical, parent);
    // cashUpDivider fixes only the width of a vertical line; without a height the layout would
    // decide how long it gets.
    parts.divider->setFixedHeight(40);
    header->addWidget(parts.divider, 0, alignment);
    return parts;
}

// The loader reads the user box anew on each call, so users added or switched off since the last
// load are taken into account. A user whose live has no value counts as not live. The body never
// awaits, so the list is complete once the coroutine has run, with no suspension in between.
RecordLoader<User> cashUpLiveUsers(StoreRegistry &registry) {
    StoreRegistry *stores = &registry;
    return [stores]() -> QCoro::Task<std::vector<std::shared_ptr<User>>> {
        std::vector<std::shared_ptr<User>> offered;
        for (const auto &user : stores->get<UserBloc>().userBox().values())
            if (user && user->live.value_or(false))
                offered.push_back(user);
        co_return offered;
    };
}

QLabel *cashUpText(const QString &text, int pointSize, QFont::Weight weight, const char *name,
                   QWidget *parent) {
    QLabel *label = manageLabel(text, pointSize, weight, parent);
    if (name)
        label->setObjectName(QLatin1String(name));
    return label;
}

// The value label starts empty; the caller writes the amount through the returned struct.
CashUpFigure addCashUpFigure(QBoxLayout *column, const QString &caption, const char *captionName,
                             const char *valueName, QWidget *parent) {
    CashUpFigure figure{cashUpText(caption, 13, QFont::Medium, captionName, parent),
                        cashUpText(QString(), 22, QFont::Bold, valueName, parent)};
    column->addWidget(figure.caption, 0, Qt::AlignRight);
    column->addWidget(figure.value, 0, Qt::AlignRight);
    return figure;
}

// QLabel draws its text in the palette's WindowText colour, so that role is replaced. The theme is
// read once, when the label is made.
QLabel *cashUpSectionLabel(const QString &text, QWidget *parent) {
    QLabel *label = manageLabel(text, 12, QFont::DemiBold, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeService::current().mutedText);
    label->setPalette(palette);
    return label;
}

QFrame *cashUpCard(const char *name, QWidget *parent) {
    auto *frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::StyledPanel);
    // A child widget does not fill its own background by default; without this the card colour set
    // below would not show.
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, ThemeService::current().cardColor);
    frame->setPalette(palette);
    return frame;
}

// The line is an empty widget filled with its Window colour. Only its thickness is fixed, at 1;
// its length is left to the layout or the caller.
QWidget *cashUpDivider(Qt::Orientation orientation, QWidget *parent) {
    auto *line = new QWidget(parent);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ThemeService::current().divider);
    line->setPalette(palette);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

namespace {
// The coin flag decides both the shape drawn and the picture's proportions; name is the key looked
// up and label the text printed on the face.
struct DenominationLook {
    const char *name;
    const char *label;
    QRgb color;
    bool coin;
};
// Our own drawings: notes in the colours of their values, silver and bronze coins.
constexpr DenominationLook kDenominationLooks[] = {
    {"R200Note", "R200", 0xFFE0902A, false}, {"R100Note", "R100", 0xFF5B7FC8, false},
    {"R50Note", "R50", 0xFFC8483E, false},   {"R20Note", "R20", 0xFF9A6A3A, false},
    {"R10Note", "R10", 0xFF4F9A5A, false},   {"R5Coin", "R5", 0xFFB8BCC2, true},
    {"R2Coin", "R2", 0xFFC9CDD2, true},      {"R1Coin", "R1", 0xFFD6D9DD, true},
    {"50cents", "50c", 0xFFC99A4B, true},    {"20cents", "20c", 0xFFB98A45, true},
    {"10cents", "10c", 0xFFA97A3F, true},
};
} // namespace

// Names must match the table exactly, including case. An unknown name, or one with no entry, gives
// a fully transparent square of the asked height, so the caller still gets a pixmap of a usable
// size.
QPixmap denominationPicture(const QString &name, int height, qreal dpr) {
    const DenominationLook *look = nullptr;
    for (const DenominationLook &each : kDenominationLooks)
        if (name == QLatin1String(each.name))
            look = &each;
    // Notes are twice as wide as high; coins and unknown names are square.
    const int width = look && !look->coin ? height * 2 : height;
    // The pixmap is allocated in device pixels and then told its ratio, so all drawing below uses
    // logical units. A note of height 40 at ratio 2 holds 160 by 80 pixels but is drawn as 80 by
    // 40. The fill is needed because a new pixmap's content is undefined.
    QPixmap pixmap(QSize(width, height) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    if (!look)
        return pixmap;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base(look->color);
    QFont font(ThemeService::fontFamily());
    font.setBold(true);
    if (look->coin) {
        // At height 40 the disc is 38 across, inset by 1 so the 2-wide rim is not cut off; the
        // inner ring is 28 across and the label 10 pixels high.
        const QRectF disc(1, 1, height - 2, height - 2);
        painter.setPen(QPen(base.darker(130), 2));
        painter.setBrush(base);
        painter.drawEllipse(disc);
        painter.setPen(QPen(base.darker(115), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(disc.adjusted(5, 5, -5, -5));
        font.setPixelSize(height / 4);
        painter.setFont(font);
        painter.setPen(base.darker(180));
        painter.drawText(disc, Qt::AlignCenter, QString::fromLatin1(look->label));
    } else {
        const QRectF note(1, 1, width - 2, height - 2);
        painter.setPen(QPen(base.darker(130), 1.5));
        painter.setBrush(base.lighter(125));
        painter.drawRoundedRect(note, 5, 5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(base);
        // The circle is centred vertically in the right half, clear of the label at the top left.
        // At height 50 the note is 100 wide and the circle spans 58 to 90 across and 9 to 41 down,
        // with a 16-pixel label.
        painter.drawEllipse(QRectF(width * 0.58, height * 0.18, height * 0.64, height * 0.64));
        font.setPixelSize(height / 3);
        painter.setFont(font);
        painter.setPen(base.darker(200));
        painter.drawText(note.adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignTop,
                         QString::fromLatin1(look->label));
    }
    return pixmap;
}

// onDelete is called without a check, so it must not be empty. Delete does not close the dialog
// itself; the handler gets the layer and decides when to finish it.
QPointer<DialogLayer> presentDiscardCashUpDialog(QWidget *window, DiscardCashUp onDelete) {
    const DialogContent content = newDialogContent(QStringLiteral("discardDialog"), 420);
    QFrame *const card = content.card;
    QVBoxLayout *const column = content.column;
    auto text = [card](const QString &words, int pointSize, QFont::Weight weight, const char *name) {
        QLabel *label = manageLabel(words, pointSize, weight, card);
        label->setObjectName(QLatin1String(name));
        label->setWordWrap(true);
        return label;
    };
    column->addWidget(text(QStringLiteral("Discard Cash Up?"), 18, QFont::DemiBold, "discardDialogTitle"));
    column->addWidget(
        text(QStringLiteral("Are you sure you want to discard this cash up? This action cannot be undone."),
             13, QFont::Normal, "discardDialogText"));
    auto *buttons = new QWidget(card);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    auto *busy = newBusyIndicator(card);
    column->addWidget(buttons);
    column->addWidget(busy, 0, Qt::AlignRight);

    DialogOptions options;
    options.dismissOnTapOutside = true;
    // Presented before the buttons are made because their handlers capture the layer. The empty
    // buttons row already has its place in the column and is filled below.
    QPointer<DialogLayer> layer = DialogLayer::present(window, card, options);
    auto *cancel = new VSecondaryButton(
        QStringLiteral("Cancel"),
        [layer] {
            // The dialog may already be gone or finishing, for instance after a tap beside it, and
            // must not be finished a second time.
            if (layer && !layer->isFinished())
                layer->finish(0);
        },
        buttons);
    cancel->setObjectName(QStringLiteral("discardCancel"));
    row->addWidget(cancel);
    row->addStretch(1);
    QPointer<QWidget> buttonsGuard(buttons);
    QPointer<QWidget> busyGuard(busy);
    auto *remove = new VPrimaryButton(
        QStringLiteral("Delete"),
        [onDelete = std::move(onDelete), layer, buttonsGuard, busyGuard] {
            onDelete(layer, buttonsGuard, busyGuard);
        },
        buttons);
    remove->setObjectName(QStringLiteral("discardDelete"));
    row->addWidget(remove);
    // The wrapped texts' height depends on the card's width, so the height is computed from that
    // width. It is done now and again on the next turn of the event loop; with card as the timer's
    // context, the second call is dropped if the dialog has been destroyed.
    auto fitHeight = [card, column] { card->setFixedHeight(column->totalHeightForWidth(card->width())); };
    fitHeight();
    QTimer::singleShot(0, card, fitHeight);
    return layer;
}

// The page is only added, not switched to, though a stack that was empty shows it straight away.
// The screen picks it when its cash-up is missing.
CashUpNotice *addNoCashUpPage(QStackedWidget *pages) {
    auto *page = new QWidget(pages);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    auto *notice = new CashUpNotice(icons::warningTriangle, page);
    notice->setContent(icons::warningTriangle, QStringLiteral("No Cash Up In Progress"),
                       QStringLiteral("Please go back and try again."));
    layout->addWidget(notice);
    pages->addWidget(page);
    return notice;
}

// The cash-up and the guarded pointers are taken by value because the coroutine outlives the call;
// cashUps and toasts are references and must stay alive until it ends. Hiding the buttons also
// keeps Delete from being pressed twice.
QCoro::Task<bool> sendCashUpDiscard(CashUpBloc &cashUps, std::shared_ptr<CashUp> cashUp,
                                    QPointer<QWidget> buttons, QPointer<QWidget> busy,
                                    QPointer<QWidget> screen, ToastPresenter &toasts) {
    if (buttons)
        buttons->hide();
    if (busy)
        busy->show();
    bool answered = true;
    // Any exception is caught and logged, so the awaiting caller sees a failed request as false,
    // never as a throw.
    try {
        co_await cashUps.deleteCashupTransporter(cashUp);
    } catch (...) {
        debugLog(QStringLiteral("Error discarding cash-up: ") + errorText(std::current_exception()));
        answered = false;
    }
    // On success the buttons stay hidden and the indicator keeps running: closing the dialog and
    // removing the till's own copy are left to the caller.
    if (answered)
        co_return true;
    // Each pointer is tested again, since dialog and screen may have been destroyed during the
    // await.
    if (busy)
        busy->hide();
    if (buttons)
        buttons->show();
    if (screen)
        VToastError::showToast(toasts, QStringLiteral("Check your connection and try again."),
                               QStringLiteral("Failed to discard Cash Up"));
    co_return false;
}

void tellCashUpNotStored(StoreRegistry &registry, ToastPresenter &toasts, const QString &notDone,
                         std::exception_ptr error) {
    // With no exception at hand, the database's last write failure is wrapped in a DbError, so
    // tellNotStored gets an exception either way. Call it before another write can fail, or the
    // wrong reason may be shown.
    if (!error)
        error = std::make_exception_ptr(DbError(registry.services().database.lastWriteFailure()));
    tellNotStored(toasts, QStringLiteral("Cash Up Not Stored"), notDone, QStringLiteral("the cash up"),
                  error);
}

} // namespace vantro
