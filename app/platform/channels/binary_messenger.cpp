#include "platform/channels/binary_messenger.h"

#include <qcoro/qcorosignal.h>

namespace vantro {

namespace {
// One pending reply: the handler may answer synchronously or later, so the value is kept until
// the awaiting side looks at it.
class PendingReply : public QObject {
    Q_OBJECT
public:
    bool done = false;
    QByteArray value;
    void finish(const QByteArray &v) {
        if (done)
            return;
        done = true;
        value = v;
        Q_EMIT finished();
    }
Q_SIGNALS:
    void finished();
};
} // namespace

BinaryMessenger::BinaryMessenger(QObject *parent)
    : QObject(parent) {}

void BinaryMessenger::setMessageHandler(const QString &channel, Handler handler) {
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

bool BinaryMessenger::hasHandler(const QString &channel) const {
    return m_handlers.contains(channel);
}

QCoro::Task<std::optional<QByteArray>> BinaryMessenger::send(const QString &channel, QByteArray message) {
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd())
        co_return std::nullopt;
    auto pending = std::make_shared<PendingReply>();
    const Handler handler = it.value();
    handler(message, [pending](const QByteArray &reply) { pending->finish(reply); });
    if (!pending->done)
        co_await qCoro(pending.get(), &PendingReply::finished);
    co_return pending->value;
}

} // namespace vantro

#include "binary_messenger.moc"
