/*
 * Sends the title and name filters to the host over a method channel and turns its answer into a
 * path, nothing, or an Error.
 */
#include "platform/file_picker.h"

#include "platform/channels/channel_names.h"
#include "platform/channels/method_channel.h"
#include "platform/errors.h"

#include <QVariantMap>

namespace vantro {

QCoro::Task<std::optional<QString>> ChannelFilePicker::pickFile(QString title, QStringList nameFilters) {
    const MethodChannel channel(QString::fromLatin1(channels::filePicker), m_messenger);
    QVariantMap arguments{{QStringLiteral("title"), title}};
    // Without filters the key is left out of the arguments altogether.
    if (!nameFilters.isEmpty())
        arguments.insert(QStringLiteral("filters"), QVariant(QVariantList(nameFilters.begin(), nameFilters.end())));
    const QString methodName = QStringLiteral("pickFile");
    const MethodResponse response = co_await channel.invoke(methodName, arguments);
    if (!response.isSuccess())
        throw Error(QStringLiteral("The file picker is not available: ") +
                    (response.message.isEmpty() ? response.code : response.message));
    const QString path = response.value.toString();
    // A successful answer without a path means that nothing was chosen, which is kept apart from
    // the failure thrown above.
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

} // namespace vantro
