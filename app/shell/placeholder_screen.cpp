/*
 * Shows a screen's name, and the requested section if there is one, in the middle of an otherwise
 * empty page. The equal stretches above and below the labels keep them centred vertically.
 */
#include "shell/placeholder_screen.h"

#include "components/theme/font_scale.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vantro {

PlaceholderScreen::PlaceholderScreen(const QString &screenName, std::optional<int> section, QWidget *parent)
    : QWidget(parent)
    , m_screenName(screenName) {
    setObjectName(screenName);
    // Section 0 is stored as a valid 0, while no section gives an invalid QVariant, so readers can
    // tell the two apart.
    setProperty("initialSection", section ? QVariant(*section) : QVariant());
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    auto *title = new QLabel(screenName, this);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font = scaledFont(font, 1.6);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    if (section) {
        auto *detail = new QLabel(tr("Section %1").arg(*section), this);
        detail->setObjectName(QStringLiteral("placeholderSection"));
        detail->setAlignment(Qt::AlignCenter);
        layout->addWidget(detail);
    }
    layout->addStretch();
}

} // namespace vantro
