// The local database of the shell: the 41 boxes in their start-up order, opening them all with one
// recovery attempt, and the recovery itself. The recovery keeps what it takes away: the files of a
// box that failed to open move into a dated folder under "recovery/" in the data folder, and the
// box reads back from there every record that still decodes. A box that another process holds
// open is never recovered: that is a second till on the same data folder, not damage.
#pragma once

#include "platform/errors.h"

#include <QString>
#include <QStringList>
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

// A failed opening of boxes: the error of the first that failed (its text is this error's), the
// names of all that failed, and whether any failed because another process holds it open.
class BoxesNotOpenedError : public DbError {
public:
    BoxesNotOpenedError(const QString &message, QStringList boxes, bool held)
        : DbError(message)
        , m_boxes(std::move(boxes))
        , m_held(held) {}
    const QStringList &boxes() const { return m_boxes; }
    bool held() const { return m_held; }

private:
    QStringList m_boxes;
    bool m_held;
};

// Closes the boxes and moves the files of the boxes named (every box when none is named) into a
// new folder <data folder>/recovery/<yyyy-MM-dd_HH-mm-ss>, each marked as moved whole; returns that
// folder. A file that cannot be moved is logged as "Failed to clear box <name>: <error>" and the
// others still move.
QString moveBoxesToRecovery(db::BoxDatabase &database, const QStringList &boxes = {});

// HeldElsewhere: another till (a second start of the program) has this data folder open; nothing
// was moved or changed, and this one must not go on.
enum class OpeningOutcome { Opened, OpenedAfterRecovery, HeldElsewhere, Failed };

// Opens the boxes of the set; when that fails, recovers once and opens every box again.
OpeningOutcome initOrClearBoxes(db::BoxDatabase &database, ShellBoxSet set = ShellBoxSet::all);

// After an opening failed with `failure`: a lock held by another process is never damage, and
// gives HeldElsewhere with every file left alone. Otherwise moves the files of the boxes that
// failed into a recovery folder and opens every box again; each moved box then reads back, from its
// moved file, every record that still decodes.
OpeningOutcome recoverBoxes(db::BoxDatabase &database, std::exception_ptr failure);

} // namespace vantro
