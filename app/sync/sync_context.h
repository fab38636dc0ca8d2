// The caller's place for the fetch, upload and clean-up routines: the store registry the routines
// look their stores up in (without listening), and the screen that started them, if any. Routines
// that work in steps stop between steps once that screen has gone.
//
// Cheap to copy; pass it by value into coroutines. The registry must outlive every routine that
// was handed it; the screen may go at any time.
#pragma once

#include <QObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

namespace vantro {

class StoreRegistry;

class SyncContext {
public:
    explicit SyncContext(StoreRegistry &stores, QObject *screen = nullptr)
        : m_stores(&stores)
        , m_screen(screen)
        , m_hasScreen(screen != nullptr) {}

    StoreRegistry &stores() const { return *m_stores; }

    // Whether the caller's screen is still there (always, for a caller without a screen).
    bool mounted() const { return !m_hasScreen || !m_screen.isNull(); }

    // From now on this context and its copies note the fetches that fail (their log texts), so a
    // caller can tell which of its reads failed; without it failures are only logged.
    void noteFailures() { m_failures = std::make_shared<QStringList>(); }
    // From now on the records its reads leave out as unreadable are added up for the caller, who
    // tells the user of them once (the loading page, at its end). Without it each read tells the
    // user of what it left out as it ends (retrieval_utility.h).
    void collectDropped() { m_dropped = std::make_shared<Dropped>(); }
    bool collectsDropped() const { return m_dropped != nullptr; }
    void noteFailure(const QString &text) const {
        if (m_failures)
            m_failures->append(text);
    }
    // The failures noted so far (none when they are not noted).
    qsizetype failureCount() const { return m_failures ? m_failures->size() : 0; }
    QStringList failures() const { return m_failures ? *m_failures : QStringList(); }
    // Records that a read left out as unreadable (HttpUtility::DroppedRecords), added up by the
    // kind's name in the order the kinds first came, while they are collected.
    using Dropped = QList<QPair<QString, qsizetype>>;
    void noteDropped(const QString &what, qsizetype count) const {
        if (!m_dropped || count <= 0)
            return;
        for (auto &entry : *m_dropped)
            if (entry.first == what) {
                entry.second += count;
                return;
            }
        m_dropped->append({what, count});
    }
    Dropped dropped() const { return m_dropped ? *m_dropped : Dropped(); }
    // How far a long routine has come within itself: `done` of `total` records. The caller's
    // screen shows it; a context without a listener tells nobody.
    using Progress = std::function<void(qsizetype done, qsizetype total)>;
    void setProgress(Progress progress) { m_progress = std::make_shared<const Progress>(std::move(progress)); }
    void reportProgress(qsizetype done, qsizetype total) const {
        if (m_progress && *m_progress && mounted())
            (*m_progress)(done, total);
    }

private:
    StoreRegistry *m_stores;
    QPointer<QObject> m_screen;
    bool m_hasScreen;
    std::shared_ptr<QStringList> m_failures;
    std::shared_ptr<Dropped> m_dropped;
    std::shared_ptr<const Progress> m_progress;
};

} // namespace vantro
