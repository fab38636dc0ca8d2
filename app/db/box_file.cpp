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
    PosixBoxFile(const QString &path, int fd)
        : m_path(path)
        , m_fd(fd) {}
    ~PosixBoxFile() override { ::close(m_fd); }

    qint64 size() override {
        struct stat st;
        if (::fstat(m_fd, &st) != 0)
            fail("read");
        return st.st_size;
    }

    qint64 read(qint64 offset, char *data, qint64 count) override {
        qint64 done = 0;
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

private:
    [[noreturn]] void fail(const char *action) const {
        throw DbError(
            QStringLiteral("Could not %1 %2: %3")
                .arg(QLatin1StringView(action), m_path, QString::fromLocal8Bit(std::strerror(errno))));
    }

    QString m_path;
    int m_fd;
};

} // namespace

std::unique_ptr<BoxFile> openPosixBoxFile(const QString &path, bool truncate) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0644);
    if (fd < 0) {
        throw DbError(
            QStringLiteral("Could not open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    return std::make_unique<PosixBoxFile>(path, fd);
}

} // namespace vantro::db
