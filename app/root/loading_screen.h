// The page between signing in to a location and the main navigator ("/loading"). It makes sure
// the local configuration exists, removes unfinished local data, checks the connection (which
// uploads what is unsent when the back end answers), then brings every shared record kind of the
// company and the location up to date, one step at a time, with the step's name, a counter and a
// bar, whose last slot stands for the tables the first sale reads, made once the steps are done.
// A step that tells how far it has come moves the bar within its slot; while one runs without
// telling (a back end taking its time to answer), the bar moves on a little by itself whenever it
// has stood still a while, never to the slot's end. With the card terminal set up it also fetches
// the stored advices and starts the advice queue. At the end it replaces itself with "/home"; when
// a step's reads failed (no answer, an error status, an answer that cannot be read), it says which
// steps failed instead and offers to try again or to go on with what the till holds. So it does,
// saying that nothing could be loaded, when the health check left the till offline while it holds
// nothing from an earlier loading (no rights of the signed-in user): the till would otherwise open
// with nothing to sell.
//
// The sequence starts with the screen and runs once. When the screen goes, the sequence ends
// after the step under way: nothing further is fetched and no navigation follows.
#pragma once

#include "shell/screen_context.h"
#include "shell/transition_page.h"
#include "sync/sync_context.h"

#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QTimer;

namespace vantro {

class NUEFTSafBlock;
class RetrievalUtility;

class LoadingScreen : public TransitionPage {
    Q_OBJECT
public:
    static constexpr int kTotalSteps = 23;
    // The bar's slots: one a step, and after them one for the tables the first sale reads, made
    // once the steps are done.
    static constexpr int kBarSlots = kTotalSteps + 1;
    // Whether the card terminal is set up; the till's own check unless a test gives another.
    using TerminalCheck = std::function<bool(StoreRegistry &)>;

    // The context must outlive the screen.
    explicit LoadingScreen(const ScreenContext &context, TerminalCheck terminalCheck = {},
                           QWidget *parent = nullptr);
    ~LoadingScreen() override;

    const QString &currentStep() const { return m_currentStep; }
    int completedSteps() const { return m_completedSteps; }
    bool showsSlowHint() const { return m_showSlowHint; }
    // The labels of the steps whose reads failed in the last run, in step order.
    const QStringList &failedSteps() const { return m_failedSteps; }
    // What the last run says of the records its reads left out as unreadable ("2 products could
    // not be read and were left out"); empty when none was. Shown as a notice when the run ends
    // (beside the failures, when steps failed); no step fails for it.
    const QString &droppedNote() const { return m_droppedNote; }
    // The advice queue whose task this screen started; none while the terminal is not set up.
    // It is the registry's, which lives for the run, so the task goes on after the screen.
    NUEFTSafBlock *safBlock() const { return m_safBlock; }

Q_SIGNALS:
    // The label or the counter changed.
    void progressChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> fetchData();
    QCoro::Task<> loadStep(QString label, std::function<QCoro::Task<>()> step);
    QCoro::Task<> setPlatform();
    void redraw();
    // The bar within the step under way: `share` (0 to 1) of it done.
    void showStepShare(double share);
    // The bar to `target`, never back.
    void moveBar(double target);
    // While a step runs without telling how far it has come (a back end taking its time to answer),
    // the bar that has stood still a while moves on a little within the step's slot, never to its end.
    void creep();
    void placeHint();
    void showFailures();
    void tryAgain();

    const ScreenContext &m_context;
    TerminalCheck m_terminalCheck;
    std::unique_ptr<RetrievalUtility> m_retrievalUtility;
    NUEFTSafBlock *m_safBlock = nullptr;
    QString m_currentStep = QStringLiteral("offline data");
    int m_completedSteps = 0;
    bool m_showSlowHint = false;
    ProgressTrack *m_track = nullptr;
    QLabel *m_stepLabel = nullptr;
    QLabel *m_counterLabel = nullptr;
    QLabel *m_hint = nullptr;
    std::optional<SyncContext> m_sync;
    QStringList m_failedSteps;
    QString m_droppedNote;
    QWidget *m_failurePanel = nullptr;
    QLabel *m_failureText = nullptr;
    bool m_running = false;
    QTimer *m_creep = nullptr;
    QElapsedTimer m_sinceMoved;
};

} // namespace vantro
