#include "platform/file_opener.h"

#include "platform/channels/channel_names.h"
#include "platform/channels/method_channel.h"
#include "platform/errors.h"
#include "platform/log.h"
#include "platform/toasts.h"

namespace vantro {

QCoro::Task<> ChannelFileOpener::open(QString path) {
    const MethodChannel channel(QString::fromLatin1(channels::openFile), m_messenger);
    const QString methodName = QStringLiteral("open");
    const MethodResponse response = co_await channel.invoke(methodName, path);
    if (!response.isSuccess())
        throw Error(QStringLiteral("Cannot open ") + path + QStringLiteral(": ") +
                    (response.message.isEmpty() ? response.code : response.message));
    // A host that answers nothing in particular took the request.
    if (response.value.typeId() == QMetaType::Bool && !response.value.toBool()) {
        debugLog(QStringLiteral("No application opened ") + path);
        // Not a failure: the document is written, and only the viewing is left to the user.
        m_toasts.showToast(ToastStyle::success, QStringLiteral("Document saved"),
                           QStringLiteral("No application on this till opens it. It is saved at ") + path);
    }
}

} // namespace vantro
