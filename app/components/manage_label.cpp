#include "components/manage_label.h"

#include "components/theme/theme_service.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vantro {

QLabel *manageLabel(const QString &text, int pointSize, QFont::Weight weight, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont font(ThemeService::fontFamily());
    font.setPointSize(pointSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

QWidget *manageCaptioned(const QString &caption, QWidget *control, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(manageLabel(caption, 13, QFont::Medium, box));
    control->setParent(box);
    column->addWidget(control);
    return box;
}

} // namespace vantro
