/*
 * Renders SVG resources into tinted pixmaps and keeps them in QPixmapCache, which the whole
 * application shares. The other drawing functions end in iconPixmap(), which swaps a name without
 * a resource for the question mark, asks the cache and draws only on a miss.
 */
#include "components/theme/icons.h"

#include <QColor>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <algorithm>
#include <array>
#include <cmath>

namespace vantro {

namespace {

QString iconResourcePath(const QString &name) {
    return QStringLiteral(":/vantro/icons/") + name + QStringLiteral(".svg");
}

const std::array<QString, 8> &tenderIconKeys() {
    static const std::array<QString, 8> keys{
        QStringLiteral("strokeRoundedMoney01"),      QStringLiteral("strokeRoundedCreditCard"),
        QStringLiteral("strokeRoundedWallet01"),     QStringLiteral("strokeRoundedBank"),
        QStringLiteral("strokeRoundedSmartPhone04"), QStringLiteral("strokeRoundedQrCode"),
        QStringLiteral("strokeRoundedTips"),         QStringLiteral("strokeRoundedLoyaltyCard"),
    };
    return keys;
}

} // namespace

bool hasIcon(const QString &name) {
    return !name.isEmpty() && QFile::exists(iconResourcePath(name));
}

QPixmap iconPixmap(const QString &name, const QColor &color, int size, qreal dpr) {
    const QString known = hasIcon(name) ? name : icons::questionMark;
    // The key holds all that alters the picture. It uses the resolved name, so unknown names share
    // one entry, and the colour with its alpha as eight hex digits.
    const QString key = QStringLiteral("vantro-icon:%1:%2:%3:%4")
                            .arg(known)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(size)
                            .arg(dpr);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // Size 15 at ratio 1.5 gives 22.5, so 23 pixels; the floor of 1 avoids a null image, which
    // cannot be painted on.
    const int pixels = std::max(1, static_cast<int>(std::lround(size * dpr)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The artwork is one-colour: draw it, then keep only its coverage in the asked colour.
        QPainter painter(&image);
        QSvgRenderer renderer(iconResourcePath(known));
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    pixmap = QPixmap::fromImage(image);
    // With the ratio set, 48 pixels at 2.0 lay out as 24 units.
    pixmap.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QIcon iconOf(const QString &name, const QColor &color, int size) {
    QIcon icon;
    icon.addPixmap(iconPixmap(name, color, size, 1.0));
    icon.addPixmap(iconPixmap(name, color, size, 2.0));
    return icon;
}

QPixmap getIconData(const QString &key, const QColor &color, int size, qreal dpr) {
    const auto &keys = tenderIconKeys();
    // The list is checked before the resources, so another icon's name gives the question mark
    // here even where iconPixmap() would draw it.
    const bool known = std::find(keys.begin(), keys.end(), key) != keys.end();
    return iconPixmap(known ? key : icons::questionMark, color, size, dpr);
}

} // namespace vantro
