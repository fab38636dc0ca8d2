// Every thread of Qt's global pool held busy until release() or the end of the scope, so that a
// test can show that some work never waits for that pool (whose threads the raster engine's fills
// wait for).
#pragma once

#include "support/async.h"

#include <QSemaphore>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace vantro::test {

class BusyGlobalPool {
public:
    BusyGlobalPool()
        : m_threads(QThreadPool::globalInstance()->maxThreadCount()) {
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([this] {
                m_started.release();
                m_gate.acquire();
            });
        if (!m_started.tryAcquire(m_threads, kAsyncTimeoutMs))
            ADD_FAILURE() << "the global pool's threads did not all start";
    }
    ~BusyGlobalPool() {
        release();
        QThreadPool::globalInstance()->waitForDone();
    }
    BusyGlobalPool(const BusyGlobalPool &) = delete;
    BusyGlobalPool &operator=(const BusyGlobalPool &) = delete;

    void release() {
        if (!m_released)
            m_gate.release(m_threads);
        m_released = true;
    }

private:
    const int m_threads;
    QSemaphore m_started;
    QSemaphore m_gate;
    bool m_released = false;
};

} // namespace vantro::test
