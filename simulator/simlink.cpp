/*
 * Queues outgoing bytes and hands them to the subclass's writeToDevice, whole or, in split mode,
 * as one random 1 to 64 byte chunk per event-loop turn; incoming bytes are re-emitted and parsed
 * into requests.
 */
#include "simlink.h"

#include "kitrequestparser.h"

#include <QTimer>

namespace tembrasim {

SimLink::SimLink(LinkKind kind, QObject *parent)
    : QObject(parent), mKind(kind), mParser(new KitRequestParser(this)), mPumpTimer(new QTimer(this))
{
    // A single-shot, zero-interval timer fires once on the next event-loop turn; schedulePump
    // leaves an active one alone, so turns never stack.
    mPumpTimer->setSingleShot(true);
    mPumpTimer->setInterval(0);
    connect(mPumpTimer, &QTimer::timeout, this, &SimLink::pump);
    connect(mParser, &KitRequestParser::requestReceived, this, &SimLink::requestReceived);
}

SimLink::~SimLink() = default;

void SimLink::send(const QByteArray &bytes)
{
    mOut.append(bytes);
    if (mSplit)
        schedulePump();
    else
        pump();
}

void SimLink::clearOutput()
{
    mOut.clear();
}

qint64 SimLink::pendingBytes() const
{
    // Counts the queue plus what the device itself still buffers.
    return mOut.size() + deviceBacklog();
}

void SimLink::setSplitWrites(bool split, quint32 seed)
{
    mSplit = split;
    // Reseeding makes the same seed give the same chunk sizes.
    mRandom.seed(seed);
}

void SimLink::handleBytesReceived(const QByteArray &bytes)
{
    emit bytesReceived(bytes);
    mParser->processNewDataPacket(bytes);
}

void SimLink::schedulePump()
{
    if (!mPumpTimer->isActive())
        mPumpTimer->start();
}

void SimLink::pump()
{
    // With no client the queue is kept for a later pump.
    if (mOut.isEmpty() || !isClientConnected())
        return;
    qint64 size = mOut.size();
    if (mSplit)
        size = qMin<qint64>(size, std::uniform_int_distribution<int>(1, 64)(mRandom));
    const qint64 written = writeToDevice(mOut.constData(), size);
    if (written > 0)
        mOut.remove(0, int(written));
    // An error drops the whole queue instead of retrying it.
    if (written < 0)
        mOut.clear();
    // Split writes go one chunk per turn so that the client reads them apart; a would-block
    // waits for the device to call pump again.
    if (mSplit && written > 0 && !mOut.isEmpty())
        schedulePump();
}

} // namespace tembrasim
