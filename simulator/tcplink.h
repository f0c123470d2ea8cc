#pragma once

#include "simlink.h"

class QTcpSocket;

namespace tembrasim {

// The simulated kit's end of one TCP connection.
class TcpLink : public SimLink
{
    Q_OBJECT

public:
    // Takes ownership of the connected socket.
    explicit TcpLink(QTcpSocket *socket, QObject *parent = nullptr);

    bool isClientConnected() const override;
    QTcpSocket *socket() const { return mSocket; }
    // Takes in what arrived before the owner connected to requestReceived.
    void readPending();

signals:
    void disconnected();

protected:
    qint64 writeToDevice(const char *data, qint64 size) override;
    qint64 deviceBacklog() const override;

private:
    QTcpSocket *mSocket;
};

} // namespace tembrasim
