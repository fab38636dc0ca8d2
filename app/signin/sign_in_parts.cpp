/*
 * Builds the small pieces of the sign-in flow: styled labels, a button's busy state, the page
 * background and the connection toast. The functions keep no state of their own and create each
 * label under the parent they are given. The theme is read when a function runs, so a muted label
 * keeps the colour it was built with, while the background takes the current theme at every paint.
 */
#include "signin/sign_in_parts.h"

#include "components/dialog_presenter.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_button.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>

namespace vantro::sign_in_parts {

QLabel *heading(const QString &text, int pixelSize, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel *mutedText(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, ThemeService::current().secondaryText);
    label->setPalette(colours);
    return label;
}

QLabel *strongText(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// A Qt font has its size in pixels or in points, and the unused one reads as -1, so the one in use
// is scaled. Pixels are rounded to the nearest whole number: 13 times 1.3 is 16.9 and becomes 17.
QFont enlarged(QFont font, double factor) {
    if (font.pixelSize() > 0)
        font.setPixelSize(int(font.pixelSize() * factor + 0.5));
    else
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

QLabel *fieldLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

void showButtonBusy(VButton *button, bool busy) {
    if (!busy) {
        button->setContentWidget(nullptr);
        return;
    }
    auto *circle = new QProgressBar;
    circle->setObjectName(QStringLiteral("busyIndicator"));
    // Equal bounds make the bar indeterminate, so it shows activity without a percentage.
    circle->setRange(0, 0);
    circle->setTextVisible(false);
    circle->setFixedSize(24, 24);
    button->setContentWidget(circle);
}

// The search starts at the parent, so content that is itself a layer is not its own answer. The
// result is null when no ancestor is a layer; content must not be null.
DialogLayer *layerOf(const QWidget *content) {
    for (QWidget *parent = content->parentWidget(); parent; parent = parent->parentWidget())
        if (auto *layer = qobject_cast<DialogLayer *>(parent))
            return layer;
    return nullptr;
}

// From 700 pixels up the card has its wide width. Below that it leaves 30 pixels of the window but
// does not shrink under 200: a 600 pixel window gives 570, a 210 pixel one 200.
int cardWidth(const QWidget *window, int wide) {
    const int available = window ? window->width() : wide;
    return available < 700 ? std::max(200, available - 30) : wide;
}

// Opens a painter on the page itself, so it has to be called from that page's paintEvent.
void paintBackground(QWidget *page) {
    QPainter painter(page);
    const QRect area = page->rect();
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    const bool dark = ThemeService::current().isDark();
    gradient.setColorAt(0, dark ? QColor(0x1B, 0x2A, 0x22) : QColor(0xE8, 0xF5, 0xE9));
    gradient.setColorAt(1, dark ? QColor(0x10, 0x18, 0x24) : QColor(0xD6, 0xE9, 0xF2));
    painter.fillRect(area, gradient);
}

void showConnectionError(ToastPresenter &toasts, const QString &title) {
    ToastOptions options;
    options.type = ToastType::Error;
    VToastError::showToast(toasts,
                           QStringLiteral("Could not reach the server. Please check your connection and try again."),
                           title, options);
}

} // namespace vantro::sign_in_parts
