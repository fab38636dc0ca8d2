#include "shell/app_main.h"

#include "shell/host.h"

#include <QLabel>
#include <QMainWindow>

namespace vantro {

void appMain(Host &host) {
    QMainWindow &window = host.mainWindow();
    // Installing the root widget must not move or resize the window.
    const QRect frame = window.geometry();
    auto *placeholder = new QLabel(QStringLiteral("Vantro"), &window);
    placeholder->setObjectName(QStringLiteral("appPlaceholder"));
    placeholder->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(placeholder);
    window.setGeometry(frame);
}

} // namespace vantro
