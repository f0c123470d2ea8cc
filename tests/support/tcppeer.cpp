/*
 * Plays the kit's side of a TCP link on an ephemeral loopback port. The constructor listens, and
 * connectedSocket opens a library transport at portName and accepts it here. send and read then
 * exchange bytes over the accepted socket with blocking waits, so they need a successful accept
 * first.
 */
#include "tcppeer.h"

#include "loopbacksocket.h"
#include "tembraevksocket.h"

#include <QDeadlineTimer>
#include <QHostAddress>

namespace tembratest {

TcpPeer::TcpPeer()
{
    mServer.listen(QHostAddress::LocalHost, 0);
}

QString TcpPeer::portName() const
{
    return QStringLiteral("127.0.0.1:%1").arg(mServer.serverPort());
}

bool TcpPeer::accept()
{
    if (!mServer.hasPendingConnections() && !mServer.waitForNewConnection(30000))
        return false;
    // nextPendingConnection can return null; mSocket is then empty and accept reports false.
    mSocket.reset(mServer.nextPendingConnection());
    return mSocket != nullptr;
}

libtembraqt5::TembraEvkSocket *TcpPeer::connectedSocket(bool framed)
{
    return connectedSocket(std::unique_ptr<libtembraqt5::TembraEvkSocket>(loopbackSocket(port(), framed)));
}

libtembraqt5::TembraEvkSocket *TcpPeer::connectedSocket(std::unique_ptr<libtembraqt5::TembraEvkSocket> socket)
{
    socket->setPortName(portName());
    if (!socket->open() || !accept())
        return nullptr;
    // The transport is handed to the caller only on success; on failure the unique_ptr deletes it.
    return socket.release();
}

void TcpPeer::send(const QByteArray &bytes)
{
    // All of it on its way before the call returns: a test may then wait without its events.
    mSocket->write(bytes);
    while (mSocket->bytesToWrite() > 0 && mSocket->waitForBytesWritten(30000)) {
    }
}

QByteArray TcpPeer::read(int count, int msecs)
{
    QByteArray out;
    QDeadlineTimer deadline(msecs);
    while ((count < 0 || out.size() < count) && !deadline.hasExpired()) {
        if (mSocket->bytesAvailable() == 0)
            mSocket->waitForReadyRead(10);
        out.append(mSocket->readAll());
    }
    return out;
}

} // namespace tembratest
