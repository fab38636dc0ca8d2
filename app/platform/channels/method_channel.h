// A named channel that carries method calls with the standard method codec (method_codec.h).
// The host puts a handler on a channel name; the App awaits invoke(). A channel object is only a
// name and a messenger: it may be made anew for every call, and the handler stays registered on the
// messenger after the object that set it is gone.
#pragma once

#include "platform/channels/method_codec.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace vantro {

class BinaryMessenger;

// The answer slot of one call. Copies share the slot; the first answer is sent and later ones are
// dropped. A handler may answer at once or keep the result and answer later.
class MethodResult {
public:
    using Send = std::function<void(const QByteArray &reply)>;
    explicit MethodResult(Send send);

    void success(const QVariant &value = {}) const;
    void error(const QString &code, const QString &message = {}, const QVariant &details = {}) const;
    void notImplemented() const;
    bool answered() const;

private:
    void send(const QByteArray &reply) const;

    struct State;
    std::shared_ptr<State> m_state;
};

class MethodChannel {
public:
    using Handler = std::function<void(const MethodCall &call, MethodResult result)>;

    // The code of the error answer when no handler is registered for the channel.
    static constexpr const char *unavailableCode = "CHANNEL_UNAVAILABLE";
    // The code of the error answer for bytes that are not a well-formed call or answer.
    static constexpr const char *malformedCode = "MALFORMED_MESSAGE";

    // The messenger must outlive the channel and every call on it.
    MethodChannel(QString name, BinaryMessenger &messenger);

    const QString &name() const { return m_name; }

    // Host side: registers the handler of this channel name (an empty handler removes it).
    void setMethodCallHandler(Handler handler) const;

    // App side: calls a method and waits for its answer. Throws TypeError when the argument holds a
    // value the codec cannot carry.
    QCoro::Task<MethodResponse> invoke(QString method, QVariant arguments = {}) const;

private:
    QString m_name;
    BinaryMessenger *m_messenger;
};

} // namespace vantro
