// A status text and the colour it is drawn in, as the tables and detail screens show them in chips.
#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>

namespace vantro {

struct StatusInfo {
    QString label;
    QColor color;
};

} // namespace vantro

Q_DECLARE_METATYPE(vantro::StatusInfo)
