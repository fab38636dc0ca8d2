/*
 * Builds a parented QLabel whose font takes its family from ThemeService at the time of the call,
 * with size in points.
 */
#include "components/manage_label.h"

#include "components/theme/theme_service.h"

#include <QLabel>

namespace vantro {

QLabel *manageLabel(const QString &text, int pointSize, QFont::Weight weight, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont font(ThemeService::fontFamily());
    font.setPointSize(pointSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

} // namespace vantro
