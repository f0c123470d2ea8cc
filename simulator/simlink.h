#pragma once

#include "receivedmessage.h"

#include <QByteArray>
#include <QObject>

#include <random>

class QTimer;

namespace tembrasim {

class KitRequestParser;

// One byte stream between the simulated kit and a client. Owns the stream's receive machine and
// its single output queue: whole messages go in, so a reply never lands inside a frame message.
class SimLink : public QObject
{
    Q_OBJECT

public:
    SimLink(LinkKind kind, QObject *parent = nullptr);
    ~SimLink() override;

    LinkKind kind() const { return mKind; }
    virtual bool isClientConnected() const = 0;

    // Queue bytes (whole messages) behind everything queued before.
    void send(const QByteArray &bytes);
    // Drop what has not been written yet (the client went away).
    void clearOutput();
    qint64 pendingBytes() const;

    // Write in random chunks of 1 to 64 bytes, one chunk per event-loop turn.
    void setSplitWrites(bool split, quint32 seed);

signals:
    void bytesReceived(const QByteArray &bytes);
    void requestReceived(libtembraqt5::EvkCommand command, const QByteArray &data);

protected:
    // Hands bytes read from the client to the receive machine.
    void handleBytesReceived(const QByteArray &bytes);
    // Writes what the device takes now; returns the bytes taken, 0 when it would block, -1 on error.
    virtual qint64 writeToDevice(const char *data, qint64 size) = 0;
    // Bytes the device itself still holds unsent.
    virtual qint64 deviceBacklog() const { return 0; }
    // The device can take more: call after a would-block.
    void pump();

private:
    void schedulePump();

    LinkKind mKind;
    KitRequestParser *mParser;
    QByteArray mOut;
    QTimer *mPumpTimer;
    bool mSplit = false;
    std::mt19937 mRandom;
};

} // namespace tembrasim
