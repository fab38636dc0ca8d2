// What is handed to destroyAside is destroyed on another thread, each in turn, and nothing of it
// is left behind.
#include "platform/destroy_aside.h"
#include "support/wait.h"

#include <QMutex>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <vector>

using namespace vantro;

namespace {

// The destructors write here from another thread while the test polls from its own, so guard must
// be held for both order and threads.
struct Destroyed {
    QMutex guard;
    std::vector<int> order;
    std::vector<QThread *> threads;
};

struct Probe {
    Probe(Destroyed &into, int number)
        : destroyed(into)
        , id(number) {}
    ~Probe() {
        const QMutexLocker lock(&destroyed.guard);
        destroyed.order.push_back(id);
        destroyed.threads.push_back(QThread::currentThread());
    }
    Destroyed &destroyed;
    int id;
};

TEST(DestroyAside, DestroysOnAnotherThreadInTurn) {
    Destroyed destroyed;
    for (int i = 0; i < 5; ++i)
        destroyAside(std::make_unique<Probe>(destroyed, i));
    destroyAside(std::unique_ptr<Probe>()); // nothing to destroy
    // Takes the lock itself, so it must not be called while the test holds guard: QMutex is not
    // recursive. The lock further down is therefore taken only after the wait.
    const auto count = [&] {
        const QMutexLocker lock(&destroyed.guard);
        return destroyed.order.size();
    };
    // Five entries, not six: the null pointer runs no destructor and adds nothing.
    ASSERT_TRUE(test::waitFor([&] { return count() == 5; }, 30000));
    const QMutexLocker lock(&destroyed.guard);
    EXPECT_EQ(destroyed.order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (QThread *thread : destroyed.threads)
        EXPECT_NE(thread, QThread::currentThread());
}

} // namespace
