// The outlined chip that tables paint for a status or a type: the label in its colour inside an
// outline of that colour with round ends. Painted, so that a table needs no widget per row.
#pragma once

#include "components/status_info.h"

class QPainter;
class QPoint;

namespace vantro {

// Paints the chip with its top left corner at `topLeft`; returns its width.
int paintStatusChip(QPainter *painter, const QPoint &topLeft, const StatusInfo &info);
// The height of every chip.
int statusChipHeight();

} // namespace vantro
