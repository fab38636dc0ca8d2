// The failures of the card-terminal transports. Each carries the exact text that the client logs.
#pragma once

#include "platform/errors.h"

namespace vantro {

// No reply within the time-out.
class TimeoutError : public Error {
public:
    using Error::Error;
};

// A request on a client that cannot take one (closed, or already waiting for a reply).
class StateError : public Error {
public:
    using Error::Error;
};

// The WebSocket connection failed or broke while a request waited.
class WebSocketError : public Error {
public:
    using Error::Error;
};

} // namespace vantro
