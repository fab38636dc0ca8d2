/*
 * Carries method calls over a BinaryMessenger by encoding them on the way out and decoding them on
 * the way in. invoke() sends an encoded call and awaits the bytes; on the host side the registered
 * lambda decodes them and runs the handler with a MethodResult, whose answer goes back through the
 * messenger's reply callback. Malformed bytes on either side become an error answer with
 * malformedCode rather than an exception.
 */
#include "platform/channels/method_channel.h"

#include "platform/channels/binary_messenger.h"
#include "platform/errors.h"

namespace vantro {

// Held behind a pointer, so the const methods can still change it.
struct MethodResult::State {
    Send send;
    bool answered = false;
};

MethodResult::MethodResult(Send send)
    : m_state(std::make_shared<State>()) {
    m_state->send = std::move(send);
}

void MethodResult::success(const QVariant &value) const {
    QByteArray reply;
    try {
        reply = encodeSuccess(value);
    } catch (const TypeError &e) {
        // A handler that answers with a value the codec cannot carry still answers.
        reply = encodeError(QString::fromLatin1(MethodChannel::malformedCode), e.message(), {});
    }
    send(reply);
}

void MethodResult::error(const QString &code, const QString &message, const QVariant &details) const {
    QByteArray reply;
    try {
        reply = encodeError(code, message, details);
    } catch (const TypeError &) {
        // Only the details can be refused here, so the code and message still reach the caller.
        reply = encodeError(code, message, {});
    }
    send(reply);
}

void MethodResult::notImplemented() const {
    send({});
}

bool MethodResult::answered() const {
    return m_state->answered;
}

void MethodResult::send(const QByteArray &reply) const {
    if (m_state->answered)
        return;
    // Set before the callback runs, so an answer given from inside it is dropped too.
    m_state->answered = true;
    // Drop the callback once used: it may hold the awaiting side's state.
    Send send = std::move(m_state->send);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly.
    m_state->send = nullptr;
    if (send)
        send(reply);
}

MethodChannel::MethodChannel(QString name, BinaryMessenger &messenger)
    : m_name(std::move(name))
    , m_messenger(&messenger) {}

void MethodChannel::setMethodCallHandler(Handler handler) const {
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        return;
    }
    m_messenger->setMessageHandler(
        m_name, [handler = std::move(handler)](const QByteArray &message, BinaryMessenger::Reply reply) {
            MethodResult result(std::move(reply));
            MethodCall call;
            try {
                call = decodeMethodCall(message);
            } catch (const FormatError &e) {
                // The handler is not run for a call that cannot be decoded, but the caller still
                // gets its answer.
                result.error(QString::fromLatin1(malformedCode), e.message());
                return;
            }
            handler(call, result);
        });
}

QCoro::Task<MethodResponse> MethodChannel::invoke(QString method, QVariant arguments) const {
    // Copy what the call needs before the first suspension: the channel object may be a temporary.
    const QString name = m_name;
    BinaryMessenger *messenger = m_messenger;
    QByteArray message = encodeMethodCall({std::move(method), std::move(arguments)});
    const std::optional<QByteArray> reply = co_await messenger->send(name, std::move(message));
    // No reply at all differs from an empty one, which decodeResponse() turns into NotImplemented.
    // A messenger destroyed during the wait also ends here.
    if (!reply)
        co_return MethodResponse::error(QString::fromLatin1(unavailableCode),
                                        QStringLiteral("No handler on channel ") + name);
    MethodResponse response;
    try {
        response = decodeResponse(*reply);
    } catch (const FormatError &e) {
        response = MethodResponse::error(QString::fromLatin1(malformedCode), e.message());
    }
    co_return response;
}

} // namespace vantro
