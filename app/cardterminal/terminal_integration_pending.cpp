// Until the card-terminal settings panel is built the till treats the terminal as not set up.
// The panel's helper replaces this file with the real check.
#include "cardterminal/terminal_integration.h"

namespace vantro {

bool checkNUEFTIntegration(StoreRegistry &) {
    return false;
}

} // namespace vantro
