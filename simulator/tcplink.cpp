/*
 * Adapts a connected QTcpSocket to SimLink: arriving bytes feed the receive machine, writes go
 * into the socket, and its unsent bytes count as backlog.
 */
#include "tcplink.h"

#include <QTcpSocket>

namespace tembrasim {

TcpLink::TcpLink(QTcpSocket *socket, QObject *parent) : SimLink(LinkKind::TCP, parent), mSocket(socket)
{
    mSocket->setParent(this);
    // LowDelayOption disables Nagle's algorithm so that short replies leave at once.
    mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(mSocket, &QTcpSocket::readyRead, this, &TcpLink::readPending);
    connect(mSocket, &QTcpSocket::disconnected, this, &TcpLink::disconnected);
}

bool TcpLink::isClientConnected() const
{
    return mSocket->state() == QAbstractSocket::ConnectedState;
}

qint64 TcpLink::writeToDevice(const char *data, qint64 size)
{
    const qint64 written = mSocket->write(data, size);
    // Flush pushes the bytes out without waiting for the event loop.
    mSocket->flush();
    return written;
}

qint64 TcpLink::deviceBacklog() const
{
    return mSocket->bytesToWrite();
}

void TcpLink::readPending()
{
    const QByteArray bytes = mSocket->readAll();
    if (!bytes.isEmpty())
        handleBytesReceived(bytes);
}

} // namespace tembrasim
