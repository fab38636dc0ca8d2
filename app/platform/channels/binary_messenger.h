// Carries encoded messages between the App and the host by channel name. The host registers one
// handler per channel; a handler answers through the reply callback, at once or later. An empty
// reply means the handler does not implement the method.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <qcoro/qcorotask.h>

namespace vantro {

class BinaryMessenger : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(const QByteArray &reply)>;
    using Handler = std::function<void(const QByteArray &message, Reply reply)>;

    explicit BinaryMessenger(QObject *parent = nullptr);
    ~BinaryMessenger() override;

    // Registers (or, with an empty handler, removes) the handler of a channel.
    void setMessageHandler(const QString &channel, Handler handler);
    bool hasHandler(const QString &channel) const;

    // Sends a message and waits for the reply; none when no handler is registered for the channel.
    // The reply (also that none) always arrives on a later turn of the event loop, also when the
    // handler answers at once, so the awaiting code never resumes inside this call or the handler.
    // When the messenger goes first, the waiting side hears that there is no reply; a reply given
    // after that is dropped.
    QCoro::Task<std::optional<QByteArray>> send(const QString &channel, QByteArray message);

private:
    QHash<QString, Handler> m_handlers;
    // The replies still awaited, so that none is left waiting when the messenger goes.
    std::vector<std::weak_ptr<QObject>> m_pending;
};

} // namespace vantro
