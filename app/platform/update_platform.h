// What updating the desktop program means on the machine it runs on: the machine's name, the key
// of its installer in the release document, how a downloaded installer is checked, and what
// "opening" a checked installer does.
//
// On this Linux build nothing downloaded is ever run: a checked installer is moved into the user's
// Downloads folder and the user is told where it is. A test injects the machine's names and the
// Downloads folder.
#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vantro {

// The release document's key for a machine. A Mac ("darwin") takes "macos" when its machine name
// is "arm64" and "macos-intel" for any other; every other system its own name, "-" and the machine
// name ("linux-x86_64"), so that it never takes another system's installer.
QString releaseEntryKey(const QString &system, const QString &machine);

// Whether `digest` is a SHA-256 digest (64 hex digits, either case) equal to the file's. A file that
// cannot be read matches nothing.
bool fileMatchesSha256(const QString &path, const QString &digest);

class UpdatePlatform {
public:
    virtual ~UpdatePlatform() = default;

    // The system's kernel name ("linux", "darwin") and the processor's machine name ("x86_64").
    virtual QString systemName() const = 0;
    virtual QString machineName() const = 0;
    QString entryKey() const { return releaseEntryKey(systemName(), machineName()); }

    // Hands a checked installer to the user; gives where the user finds it now. Throws Error when
    // that fails (the file then stays where it was).
    virtual QCoro::Task<QString> openInstaller(QString checkedPath) = 0;
};

class DesktopUpdatePlatform final : public UpdatePlatform {
public:
    // Empty values are this machine's: QSysInfo's kernel type and processor architecture, and the
    // user's Downloads folder.
    explicit DesktopUpdatePlatform(QString downloadsFolder = {}, QString machine = {}, QString system = {});

    QString systemName() const override { return m_system; }
    QString machineName() const override { return m_machine; }
    // Moves the file into the Downloads folder (made when missing) under its own name, or with
    // " (2)", " (3)", ... before the extension when a file of that name is there already, so nothing
    // of the user's is replaced.
    QCoro::Task<QString> openInstaller(QString checkedPath) override;

private:
    QString m_downloads;
    QString m_machine;
    QString m_system;
};

// Checks the downloaded installer against the digest its release entry carries and hands it over.
// A file that does not match (or no digest) is deleted and nothing is opened: none.
QCoro::Task<std::optional<QString>> runInstaller(UpdatePlatform &platform, QString path, QString sha256);

} // namespace vantro
