// The local database of the shell: the 41 boxes in their start-up order, opening them all with one
// recovery attempt, and the recovery itself. The recovery keeps what it takes away: the box files
// (data, compaction and lock files) move into a dated folder under "recovery/" in the data
// folder, so records that never reached the back end can still be got back by hand.
#pragma once

#include <QString>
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

// Opens every box, all at the same time (each read and decoded on a worker thread). Each failure is
// logged; when any box fails, throws the error of the first failed box in table order once all
// the others have been tried.
void initializeBoxes(db::BoxDatabase &database);

// Closes the boxes and moves the files of every box into a new folder
// <data folder>/recovery/<yyyy-MM-dd_HH-mm-ss>; returns that folder. A file that cannot be moved
// is logged as "Failed to clear box <name>: <error>" and the others still move.
QString moveBoxesToRecovery(db::BoxDatabase &database);

enum class OpeningOutcome { Opened, OpenedAfterRecovery, Failed };

// Opens every box; when that fails, recovers once and opens them again.
OpeningOutcome initOrClearBoxes(db::BoxDatabase &database);

} // namespace vantro
