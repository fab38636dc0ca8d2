/*
 * Makes the small widgets that sign-in dialogs and pages have in common, sizes their cards and
 * sends their form requests. The functions keep no state of their own: widgets get the parent they
 * are given, and colours are read from the current theme at the time of the call. A request that
 * fails with an exception comes back from postForm() as an empty optional, the case
 * showConnectionError() has a message for.
 */
#include "shell/sign_in_parts.h"

#include "components/dialog_presenter.h"
#include "components/theme/icons.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_button.h"
#include "net/flavor.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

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
    // The colour is taken once, when the label is made; nothing here updates it if the theme
    // changes later.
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

QFont enlarged(QFont font, double factor) {
    // Qt reports a pixel size of -1 for a font sized in points, so the test tells the two kinds
    // apart. Adding 0.5 rounds to the nearest pixel: 13 at a factor of 1.5 is 19.5 and becomes 20.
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

QVBoxLayout *dialogColumn(QFrame *dialog, int width) {
    dialog->setAutoFillBackground(true);
    dialog->setFixedWidth(width);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(12);
    return column;
}

VButton *closeButton(QWidget *dialog) {
    auto *close = new VButtonIcon(
        icons::close,
        [dialog] {
            // The layer is looked up at the click, so the button can be made before the dialog is
            // put into one. Outside a layer the click does nothing.
            if (DialogLayer *layer = layerOf(dialog))
                layer->finish();
        },
        dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    return close;
}

// The button is placed by hand, so this has to run again whenever the dialog's width changes. A
// dialog 400 wide with a button 32 wide puts it at x = 360, 8 from the right edge. Raising it
// keeps content that overlaps the corner from covering it.
void placeCloseButton(QWidget *dialog, QWidget *close) {
    close->move(dialog->width() - close->width() - 8, 8);
    close->raise();
}

QWidget *busyPane(QWidget *parent) {
    auto *pane = new QWidget(parent);
    auto *layout = new QHBoxLayout(pane);
    auto *indicator = new QProgressBar(pane);
    indicator->setObjectName(QStringLiteral("busyIndicator"));
    // An equal minimum and maximum of 0 puts the bar into Qt's busy mode, which shows movement
    // instead of a percentage.
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setFixedSize(40, 40);
    layout->addWidget(indicator, 0, Qt::AlignCenter);
    return pane;
}

void showButtonBusy(VButton *button, bool busy) {
    if (!busy) {
        button->setContentWidget(nullptr);
        return;
    }
    auto *circle = new QProgressBar;
    // The same object name as in busyPane(), so a lookup by name finds either kind of indicator.
    circle->setObjectName(QStringLiteral("busyIndicator"));
    circle->setRange(0, 0);
    circle->setTextVisible(false);
    circle->setFixedSize(24, 24);
    button->setContentWidget(circle);
}

DialogLayer *layerOf(const QWidget *content) {
    // The search starts at the parent, so `content` is never its own answer, and with nested
    // layers the nearest one wins.
    for (QWidget *parent = content->parentWidget(); parent; parent = parent->parentWidget())
        if (auto *layer = qobject_cast<DialogLayer *>(parent))
            return layer;
    return nullptr;
}

int cardWidth(const QWidget *window, int wide) {
    const int available = window ? window->width() : wide;
    // A window 700 wide gives `wide`, one 699 wide gives 669, and one 220 wide gives the floor of
    // 200 instead of 190. Without a window, `wide` stands in for the window's width.
    return available < 700 ? std::max(200, available - 30) : wide;
}

QLabel *logo(QWidget *parent) {
    auto *label = new QLabel(QStringLiteral("Vantro"), parent);
    label->setObjectName(QStringLiteral("logo"));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(30);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(26);
    label->setFont(font);
    return label;
}

// The parameters are taken by value because the coroutine can outlast the caller's expression;
// references could dangle after the first suspension. The client is held in the coroutine too, so
// it lives until the answer is there.
QCoro::Task<std::optional<HttpResponse>> postForm(QString path, FormFields fields, HttpHeaders headers) {
    try {
        const std::unique_ptr<PerformanceHttpClient> client = createPerformanceHttpClient();
        const QString url = backendAddress(path);
        const HttpBody body = std::move(fields);
        HttpResponse response = co_await client->post(url, body, headers);
        // The response is passed on whatever its status, so a caller still has to check that after
        // finding a value.
        co_return std::optional<HttpResponse>(std::move(response));
    } catch (const std::exception &) {
    }
    co_return std::nullopt;
}

// To be called from the page's own paintEvent, since Qt allows painting on a widget only there.
// The gradient runs between opposite corners of the current rectangle and so follows every resize.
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
