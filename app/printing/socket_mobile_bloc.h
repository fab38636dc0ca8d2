// The scans of a connected handheld scanner service, apart from the keyboard-wedge input that the
// screens read themselves. Screens that take scans listen to it while they are open and read the
// newest scan (the last) when it holds any. Nothing on this platform delivers such scans, so the
// list stays empty for the whole run.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

namespace vantro {

struct StoreServices;

// One decoded scan: the data and the symbology the scanner named.
struct DecodedScan {
    QString data;
    QString symbology;
    bool operator==(const DecodedScan &) const = default;
};

class SocketMobileBloc : public QObject {
    Q_OBJECT
public:
    SocketMobileBloc() = default;
    // For the store registry; the store needs none of its services.
    explicit SocketMobileBloc(const StoreServices &);

    bool isConnected() const { return m_connected; }
    // A copy: changing it leaves the store as it is.
    QList<DecodedScan> scannedData() const { return m_scans; }
    bool hasScannedData() const { return !m_scans.isEmpty(); }

    // Completes at once; may be called any number of times.
    QCoro::Task<> close();
    // close(), then the listeners are let go.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    bool m_connected = false;
    QList<DecodedScan> m_scans; // oldest first
};

} // namespace vantro
