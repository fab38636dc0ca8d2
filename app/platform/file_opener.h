// Opens a file in the system's default application for its type. A test records the calls
// through the interface instead.
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace vantro {

class BinaryMessenger;
class ToastService;

class FileOpener {
public:
    virtual ~FileOpener() = default;
    // Completes once the platform has taken the request; a platform that cannot take the request
    // at all throws Error. When no application opens the file, the user is told where it is (the
    // file stays written) and the request completes.
    virtual QCoro::Task<> open(QString path) = 0;
};

// Asks the host over "vantro.open_file" ("open" path); the host answers whether an application
// took the file. None did: logged, and an error toast names the file's path.
class ChannelFileOpener final : public FileOpener {
public:
    // The messenger and the toasts must outlive the opener.
    ChannelFileOpener(BinaryMessenger &messenger, ToastService &toasts)
        : m_messenger(messenger)
        , m_toasts(toasts) {}
    QCoro::Task<> open(QString path) override;

private:
    BinaryMessenger &m_messenger;
    ToastService &m_toasts;
};

} // namespace vantro
