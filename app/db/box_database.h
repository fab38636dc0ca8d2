// The database of box files: one directory, the registry of record encoders and the boxes that are
// open. The shell owns one for the run; there are no globals. The files of a box are listed in
// box_format.h.
#pragma once

#include "db/box.h"
#include "db/box_file.h"
#include "db/type_adapter.h"

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <vector>

namespace vantro::db {

class BoxDatabase {
public:
    BoxDatabase();
    // Closes every box that is still open.
    ~BoxDatabase();
    BoxDatabase(const BoxDatabase &) = delete;
    BoxDatabase &operator=(const BoxDatabase &) = delete;

    // Names the directory of all box files; it is created with its parents when a box is opened.
    void setDirectory(const QString &path);
    const QString &directory() const { return m_directory; }

    TypeRegistry &registry() { return m_registry; }
    const TypeRegistry &registry() const { return m_registry; }
    void registerAdapter(std::shared_ptr<const TypeAdapter> adapter);

    // How box and compaction files are opened; tests put failing files in place through this.
    void setFileOpener(BoxFileOpener opener);
    // For tests of concurrent openings: runs between opening a lock file and locking it.
    void setBeforeLock(std::function<void(const QString &lockPath)> hook);

    // Opens the box for records of kind T, or returns it when it is open already. Throws DbError
    // when it is open for another kind, when another process holds it, or when a frame with a
    // right check value cannot be decoded (the box is then closed again). The write sync of a box
    // that is open already stays as it was opened.
    template <class T> Box<T> openBox(const QString &name, WriteSync sync = WriteSync::OnCompaction) {
        return Box<T>(openBase(name, typeid(T), sync));
    }
    // One box of openBoxes().
    struct BoxRequest {
        QString name;
        std::type_index kind;
        WriteSync sync = WriteSync::OnCompaction;
    };
    // Opens the boxes together, reading and decoding each on a worker thread (a box only touches its
    // own files and records while it opens), and waits for all of them. Gives, per request, the
    // error that its opening threw, or null for a box that is open now. A box that is open already
    // counts as opened when its kind matches.
    std::vector<std::exception_ptr> openBoxes(const std::vector<BoxRequest> &requests);

    // Starts opening the boxes on worker threads and returns at once; whenDone runs on a worker
    // thread once every one of them has opened or failed. Until openingFinished() takes them in,
    // box() and openBox() of one of these boxes wait for its opening and then give it (or throw
    // the error its opening threw). One background opening at a time.
    void openBoxesInBackground(const std::vector<BoxRequest> &requests, std::function<void()> whenDone = {});
    // Waits for the background opening and takes its boxes in: gives, per request, the error that
    // its opening threw, or null for a box that is open now. Nothing when none was started.
    std::vector<std::exception_ptr> openingFinished();
    bool isOpeningInBackground() const { return m_background != nullptr; }

    // The open box; throws DbError when it is not open or is open for another kind.
    template <class T> Box<T> box(const QString &name) const { return Box<T>(findBase(name, typeid(T))); }
    bool isBoxOpen(const QString &name) const;

    // Closes the box if it is open and deletes its files (after the background opening, if any).
    void deleteBoxFromDisk(const QString &name);
    // Closes every open box, waiting first for the background opening to end.
    void closeAll();

    // How many box writes have failed in this run, and the error of the last one: a caller that
    // goes on after a write it did not make itself (a store's save after a send) can tell that
    // what it shows is not all stored.
    quint64 failedWrites() const { return m_failedWrites; }
    const QString &lastWriteFailure() const { return m_lastWriteFailure; }

    // The cuts that the openings of the open boxes made at damaged frames and that no caller took
    // yet, in box name order; each is given once.
    std::vector<BoxCut> takeCuts();
    // Whether a copy of the box's file waits under <directory>/recovery/ (kept by a cut, or moved
    // there by a recovery) that could not be read back yet: records it held may be missing from
    // the box.
    bool hasKeptCopy(const QString &name) const;

    // Box names are matched without regard to the case of A to Z.
    static QString normalizedName(const QString &name);

private:
    friend class BoxBase;

    std::shared_ptr<BoxBase> openBase(const QString &name, std::type_index kind, WriteSync sync);
    std::shared_ptr<BoxBase> findBase(const QString &name, std::type_index kind) const;
    void forget(const BoxBase *box);
    QString prepareDirectory() const;
    std::vector<std::size_t> prepareBoxes(const std::vector<BoxRequest> &requests,
                                          std::vector<std::shared_ptr<BoxBase>> &pending,
                                          std::vector<std::exception_ptr> &errors);
    struct Background;
    // The box of the background opening named lower, once it has opened; none when it is not one
    // of them. Throws the error of its opening.
    std::shared_ptr<BoxBase> awaitBackground(const QString &lower) const;

    QString m_directory;
    TypeRegistry m_registry;
    BoxFileOpener m_opener;
    std::function<void(const QString &)> m_beforeLock;
    mutable std::map<QString, std::shared_ptr<BoxBase>> m_open;
    std::unique_ptr<Background> m_background;
    quint64 m_failedWrites = 0;
    QString m_lastWriteFailure;
    // hasKeptCopy's answers: copies are made and read back only while boxes open, so the folder is
    // listed once per name after the last opening, not at every document number.
    mutable std::mutex m_keptCopiesMutex;
    mutable std::map<QString, bool> m_keptCopies;
};

// A new folder <dataFolder>/recovery/<yyyy-MM-dd_HH-mm-ss> (with a suffix when that is taken),
// readable by its owner only and made by this call (never one that another call gives too);
// throws DbError when it cannot be made.
QString newRecoveryFolder(const QString &dataFolder);

// A copy of a box's file under <dataFolder>/recovery/ that has not been read back yet: kept by a
// cut (the records after the damage are what it can give back), or moved there whole by a recovery
// (every record that decodes). Copies of a whole database that older versions moved together are
// not among them: what they hold is no longer this till's.
struct KeptCopy {
    QString path;
    bool movedWhole = false;
};
// The unread copies of the box `name` (lower-cased), oldest first.
std::vector<KeptCopy> unreadKeptCopies(const QString &dataFolder, const QString &name);
// Marks a copy as read back (a file beside it, holding `summary`), so that later openings leave it.
void markKeptCopyRead(const KeptCopy &copy, const QString &summary);
// Marks the box file `name` that a recovery moved into `folder` as a whole-file copy.
void markMovedWhole(const QString &folder, const QString &name);

// Makes the path a folder that only its owner can enter (the data folder holds the PIN hashes and
// the unsent sales). False when that could not be done.
bool makeOwnerOnlyFolder(const QString &path);

} // namespace vantro::db
