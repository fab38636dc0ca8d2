/*
 * Opens, tracks and closes the box files of one directory, keeping the open boxes in m_open under
 * their lower-cased names. A box gets there by one of three paths: openBase() opens it on the
 * calling thread, openBoxes() shares a set among threads and waits, and openBoxesInBackground()
 * leaves a set to workers until awaitBackground() or openingFinished() moves the boxes over.
 * m_open has no lock, and boxes are added to it on the calling thread, so these calls belong on
 * one thread. The functions near the end find, mark and create the kept copies under recovery/.
 */
#include "db/box_database.h"

#include "db/box_format.h"
#include "platform/errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#include <sys/stat.h>

namespace vantro::db {

BoxDatabase::BoxDatabase()
    : m_opener(openPosixBoxFile) {}

// The boxes of a background opening. A box is opened by whoever claims it first: a worker, or the
// event loop's thread when it asks for the box before a worker got to it.
struct BoxDatabase::Background {
    std::vector<std::shared_ptr<BoxBase>> boxes; // per request; null when refused before opening
    // Written by the thread that claimed the box, before done is set; others read an entry after
    // seeing done under the mutex or after joining the workers.
    std::vector<std::exception_ptr> errors;
    // A plain array, since atomics cannot be moved as a vector may need.
    std::unique_ptr<std::atomic<bool>[]> claimed;
    std::vector<char> done;         // under mutex
    std::vector<char> taken;        // the event loop's thread only: handed out through box() already
    std::vector<std::size_t> order; // the largest files first
    // A position in order, not a box index.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::size_t left = 0; // under mutex
    std::mutex mutex;
    std::condition_variable finished;
    std::function<void()> whenDone;
    std::vector<std::thread> workers;

    // Opens box i unless the opening is being called off; false when someone else claimed it.
    bool openOne(std::size_t i) {
        // The exchange reads and sets in one step, so of two threads reaching the same box just
        // one sees false and opens it.
        if (claimed[i].exchange(true))
            return false;
        try {
            // Checked after the claim, so a box called off still gets an error and is still
            // counted out of left. An opening that has already begun runs to its end.
            if (stop)
                throw DbError(QStringLiteral("Box %1 was closed before it opened.").arg(boxes[i]->name()));
            boxes[i]->open();
        } catch (...) {
            errors[i] = std::current_exception();
        }
        bool last = false;
        {
            // Setting done under the mutex makes the box and its error visible to a thread waiting
            // in awaitBackground(), and lets exactly one thread see left reach 0.
            const std::lock_guard<std::mutex> hold(mutex);
            done[i] = 1;
            last = --left == 0;
        }
        finished.notify_all();
        // Runs on whichever thread finished the last box, which is the asking thread when
        // awaitBackground() opened it. On a worker the callback must not call openingFinished(),
        // since the thread would then join itself.
        if (last && whenDone)
            whenDone();
        return true;
    }
};

BoxDatabase::~BoxDatabase() {
    // Must come before the members go: workers still use the Background, and boxes were given a
    // pointer to this database.
    closeAll();
}

void BoxDatabase::setDirectory(const QString &path) {
    m_directory = path;
    // Paths are built by adding a slash and a name, so "/data/boxes//" becomes "/data/boxes"; the
    // root "/" keeps its one character.
    while (m_directory.size() > 1 && m_directory.endsWith(u'/'))
        m_directory.chop(1);
}

void BoxDatabase::registerAdapter(std::shared_ptr<const TypeAdapter> adapter) {
    m_registry.registerAdapter(std::move(adapter));
}

void BoxDatabase::setFileOpener(BoxFileOpener opener) {
    m_opener = std::move(opener);
}

void BoxDatabase::setBeforeLock(std::function<void(const QString &)> hook) {
    m_beforeLock = std::move(hook);
}

QString BoxDatabase::normalizedName(const QString &name) {
    QString lower = name;
    // Other letters stay as they are, whatever the locale: "KASSE-Ä" becomes "kasse-Ä". Keys of
    // m_open and file names both use this form, so a change here would lose track of existing
    // files.
    for (QChar &c : lower) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return lower;
}

QString BoxDatabase::prepareDirectory() const {
    if (m_directory.isEmpty())
        throw DbError(QStringLiteral("No directory has been set for the box files."));
    if (!QDir().mkpath(m_directory))
        throw DbError(QStringLiteral("Could not create the directory %1.").arg(m_directory));
    // Also a folder made by an earlier version, open to every account, is closed here.
    makeOwnerOnlyFolder(m_directory);
    return m_directory;
}

std::shared_ptr<BoxBase> BoxDatabase::openBase(const QString &name, std::type_index kind, WriteSync sync) {
    const QString lower = normalizedName(name);
    // A failed background opening throws here once. It is marked as taken by then, so the next
    // call for that name finds nothing to wait for and tries a fresh opening.
    if (!m_open.count(lower))
        awaitBackground(lower);
    if (auto it = m_open.find(lower); it != m_open.end()) {
        // Also covers a box that awaitBackground() has just added, as that function does not
        // compare kinds.
        if (it->second->recordKind() != kind)
            throw DbError(QStringLiteral("Box %1 is already open for another record kind.").arg(lower));
        return it->second;
    }
    std::shared_ptr<BoxBase> box(new BoxBase(this, lower, kind, prepareDirectory(), sync));
    // Opened before it is entered, so a throw leaves m_open without the box.
    box->open();
    m_open.emplace(lower, box);
    return box;
}

// Makes the boxes of the requests that are not open yet, refusing a kind that does not match an
// open box and a name asked for twice; gives the indexes of the boxes made, the largest files first.
std::vector<std::size_t> BoxDatabase::prepareBoxes(const std::vector<BoxRequest> &requests,
                                                   std::vector<std::shared_ptr<BoxBase>> &pending,
                                                   std::vector<std::exception_ptr> &errors) {
    std::vector<std::pair<qint64, std::size_t>> bySize;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        try {
            const QString lower = normalizedName(requests[i].name);
            if (auto it = m_open.find(lower); it != m_open.end()) {
                if (it->second->recordKind() != requests[i].kind)
                    throw DbError(
                        QStringLiteral("Box %1 is already open for another record kind.").arg(lower));
                // Neither a box nor an error is left for this request, which the callers read as
                // open now.
                continue;
            }
            // For "Sales" followed by "sales" the first is made and the second gets the error. Two
            // box objects on one file must not open side by side.
            for (std::size_t j = 0; j < i; ++j) {
                if (pending[j] && pending[j]->name() == lower)
                    throw DbError(QStringLiteral("Box %1 is asked for twice.").arg(lower));
            }
            // Made but not opened yet: the callers open it on their threads. An error while making
            // it stays with this request and the others go on.
            pending[i].reset(
                new BoxBase(this, lower, requests[i].kind, prepareDirectory(), requests[i].sync));
            bySize.emplace_back(QFileInfo(pending[i]->m_paths.box).size(), i);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    }
    // Starting with the largest keeps a long opening from beginning last while the other threads
    // have run out of work. Sizes 10, 900 and 40 give the order 1, 2, 0; a file that does not
    // exist yet counts as 0.
    std::sort(bySize.begin(), bySize.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<std::size_t> order;
    order.reserve(bySize.size());
    for (const auto &entry : bySize)
        order.push_back(entry.second);
    return order;
}

std::vector<std::exception_ptr> BoxDatabase::openBoxes(const std::vector<BoxRequest> &requests) {
    // Takes the background boxes in first, so prepareBoxes() finds them in m_open and does not
    // make a second box for the same file.
    if (m_background)
        openingFinished();
    std::vector<std::exception_ptr> errors(requests.size());
    std::vector<std::shared_ptr<BoxBase>> pending(requests.size());
    const std::vector<std::size_t> order = prepareBoxes(requests, pending, errors);

    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // The increment gives each position to one thread, so no two threads touch the same
        // pending or errors entry and no lock is needed.
        for (std::size_t n = next++; n < order.size(); n = next++) {
            const std::size_t i = order[n];
            try {
                pending[i]->open();
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    // The calling thread is one of these: 5 boxes on 4 cores start 3 workers and the caller does
    // the rest. With nothing to open, none are started and work() returns at once.
    const std::size_t threads = std::min<std::size_t>(order.size(), std::max(1, QThread::idealThreadCount()));
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    for (std::thread &worker : workers)
        worker.join();

    // After the joins, so m_open is filled by one thread and the workers' errors can be read.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (pending[i] && !errors[i])
            m_open.emplace(pending[i]->name(), pending[i]);
    }
    return errors;
}

void BoxDatabase::openBoxesInBackground(const std::vector<BoxRequest> &requests,
                                        std::function<void()> whenDone) {
    if (m_background)
        throw DbError(QStringLiteral("Boxes are being opened in the background already."));
    auto background = std::make_unique<Background>();
    Background &b = *background;
    b.boxes.resize(requests.size());
    b.errors.resize(requests.size());
    b.order = prepareBoxes(requests, b.boxes, b.errors);
    b.claimed = std::make_unique<std::atomic<bool>[]>(requests.size());
    // Requests without a box of their own, refused or open already, count as done from the start;
    // just those in order are set back to 0 and counted in left.
    b.done.assign(requests.size(), 1);
    b.taken.assign(requests.size(), 0);
    for (const std::size_t i : b.order)
        b.done[i] = 0;
    b.left = b.order.size();
    b.whenDone = std::move(whenDone);
    // Moves the pointer, not the object, so b stays valid. Workers refer to it until
    // openingFinished() has joined them.
    m_background = std::move(background);
    // With no worker to report the end, the callback runs here, before this call returns. The
    // results still wait for openingFinished().
    if (b.order.empty()) {
        if (b.whenDone)
            b.whenDone();
        return;
    }
    const auto work = [&b] {
        for (std::size_t n = b.next++; n < b.order.size(); n = b.next++)
            b.openOne(b.order[n]);
    };
    // The caller returns at once and does not help, so even a single box needs a worker.
    const std::size_t threads =
        std::min<std::size_t>(b.order.size(), std::max(1, QThread::idealThreadCount()));
    for (std::size_t t = 0; t < threads; ++t)
        b.workers.emplace_back(work);
}

// Const because findBase() is; it still moves the box into m_open, which is mutable for this.
std::shared_ptr<BoxBase> BoxDatabase::awaitBackground(const QString &lower) const {
    if (!m_background)
        return nullptr;
    Background &b = *m_background;
    for (std::size_t i = 0; i < b.boxes.size(); ++i) {
        if (!b.boxes[i] || b.taken[i] || b.boxes[i]->name() != lower)
            continue;
        // Not begun yet: this thread opens it rather than wait for the others before it.
        if (!b.openOne(i)) {
            // Another thread holds the claim. The predicate looks at this box alone, as finished
            // is signalled after each box.
            std::unique_lock<std::mutex> hold(b.mutex);
            b.finished.wait(hold, [&] { return b.done[i] != 0; });
        }
        // Set before the error is thrown, so a failure is thrown once here. openingFinished()
        // still lists it.
        b.taken[i] = 1;
        if (b.errors[i])
            std::rethrow_exception(b.errors[i]);
        m_open.emplace(lower, b.boxes[i]);
        return b.boxes[i];
    }
    return nullptr;
}

// Empties m_background before joining, so a new background opening can follow. The errors are in
// the order of the requests, not of opening.
std::vector<std::exception_ptr> BoxDatabase::openingFinished() {
    if (!m_background)
        return {};
    std::unique_ptr<Background> background = std::move(m_background);
    for (std::thread &worker : background->workers)
        worker.join();
    for (std::size_t i = 0; i < background->boxes.size(); ++i) {
        // A box handed out earlier is in m_open already or has been closed since; adding it again
        // could list a closed box as open.
        if (background->boxes[i] && !background->errors[i] && !background->taken[i])
            m_open.emplace(background->boxes[i]->name(), background->boxes[i]);
    }
    return background->errors;
}

std::shared_ptr<BoxBase> BoxDatabase::findBase(const QString &name, std::type_index kind) const {
    const QString lower = normalizedName(name);
    auto it = m_open.find(lower);
    // The lookup is repeated because awaitBackground() adds the box to m_open. If the opening
    // failed, its own error passes through instead of "not open".
    if (it == m_open.end() && awaitBackground(lower))
        it = m_open.find(lower);
    if (it == m_open.end())
        throw DbError(QStringLiteral("Box %1 is not open.").arg(lower));
    if (it->second->recordKind() != kind)
        throw DbError(QStringLiteral("Box %1 is open for another record kind.").arg(lower));
    return it->second;
}

bool BoxDatabase::isBoxOpen(const QString &name) const {
    // Does not wait: a box still opening in the background counts as not open until it is taken
    // in.
    return m_open.count(normalizedName(name)) != 0;
}

void BoxDatabase::forget(const BoxBase *box) {
    auto it = m_open.find(box->name());
    // The pointer is compared too, so a box that never got into m_open cannot remove an open one
    // of the same name.
    if (it != m_open.end() && it->second.get() == box)
        m_open.erase(it);
}

void BoxDatabase::deleteBoxFromDisk(const QString &name) {
    const QString lower = normalizedName(name);
    if (!m_open.count(lower)) {
        try {
            awaitBackground(lower);
        } catch (...) {
            // A box that failed to open still has its files deleted.
        }
    }
    if (auto it = m_open.find(lower); it != m_open.end()) {
        // This copy keeps the box alive for the lines below, even when closing it drops the entry
        // in m_open.
        const std::shared_ptr<BoxBase> box = it->second;
        box->close();
        QFile::remove(box->m_paths.box);
        return;
    }
    if (m_directory.isEmpty())
        throw DbError(QStringLiteral("No directory has been set for the box files."));
    const BoxPaths files(m_directory, lower);
    for (const QString &path : {files.box, files.compaction, files.lock}) {
        if (QFile::exists(path))
            QFile::remove(path);
    }
}

std::vector<BoxCut> BoxDatabase::takeCuts() {
    std::vector<BoxCut> cuts;
    for (const auto &[name, box] : m_open) {
        // The exchange empties m_cut as it is read, so a second call does not give the same cut
        // again.
        if (box->m_cut)
            cuts.push_back(*std::exchange(box->m_cut, std::nullopt));
    }
    return cuts;
}

bool BoxDatabase::hasKeptCopy(const QString &name) const {
    if (m_directory.isEmpty())
        return false;
    const QString lower = normalizedName(name);
    // Held while the folder is listed, so a second caller waits for the answer instead of listing
    // it too.
    const std::lock_guard<std::mutex> guard(m_keptCopiesMutex);
    const auto known = m_keptCopies.find(lower);
    if (known != m_keptCopies.end())
        return known->second;
    const bool kept = !unreadKeptCopies(m_directory, lower).empty();
    m_keptCopies.emplace(lower, kept);
    return kept;
}

namespace box_database_detail {
QString markerOf(const QString &folder, const QString &name, const char *extension) {
    return folder + u'/' + name + QLatin1StringView(extension);
}
} // namespace box_database_detail

std::vector<KeptCopy> unreadKeptCopies(const QString &dataFolder, const QString &name) {
    using box_database_detail::markerOf;
    std::vector<KeptCopy> copies;
    const QDir recovery(dataFolder + QStringLiteral("/recovery"));
    if (dataFolder.isEmpty() || !recovery.exists())
        return copies;
    const QString file = name + QLatin1StringView(format::kBoxFileExtension);
    // The folders are named after the time, so their names sort oldest first.
    for (const QString &entry : recovery.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = recovery.filePath(entry);
        if (!QFileInfo::exists(folder + u'/' + file) ||
            QFileInfo::exists(markerOf(folder, name, format::kReadBackMarkerExtension)))
            continue;
        // The marker belongs to one box. In a folder with the files of two boxes, a marker for the
        // first makes that one a copy, while the second is passed over.
        const bool moved = QFileInfo::exists(markerOf(folder, name, format::kMovedMarkerExtension));
        // A cut keeps its one box alone in a folder of its own.
        if (!moved && QDir(folder).entryList({QStringLiteral("*") + QLatin1StringView(format::kBoxFileExtension)},
                                             QDir::Files).size() != 1)
            continue;
        copies.push_back(KeptCopy{folder + u'/' + file, moved});
    }
    return copies;
}

namespace box_database_detail {
void writeMarker(const QString &path, const QString &text) {
    QFile marker(path);
    // Truncating lets a copy be marked again. unreadKeptCopies() looks at whether the marker
    // exists, not at its text.
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate) || marker.write(text.toUtf8()) < 0)
        throw DbError(QStringLiteral("Could not write %1: %2").arg(path, marker.errorString()));
}
} // namespace box_database_detail

void markKeptCopyRead(const KeptCopy &copy, const QString &summary) {
    const QFileInfo file(copy.path);
    // completeBaseName() drops only what follows the last dot, so dots within a box name stay.
    box_database_detail::writeMarker(
        box_database_detail::markerOf(file.absolutePath(), file.completeBaseName(), format::kReadBackMarkerExtension),
        summary + u'\n');
}

void markMovedWhole(const QString &folder, const QString &name) {
    box_database_detail::writeMarker(box_database_detail::markerOf(folder, name, format::kMovedMarkerExtension),
                                     QStringLiteral("moved whole by a recovery\n"));
}

QString newRecoveryFolder(const QString &dataFolder) {
    const QString recovery = dataFolder + QStringLiteral("/recovery");
    if (!QDir().mkpath(recovery))
        throw DbError(QStringLiteral("Cannot create the recovery folder ") + recovery);
    makeOwnerOnlyFolder(recovery);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    // Boxes open side by side on worker threads: a folder is this call's only when this call made
    // it, so two cuts in the same second never share one.
    for (int n = 1;; ++n) {
        // The first try is the bare stamp, then the stamp with _2, _3 and so on.
        const QString folder = recovery + u'/' + stamp + (n == 1 ? QString() : u'_' + QString::number(n));
        // mkdir makes the folder or fails with EEXIST in one step; checking first and creating
        // afterwards would let two threads take the same one.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0) {
            makeOwnerOnlyFolder(folder);
            return folder;
        }
        // errno is copied before the string calls below can change it. Errors other than EEXIST
        // end the loop, which would otherwise never stop.
        if (const int error = errno; error != EEXIST)
            throw DbError(QStringLiteral("Cannot create the recovery folder %1: %2")
                              .arg(folder, QString::fromLocal8Bit(std::strerror(error))));
    }
}

bool makeOwnerOnlyFolder(const QString &path) {
    // The execute bit is what lets the owner enter the folder.
    return QFile::setPermissions(path,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void BoxDatabase::closeAll() {
    if (m_background) {
        // Boxes not begun yet then fail at once instead of being read, so the join waits only for
        // openings under way.
        m_background->stop = true;
        openingFinished();
    }
    // Closing works from a copy, because an erase by forget() during the loop would invalidate an
    // iterator into m_open.
    std::vector<std::shared_ptr<BoxBase>> boxes;
    boxes.reserve(m_open.size());
    for (const auto &[name, box] : m_open)
        boxes.push_back(box);
    for (const auto &box : boxes)
        box->close();
}

} // namespace vantro::db
