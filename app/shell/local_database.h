// The local database of the shell: the 41 boxes in their start-up order, opening them all with one
// recovery attempt, and the recovery itself. The recovery keeps what it takes away: the box files
// (data, compaction and lock files) move into a dated folder under "recovery/" in the data
// folder, so records that never reached the back end can still be got back by hand.
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <span>
#include <typeindex>

namespace vantro {

namespace db {
class BoxDatabase;
}

struct ShellBox {
    const char *name;
    void (*open)(db::BoxDatabase &database);
    std::type_index (*kind)();
};

// The boxes in the order opening starts and the recovery moves them.
std::span<const ShellBox> shellBoxes();

// Which of the boxes: all of them, the ones the sign-in route reads (the company, site, user and
// check-sum boxes), or the others, which the App opens once the sign-in screen shows.
enum class ShellBoxSet { all, signIn, afterSignIn };

bool isSignInBox(const ShellBox &box);

// Opens the boxes of the set, all at the same time (each read and decoded on a worker thread).
// Each failure is logged; when any box fails, throws the error of the first failed box in table
// order once all the others have been tried.
void initializeBoxes(db::BoxDatabase &database, ShellBoxSet set = ShellBoxSet::all);

// Starts opening the boxes of the set on worker threads; whenDone runs on one of them when all
// have opened or failed. Until then a store that reads one of them waits for its opening.
void initializeBoxesInBackground(db::BoxDatabase &database, ShellBoxSet set, std::function<void()> whenDone);
// Waits for the background opening of the set and takes its boxes in; logs and throws as
// initializeBoxes does.
void finishBoxOpening(db::BoxDatabase &database, ShellBoxSet set);

// Closes the boxes and moves the files of every box into a new folder
// <data folder>/recovery/<yyyy-MM-dd_HH-mm-ss>; returns that folder. A file that cannot be moved
// is logged as "Failed to clear box <name>: <error>" and the others still move.
QString moveBoxesToRecovery(db::BoxDatabase &database);

enum class OpeningOutcome { Opened, OpenedAfterRecovery, Failed };

// Opens the boxes of the set; when that fails, recovers once and opens every box again.
OpeningOutcome initOrClearBoxes(db::BoxDatabase &database, ShellBoxSet set = ShellBoxSet::all);

// After an opening failed with `failure`: moves every box file into a recovery folder and opens
// every box again, empty.
OpeningOutcome recoverBoxes(db::BoxDatabase &database, std::exception_ptr failure);

} // namespace vantro
