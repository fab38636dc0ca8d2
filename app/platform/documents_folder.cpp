/*
 * Asks the host for the documents folder over a method channel and gives its path, or throws
 * Error.
 */
#include "platform/documents_folder.h"

#include "platform/channels/channel_names.h"
#include "platform/channels/method_channel.h"
#include "platform/errors.h"

namespace vantro {

QCoro::Task<QString> ChannelDocumentsFolder::path() {
    const MethodChannel channel(QString::fromLatin1(channels::standardDirs), m_messenger);
    const QString methodName = QStringLiteral("getDirectory");
    const QString folder = QStringLiteral("documents");
    const MethodResponse response = co_await channel.invoke(methodName, folder);
    const QString path = response.value.toString();
    // A successful answer without a path is refused too: a caller that appends "/name" to an empty
    // folder would end up at the file system's root.
    if (!response.isSuccess() || path.isEmpty())
        throw Error(QStringLiteral("The documents folder is not available: ") +
                    (response.message.isEmpty() ? response.code : response.message));
    co_return path;
}

} // namespace vantro
