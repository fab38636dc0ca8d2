/*
 * Carries out the file operations of a box with POSIX calls. openPosixBoxFile() opens a descriptor
 * and hands it to a PosixBoxFile, which owns it until destroyed. Reads and writes pass their own
 * offsets, so threads share no file position. Errors are thrown with the system's reason at the
 * end of the text, and isDiskFullFailure() depends on that ending.
 */
#include "db/box_file.h"

#include "platform/errors.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantro::db {

namespace {

class PosixBoxFile final : public BoxFile {
public:
    PosixBoxFile(const QString &path, int fd, bool directory)
        : m_path(path)
        , m_fd(fd)
        , m_directory(directory) {}
    ~PosixBoxFile() override { ::close(m_fd); }

    qint64 size() override {
        struct stat st;
        if (::fstat(m_fd, &st) != 0)
            fail("read");
        return st.st_size;
    }

    qint64 read(qint64 offset, char *data, qint64 count) override {
        qint64 done = 0;
        // pread may give less than asked. With 60 bytes left and a count of 100, the first call
        // gives 60, the next gives 0 and the result is 60.
        while (done < count) {
            const ssize_t n = ::pread(m_fd, data + done, size_t(count - done), off_t(offset + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail("read");
            }
            if (n == 0)
                break;
            done += n;
        }
        return done;
    }

    void write(qint64 offset, const char *data, qint64 count) override {
        qint64 done = 0;
        while (done < count) {
            // May write a part, so the loop goes on from there. After a throw, the bytes already
            // written stay in the file.
            const ssize_t n = ::pwrite(m_fd, data + done, size_t(count - done), off_t(offset + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail("write");
            }
            done += n;
        }
    }

    void truncate(qint64 length) override {
        if (::ftruncate(m_fd, off_t(length)) != 0)
            fail("truncate");
    }

    void sync() override {
        // A directory needs fsync; for a file the data and its length are enough.
        while ((m_directory ? ::fsync(m_fd) : ::fdatasync(m_fd)) != 0) {
            // A flush broken off by a signal is started again.
            if (errno != EINTR)
                fail("flush");
        }
    }

private:
    // Reads errno, so it has to be called straight after the failed call.
    [[noreturn]] void fail(const char *action) const {
        throw DbError(
            QStringLiteral("Could not %1 %2: %3")
                .arg(QLatin1StringView(action), m_path, QString::fromLocal8Bit(std::strerror(errno))));
    }

    QString m_path;
    int m_fd;
    bool m_directory;
};

} // namespace

std::unique_ptr<BoxFile> openPosixBoxFile(const QString &path, FileMode mode) {
    const QByteArray name = QFile::encodeName(path);
    // Keeps the descriptor from passing to programs this process starts.
    int flags = O_CLOEXEC;
    switch (mode) {
    case FileMode::ReadWrite:
        flags |= O_RDWR | O_CREAT;
        break;
    case FileMode::Truncate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case FileMode::Directory:
        // Directories cannot be opened for writing, and O_DIRECTORY refuses a path that is
        // something else.
        flags |= O_RDONLY | O_DIRECTORY;
        break;
    }
    // The boxes hold PIN hashes and unsent sales: only their owner reads them.
    const int fd = ::open(name.constData(), flags, 0600);
    if (fd < 0) {
        throw DbError(
            QStringLiteral("Could not open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // A file that an earlier version made readable to every account is closed to them.
    if (mode != FileMode::Directory)
        ::fchmod(fd, 0600);
    return std::make_unique<PosixBoxFile>(path, fd, mode == FileMode::Directory);
}

bool isDiskFullFailure(const QString &failure) {
    for (const int reason : {ENOSPC, EDQUOT, EFBIG}) {
        // Compares words, not codes: "Could not write x: No space left on device" matches ENOSPC.
        // Text added after the reason, or a locale changed in between, would break the match.
        if (failure.endsWith(QString::fromLocal8Bit(std::strerror(reason))))
            return true;
    }
    return false;
}

} // namespace vantro::db
