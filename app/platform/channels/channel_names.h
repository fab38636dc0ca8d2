// The names of the channels between the App and the host, and what each answers. The host puts one
// handler on each; the App calls them only by these names.
//
// "vantro.usb"              USB printer bridge: "getPrinters" (no argument) -> list of maps
//                           {guid, description, type "usb", status "online"|"offline"};
//                           "printReceipt" {printerId: text, commands: byte array} -> null once the
//                           print system has taken the job; errors "INVALID_ARGUMENTS" (also for an
//                           empty queue name, one that starts with "-" or holds a control
//                           character), "PRINT_FAILED", "PRINT_UNCONFIRMED" (the print system has
//                           not taken the job within the bridge's wait; details {job: text});
//                           "printOutcome" {job: text} -> null once that job has printed after all;
//                           errors "PRINT_STOPPED" (stopped at its limit: it will not print),
//                           "PRINT_FAILED", "UNKNOWN_JOB" (not known, or its outcome already
//                           given), "INVALID_ARGUMENTS". Answered when the job has ended.
// "vantro.crypto"           not implemented (cryptography is done in process).
// "vantro.desktop_updater"  not implemented (the update check works without it).
// "vantro.device_info"      "getDeviceInfo" -> map computerName, hostName, arch, model, modelName,
//                           kernelVersion, majorVersion, minorVersion, patchVersion, osRelease,
//                           activeCPUs, memorySize, cpuFrequency, systemGUID (null when unknown);
//                           error "PLATFORM_ERROR" when the system's version cannot be read.
// "vantro.file_picker"      "pickFile" {title?, filters?: list of name filters} -> path or null;
//                           "saveFile" {title?, fileName?} -> path or null (null: the user cancelled).
// "vantro.analytics"        every method -> null; the App's local analytics layer keeps the events.
// "vantro.core"             every method -> null (start-up of the reporting services).
// "vantro.crash_reports"    every method -> null; the App's local crash-report layer keeps them.
// "vantro.bluetooth_le"     every method -> error "UNAVAILABLE".
// "vantro.thermal_printer"  not implemented (receipt printers are reached over TCP or "vantro.usb").
// "vantro.geolocation"      every method -> error "UNAVAILABLE".
// "vantro.open_file"        "open" path -> bool (opened with the default application).
// "vantro.package_info"     "getPackageInfo" -> {appName, packageName, version}.
// "vantro.standard_dirs"    "getDirectory" "documents"|"temporary"|"applicationSupport" -> path;
//                           another name -> error "INVALID_ARGUMENTS".
// "vantro.url_launcher"     "launch" url text -> bool (opened by the system's default handler).
//
// Any other method of a channel gets the not-implemented answer.
#pragma once

namespace vantro::channels {

inline constexpr const char *usb = "vantro.usb";
inline constexpr const char *crypto = "vantro.crypto";
inline constexpr const char *desktopUpdater = "vantro.desktop_updater";
inline constexpr const char *deviceInfo = "vantro.device_info";
inline constexpr const char *filePicker = "vantro.file_picker";
inline constexpr const char *analytics = "vantro.analytics";
inline constexpr const char *core = "vantro.core";
inline constexpr const char *crashReports = "vantro.crash_reports";
inline constexpr const char *bluetoothLe = "vantro.bluetooth_le";
inline constexpr const char *thermalPrinter = "vantro.thermal_printer";
inline constexpr const char *geolocation = "vantro.geolocation";
inline constexpr const char *openFile = "vantro.open_file";
inline constexpr const char *packageInfo = "vantro.package_info";
inline constexpr const char *standardDirs = "vantro.standard_dirs";
inline constexpr const char *urlLauncher = "vantro.url_launcher";

} // namespace vantro::channels
