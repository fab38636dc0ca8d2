// The refresh a list screen starts as it opens, without awaiting it. Its steps, in order:
//   1. the kind's clean-up, when it has one (it completes before the screen's first load reads
//      the box, since the refresh is started before that load);
//   2. the health check (which uploads unsynced records when the back end answers);
//   3. a pause of 2 seconds (lists that refresh at once skip it);
//   4. nothing more once the screen has gone, or while the till knows that the back end is away;
//   5. the loading flag on, the kind's fetches one after the other (and the list's further step,
//      such as its pictures), the reads' outcome (the first failed read's text, or none), the
//      loading flag off;
//   6. for lists that ask for it, a pause of 1 second (skipped as step 3 is) and a fresh reading of
//      the box.
// After every awaited step the refresh ends when the screen has gone: it never touches a closed
// screen and sends nothing for it.
#pragma once

#include "shell/screen_context.h"

#include <QString>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

class QWidget;

namespace vantro {

class RetrievalUtility;
class SyncContext;

struct ListRefresh {
    std::function<QCoro::Task<>(SyncContext)> cleanUp; // none: the kind has no clean-up
    QStringList fetches;                               // RetrievalUtility::fetchData identifiers
    // A fetch of the screen's own after those (one fetchData does not name).
    std::function<QCoro::Task<>(RetrievalUtility &, SyncContext)> fetch;
    bool reloadAfterFetch = false; // step 6
    bool pauses = true;            // the pauses of steps 3 and 6
};

struct ListRefreshHooks {
    std::function<void(bool)> setLoading;
    std::function<void()> reload; // step 6
    // Step 5's outcome: the text of the first read that failed, or empty when every read went
    // through. A failed read keeps what the box held, so the list says so over its stored rows.
    std::function<void(const QString &)> readFailed;
};

// The refresh of the customer and supplier lists: the communities' clean-up and fetch, then their
// pictures under the signed-in company.
ListRefresh communityListRefresh();

// The retrieval object belongs to the screen (its guard against a fetch running twice is the
// screen's); the refresh keeps it alive while it runs.
QCoro::Task<> runListRefresh(QWidget *screen, ScreenContext context,
                             std::shared_ptr<RetrievalUtility> retrieval, ListRefresh plan,
                             ListRefreshHooks hooks);

} // namespace vantro
