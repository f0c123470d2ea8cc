#include "loopbacksocket.h"

#include "tembraevksocket.h"

#include <QHostAddress>
#include <QTcpServer>

namespace tembratest {

libtembraqt5::TembraEvkSocket *loopbackSocket(quint16 port, bool framed)
{
    auto *socket = new libtembraqt5::TembraEvkSocket;
    socket->setPortName(QStringLiteral("127.0.0.1:%1").arg(port));
    socket->setUsbHeader(framed);
    return socket;
}

quint16 refusedLoopbackPort()
{
    // The server closes when it goes out of scope, leaving the port it was given without a
    // listener.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace tembratest
