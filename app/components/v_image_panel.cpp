/*
 * Paints a fixed square button in one of several looks, chosen anew at each paint from three flags
 * and a stored image. The setters only record state and ask for a repaint; paintEvent then
 * decides. Busy is tested first and hides the rest, then comes the picture or broken mark with its
 * strip, and last the empty placeholder. Setting busy leaves the picture state untouched, so the
 * earlier look returns once it is cleared.
 */
#include "components/v_image_panel.h"

#include "components/theme/icons.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/v_busy_indicator.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

VImagePanel::VImagePanel(Shape shape, const QString &name, QWidget *parent)
    : QAbstractButton(parent)
    , m_shape(shape) {
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSide, kSide);
    m_indicator = new VBusyIndicator(40, VBusyIndicator::Tone::Primary, this);
    m_indicator->setObjectName(name + QStringLiteral("Busy"));
    // The indicator is a child, so it is drawn above whatever the panel paints. With a side of 250
    // it sits at (250 - 40) / 2 = 105 both ways.
    m_indicator->move((kSide - 40) / 2, (kSide - 40) / 2);
    m_indicator->hide();
}

void VImagePanel::setBusy(bool busy) {
    m_busy = busy;
    m_indicator->setVisible(busy);
    update();
}

void VImagePanel::setPicture(const QImage &picture, bool hasPicture) {
    m_picture = picture;
    // A picture that is not null counts even when hasPicture is false. A null picture with
    // hasPicture false brings the placeholder back.
    m_hasPicture = hasPicture || !picture.isNull();
    m_broken = false;
    update();
}

void VImagePanel::setBroken() {
    m_picture = QImage();
    // Stays true without an image, because paintEvent reaches the broken mark and the strip only
    // in that branch. The next setPicture clears the broken state.
    m_hasPicture = true;
    m_broken = true;
    update();
}

void VImagePanel::paintEvent(QPaintEvent *) {
    const Theme &theme = ThemeService::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // One pixel in on each side, so the smoothed edge is not cut off at the widget's border.
    const QRectF outline = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath clip;
    if (m_shape == Shape::round)
        clip.addEllipse(outline);
    else
        clip.addRoundedRect(outline, 20, 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(QColor(kGrey), 0.12));
    painter.drawPath(clip);
    if (m_busy)
        return;
    if (m_hasPicture) {
        painter.save();
        painter.setClipPath(clip);
        if (!m_picture.isNull()) {
            // The picture grows or shrinks until it covers both sides, keeping its proportions. A
            // 400 x 200 image becomes 500 x 250 and is drawn from x = (250 - 500) / 2 = -125; the
            // clip removes what sticks out.
            const QSize covered = m_picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRect((width() - covered.width()) / 2, (height() - covered.height()) / 2,
                                    covered.width(), covered.height()),
                              m_picture);
        } else if (m_broken) {
            const int icon = 56;
            // Centred in the part above the 50 high strip: y = (250 - 50 - 56) / 2 = 72.
            painter.drawPixmap((width() - icon) / 2, (height() - 50 - icon) / 2,
                               iconPixmap(icons::brokenImage, QColor(kGrey), icon, devicePixelRatioF()));
        }
        const QRectF strip(0, height() - 50, width(), 50);
        // Drawn while the clip is still set, so the strip follows the round or rounded outline at
        // the bottom.
        painter.fillRect(strip, QColor(0, 0, 0, 140));
        painter.setPen(Qt::white);
        QFont font(ThemeService::fontFamily());
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.drawText(strip.adjusted(0, 0, 0, -8), Qt::AlignCenter, QStringLiteral("Edit"));
        painter.restore();
    } else {
        const int icon = 48;
        // The placeholder is laid out around the middle, 125: icon from 71 to 119, title from 127,
        // hint from 151.
        painter.drawPixmap((width() - icon) / 2, height() / 2 - icon - 6,
                           iconPixmap(icons::image, QColor(kGrey), icon, devicePixelRatioF()));
        QFont title(ThemeService::fontFamily());
        title.setPixelSize(15);
        title.setWeight(QFont::DemiBold);
        painter.setFont(title);
        painter.setPen(theme.onSurface);
        painter.drawText(QRect(20, height() / 2 + 2, width() - 40, 22), Qt::AlignCenter,
                         QStringLiteral("Add Image"));
        QFont hint(ThemeService::fontFamily());
        hint.setPixelSize(12);
        painter.setFont(hint);
        painter.setPen(QColor(kGrey));
        painter.drawText(QRect(30, height() / 2 + 26, width() - 60, 40), Qt::AlignHCenter | Qt::TextWordWrap,
                         QStringLiteral("Click to browse or drag to upload"));
    }
}

} // namespace vantro
