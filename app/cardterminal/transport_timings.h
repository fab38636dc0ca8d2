// How long the card-terminal transports really wait. The time-out comes from the "nueft_timeout"
// setting and every error text names it; tests scale the real wait down instead of sleeping
// through a minute.
#pragma once

namespace vantro {

struct TransportTimings {
    double waitScale = 1.0; // real wait = time-out x waitScale
    // The longest the network check before an authorisation waits (never longer than the
    // "nueft_timeout" setting): a service that is there answers it at once, so a terminal that
    // lets it go unanswered this long counts as one that cannot be reached.
    int reachMs = 10000;
};

// The table the transports read at each request.
TransportTimings &transportTimings();

// The real wait for a time-out, never below zero.
int scaledWaitMs(int timeoutMs);

} // namespace vantro
