#pragma once

#include <QtGlobal>

namespace libtembraqt5 {
class TembraEvkSocket;
}

namespace tembratest {

// A TCP transport to a kit listening on 127.0.0.1 at `port`, not yet opened; `framed` when the
// kit frames its messages (as the simulator does).
libtembraqt5::TembraEvkSocket *loopbackSocket(quint16 port, bool framed = false);

// A port on loopback where nothing listens.
quint16 refusedLoopbackPort();

} // namespace tembratest
