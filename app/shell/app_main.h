// The App's one entry routine. The host calls it on the first turn of the event loop, after its
// platform services and the USB printer bridge are registered.
#pragma once

namespace vantro {

class Host;

void appMain(Host &host);

} // namespace vantro
