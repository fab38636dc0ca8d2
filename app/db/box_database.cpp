#include "db/box_database.h"

#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace vantro::db {

BoxDatabase::BoxDatabase()
    : m_opener(openPosixBoxFile) {}

BoxDatabase::~BoxDatabase() {
    closeAll();
}

void BoxDatabase::setDirectory(const QString &path) {
    m_directory = path;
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
    return m_directory;
}

std::shared_ptr<BoxBase> BoxDatabase::openBase(const QString &name, std::type_index kind, WriteSync sync) {
    const QString lower = normalizedName(name);
    if (auto it = m_open.find(lower); it != m_open.end()) {
        if (it->second->recordKind() != kind)
            throw DbError(QStringLiteral("Box %1 is already open for another record kind.").arg(lower));
        return it->second;
    }
    std::shared_ptr<BoxBase> box(new BoxBase(this, lower, kind, prepareDirectory(), sync));
    box->open();
    m_open.emplace(lower, box);
    return box;
}

std::vector<std::exception_ptr> BoxDatabase::openBoxes(const std::vector<BoxRequest> &requests) {
    std::vector<std::exception_ptr> errors(requests.size());
    std::vector<std::shared_ptr<BoxBase>> pending(requests.size());
    std::vector<std::pair<qint64, std::size_t>> bySize; // the largest files start first
    for (std::size_t i = 0; i < requests.size(); ++i) {
        try {
            const QString lower = normalizedName(requests[i].name);
            if (auto it = m_open.find(lower); it != m_open.end()) {
                if (it->second->recordKind() != requests[i].kind)
                    throw DbError(QStringLiteral("Box %1 is already open for another record kind.").arg(lower));
                continue;
            }
            for (std::size_t j = 0; j < i; ++j) {
                if (pending[j] && pending[j]->name() == lower)
                    throw DbError(QStringLiteral("Box %1 is asked for twice.").arg(lower));
            }
            pending[i].reset(new BoxBase(this, lower, requests[i].kind, prepareDirectory(), requests[i].sync));
            bySize.emplace_back(QFileInfo(pending[i]->m_paths.box).size(), i);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    }
    std::sort(bySize.begin(), bySize.end(), [](const auto &a, const auto &b) { return a.first > b.first; });

    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t n = next++; n < bySize.size(); n = next++) {
            const std::size_t i = bySize[n].second;
            try {
                pending[i]->open();
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    const std::size_t threads =
        std::min<std::size_t>(bySize.size(), std::max(1, QThread::idealThreadCount()));
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    for (std::thread &worker : workers)
        worker.join();

    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (pending[i] && !errors[i])
            m_open.emplace(pending[i]->name(), pending[i]);
    }
    return errors;
}

std::shared_ptr<BoxBase> BoxDatabase::findBase(const QString &name, std::type_index kind) const {
    const QString lower = normalizedName(name);
    auto it = m_open.find(lower);
    if (it == m_open.end())
        throw DbError(QStringLiteral("Box %1 is not open.").arg(lower));
    if (it->second->recordKind() != kind)
        throw DbError(QStringLiteral("Box %1 is open for another record kind.").arg(lower));
    return it->second;
}

bool BoxDatabase::isBoxOpen(const QString &name) const {
    return m_open.count(normalizedName(name)) != 0;
}

void BoxDatabase::forget(const BoxBase *box) {
    auto it = m_open.find(box->name());
    if (it != m_open.end() && it->second.get() == box)
        m_open.erase(it);
}

void BoxDatabase::deleteBoxFromDisk(const QString &name) {
    const QString lower = normalizedName(name);
    if (auto it = m_open.find(lower); it != m_open.end()) {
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

void BoxDatabase::closeAll() {
    std::vector<std::shared_ptr<BoxBase>> boxes;
    boxes.reserve(m_open.size());
    for (const auto &[name, box] : m_open)
        boxes.push_back(box);
    for (const auto &box : boxes)
        box->close();
}

} // namespace vantro::db
