// Opens a web address in the system browser, or a mail link in the mail program. A test records
// the calls through the interface instead.
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace vantro {

class BinaryMessenger;

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the platform found a program for the address; false when it did not. A platform
    // that cannot take the request at all throws Error.
    virtual QCoro::Task<bool> launch(QString url) = 0;
};

// Asks the host over "vantro.url_launcher" ("launch" url).
class ChannelUrlOpener final : public UrlOpener {
public:
    // The messenger must outlive the opener.
    explicit ChannelUrlOpener(BinaryMessenger &messenger)
        : m_messenger(messenger) {}
    QCoro::Task<bool> launch(QString url) override;

private:
    BinaryMessenger &m_messenger;
};

} // namespace vantro
