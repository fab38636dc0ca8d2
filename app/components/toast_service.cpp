#include "components/toast_service.h"

#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "platform/durations.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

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

void ToastPresenter::showSnackBar(const QString &message, int durationMs) {
    m_sink.present(snackBarToast(message, durationMs, false));
}

void ToastPresenter::showRefusal(const QString &message, int durationMs) {
    m_sink.present(snackBarToast(message, durationMs, true));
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
            setFixedWidth(std::min(560, std::max(280, host->width() - 2 * kToastMargin)));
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
    return QObject::eventFilter(watched, event);
}

void WidgetToastSink::layoutCards() {
    // Cards of one place stack away from the edge they sit at, the newest nearest to it.
    std::map<int, int> nextOffset;
    const std::vector<QWidget *> shown = cards();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        auto *card = static_cast<ToastCard *>(*it);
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
        offset += card->height() + kToastGap;
    }
}

} // namespace vantro
