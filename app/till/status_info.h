// A status text and the colour it is drawn in, as the sales table and the sale detail show them.
#pragma once

#include <QColor>
#include <QString>

namespace vantro {

struct StatusInfo {
    QString label;
    QColor color;
};

} // namespace vantro
