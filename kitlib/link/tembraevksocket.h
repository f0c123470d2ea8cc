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

    // The connection state and the last error as of the socket's last state change; safe from
    // any thread.
    QAbstractSocket::SocketState getSocketState() const;
    QAbstractSocket::SocketError getSocketError() const;
    // The host and port that open took from the port name; read after open, in open's thread.
    QString getHost() const { return mHost; }
    quint16 getPort() const { return mPort; }

    // False: the kit streams bare frames, which are wrapped into frame messages here. Safe from
    // any thread; a change takes effect at the next chunk.
    bool isUsbHeader() const { return mIsUsbHeader; }
    void setUsbHeader(bool isUsbHeader) { mIsUsbHeader = isUsbHeader; }

    // Ends the connection check; from any thread, the timer is stopped in its own.
    void stopConnectionCheck();

    void close() override;
    void handleReadyRead() override;
    void handleWriteRequest(QByteArray dataOut) override;
    void handleTembraEvkStateChanged(libtembraqt5::TembraEvkState newState) override;

    static constexpr int kConnectTimeoutMs = 1000;
    static constexpr int kConnectionCheckIntervalMs = 100;

signals:
    // A tick of the connection check: every kConnectionCheckIntervalMs from construction until
    // stopConnectionCheck, emitted in the transport's thread. Whoever watches the connection
    // reads getSocketState on it; the transport does not act on a dropped connection itself.
    void connectionCheckDue();

protected:
    bool flushWrites(int msecs) override;

private:
    void updateSocketState();
    // Bytes the system holds that the peer has not acknowledged yet; 0 where it cannot tell.
    int unacknowledgedBytes() const;

    QTimer *mTimer;
    QTcpSocket *mSocket;
    QString mHost;
    quint16 mPort = 0;
    std::atomic<bool> mIsUsbHeader{false};
    QString mPortName;

    BareFrameWrapper mBareFrames;
    bool mLastChunkWasBare = false;
    std::atomic<int> mSocketState{QAbstractSocket::UnconnectedState};
    std::atomic<int> mSocketError{QAbstractSocket::UnknownSocketError};
    std::atomic<bool> mIsSocketOpen{false};
};

} // namespace libtembraqt5
