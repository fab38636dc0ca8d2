/*
 * Quits the application once a close of the main window is accepted; an ignored close leaves it
 * running.
 */
#include "main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>

namespace vantro {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("mainWindow"));
}

void MainWindow::closeEvent(QCloseEvent *event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        QCoreApplication::quit();
}

} // namespace vantro
