// The one main window of the program. Closing it ends the program, also while a dialog or another
// window of the App is still open.
#pragma once

#include <QMainWindow>

namespace vantro {

class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *event) override;
};

} // namespace vantro
