#include "components/toast_service.h"

#include "components/dialog_presenter.h"
#include "components/page_stack.h"
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "platform/durations.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <optional>

namespace vantro {

ToastPresenter::ToastPresenter(ToastSink &sink, QObject *parent)
    : QObject(parent)
    , m_sink(sink) {}

void ToastPresenter::show(const Toast &toast) {
    m_sink.present(toast);
}

namespace {
Toast snackBarToast(const QString &message, int durationMs, bool passesTaps) {
    Toast toast;
    toast.kind = Toast::Kind::SnackBar;
    toast.message = message;
    toast.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    toast.durationMs = durationMs;
    toast.passesTaps = passesTaps;
    return toast;
}
} // namespace

void ToastPresenter::showSnackBar(const QString &message, int durationMs, QWidget *origin) {
    Toast toast = snackBarToast(message, durationMs, false);
    toast.origin = origin;
    m_sink.present(toast);
}

void ToastPresenter::showRefusal(const QString &message, int durationMs, QWidget *origin) {
    Toast toast = snackBarToast(message, durationMs, true);
    toast.origin = origin;
    m_sink.present(toast);
}

void VToastError::showToast(ToastPresenter &service, const QString &message, const QString &title,
                            const ToastOptions &options) {
    Toast toast;
    toast.title = title;
    toast.message = message;
    toast.type = options.type;
    toast.alignment = options.alignment;
    toast.durationMs = options.autoCloseDurationMs.value_or(durations().toastMs);
    // The warning triangle whatever the type.
    toast.iconName = icons::warningTriangle;
    service.show(toast);
}

void VToastError::showSuccessToast(ToastPresenter &service, const QString &message, const QString &title) {
    Toast toast;
    toast.title = title;
    toast.message = message;
    toast.type = ToastType::Success;
    toast.durationMs = durations().toastMs;
    toast.iconName = icons::doubleTick;
    service.show(toast);
}

namespace {

constexpr int kToastMargin = 16;
constexpr int kToastGap = 8;
constexpr int kToastWidth = 340;

// A snack bar spans its place less the margins, 560 at most.
int snackBarWidth(int placeWidth) {
    return std::clamp(placeWidth - 2 * kToastMargin, 1, 560);
}

// The screen that holds a control, in the host's coordinates: the dialog it stands in, or the page
// of the navigation stack (which leaves out the navigation bars beside the stack); the host itself
// when it is in neither.
QWidget *screenOf(QWidget *control, QWidget *host) {
    for (QWidget *w = control; w && w != host; w = w->parentWidget()) {
        QWidget *parent = w->parentWidget();
        if (auto *layer = qobject_cast<DialogLayer *>(parent); layer && layer->content() == w)
            return w;
        if (qobject_cast<PageStack *>(parent))
            return w;
    }
    return host;
}

bool isControl(const QWidget *w) {
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QAbstractSlider *>(w);
}

// The parts of the screen's controls on show, in the host's coordinates (a control scrolled out of
// its view shows nothing; one scrolled half in shows its visible part).
std::vector<QRect> controlsOf(QWidget *screen, QWidget *host, const QWidget *card) {
    std::vector<QRect> out;
    for (QWidget *w : screen->findChildren<QWidget *>()) {
        if (w == card || !isControl(w) || !w->isVisible())
            continue;
        const QRect shown = w->visibleRegion().boundingRect();
        if (shown.isEmpty())
            continue;
        out.emplace_back(w->mapTo(host, shown.topLeft()), shown.size());
    }
    return out;
}

QColor toastTypeColor(ToastType type) {
    switch (type) {
    case ToastType::Error:
        return QColor::fromRgba(kStandardRed);
    case ToastType::Success:
        return QColor::fromRgba(kBrandGreen);
    case ToastType::Warning:
        break;
    }
    return QColor::fromRgba(0xFFFF9800);
}

// One card: the type's colour on the icon and a bar at its left edge; a snack bar is a plain dark
// strip with the message.
class ToastCard : public QWidget {
public:
    ToastCard(const Toast &toast, QWidget *host)
        : QWidget(host)
        , m_toast(toast) {
        setObjectName(toast.kind == Toast::Kind::SnackBar ? QStringLiteral("snackBar")
                                                          : QStringLiteral("toast"));
        setAttribute(Qt::WA_StyledBackground, false);
        if (toast.passesTaps)
            setAttribute(Qt::WA_TransparentForMouseEvents);
        else
            setCursor(Qt::PointingHandCursor);
        const Theme &theme = ThemeService::current();
        auto *row = new QHBoxLayout(this);
        auto *message = new QLabel(toast.message, this);
        message->setObjectName(QStringLiteral("toastMessage"));
        message->setWordWrap(true);
        message->setTextFormat(Qt::PlainText);
        if (toast.kind == Toast::Kind::SnackBar) {
            row->setContentsMargins(16, 14, 16, 14);
            message->setStyleSheet(
                QStringLiteral("color: %1;")
                    .arg((theme.isDark() ? QColor(0xFF212325) : QColor(Qt::white)).name(QColor::HexArgb)));
            row->addWidget(message);
            setFixedWidth(snackBarWidth(host->width()));
        } else {
            row->setContentsMargins(18, 12, 14, 12);
            row->setSpacing(12);
            auto *icon = new QLabel(this);
            icon->setPixmap(iconPixmap(toast.iconName, toastTypeColor(toast.type), 20, devicePixelRatioF()));
            icon->setAlignment(Qt::AlignTop);
            row->addWidget(icon, 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto *title = new QLabel(toast.title, this);
            title->setObjectName(QStringLiteral("toastTitle"));
            title->setTextFormat(Qt::PlainText);
            title->setWordWrap(true);
            QFont bold = title->font();
            bold.setWeight(QFont::DemiBold);
            title->setFont(bold);
            title->setStyleSheet(QStringLiteral("color: %1;").arg(theme.onSurface.name(QColor::HexArgb)));
            message->setStyleSheet(
                QStringLiteral("color: %1;").arg(withOpacity(theme.onSurface, 0.8).name(QColor::HexArgb)));
            QFont small = message->font();
            small.setPixelSize(13);
            message->setFont(small);
            texts->addWidget(title);
            texts->addWidget(message);
            row->addLayout(texts, 1);
            setFixedWidth(std::min(kToastWidth, host->width() - 2 * kToastMargin));
        }
        setFixedHeight(heightForWidthOfLayout());
    }

    const Toast &toast() const { return m_toast; }
    // The bar's width in a place that wide, and its height for the message wrapped to it.
    void fitTo(int placeWidth) {
        const int width = snackBarWidth(placeWidth);
        if (width == this->width())
            return;
        setFixedWidth(width);
        setFixedHeight(heightForWidthOfLayout());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = ThemeService::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
        if (m_toast.kind == Toast::Kind::SnackBar) {
            painter.fillPath(shape, theme.isDark() ? QColor(0xFFE6E6E6) : QColor(0xFF323232));
            return;
        }
        painter.fillPath(shape, theme.surfaceBright);
        painter.save();
        painter.setClipPath(shape);
        painter.fillRect(QRect(0, 0, 4, height()), toastTypeColor(m_toast.type));
        painter.restore();
        const QColor border = theme.onTertiary.isValid() ? theme.onTertiary : theme.onSecondary;
        painter.strokePath(shape, QPen(withOpacity(border, 0.2), 1));
    }
    void mousePressEvent(QMouseEvent *) override { deleteLater(); }

private:
    int heightForWidthOfLayout() const {
        return layout()->hasHeightForWidth() ? layout()->heightForWidth(width())
                                             : layout()->sizeHint().height();
    }

    Toast m_toast;
};

} // namespace

WidgetToastSink::WidgetToastSink(QWidget *host)
    : QObject(host)
    , m_host(host) {
    m_host->installEventFilter(this);
}

void WidgetToastSink::present(const Toast &toast) {
    std::erase_if(m_cards, [](const QPointer<QWidget> &c) { return c.isNull(); });
    // A toast replaces one of its kind on show (the same title and message in the same place):
    // the same notice tapped out again and again never stacks up over the screen. A number
    // field's refusal replaces any refusal shown before it.
    const bool refusal = toast.kind == Toast::Kind::SnackBar && toast.passesTaps;
    std::erase_if(m_cards, [&](const QPointer<QWidget> &c) {
        const Toast &shown = static_cast<ToastCard *>(c.data())->toast();
        const bool sameKind = shown.kind == toast.kind && shown.title == toast.title &&
                              shown.message == toast.message && shown.alignment == toast.alignment;
        const bool earlierRefusal = refusal && shown.kind == Toast::Kind::SnackBar && shown.passesTaps;
        if (!sameKind && !earlierRefusal)
            return false;
        c->hide();
        c->deleteLater();
        return true;
    });
    auto *card = new ToastCard(toast, m_host);
    m_cards.emplace_back(card);
    card->show();
    card->raise();
    connect(card, &QObject::destroyed, this,
            [this] { QTimer::singleShot(0, this, &WidgetToastSink::layoutCards); });
    QTimer::singleShot(scaledMs(toast.durationMs), card, [card] { card->deleteLater(); });
    layoutCards();
    // A refusal is placed again once its screen has laid out what the refusal changed (a message
    // under the field that takes room).
    if (toast.origin)
        QTimer::singleShot(0, this, &WidgetToastSink::layoutCards);
}

std::vector<QWidget *> WidgetToastSink::cards() const {
    std::vector<QWidget *> out;
    for (const QPointer<QWidget> &card : m_cards) {
        if (card)
            out.push_back(card);
    }
    return out;
}

bool WidgetToastSink::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_host && event->type() == QEvent::Resize)
        layoutCards();
    else if (watched != m_host && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
             !m_layoutQueued) {
        m_layoutQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_layoutQueued = false;
            layoutCards();
        });
    }
    return QObject::eventFilter(watched, event);
}

void WidgetToastSink::layoutCards() {
    // Cards of one place stack away from the edge they sit at, the newest nearest to it. A
    // control's refusal is placed after them, in its own screen and clear of them.
    std::map<int, int> nextOffset;
    const std::vector<QWidget *> shown = cards();
    std::vector<QRect> placed;
    std::vector<ToastCard *> refusals;
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        auto *card = static_cast<ToastCard *>(*it);
        if (card->toast().origin && m_host->isAncestorOf(card->toast().origin)) {
            refusals.push_back(card);
            continue;
        }
        const Qt::Alignment a = card->toast().alignment;
        int &offset = nextOffset[static_cast<int>(a)];
        int x = (m_host->width() - card->width()) / 2;
        if (a & Qt::AlignLeft)
            x = kToastMargin;
        else if (a & Qt::AlignRight)
            x = m_host->width() - card->width() - kToastMargin;
        int y = (m_host->height() - card->height()) / 2 + offset;
        if (a & Qt::AlignTop)
            y = kToastMargin + offset;
        else if (a & Qt::AlignBottom)
            y = m_host->height() - kToastMargin - card->height() - offset;
        card->move(x, y);
        card->raise();
        placed.push_back(card->geometry());
        offset += card->height() + kToastGap;
    }
    for (ToastCard *card : refusals) {
        placeRefusal(card, card->toast().origin, placed);
        placed.push_back(card->geometry());
    }
}

void WidgetToastSink::placeRefusal(QWidget *widget, QWidget *origin, const std::vector<QRect> &placed) {
    auto *card = static_cast<ToastCard *>(widget);
    QWidget *screen = screenOf(origin, m_host);
    // The bar follows its screen as it moves (a dialog sliding in) or changes size.
    if (screen != m_host && !m_watched.contains(screen)) {
        m_watched.insert(screen);
        screen->installEventFilter(this);
        connect(screen, &QObject::destroyed, this, [this, screen] { m_watched.remove(screen); });
    }
    const QRect area =
        screen == m_host ? m_host->rect() : QRect(screen->mapTo(m_host, QPoint(0, 0)), screen->size());
    card->fitTo(area.width());
    std::vector<QRect> obstacles = controlsOf(screen, m_host, card);
    obstacles.insert(obstacles.end(), placed.begin(), placed.end());
    const auto clash = [&](const QRect &bar) {
        std::optional<int> top;
        for (const QRect &o : obstacles)
            if (o.intersects(bar))
                top = std::min(top.value_or(o.top()), o.top());
        return top;
    };
    const auto place = [&](const QRect &bar) {
        card->move(bar.topLeft());
        card->raise();
    };
    // At the bottom of the screen, lifted above the controls along that edge (a Pay button, a
    // dialog's buttons) down to `highest`.
    const QRect bottom(area.left() + (area.width() - card->width()) / 2,
                       area.bottom() + 1 - kToastMargin - card->height(), card->width(), card->height());
    const auto lifted = [&](int highest) -> std::optional<QRect> {
        QRect bar = bottom;
        while (bar.top() >= highest) {
            const std::optional<int> top = clash(bar);
            if (!top)
                return bar;
            bar.moveBottom(*top - kToastGap);
        }
        return std::nullopt;
    };
    // Along the bottom within its lower half; else beside the field, under it or over it; else
    // higher up; else at the bottom of the screen all the same.
    if (const auto bar = lifted(area.top() + area.height() / 2)) {
        place(*bar);
        return;
    }
    const QRect field(origin->mapTo(m_host, QPoint(0, 0)), origin->size());
    const int left = std::clamp(field.left(), area.left() + kToastMargin,
                                std::max(area.left() + kToastMargin, area.right() + 1 - kToastMargin - card->width()));
    const QRect under(left, field.bottom() + 1 + kToastGap, card->width(), card->height());
    const QRect over(left, field.top() - kToastGap - card->height(), card->width(), card->height());
    for (const QRect &beside : {under, over}) {
        if (area.contains(beside) && !clash(beside)) {
            place(beside);
            return;
        }
    }
    place(lifted(area.top() + kToastMargin).value_or(bottom));
}

} // namespace vantro
