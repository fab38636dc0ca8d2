// The facts of the computer the till runs on, for the loading screen and the support details.
//
// DeviceInfoService is the platform's device-information service; LinuxDeviceInfoService reads
// them from QSysInfo, /proc, /sys and the machine id and keeps them after the first reading.
// DeviceInfo is what the App asks: the facts, or the one-entry error map when the service reports
// a platform error. Tests hand DeviceInfo a fake service.
#pragma once

#include "platform/errors.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

namespace vantro {

// Key and value pairs in their fixed order (a map would sort them).
using DeviceFacts = QList<std::pair<QString, QVariant>>;

// The value under key, or an invalid QVariant when the facts have no such key.
QVariant deviceFact(const DeviceFacts &facts, const QString &key);

// The service could not read what it must (the operating system's version).
class PlatformError : public Error {
public:
    using Error::Error;
};

class DeviceInfoService {
public:
    virtual ~DeviceInfoService() = default;
    // Throws PlatformError when the platform cannot give the facts.
    virtual QCoro::Task<DeviceFacts> deviceFacts() = 0;
};

// Where the Linux facts are read from; tests point root at a folder of their own.
struct LinuxDeviceFactFiles {
    QString root = QStringLiteral("/");
};

// The 14 facts, in order: computerName, hostName, arch, model, modelName, kernelVersion,
// majorVersion, minorVersion, patchVersion, osRelease, activeCPUs, memorySize (bytes),
// cpuFrequency (Hz) and systemGUID. A figure that the machine does not publish (a virtual machine
// has no processor frequency) is null, as is an unknown machine id. Throws PlatformError when the
// operating system's version cannot be read.
DeviceFacts readLinuxDeviceFacts(const LinuxDeviceFactFiles &files = {});

class LinuxDeviceInfoService final : public DeviceInfoService {
public:
    explicit LinuxDeviceInfoService(LinuxDeviceFactFiles files = {})
        : m_files(std::move(files)) {}
    QCoro::Task<DeviceFacts> deviceFacts() override;

private:
    LinuxDeviceFactFiles m_files;
    std::optional<DeviceFacts> m_facts;
};

class DeviceInfo {
public:
    // The service must outlive this object.
    explicit DeviceInfo(DeviceInfoService &service)
        : m_service(service) {}

    // The facts, or {"Error:": "Failed to get platform version."} on a platform error; any other
    // error reaches the caller.
    QCoro::Task<DeviceFacts> getDeviceInfo();

    static DeviceFacts errorFacts();

private:
    DeviceInfoService &m_service;
};

} // namespace vantro
