// The card every presented dialog sits on: corners of radius 30, the theme's surface-container
// colour, a hairline edge in the divider colour (so the edge shows on the dark theme) and a soft
// shadow. The dialog layer shapes its content with it and paints it under the content.
#pragma once

class QPainter;
class QRect;
class QWidget;

namespace vantro {

inline constexpr int kDialogCardRadius = 30;

// Clips the content to the card's rounded corners, again whenever it is resized, and repaints its
// parent when it moves or resizes (the shadow reaches beyond the content). When the content's
// layout asks for another size (parts added after it was shown), the card takes it. The content's
// own background fill is turned off: the card is its background.
void shapeDialogCard(QWidget *content);

// Paints the shadow, the fill and the edge of a card whose content covers `card`.
void paintDialogCard(QPainter &painter, const QRect &card);

} // namespace vantro
