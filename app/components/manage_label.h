#pragma once

#include <QFont>

class QLabel;
class QString;
class QWidget;

namespace vantro {

// A label in the theme's face at a point size and weight: the texts of the lists, editors and
// their dialogs.
QLabel *manageLabel(const QString &text, int pointSize, QFont::Weight weight, QWidget *parent);

} // namespace vantro
