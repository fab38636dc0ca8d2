/*
 * Replaces two print commands with shell scripts that exchange data with the test through files in
 * one temporary directory. The constructor writes the scripts and their default answers, and the
 * setters overwrite the answer files. A script reads its answer after any hold has ended, so a
 * test can still change it while a run waits. Results come back the same way, read from what the
 * scripts left behind.
 */
#include "support/fake_lp.h"

#include "usb_printer_bridge.h"

#include <QDir>
#include <QFile>

namespace vantro::test {

namespace {
// Paths are quoted for the shell; the temporary directory's name holds no single quote.
const char lpstatScript[] = R"sh(#!/bin/sh
PATH=/usr/bin:/bin
d='@DIR@'
printf '%s' "$LC_ALL" > "$d/lpstat.locale"
if [ -e "$d/hold" ]; then
  while [ ! -e "$d/released" ]; do sleep 0.02; done
fi
cat "$d/lpstat.out"
exit "$(cat "$d/lpstat.code")"
)sh";

// The last argument is taken as the file to print. It is copied under a temporary name and then
// renamed, so data appears only once it is whole. This comes before the hold, so a held job
// already shows in jobs().
const char lprScript[] = R"sh(#!/bin/sh
PATH=/usr/bin:/bin
d='@DIR@'
job=$(mktemp -d "$d/jobs/job.XXXXXX")
for a in "$@"; do printf '%s\n' "$a"; done > "$job/args"
for a in "$@"; do last=$a; done
cp "$last" "$job/data.part" && mv "$job/data.part" "$job/data"
if [ -e "$d/hold" ]; then
  while [ ! -e "$d/released" ]; do sleep 0.02; done
fi
cat "$d/lpr.out"
cat "$d/lpr.err" >&2
exit "$(cat "$d/lpr.code")"
)sh";
} // namespace

FakeLp::FakeLp() {
    QDir(dir()).mkpath(QStringLiteral("jobs"));
    for (const auto &[name, script] : {std::pair{"lpstat", lpstatScript}, std::pair{"lpr", lprScript}}) {
        const QString tool = QString::fromLatin1(name);
        writeFile(tool, QByteArray(script).replace("@DIR@", QFile::encodeName(dir())));
        // A newly written file has no execute bit, and without it the scripts could not be
        // started.
        QFile::setPermissions(m_dir.filePath(tool), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    setLpstat({});
    setLpr({}, {}, 0);
}

FakeLp::~FakeLp() {
    release();
}

PrintTools FakeLp::tools() const {
    PrintTools tools;
    tools.lpstat = m_dir.filePath(QStringLiteral("lpstat"));
    tools.lpr = m_dir.filePath(QStringLiteral("lpr"));
    return tools;
}

// Empty bytes still create the file. holdJobs() and release() rely on this, as the scripts only
// test that it exists.
void FakeLp::writeFile(const QString &name, const QByteArray &bytes) const {
    QFile file(m_dir.filePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

void FakeLp::setLpstat(const QByteArray &output, int exitCode) {
    writeFile(QStringLiteral("lpstat.out"), output);
    writeFile(QStringLiteral("lpstat.code"), QByteArray::number(exitCode));
}

QString FakeLp::lpstatLocale() const {
    QFile file(m_dir.filePath(QStringLiteral("lpstat.locale")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void FakeLp::setLpr(const QByteArray &output, const QByteArray &error, int exitCode) {
    writeFile(QStringLiteral("lpr.out"), output);
    writeFile(QStringLiteral("lpr.err"), error);
    writeFile(QStringLiteral("lpr.code"), QByteArray::number(exitCode));
}

void FakeLp::holdJobs() {
    writeFile(QStringLiteral("hold"), {});
}

void FakeLp::release() {
    writeFile(QStringLiteral("released"), {});
}

void FakeLp::hide(const QString &tool) {
    QFile::remove(m_dir.filePath(tool));
}

QList<FakeLp::Job> FakeLp::jobs() const {
    QList<Job> jobs;
    const QDir root(m_dir.filePath(QStringLiteral("jobs")));
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        Job job;
        QFile args(root.filePath(name + QStringLiteral("/args")));
        QFile data(root.filePath(name + QStringLiteral("/data")));
        if (!args.open(QIODevice::ReadOnly) || !data.open(QIODevice::ReadOnly))
            continue; // still being written
        // Skipping empty parts drops the piece after the final newline, so two lines give two
        // entries; an empty argument is dropped too.
        job.arguments = QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts);
        job.data = data.readAll();
        jobs.append(job);
    }
    return jobs;
}

} // namespace vantro::test
