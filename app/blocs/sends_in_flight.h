// The records whose back-end send is under way, one set for every store of a registry. Whoever
// sends a record that the upload passes also send (a pass, the sale completion, parking) claims it
// first, so the back end gets each accepted change once even when a pass runs beside the sale:
//
// - a pass takes only what nobody holds (tryClaim) and leaves the rest for a later pass;
// - the sale completion waits for a send already under way (claim) and then sends only what is
//   still unsynced.
//
// A claim leaves the set when its holder drops it, which is when its send ends: answered, refused,
// failed, or ended by the client's transfer time-out. The set goes with the registry, and with it
// any claim a send that never ended would keep; a claim dropped after that touches nothing.
#pragma once

#include <QSet>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vantro {

class SendsInFlight {
    struct Keys {
        QSet<QString> held;
    };

public:
    // One record held; movable, released when destroyed. An empty claim holds nothing.
    class Claim {
    public:
        Claim() = default;
        ~Claim() { release(); }
        Claim(Claim &&other) noexcept;
        Claim &operator=(Claim &&other) noexcept;
        Claim(const Claim &) = delete;
        Claim &operator=(const Claim &) = delete;

        bool held() const { return !m_key.isNull(); }
        void release();

    private:
        friend class SendsInFlight;
        Claim(std::weak_ptr<Keys> keys, QString key)
            : m_keys(std::move(keys))
            , m_key(std::move(key)) {}

        std::weak_ptr<Keys> m_keys;
        QString m_key;
    };

    SendsInFlight();
    SendsInFlight(const SendsInFlight &) = delete;
    SendsInFlight &operator=(const SendsInFlight &) = delete;

    // The record's claim, or an empty one when its send is under way already.
    Claim tryClaim(const QString &key);
    // The record's claim once no other send of it is under way. Waits at most as long as that send
    // can take, which the client's time limit bounds.
    QCoro::Task<Claim> claim(QString key);

    bool contains(const QString &key) const { return m_keys->held.contains(key); }
    qsizetype size() const { return m_keys->held.size(); }

private:
    std::shared_ptr<Keys> m_keys;
};

// A record's key in the set: its box and guid where it has one, else the stored object itself.
template <class R> QString inFlightKey(const QString &boxName, const R &record) {
    if constexpr (requires { record.guid; })
        if (record.guid && !record.guid->isEmpty())
            return boxName + QLatin1Char('/') + *record.guid;
    return boxName + QStringLiteral("/@") + QString::number(quintptr(&record), 16);
}

} // namespace vantro
