#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace libtembraqt5 {
class TembraEvkSocket;
}

namespace tembratest {

// The kit's end of one TCP connection, on an ephemeral loopback port.
class TcpPeer
{
public:
    TcpPeer();

    quint16 port() const { return mServer.serverPort(); }
    QString portName() const;

    // Takes the next connection; false when none came.
    bool accept();

    // A transport opened to this peer and accepted here; nullptr (nothing left over) on failure.
    libtembraqt5::TembraEvkSocket *connectedSocket(bool framed = false);
    // The same for a transport of the caller's, pointed at this peer first.
    libtembraqt5::TembraEvkSocket *connectedSocket(std::unique_ptr<libtembraqt5::TembraEvkSocket> socket);

    void send(const QByteArray &bytes);

    // Everything received until `count` bytes arrived or `msecs` passed.
    QByteArray read(int count, int msecs);

    QTcpSocket *socket() const { return mSocket.get(); }

private:
    QTcpServer mServer;
    std::unique_ptr<QTcpSocket> mSocket;
};

} // namespace tembratest
