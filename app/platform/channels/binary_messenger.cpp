#include "platform/channels/binary_messenger.h"

#include <QPointer>
#include <qcoro/qcorosignal.h>

namespace vantro {

namespace {
// One pending reply, given by the handler at once or later.
class PendingReply : public QObject {
    Q_OBJECT
public:
    std::optional<QByteArray> value;
    bool posted = false;
Q_SIGNALS:
    void finished();
};

// Hands the reply over on a turn of the event loop of its own, so the awaiting side never resumes
// inside the handler's or the caller's stack. The queued call holds the reply object, so the
// awaiting side may let go of it while it resumes; it is dropped with the messenger.
void postReply(QObject *context, const std::shared_ptr<PendingReply> &pending,
               std::optional<QByteArray> value) {
    if (!context || pending->posted)
        return;
    pending->posted = true;
    QMetaObject::invokeMethod(
        context,
        [pending, value = std::move(value)] {
            pending->value = value;
            Q_EMIT pending->finished();
        },
        Qt::QueuedConnection);
}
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
    auto pending = std::make_shared<PendingReply>();
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd()) {
        postReply(this, pending, std::nullopt);
    } else {
        // A copy: the handler may replace itself (or others) while it runs.
        const Handler handler = it.value();
        handler(message, [pending, self = QPointer<BinaryMessenger>(this)](const QByteArray &reply) {
            postReply(self, pending, reply);
        });
    }
    // Always queued, so the signal cannot fire before this await has connected to it.
    co_await qCoro(pending.get(), &PendingReply::finished);
    co_return pending->value;
}

} // namespace vantro

#include "binary_messenger.moc"
