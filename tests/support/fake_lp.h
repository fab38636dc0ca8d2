// Stand-ins for the print system's `lpstat` and `lpr`: shell scripts in a temporary directory that
// is put first on PATH while the object lives (PATH is restored afterwards).
//
// The fake lpstat prints the set output, writes its LC_ALL to a file and exits with the set status.
// The fake lpr records each job in a folder of its own (its arguments, one a line, and a copy of the
// file it was given), optionally waits until release() is called, then prints the set output and
// error text and exits with the set status.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vantro::test {

class FakeLp {
public:
    FakeLp();
    ~FakeLp();
    FakeLp(const FakeLp &) = delete;
    FakeLp &operator=(const FakeLp &) = delete;

    QString dir() const { return m_dir.path(); }

    void setLpstat(const QByteArray &output, int exitCode = 0);
    // The LC_ALL that the last lpstat run saw; empty before any run.
    QString lpstatLocale() const;

    void setLpr(const QByteArray &output, const QByteArray &error, int exitCode);
    // Makes the next jobs wait for release().
    void holdJobs();
    void release();

    // Removes the fake tool and takes every other folder off PATH, so that the tool is not found at
    // all (the other fake still runs).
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
    QByteArray m_oldPath;
};

} // namespace vantro::test
