// Stand-ins for the print system's `lpstat` and `lpr`: shell scripts in a temporary directory. The
// bridge is pointed at them through tools(); PATH is left alone.
//
// The fake lpstat writes its LC_ALL to a file, optionally waits until release() is called, prints
// the set output and exits with the set status. The fake lpr records each job in a folder of its
// own (its arguments, one a line, and a copy of the file it was given), optionally waits until
// release() is called, then prints the set output and error text and exits with the set status.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vantro {
struct PrintTools;
}

namespace vantro::test {

class FakeLp {
public:
    FakeLp();
    ~FakeLp();
    FakeLp(const FakeLp &) = delete;
    FakeLp &operator=(const FakeLp &) = delete;

    QString dir() const { return m_dir.path(); }
    // The two fakes, with the usual exit grace.
    PrintTools tools() const;

    void setLpstat(const QByteArray &output, int exitCode = 0);
    // The LC_ALL that the last lpstat run saw; empty before any run.
    QString lpstatLocale() const;

    void setLpr(const QByteArray &output, const QByteArray &error, int exitCode);
    // Makes the next runs of both tools wait for release().
    void holdJobs();
    void release();

    // Removes the fake tool, so that it cannot be started at all (the other fake still runs).
    void hide(const QString &tool);

    struct Job {
        QStringList arguments;
        QByteArray data;
    };
    // The jobs that reached lpr so far, in no particular order.
    QList<Job> jobs() const;

private:
    void writeFile(const QString &name, const QByteArray &bytes) const;

    QTemporaryDir m_dir;
};

} // namespace vantro::test
