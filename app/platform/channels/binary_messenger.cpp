#include "platform/channels/binary_messenger.h"

#include <QPointer>
#include "platform/qt_waits.h"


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
// inside the handler's or the caller's stack. The call is queued on the reply object, which the
// awaiting side holds until it resumes, so it arrives also when the messenger goes in between.
void postReply(const std::shared_ptr<PendingReply> &pending, std::optional<QByteArray> value) {
    if (pending->posted)
        return;
    pending->posted = true;
    PendingReply *target = pending.get();
    QMetaObject::invokeMethod(
        target,
        [target, value = std::move(value)] {
            target->value = value;
            Q_EMIT target->finished();
        },
        Qt::QueuedConnection);
}
} // namespace

BinaryMessenger::BinaryMessenger(QObject *parent)
    : QObject(parent) {}

BinaryMessenger::~BinaryMessenger() {
    // Whoever still waits hears that there is no answer, rather than waiting for ever: a handler
    // that answers later finds the messenger gone and its answer is dropped.
    for (const std::weak_ptr<QObject> &weak : m_pending)
        if (const auto pending = std::static_pointer_cast<PendingReply>(weak.lock()))
            postReply(pending, std::nullopt);
}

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
    std::erase_if(m_pending, [](const std::weak_ptr<QObject> &p) { return p.expired(); });
    m_pending.push_back(pending);
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd()) {
        postReply(pending, std::nullopt);
    } else {
        // A copy: the handler may replace itself (or others) while it runs.
        const Handler handler = it.value();
        handler(message, [pending, self = QPointer<BinaryMessenger>(this)](const QByteArray &reply) {
            if (self)
                postReply(pending, reply);
        });
    }
    // Always queued, so the signal cannot fire before this await has connected to it.
    PendingReply *reply = pending.get();
    co_await nextSignal(reply, &PendingReply::finished);
    co_return pending->value;
}

} // namespace vantro

#include "binary_messenger.moc"
