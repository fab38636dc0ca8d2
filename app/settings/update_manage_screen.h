// The Software Updates section: checks the release document whenever it is made (each time the
// section is opened), says whether the till is up to date, and offers a newer release. "Update App"
// asks first, then downloads the installer with a progress bar, checks its digest and hands it to
// the update platform (on this build: moved into the Downloads folder, with a notice that names the
// file and offers to open its folder). Nothing downloaded is ever run from here.
//
// A failed check, download or verification is told with a warning toast and leaves the section
// where it can be tried again ("Check for update" or "Update App").
#pragma once

#include "net/update_checker.h"
#include "shell/screen_context.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;

namespace vantro {

class VPrimaryButton;

class UpdateManageScreen : public QWidget {
    Q_OBJECT
public:
    UpdateManageScreen(const ScreenContext &context, std::function<void()> onToggleSidebar,
                       QWidget *parent = nullptr);

    bool isChecking() const { return m_checking; }
    bool isUpdateAvailable() const { return m_updateAvailable; }
    bool isDownloading() const { return m_downloading; }
    // Whether a dialog of the section is open or a flow it started has not ended yet.
    bool isBusy() const { return m_checking || m_downloading || m_flowRunning; }
    double progress() const { return m_progress; }
    const std::optional<UpdateMetadata> &offer() const { return m_offer; }
    // Where the last verified installer was saved; empty while none was.
    const QString &savedInstaller() const { return m_saved; }

    // "Check for update": checks again.
    void checkForUpdate();
    // "Update App": asks, then downloads, checks and hands over the installer.
    void updateApp();

private:
    QCoro::Task<> runCheck();
    QCoro::Task<> confirmAndDownload();
    QCoro::Task<bool> askToDownload();
    QCoro::Task<> showSaved(QString path);
    void setProgress(double fraction);
    void showState();
    void warn(const QString &title, const QString &message);

    ScreenContext m_context;
    bool m_checking = true;
    bool m_checkFailed = false;
    bool m_updateAvailable = false;
    bool m_downloading = false;
    bool m_flowRunning = false;
    double m_progress = 0.0;
    int m_shownPercent = -1;
    std::optional<UpdateMetadata> m_offer;
    QString m_saved;

    QWidget *m_spinner = nullptr;
    QWidget *m_idle = nullptr;
    QLabel *m_idleTitle = nullptr;
    QLabel *m_idleText = nullptr;
    QWidget *m_available = nullptr;
    QLabel *m_availableTitle = nullptr;
    VPrimaryButton *m_updateButton = nullptr;
    QWidget *m_progressRow = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_progressText = nullptr;
};

} // namespace vantro
