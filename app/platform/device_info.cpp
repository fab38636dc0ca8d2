/*
 * Gathers facts about the computer from Qt's system information and from files under a root
 * folder, as an ordered list of pairs. The small readers answer an empty text or an invalid
 * QVariant when a source gives nothing usable, so a missing figure does not stop the others. An
 * operating system version that does not parse throws instead, and DeviceInfo turns that
 * PlatformError into its one-entry list.
 */
#include "platform/device_info.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QThread>
#include <QVersionNumber>

namespace vantro {

namespace device_info_detail {

// A file that cannot be opened and a blank first line both come back as an empty text, which
// callers treat as "not published".
QString firstLine(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine()).trimmed();
}

// Vendors fill unused DMI fields with placeholders.
QString dmiText(const QDir &root, const char *name) {
    // The path has no leading slash because QDir::filePath returns an absolute path unchanged,
    // which would bypass root.
    const QString text = firstLine(root.filePath(QStringLiteral("sys/class/dmi/id/") + QLatin1String(name)));
    static const QStringList placeholders{QStringLiteral("None"), QStringLiteral("Not Specified"),
                                          QStringLiteral("Default string"),
                                          QStringLiteral("To be filled by O.E.M."),
                                          QStringLiteral("System Product Name")};
    return placeholders.contains(text) ? QString() : text;
}

// "MemTotal:  16314112 kB" in bytes.
QVariant memorySize(const QDir &root) {
    QFile file(root.filePath(QStringLiteral("proc/meminfo")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    while (!file.atEnd()) {
        // simplified() squeezes the padding to single spaces, so the figure is always the second
        // part: 16314112 kB becomes 16705650688 bytes.
        const QString line = QString::fromLatin1(file.readLine()).simplified();
        if (!line.startsWith(QLatin1String("MemTotal:")))
            continue;
        const QStringList parts = line.split(u' ');
        bool ok = false;
        const qint64 kilobytes = parts.value(1).toLongLong(&ok);
        if (ok && kilobytes > 0)
            return qint64(kilobytes * 1024);
    }
    return {};
}

// The highest frequency of the first processor in Hz, from cpufreq (kHz) or /proc/cpuinfo (MHz).
QVariant cpuFrequency(const QDir &root) {
    bool ok = false;
    const qint64 kilohertz =
        firstLine(root.filePath(QStringLiteral("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")))
            .toLongLong(&ok);
    if (ok && kilohertz > 0)
        return qint64(kilohertz * 1000);
    QFile file(root.filePath(QStringLiteral("proc/cpuinfo")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    while (!file.atEnd()) {
        const QString line = QString::fromLatin1(file.readLine());
        if (!line.startsWith(QLatin1String("cpu MHz")))
            continue;
        const double megahertz = line.section(u':', 1).trimmed().toDouble(&ok);
        // The conversion to an integer cuts off the fraction, so adding 0.5 rounds to the nearest
        // Hz.
        if (ok && megahertz > 0)
            return qint64(megahertz * 1e6 + 0.5);
        // Only the first "cpu MHz" line counts; if its figure is unusable, the result is null and
        // later processors are not tried.
        break;
    }
    return {};
}

QVariant machineId(const QDir &root) {
    for (const char *path : {"etc/machine-id", "var/lib/dbus/machine-id"}) {
        const QString id = firstLine(root.filePath(QLatin1String(path)));
        if (!id.isEmpty())
            return id;
    }
    return {};
}

} // namespace device_info_detail

// A key that is present with a null value gives the same invalid QVariant as a key that is absent.
QVariant deviceFact(const DeviceFacts &facts, const QString &key) {
    for (const auto &[name, value] : facts) {
        if (name == key)
            return value;
    }
    return {};
}

DeviceFacts readLinuxDeviceFacts(const LinuxDeviceFactFiles &files) {
    using namespace device_info_detail;
    const QDir root(files.root);
    // Parsing stops at the first part that is not a number: "22.04" gives 22 and 4, and the absent
    // patch number reads as 0. A text with no leading number gives a null version.
    const QVersionNumber version = QVersionNumber::fromString(QSysInfo::productVersion());
    if (version.isNull())
        throw PlatformError(QStringLiteral("The operating system's version is unknown: ") +
                            QSysInfo::productVersion());
    const QString host = QSysInfo::machineHostName();
    const QString model = dmiText(root, "product_name");
    QString modelName = dmiText(root, "product_version");
    if (modelName.isEmpty())
        modelName = model;
    QString kernelVersion = firstLine(root.filePath(QStringLiteral("proc/sys/kernel/version")));
    if (kernelVersion.isEmpty())
        kernelVersion = QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion();
    return {
        {QStringLiteral("computerName"), host},
        {QStringLiteral("hostName"), host},
        {QStringLiteral("arch"), QSysInfo::currentCpuArchitecture()},
        {QStringLiteral("model"), model},
        {QStringLiteral("modelName"), modelName},
        {QStringLiteral("kernelVersion"), kernelVersion},
        {QStringLiteral("majorVersion"), version.majorVersion()},
        {QStringLiteral("minorVersion"), version.minorVersion()},
        {QStringLiteral("patchVersion"), version.microVersion()},
        {QStringLiteral("osRelease"), QSysInfo::kernelVersion()},
        {QStringLiteral("activeCPUs"), QThread::idealThreadCount()},
        {QStringLiteral("memorySize"), memorySize(root)},
        {QStringLiteral("cpuFrequency"), cpuFrequency(root)},
        {QStringLiteral("systemGUID"), machineId(root)},
    };
}

QCoro::Task<DeviceFacts> LinuxDeviceInfoService::deviceFacts() {
    // The facts are stored only after a complete reading, so a call that throws leaves nothing
    // behind and the next call reads again.
    if (!m_facts)
        m_facts = readLinuxDeviceFacts(m_files);
    // Hands out a copy, as the caller may move from its result while the kept facts must stay
    // whole.
    co_return DeviceFacts(*m_facts);
}

DeviceFacts DeviceInfo::errorFacts() {
    return {{QStringLiteral("Error:"), QStringLiteral("Failed to get platform version.")}};
}

QCoro::Task<DeviceFacts> DeviceInfo::getDeviceInfo() {
    std::optional<DeviceFacts> facts;
    // A platform error leaves the optional empty, and that is what selects the error list below.
    try {
        facts = co_await m_service.deviceFacts();
    } catch (const PlatformError &) {
    }
    co_return facts ? std::move(*facts) : errorFacts();
}

} // namespace vantro
