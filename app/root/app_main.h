// The App's one entry routine. The host calls it on the first turn of the event loop, after its
// platform services and the USB printer bridge are registered.
#pragma once

#include "db/box_file.h"
#include "net/flavor.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace vantro {

class Host;

void appMain(Host &host);

// The environment variable that names the data folder in place of the application-data folder
// (tests and the demo).
inline constexpr const char *kDataFolderVariable = "VANTRO_DATA_DIR";

// VANTRO_DATA_DIR when set, else the application-data folder.
QString dataFolder();

// When TZ is unset, sets it to the system's zone file, so the C library reads the zone once
// instead of checking the file again for every local date-time. Returns whether it set TZ.
bool useSystemZoneFile();

struct AppOptions {
    Flavor flavor = Flavor::production;
    QString dataFolder; // empty: dataFolder()
    db::BoxFileOpener boxFileOpener; // none: the files on disk (tests put failing files in place)
};

// What appMain runs, in this order: the console handler of uncaught errors, the zone, the
// database folder, the 41 encoders, the local analytics and crash-report layers (the host's core
// service started, crash reporting and performance collection switched on where they answer), the
// flavour and the window title, then the root component, which opens the boxes. Completes once the
// root component is in the main window.
QCoro::Task<> startApp(Host &host, AppOptions options);

} // namespace vantro
