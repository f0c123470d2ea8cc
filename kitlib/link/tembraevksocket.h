#pragma once

#include "bareframewrapper.h"
#include "tembradevice.h"

#include <QTcpSocket>
#include <QTimer>

#include <atomic>

namespace libtembraqt5 {

// A kit reached over TCP; the port name is "host:port".
class TembraEvkSocket : public TembraDevice
{
    Q_OBJECT

public:
    explicit TembraEvkSocket(QObject *parent = nullptr);

    bool isOpen() const override;
    bool open() override;
    QString getPortName() const override;
    void setPortName(QString portName) override;

    // The connection state as of the socket's last state change; safe from any thread.
    QAbstractSocket::SocketState getSocketState() const;

    void close() override;
    void handleReadyRead() override;
    void handleWriteRequest(QByteArray dataOut) override;
    void handleTembraEvkStateChanged(libtembraqt5::TembraEvkState newState) override;

    static constexpr int kConnectTimeoutMs = 1000;

    QTimer *mTimer;
    QTcpSocket *mSocket;
    QString mHost;
    quint16 mPort = 0;
    // False: the kit streams bare frames, which are wrapped into frame messages here.
    std::atomic<bool> mIsUsbHeader{false};
    QString mPortName;

protected:
    bool flushWrites(int msecs) override;

private:
    void updateSocketState();

    BareFrameWrapper mBareFrames;
    bool mLastChunkWasBare = false;
    std::atomic<int> mSocketState{QAbstractSocket::UnconnectedState};
    std::atomic<bool> mIsSocketOpen{false};
};

} // namespace libtembraqt5
