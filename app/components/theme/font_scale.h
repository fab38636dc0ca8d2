// Font sizes relative to a widget's own font. The App's font is sized in pixels, so a size read in
// points is -1 there; scale through this instead of pointSizeF().
#pragma once

#include <QFont>

namespace vantro {

// The font `factor` times as large, in the unit it is sized in (pixels or points).
QFont scaledFont(QFont font, qreal factor);

// The App's face at a size in pixels and a weight: what painted table cells and chips draw with.
QFont kitFont(int pixelSize, QFont::Weight weight);

} // namespace vantro
