#pragma once

#include "kitprofile.h"
#include "receivedmessage.h"
#include "simfaults.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QVector>

#include <array>
#include <deque>
#include <memory>
#include <random>

class QTcpServer;
class QTimer;

namespace tembrasim {

class KitInfoServer;
class PtyEndpoint;
class SceneGenerator;
class SimLink;
class TcpLink;

// A software evaluation kit. Runs in the thread that creates it, on that thread's event loop (use
// it from there only); serves one TCP client at a time (closing others at once while it is
// connected) and/or a pseudo-terminal, answers register
// requests, streams frames of a seeded scene, and can be told to misbehave. Tests start it on
// 127.0.0.1 port 0 or on a pty and inspect it.
class KitSimulator : public QObject
{
    Q_OBJECT

public:
    explicit KitSimulator(QObject *parent = nullptr);
    ~KitSimulator() override;

    // The frame rates the frame timer keeps to: one frame in 100 s up to one a millisecond.
    static constexpr double kMinFps = 0.01;
    static constexpr double kMaxFps = 1000;

    // Identity registers and frame size; resets the registers and the scene.
    bool setProfile(const QString &name);
    void setProfile(const KitProfile &profile);
    KitProfile profile() const { return mProfile; }
    void setFps(double fps); // the frame rate at divider 1
    double fps() const { return mFps; } // within kMinFps to kMaxFps
    void setSeed(quint32 seed); // restarts the scene
    void setFaults(const SimFaults &faults);
    SimFaults faults() const { return mFaults; }
    void setHostname(const QString &hostname);

    // Endpoints. Only the address given is bound; port 0 picks a free one.
    bool listenTcp(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    QHostAddress tcpAddress() const;
    quint16 tcpPort() const;
    QString tcpErrorString() const; // why listenTcp failed
    QString tcpHostPort() const; // "127.0.0.1:PORT", as a TCP transport is named
    static QString hostPortText(const QHostAddress &address, quint16 port); // IPv6 in brackets
    bool openPty(const QString &linkPath = QString(), QString *error = nullptr);
    QString ptyDevicePath() const;
    bool listenHttp(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    QHostAddress httpAddress() const;
    quint16 httpPort() const;
    int httpRequestCount() const;
    void close();

    bool hasTcpClient() const;
    bool hasPtyClient() const;
    void disconnectTcpClient();

    // Registers, as the kit holds them.
    int registerValue(int address) const;
    // Stores a value as a WREG would, with its effect (B1 streams, B4 divides), but sends no reply.
    void setRegisterValue(int address, int value);
    bool isStreaming() const;
    int divider() const;
    double framePeriodMs() const;

    // Every message received, in order, with its arrival time.
    QVector<ReceivedMessage> receivedMessages() const { return mReceived; }
    QVector<ReceivedMessage> receivedMessages(libtembraqt5::EvkCommand command) const;
    void clearReceivedMessages() { mReceived.clear(); }
    // Every byte received, from all clients, as it came (before parsing).
    QByteArray receivedBytes() const { return mReceivedBytes; }
    void clearReceivedBytes() { mReceivedBytes.clear(); }
    qint64 elapsedNs() const { return mClock.nsecsElapsed(); }

    int framesSent() const { return mFramesSent; }
    // Sends n frames to every connected client now, streaming or not.
    void sendFrames(int count);
    // An OVEN or HOST message with a command number and a value.
    void sendSmartDeviceMessage(libtembraqt5::EvkCommand command, int cmd, int value);
    // Raw bytes to every connected client, behind what is queued.
    void sendBytes(const QByteArray &bytes);

signals:
    void messageReceived(const tembrasim::ReceivedMessage &message);
    void frameSent(int frameNumber);
    void tcpClientConnected();
    void tcpClientDisconnected();
    void ptyClientOpened();
    void ptyClientClosed();

private:
    struct PendingRequest
    {
        qint64 dueNs;
        SimLink *link;
        libtembraqt5::EvkCommand command;
        QByteArray data;
    };

    void handleNewTcpConnection();
    void refuseTcpClients();
    void handleTcpDisconnected();
    void handleRequest(SimLink *link, libtembraqt5::EvkCommand command, const QByteArray &data);
    void handleDelayedRequests();
    void dropDelayed(SimLink *link);
    void processRequest(SimLink *link, libtembraqt5::EvkCommand command, const QByteArray &data);
    void applyRegister(int address);
    void reply(SimLink *link, libtembraqt5::EvkCommand command, const QByteArray &data);
    void sendMessage(SimLink *link, const QByteArray &message);
    void sendFrame();
    void updateStreaming();
    void handleFrameTimer();
    void resetRegisters();
    QByteArray nextFramePayload();
    QList<SimLink *> connectedLinks() const;

    KitProfile mProfile;
    double mFps = 30;
    quint32 mSeed = 1;
    SimFaults mFaults;
    std::array<quint8, 256> mRegisters{};

    QElapsedTimer mClock;
    QVector<ReceivedMessage> mReceived;
    QByteArray mReceivedBytes;
    std::deque<PendingRequest> mDelayed;
    QTimer *mDelayTimer;

    QTcpServer *mTcpServer;
    TcpLink *mTcpLink = nullptr;
    PtyEndpoint *mPty = nullptr;
    KitInfoServer *mInfoServer;

    std::unique_ptr<SceneGenerator> mScene;
    std::mt19937 mRandom;
    QTimer *mFrameTimer;
    qint64 mNextFrameNs = 0;
    int mFramesSent = 0;
    int mFramesMade = 0;
};

} // namespace tembrasim
