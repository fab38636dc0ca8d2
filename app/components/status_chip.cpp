/*
 * Draws a status label inside a rounded outline and gives the chip's size for laying out table
 * cells.
 */
#include "components/status_chip.h"

#include "components/theme/font_scale.h"
#include "components/theme/theme_service.h"

#include <QPainter>

namespace vantro {

int paintStatusChip(QPainter *painter, const QPoint &topLeft, const StatusInfo &info) {
    const QFont font = kitFont(12, QFont::Medium);
    const QFontMetrics metrics(font);
    // The half-pixel offset puts the one-pixel outline on whole pixels. A label 40 wide gives a
    // rectangle of 59, and the returned width is 60.
    const QRectF chip(topLeft.x() + 0.5, topLeft.y() + 0.5, metrics.horizontalAdvance(info.label) + 19.0,
                      metrics.height() + 7.0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(info.color, 1.0));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(chip, chip.height() / 2.0, chip.height() / 2.0);
    painter->setFont(font);
    // The outline in the status's colour, the label in its text tone.
    painter->setPen(textTone(info.color, ThemeService::current()));
    painter->drawText(chip, Qt::AlignCenter, info.label);
    painter->restore();
    return int(chip.width()) + 1;
}

// Must follow paintStatusChip(): the same font, its 7 of padding and 1 for the outline.
int statusChipHeight() {
    return QFontMetrics(kitFont(12, QFont::Medium)).height() + 8;
}

} // namespace vantro
