// The pause a page's coroutine waits through before a delayed step (the fetches a page runs
// shortly after it opens).
#pragma once

#include <qcoro/qcorotask.h>

class QObject;

namespace vantro {

// Ends after ms, or at once when the page goes, so that no waiting step outlives the page; the
// caller checks that the page is still there afterwards.
QCoro::Task<> pauseForPage(QObject *page, int ms);

} // namespace vantro
