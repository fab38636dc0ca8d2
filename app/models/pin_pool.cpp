#include "models/pin_pool.h"

#include <QThread>
#include <QThreadPool>
#include <QtGlobal>

#include <cerrno>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace vantro {

namespace {

constexpr int kPinThreads = 1;
// The nice value of the pool's threads: the UI thread and the load's own threads come first, and
// a derivation still goes on when they keep every core busy.
constexpr int kPinNice = 10;

class PinThreadPool final : public QThreadPool {
public:
    PinThreadPool() {
        setObjectName(QStringLiteral("pinPool"));
        setMaxThreadCount(kPinThreads);
        setThreadPriority(QThread::LowPriority);
    }
    ~PinThreadPool() override {
        // At the end of the run what is still queued goes unstarted: nobody waits for it any more.
        clear();
        waitForDone();
    }
};

Q_GLOBAL_STATIC(PinThreadPool, thePinPool)

// Qt's thread priorities leave a normal thread's share of the processor as it is on Linux; the
// thread's own nice value sets it.
void lowerThisThread() {
#ifdef Q_OS_LINUX
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    const auto thread = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && now < kPinNice)
        (void)::setpriority(PRIO_PROCESS, thread, kPinNice);
#endif
}

} // namespace

QThreadPool &pinPool() {
    return *thePinPool();
}

void startPinWork(std::function<void()> work, PinWork kind, QThreadPool *pool) {
    QThreadPool &target = pool ? *pool : pinPool();
    const bool own = &target == &pinPool();
    target.start(
        [own, work = std::move(work)] {
            if (own)
                lowerThisThread();
            work();
        },
        kind == PinWork::awaited ? 1 : 0);
}

} // namespace vantro
