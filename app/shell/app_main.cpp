#include "shell/app_main.h"

#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "shell/host.h"

#include <QLabel>
#include <QMainWindow>

namespace vantro {

void appMain(Host &host) {
    QMainWindow &window = host.mainWindow();
    // Installing the root widget must not move or resize the window.
    const QRect frame = window.geometry();
    // The look follows the desktop from the first frame on; toasts show over the main window.
    auto *theme = new ThemeService(&window);
    theme->setObjectName(QStringLiteral("themeService"));
    auto *toastSink = new WidgetToastSink(&window);
    auto *toasts = new ToastService(*toastSink, &window);
    toasts->setObjectName(QStringLiteral("toastService"));
    auto *placeholder = new QLabel(QStringLiteral("Vantro"), &window);
    placeholder->setObjectName(QStringLiteral("appPlaceholder"));
    placeholder->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(placeholder);
    window.setGeometry(frame);
}

} // namespace vantro
