// The range the network-printer discovery scans in place of the real interface's /24 prefix, for
// the demo and the tests: VANTRO_PRINTER_SUBNET, three dotted numbers of 0 to 255 ("127.0.0").
#pragma once

#include <QString>
#include <optional>

namespace vantro {

// None when the variable is not set, or is not such a range (logged).
std::optional<QString> printerSubnetFromEnvironment();

} // namespace vantro
