// The App's outline icons: embedded SVG files (icons.qrc) drawn in any colour and size, cached.
#pragma once

#include <QString>

class QColor;
class QIcon;
class QPixmap;

namespace vantro {

// Names of the icons the kit draws; each is one line of icons.qrc.
namespace icons {
inline const QString questionMark = QStringLiteral("questionMark");
inline const QString chevronLeft = QStringLiteral("chevronLeft");
inline const QString menu = QStringLiteral("menu");
inline const QString close = QStringLiteral("close");
inline const QString arrowBack = QStringLiteral("arrowBack");
inline const QString warningTriangle = QStringLiteral("warningTriangle");
inline const QString doubleTick = QStringLiteral("doubleTick");
inline const QString percent = QStringLiteral("percent");
inline const QString amount = QStringLiteral("amount");
inline const QString search = QStringLiteral("search");
inline const QString minus = QStringLiteral("minus");
inline const QString plus = QStringLiteral("plus");
inline const QString visibility = QStringLiteral("visibility");
inline const QString visibilityOff = QStringLiteral("visibilityOff");
inline const QString openInNew = QStringLiteral("openInNew");
inline const QString moreVertical = QStringLiteral("moreVertical");
inline const QString deleteItem = QStringLiteral("delete");
inline const QString arrowDropDown = QStringLiteral("arrowDropDown");
inline const QString refresh = QStringLiteral("refresh");
inline const QString upload = QStringLiteral("upload");
inline const QString receipt = QStringLiteral("receipt");
// The basket panel
inline const QString cashDrawer = QStringLiteral("cashDrawer");
inline const QString coupon = QStringLiteral("coupon");
inline const QString noteText = QStringLiteral("noteText");
inline const QString noteAdd = QStringLiteral("noteAdd");
inline const QString history = QStringLiteral("history");
inline const QString basket = QStringLiteral("basket");
inline const QString removePerson = QStringLiteral("removePerson");
inline const QString composite = QStringLiteral("composite"); // two overlapping squares
inline const QString layers = QStringLiteral("layers");
inline const QString cart = QStringLiteral("cart");
inline const QString calendar = QStringLiteral("calendar");
inline const QString locationPin = QStringLiteral("locationPin");
inline const QString tick = QStringLiteral("tick");
inline const QString chevronUp = QStringLiteral("chevronUp");
inline const QString chevronDown = QStringLiteral("chevronDown");
inline const QString chevronRight = QStringLiteral("chevronRight");
inline const QString edit = QStringLiteral("edit");
inline const QString sort = QStringLiteral("sort");
inline const QString circle = QStringLiteral("circle");
inline const QString checkCircle = QStringLiteral("checkCircle");
inline const QString variants = QStringLiteral("variants");
inline const QString personLock = QStringLiteral("personLock");
// Exchanging files and pictures (and upload, above)
inline const QString download = QStringLiteral("download");
inline const QString image = QStringLiteral("image");
inline const QString brokenImage = QStringLiteral("brokenImage");
} // namespace icons

// True when the icon is embedded.
bool hasIcon(const QString &name);

// The icon drawn in `color`, `size` units square, at the device pixel ratio `dpr`. An unknown name
// gives the question mark.
QPixmap iconPixmap(const QString &name, const QColor &color, int size, qreal dpr = 1.0);
QIcon iconOf(const QString &name, const QColor &color, int size);

// The icon of a tender kind's icon key; a key that names no tender icon gives the question mark.
QPixmap getIconData(const QString &key, const QColor &color, int size, qreal dpr = 1.0);

} // namespace vantro
