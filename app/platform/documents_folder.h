// Where the till keeps the documents it shows: the user's documents folder. A test gives its own
// folder through the interface.
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace vantro {

class BinaryMessenger;

class DocumentsFolder {
public:
    virtual ~DocumentsFolder() = default;
    // The folder's path; throws Error when the platform cannot give one.
    virtual QCoro::Task<QString> path() = 0;
};

// Asks the host over "vantro.standard_dirs" ("getDirectory" "documents").
class ChannelDocumentsFolder final : public DocumentsFolder {
public:
    // The messenger must outlive the folder.
    explicit ChannelDocumentsFolder(BinaryMessenger &messenger)
        : m_messenger(messenger) {}
    QCoro::Task<QString> path() override;

private:
    BinaryMessenger &m_messenger;
};

} // namespace vantro
