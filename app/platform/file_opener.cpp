#include "platform/file_opener.h"

#include "platform/channels/channel_names.h"
#include "platform/channels/method_channel.h"
#include "platform/errors.h"

namespace vantro {

QCoro::Task<> ChannelFileOpener::open(QString path) {
    const MethodChannel channel(QString::fromLatin1(channels::openFile), m_messenger);
    const QString methodName = QStringLiteral("open");
    const MethodResponse response = co_await channel.invoke(methodName, path);
    if (!response.isSuccess())
        throw Error(QStringLiteral("Cannot open ") + path + QStringLiteral(": ") +
                    (response.message.isEmpty() ? response.code : response.message));
}

} // namespace vantro
