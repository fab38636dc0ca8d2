// Stand-ins for the documents folder and the file opener.
#pragma once

#include "platform/documents_folder.h"
#include "platform/errors.h"
#include "platform/file_opener.h"

#include <QFile>
#include <QStringList>

namespace vantro::test {

class FixedDocumentsFolder final : public DocumentsFolder {
public:
    explicit FixedDocumentsFolder(QString path)
        : m_path(std::move(path)) {}
    // A copy: the task's promise moves from the value it is given.
    QCoro::Task<QString> path() override { co_return QString(m_path); }

private:
    QString m_path;
};

// Records each opened path and the file's contents at that moment.
class RecordingFileOpener final : public FileOpener {
public:
    QCoro::Task<> open(QString path) override {
        opened << path;
        QFile file(path);
        contentsWhenOpened << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        if (!failure.isEmpty())
            throw Error(failure);
        co_return;
    }

    QStringList opened;
    QList<QByteArray> contentsWhenOpened;
    QString failure;
};

} // namespace vantro::test
