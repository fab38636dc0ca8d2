/*
 * Sends the address to the host as one "launch" call and turns the reply into a bool or a thrown
 * Error.
 */
#include "platform/url_opener.h"

#include "platform/channels/channel_names.h"
#include "platform/channels/method_channel.h"
#include "platform/errors.h"

namespace vantro {

QCoro::Task<bool> ChannelUrlOpener::launch(QString url) {
    const MethodChannel channel(QString::fromLatin1(channels::urlLauncher), m_messenger);
    const QString methodName = QStringLiteral("launch");
    const MethodResponse response = co_await channel.invoke(methodName, url);
    // The reply's code stands in when its message is empty, so the error still says something.
    if (!response.isSuccess())
        throw Error(QStringLiteral("Cannot launch ") + url + QStringLiteral(": ") +
                    (response.message.isEmpty() ? response.code : response.message));
    co_return response.value.toBool();
}

} // namespace vantro
