// Whether the card terminal is set up on this till: the loading screen fetches advices and starts
// the advice queue only then, and the payment screens use the terminal only then.
#pragma once

namespace vantro {

class StoreRegistry;

// True when each card-terminal setting is stored with a value. Never fails.
bool checkNUEFTIntegration(StoreRegistry &registry);

} // namespace vantro
