// Opens a file in the system's default application for its type. A test records the calls
// through the interface instead.
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace vantro {

class BinaryMessenger;

class FileOpener {
public:
    virtual ~FileOpener() = default;
    // Completes once the platform has taken the request. Whether an application was found is not
    // reported; a platform that cannot take the request at all throws Error.
    virtual QCoro::Task<> open(QString path) = 0;
};

// Asks the host over "vantro.open_file" ("open" path).
class ChannelFileOpener final : public FileOpener {
public:
    // The messenger must outlive the opener.
    explicit ChannelFileOpener(BinaryMessenger &messenger)
        : m_messenger(messenger) {}
    QCoro::Task<> open(QString path) override;

private:
    BinaryMessenger &m_messenger;
};

} // namespace vantro
