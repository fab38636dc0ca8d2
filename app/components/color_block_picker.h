// Colour codes and the block colour picker of the category editors. A colour code is six upper-case
// hexadecimal digits RRGGBB of an opaque colour, without "#": the colour's ARGB value in eight
// digits with the alpha's two dropped ("F44336" for red, "FFFFFF" for white). The picker is a
// dialog titled "Select Color" over a grid of twenty colour blocks (the 500 shades of the Material
// palette's hues, then black) with "Cancel" and "Select"; a tap beside it closes it.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <array>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace vantro {

inline constexpr int kBlockPickerColorCount = 20;

// Red, pink, purple, deep purple, indigo, blue, light blue, cyan, teal, green, light green, lime,
// yellow, amber, orange, deep orange, brown, grey, blue grey, black.
const std::array<QRgb, kBlockPickerColorCount> &blockPickerColors();

// The code of a colour (its alpha dropped).
QString colorCodeText(const QColor &color);

// The swatch of a stored code: its low 24 bits as red, green and blue, opaque. White for an empty
// or missing code; white and "Error parsing color: " in the log for one that is not hexadecimal.
QColor swatchColorFromCode(const std::optional<QString> &code);

// Shows the picker over the host's window with `current` marked. A block's tap only marks it;
// "Select" gives the marked colour (`current` when none was tapped), "Cancel" or a tap beside the
// dialog none.
QCoro::Task<std::optional<QColor>> pickBlockColor(QWidget *host, QColor current);

// The 38 by 38 square of the category editors that shows the chosen colour (with a grey edge) and
// opens the picker when tapped.
class VColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSide = 38;
    explicit VColorSwatch(QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color = Qt::white;
};

} // namespace vantro
