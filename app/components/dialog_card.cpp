#include "components/dialog_card.h"

#include "components/theme/theme_service.h"

#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace vantro {

namespace {

constexpr int kDialogShadowSpread = 14;
constexpr int kDialogShadowDrop = 4;

QRegion dialogCardRegion(const QSize &size) {
    QPainterPath path;
    // One pixel inside the card, so that the edge painted under the content stays in sight.
    path.addRoundedRect(QRectF(1, 1, size.width() - 2, size.height() - 2), kDialogCardRadius - 1,
                        kDialogCardRadius - 1);
    return QRegion(path.toFillPolygon().toPolygon());
}

void refitDialogCard(QWidget *content) {
    const QPoint centre = content->geometry().center();
    content->adjustSize();
    content->move(centre - content->rect().center());
}

class DialogCardShaper : public QObject {
public:
    explicit DialogCardShaper(QWidget *content)
        : QObject(content) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *content = static_cast<QWidget *>(watched);
        // Parts added after the dialog was shown (its buttons, a longer text): the card takes the
        // size its content asks for again, about the same centre.
        if (event->type() == QEvent::LayoutRequest && content->layout())
            refitDialogCard(content);
        // Once shown (and styled), once more from a fresh layout: hints cached before the style
        // sheet applied would leave the buttons over the field.
        if (event->type() == QEvent::Show && content->layout()) {
            QPointer<QWidget> shown(content);
            QTimer::singleShot(0, content, [shown] {
                if (shown) {
                    shown->layout()->invalidate();
                    refitDialogCard(shown);
                }
            });
        }
        if (event->type() == QEvent::Resize)
            content->setMask(dialogCardRegion(content->size()));
        if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && content->parentWidget())
            content->parentWidget()->update();
        return false;
    }
};

} // namespace

void shapeDialogCard(QWidget *content) {
    if (!content || content->property("vantroDialogCard").toBool())
        return;
    content->setProperty("vantroDialogCard", true);
    content->installEventFilter(new DialogCardShaper(content));
    // The card is the dialog's background: a fill of the content's own would hide its colour.
    content->setAutoFillBackground(false);
    if (!content->size().isEmpty())
        content->setMask(dialogCardRegion(content->size()));
}

void paintDialogCard(QPainter &painter, const QRect &card) {
    const Theme &theme = ThemeService::current();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The shadow: rings that fade outwards, dropped a little below the card.
    const qreal strongest = theme.isDark() ? 0.09 : 0.035;
    for (int i = kDialogShadowSpread; i > 0; --i) {
        const QRectF ring = QRectF(card).adjusted(-i, -i + kDialogShadowDrop, i, i + kDialogShadowDrop);
        painter.setBrush(
            withOpacity(Qt::black, strongest * (kDialogShadowSpread - i + 1) / kDialogShadowSpread));
        painter.drawRoundedRect(ring, kDialogCardRadius + i, kDialogCardRadius + i);
    }
    const QRectF box = QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(theme.surfaceContainer);
    painter.setPen(QPen(theme.divider, 1));
    painter.drawRoundedRect(box, kDialogCardRadius, kDialogCardRadius);
    painter.restore();
}

DialogContent newDialogContent(const QString &name, int width, int spacing) {
    auto *card = new QFrame;
    card->setObjectName(name);
    if (width > 0)
        card->setFixedWidth(width);
    card->setAutoFillBackground(true);
    QPalette palette = card->palette();
    palette.setColor(QPalette::Window, ThemeService::current().cardColor);
    card->setPalette(palette);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(spacing);
    return {card, column};
}

} // namespace vantro
