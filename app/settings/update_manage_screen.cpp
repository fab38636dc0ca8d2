/*
 * Shows the software update section: it checks for a newer release, downloads it after a
 * confirmation, has it verified and saved, and offers to open the folder it was saved in. The long
 * work runs in coroutines that change the member flags and then call showState, which derives what
 * is visible from those flags. The screen can be destroyed while a coroutine waits, so each one
 * that uses members after an await holds a QPointer to it and tests that first. A download moves
 * through confirmation, transfer, verification and notice in that order, and the temporary
 * download folder is removed along the way.
 */
#include "settings/update_manage_screen.h"

#include "components/dialog_card.h"
#include "components/dialog_presenter.h"
#include "components/theme/theme.h"
#include "components/theme/theme_service.h"
#include "components/toast_service.h"
#include "components/v_busy_indicator.h"
#include "components/v_button.h"
#include "net/flavor.h"
#include "platform/file_opener.h"
#include "platform/log.h"
#include "platform/uncaught.h"
#include "platform/update_platform.h"
#include "settings/settings_parts.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vantro {

namespace update_manage_detail {

// A wrapped label's height depends on its width, so whoever places it must give it a width before
// its height means anything; presentNotice and the update card both allow for this.
QLabel *wrappedText(const QString &text, int pointSize, QFont::Weight weight, QWidget *parent,
                    QColor color = QColor()) {
    auto *label = settingsLabel(text, pointSize, weight, parent, color);
    label->setWordWrap(true);
    return label;
}

QColor faintText() {
    return ThemeService::current().mutedText;
}

QString installedText() {
    return QStringLiteral("Version ") + runningVersion() + QStringLiteral(" installed");
}

// The percentage shown for a fraction: truncated, within 0 to 100.
int percentOf(double fraction) {
    // Rounding down keeps 100 for a finished download: 0.426 gives 42 and 0.999 still gives 99.
    return std::clamp(int(std::floor(fraction * 100.0)), 0, 100);
}

// Removes a download's temporary folder with what is left in it.
void discardDownloadFolder(const QString &file) {
    // The recursive delete goes ahead only when the folder's own name starts with the prefix. A
    // file at /tmp/vantro_updaterAb/setup.exe takes /tmp/vantro_updaterAb with it, while a file in
    // a folder of another name leaves that folder alone.
    const QString folder = QFileInfo(file).absolutePath();
    if (QFileInfo(folder).fileName().startsWith(QLatin1String("vantro_updater")))
        QDir(folder).removeRecursively();
}

// The result is what the dialog finishes with when the button is pressed. Closing it in another
// way gives 0, so a button whose press must be told apart needs a value other than 0.
struct DialogButton {
    QString label;
    QString name;
    int result;
    bool primary;
};

// A dialog card over the window: a title, the lines (each a paragraph) and a row of buttons, the
// first ones on the left. Any other way of closing it gives 0.
DialogLayer *presentNotice(QWidget *host, const QString &name, const QString &title, const QStringList &lines,
                           const QList<DialogButton> &buttons, const QString &selectableLine = {}) {
    // The card is 30 narrower than the host but stays within 280 to 460: a host of 400 gives 370,
    // one of 300 gives 280 and one of 1000 gives 460.
    const DialogContent content = newDialogContent(name, std::min(460, std::max(280, host->width() - 30)), 12);
    QFrame *const card = content.card;
    QVBoxLayout *const column = content.column;
    auto *heading = wrappedText(title, 18, QFont::DemiBold, card);
    heading->setObjectName(name + QStringLiteral("Title"));
    column->addWidget(heading);
    int number = 0;
    for (const QString &line : lines) {
        auto *text = wrappedText(line, 13, QFont::Normal, card);
        text->setObjectName(name + QStringLiteral("Line_%1").arg(number++));
        column->addWidget(text);
    }
    if (!selectableLine.isEmpty()) {
        auto *text = wrappedText(selectableLine, 13, QFont::Medium, card);
        text->setObjectName(name + QStringLiteral("Path"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(text);
    }
    column->addSpacing(8);
    auto *row = new QHBoxLayout;
    // The layer has to exist before the buttons are made, because each button's handler captures
    // it.
    QPointer<DialogLayer> layer = DialogLayer::present(host, card);
    row->addStretch(1);
    for (const DialogButton &button : buttons) {
        // The result is copied because the handler runs after this function has returned, when the
        // loop's reference to the button description is no longer valid.
        const int result = button.result;
        auto finish = [layer, result] {
            // The layer may already be gone or closed when a press arrives, such as a second quick
            // click, so it is finished at most once from here.
            if (layer && !layer->isFinished())
                layer->finish(result);
        };
        // One branch is cast to the base class because the conditional operator needs a common
        // pointer type for the two button classes.
        VButton *control = button.primary
                               ? static_cast<VButton *>(new VPrimaryButton(button.label, finish, card))
                               : new VSecondaryButton(button.label, finish, card);
        control->setObjectName(button.name);
        row->addWidget(control);
    }
    column->addLayout(row);
    // The wrapped texts need the height their lines take at the card's width; again once styled.
    auto fitHeight = [card, column] { card->setFixedHeight(column->totalHeightForWidth(card->width())); };
    fitHeight();
    // The card is the timer's context object, so the second pass is dropped if the card is
    // destroyed before the event loop gets to it.
    QTimer::singleShot(0, card, fitHeight);
    return layer;
}

} // namespace update_manage_detail

namespace umd = update_manage_detail;

// Builds all the parts once and keeps them; later changes only show, hide or refill them through
// showState.
UpdateManageScreen::UpdateManageScreen(const ScreenContext &context, std::function<void()> onToggleSidebar,
                                       QWidget *parent)
    : QWidget(parent)
    , m_context(context) {
    setObjectName(QStringLiteral("UpdateManageScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(new SettingsSectionHeader(QStringLiteral("updates"), QStringLiteral("Software Updates"),
                                                std::move(onToggleSidebar), this));

    auto *card = new SettingsCard(this);
    card->setObjectName(QStringLiteral("updateCard"));
    card->setMaximumWidth(640);
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);

    // The spinner, the idle part and the available part share this column, and showState keeps
    // exactly one of them visible.
    m_spinner = new VBusyIndicator(40, VBusyIndicator::Tone::Primary, card);
    m_spinner->setObjectName(QStringLiteral("updateChecking"));
    column->addWidget(m_spinner, 0, Qt::AlignCenter);

    m_idle = new QWidget(card);
    m_idle->setObjectName(QStringLiteral("updateIdle"));
    auto *idle = new QVBoxLayout(m_idle);
    idle->setContentsMargins(0, 0, 0, 0);
    idle->setSpacing(8);
    m_idleTitle = umd::wrappedText(QString(), 18, QFont::DemiBold, m_idle);
    m_idleTitle->setObjectName(QStringLiteral("updateIdleTitle"));
    idle->addWidget(m_idleTitle);
    m_idleText = umd::wrappedText(QString(), 13, QFont::Normal, m_idle);
    m_idleText->setObjectName(QStringLiteral("updateIdleText"));
    idle->addWidget(m_idleText);
    auto *installed = settingsLabel(umd::installedText(), 12, QFont::Normal, m_idle, umd::faintText());
    installed->setObjectName(QStringLiteral("updateInstalledVersion"));
    idle->addWidget(installed);
    idle->addSpacing(12);
    auto *check = new VPrimaryButton(
        QStringLiteral("Check for update"), [this] { checkForUpdate(); }, m_idle);
    check->setObjectName(QStringLiteral("updateCheckButton"));
    idle->addWidget(check, 0, Qt::AlignLeft);
    column->addWidget(m_idle);

    m_available = new QWidget(card);
    m_available->setObjectName(QStringLiteral("updateAvailable"));
    auto *available = new QVBoxLayout(m_available);
    available->setContentsMargins(0, 0, 0, 0);
    available->setSpacing(8);
    m_availableTitle = umd::wrappedText(QString(), 18, QFont::DemiBold, m_available);
    m_availableTitle->setObjectName(QStringLiteral("updateAvailableTitle"));
    available->addWidget(m_availableTitle);
    auto *question = umd::wrappedText(
        QStringLiteral(
            "A new version of the app is available. Would you like to download and install it now?"),
        13, QFont::Normal, m_available);
    question->setObjectName(QStringLiteral("updateAvailableText"));
    available->addWidget(question);
    available->addSpacing(12);
    m_updateButton = new VPrimaryButton(
        QStringLiteral("Update App"), [this] { updateApp(); }, m_available);
    m_updateButton->setObjectName(QStringLiteral("updateAppButton"));
    available->addWidget(m_updateButton, 0, Qt::AlignLeft);
    // The progress row sits inside the available part, so it takes the place of the Update App
    // button while the title and the question stay in view.
    m_progressRow = new QWidget(m_available);
    m_progressRow->setObjectName(QStringLiteral("updateProgress"));
    auto *progress = new QVBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    m_progressBar = new QProgressBar(m_progressRow);
    m_progressBar->setObjectName(QStringLiteral("updateProgressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(8);
    progress->addWidget(m_progressBar);
    m_progressText = settingsLabel(QString(), 13, QFont::Normal, m_progressRow);
    m_progressText->setObjectName(QStringLiteral("updateProgressText"));
    progress->addWidget(m_progressText);
    available->addWidget(m_progressRow);
    column->addWidget(m_available);

    // No alignment: the card then takes the height its wrapped lines need at its width (up to its
    // maximum width, from the left).
    layout->addWidget(card);
    layout->addStretch(1);
    // This reads nearly all the widgets made above, so it has to come after them. The check comes
    // last for the same reason: the coroutine starts at once and can reach showState before the
    // constructor returns.
    showState();
    fireAndForget(runCheck());
}

void UpdateManageScreen::checkForUpdate() {
    if (m_checking || m_downloading)
        return;
    // Set before the coroutine starts, so that another press during the check is turned away by
    // the test above.
    m_checking = true;
    m_updateAvailable = false;
    showState();
    fireAndForget(runCheck());
}

// m_downloading alone would not be enough here: it is false while the confirmation is open and
// again while the saved notice is, and m_flowRunning covers both.
void UpdateManageScreen::updateApp() {
    if (!m_offer || m_downloading || m_flowRunning)
        return;
    fireAndForget(confirmAndDownload());
}

// Turns the outcome of the check into the flags that showState reads. An exception is caught and
// kept as text, so the code after the await is the same for success and failure.
QCoro::Task<> UpdateManageScreen::runCheck() {
    const QPointer<UpdateManageScreen> self = this;
    UpdateChecker *checker = m_context.platform.updateChecker;
    const QString address = releaseMetadataAddress(currentFlavor().value_or(Flavor::production));
    std::optional<UpdateMetadata> offer;
    QString failure;
    try {
        if (checker) {
            // The task is made in a statement of its own: no temporary lives across the await.
            auto checking = checker->getUpdateMetadataIfAvailable(address);
            offer = co_await std::move(checking);
        }
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // The screen may have been destroyed during the await, so no member may be touched before this
    // test.
    if (!self)
        co_return;
    debugLog(QStringLiteral("Checked for update..."));
    m_checking = false;
    // After an exception the offer is still empty, so the idle part appears, with its failure text
    // instead of the up-to-date one.
    m_checkFailed = !failure.isEmpty();
    m_updateAvailable = offer.has_value();
    m_offer = std::move(offer);
    showState();
    if (m_checkFailed)
        warn(QStringLiteral("Could not check for updates"), failure);
}

// Gives true only for the Yes button; Later and any other way of closing count as no. No member is
// used after the await, so testing whether the screen still exists is left to the caller.
QCoro::Task<bool> UpdateManageScreen::askToDownload() {
    QPointer<DialogLayer> layer = umd::presentNotice(
        window(), QStringLiteral("updateConfirm"), QStringLiteral("Confirm Update"),
        {QStringLiteral("The update will begin downloading."),
         QStringLiteral("Please do not leave this screen or close the app until the download is complete."),
         QStringLiteral("Would you like to continue?")},
        {{QStringLiteral("Later"), QStringLiteral("updateConfirmLater"), 0, false},
         {QStringLiteral("Yes"), QStringLiteral("updateConfirmYes"), 1, true}});
    co_return co_await DialogLayer::awaitResult(layer) == 1;
}

// Runs the whole update from the question to the saved notice. m_flowRunning is set before the
// first await, and each way out that still has a screen clears it; otherwise updateApp would
// refuse every later press.
QCoro::Task<> UpdateManageScreen::confirmAndDownload() {
    const QPointer<UpdateManageScreen> self = this;
    m_flowRunning = true;
    const bool yes = co_await askToDownload();
    if (!self)
        co_return;
    if (!yes || !m_offer) {
        m_flowRunning = false;
        co_return;
    }
    // The copy lives in the coroutine's frame, so the file name and address handed to the download
    // stay valid even if the screen, and m_offer with it, is destroyed meanwhile.
    const UpdateMetadata offer = *m_offer;
    m_downloading = true;
    m_progress = 0.0;
    m_shownPercent = -1;
    showState();
    QString path;
    QString failure;
    try {
        // Progress can be reported after the screen is gone, so the callback goes through the
        // QPointer and then does nothing.
        std::function<void(double)> onProgress = [self](double fraction) {
            if (self)
                self->setProgress(fraction);
        };
        auto downloading = downloadInstallerWithProgressCallback(offer.fileName, onProgress, offer.url);
        path = co_await std::move(downloading);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self) {
        // The section was left: what came down is not kept.
        if (!path.isEmpty())
            umd::discardDownloadFolder(path);
        co_return;
    }
    if (!failure.isEmpty()) {
        // The offer and m_updateAvailable are kept, so the Update App button comes back and the
        // download can be tried again.
        m_downloading = false;
        m_progress = 0.0;
        m_flowRunning = false;
        showState();
        warn(QStringLiteral("Update download failed"), failure);
        co_return;
    }

    std::optional<QString> saved;
    failure.clear();
    UpdatePlatform *platform = m_context.platform.updatePlatform;
    try {
        // Thrown inside the try so that a missing platform takes the same path as a failed
        // install: the download folder is still removed and the text is shown as a warning.
        if (!platform)
            throw UnsupportedError(QStringLiteral("Updates cannot be installed on this computer."));
        auto installing = runInstaller(*platform, path, offer.sha256);
        saved = co_await std::move(installing);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // Placed before the test of the screen so that the folder goes after success, failure or a
    // closed section alike. The saved installer must therefore lie outside it.
    umd::discardDownloadFolder(path);
    if (!self)
        co_return;
    m_downloading = false;
    m_progress = 0.0;
    showState();
    if (!failure.isEmpty()) {
        m_flowRunning = false;
        warn(QStringLiteral("Update not saved"), failure);
        co_return;
    }
    // No exception but no path either means that the installer did not pass verification, which is
    // reported apart from a failure to save.
    if (!saved) {
        m_flowRunning = false;
        warn(QStringLiteral("Update not verified"),
             QStringLiteral("The update could not be verified, so it was deleted and nothing was opened."));
        co_return;
    }
    m_saved = *saved;
    // The Update App button is visible again by now, but m_flowRunning stays set until the notice
    // is closed, so pressing it does not start a second download.
    auto notice = showSaved(*saved);
    co_await std::move(notice);
    if (self)
        m_flowRunning = false;
}

// The path is taken by value because a coroutine keeps its parameters in its own frame, and this
// one is needed again after the dialog closes.
QCoro::Task<> UpdateManageScreen::showSaved(QString path) {
    const QPointer<UpdateManageScreen> self = this;
    QPointer<DialogLayer> layer = umd::presentNotice(
        window(), QStringLiteral("updateSaved"), QStringLiteral("Update Downloaded"),
        {QStringLiteral("The verified installer of the new version was saved to:")},
        {{QStringLiteral("Close"), QStringLiteral("updateSavedClose"), 0, false},
         {QStringLiteral("Open Folder"), QStringLiteral("updateSavedOpenFolder"), 1, true}},
        QDir::toNativeSeparators(path));
    const int result = co_await DialogLayer::awaitResult(layer);
    if (!self || result != 1)
        co_return;
    FileOpener &opener = m_context.platform.fileOpener;
    QString failure;
    try {
        // Opens the folder that holds the installer, not the installer:
        // /home/u/Downloads/setup.exe opens /home/u/Downloads.
        auto opening = opener.open(QFileInfo(path).absolutePath());
        co_await std::move(opening);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (self && !failure.isEmpty())
        warn(QStringLiteral("Could not open the folder"), failure);
}

void UpdateManageScreen::setProgress(double fraction) {
    m_progress = std::clamp(fraction, 0.0, 1.0);
    // The bar and its text change only with the whole percentage.
    if (umd::percentOf(m_progress) != m_shownPercent)
        showState();
}

// Redraws everything from the members and decides nothing itself, so it must be called after a
// change to the flags, the offer or the progress.
void UpdateManageScreen::showState() {
    m_spinner->setVisible(m_checking);
    m_idle->setVisible(!m_checking && !m_updateAvailable);
    m_available->setVisible(!m_checking && m_updateAvailable);
    if (m_checkFailed) {
        m_idleTitle->setText(QStringLiteral("Could not check for updates"));
        m_idleText->setText(QStringLiteral("The update check did not get through. Please try again."));
    } else {
        m_idleTitle->setText(QStringLiteral("You're up to date!"));
        m_idleText->setText(QStringLiteral("You're running the latest version of the app."));
    }
    // Falls back when there is no offer yet as well as when the offer has an empty version.
    const QString version =
        m_offer && !m_offer->version.isEmpty() ? m_offer->version : QStringLiteral("Unknown");
    m_availableTitle->setText(QStringLiteral("Update Available - Version ") + version);
    m_updateButton->setVisible(!m_downloading);
    m_progressRow->setVisible(m_downloading);
    // Remembered so that setProgress can tell whether the next report changes the whole number.
    m_shownPercent = umd::percentOf(m_progress);
    m_progressBar->setValue(m_shownPercent);
    // Only %1 is replaced and the last percent sign stays, so 42 reads "Downloading... 42%".
    m_progressText->setText(QStringLiteral("Downloading... %1%").arg(m_shownPercent));
}

// The toast takes the message before the title, the reverse of the order used here.
void UpdateManageScreen::warn(const QString &title, const QString &message) {
    VToastError::showToast(m_context.toasts, message, title);
}

} // namespace vantro
