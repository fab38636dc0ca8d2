/*
 * Builds and resizes QFont values: scaling keeps whichever unit the font carries, with pixels
 * rounded and held to at least 1, and new fonts take their family from ThemeService.
 */
#include "components/theme/font_scale.h"

#include "components/theme/theme_service.h"

#include <algorithm>
#include <cmath>

namespace vantro {

QFont scaledFont(QFont font, qreal factor) {
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

QFont kitFont(int pixelSize, QFont::Weight weight) {
    QFont font(ThemeService::fontFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace vantro
