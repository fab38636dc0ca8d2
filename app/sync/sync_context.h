// The caller's place for the fetch, upload and clean-up routines: the store registry the routines
// look their stores up in (without listening), and the screen that started them, if any. Routines
// that work in steps stop between steps once that screen has gone.
//
// Cheap to copy; pass it by value into coroutines. The registry must outlive every routine that
// was handed it; the screen may go at any time.
#pragma once

#include <QObject>
#include <QPointer>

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

private:
    StoreRegistry *m_stores;
    QPointer<QObject> m_screen;
    bool m_hasScreen;
};

} // namespace vantro
