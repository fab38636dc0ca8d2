// The folder of a bench world that lives for the whole run and is never destroyed: the folder goes
// when the application ends, so that a run leaves none behind.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <vector>

namespace vantro::bench {

class RunFolder {
public:
    // In the current directory (the disk the run starts from), named from name.
    explicit RunFolder(const QString &name)
        : m_dir(new QTemporaryDir(QDir::currentPath() + u'/' + name + QStringLiteral("-XXXXXX"))) {
        static const bool removedAtTheEnd = (qAddPostRoutine(&removeAll), true);
        (void)removedAtTheEnd;
        folders().push_back(m_dir);
    }

    QString path() const { return m_dir->path(); }

private:
    static std::vector<QTemporaryDir *> &folders() {
        static std::vector<QTemporaryDir *> all;
        return all;
    }
    static void removeAll() {
        for (QTemporaryDir *dir : folders())
            delete dir;
        folders().clear();
    }

    QTemporaryDir *m_dir;
};

} // namespace vantro::bench
