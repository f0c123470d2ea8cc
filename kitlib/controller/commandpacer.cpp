/*
 * Paces frames to the kit from its own 500 ms timer, started in the constructor. Each tick sends
 * at most one queued frame, and only while the pacer is active and ready. After a send it waits
 * for acknowledge() or counts down the ticks without a reply.
 */
#include "commandpacer.h"

namespace libtembraqt5 {

CommandPacer::CommandPacer(QObject *parent) : QObject(parent), mTimer(this)
{
    mTimer.setInterval(kIntervalMs);
    connect(&mTimer, &QTimer::timeout, this, &CommandPacer::tick);
    mTimer.start();
}

void CommandPacer::clear()
{
    mQueue.clear();
    mIsReadyToSend = true;
}

void CommandPacer::tick()
{
    if (!mActive)
        return;
    if (!mIsReadyToSend) {
        // The countdown after a send runs 4, 3, 2, 1 and then restores readiness at zero, so an
        // unanswered frame blocks five ticks and the sixth sends.
        if (mTicksWithoutReply == 0)
            mIsReadyToSend = true;
        --mTicksWithoutReply;
        return;
    }
    if (mQueue.isEmpty())
        return;

    const QByteArray frame = mQueue.dequeue();
    mTicksWithoutReply = kTicksWithoutReply;
    mIsReadyToSend = false;
    emit frameReady(frame);
}

} // namespace libtembraqt5
