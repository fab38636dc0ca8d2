// The card every presented dialog sits on: corners of radius 30, the theme's surface-container
// colour, a hairline edge in the divider colour (so the edge shows on the dark theme) and a soft
// shadow. The dialog layer shapes its content with it and paints it under the content.
#pragma once

class QFrame;
class QPainter;
class QRect;
class QString;
class QVBoxLayout;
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

// The content of a presented dialog: a frame named `name` filled in the theme's card colour, `width`
// wide (any width for 0), with a column of margins 24 and the given spacing.
struct DialogContent {
    QFrame *card;
    QVBoxLayout *column;
};
DialogContent newDialogContent(const QString &name, int width, int spacing = 16);

} // namespace vantro
