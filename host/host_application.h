// The host program: creates the application and the main window, registers the platform services
// and the USB printer bridge, then runs the App's entry routine on the first turn of the loop.
#pragma once

namespace vantro {

int runHost(int argc, char **argv);

} // namespace vantro
