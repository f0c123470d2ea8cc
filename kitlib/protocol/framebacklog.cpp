#include "framebacklog.h"

#include <QDebug>
#include <QElapsedTimer>

#include <memory>

namespace libtembraqt5 {

FrameBacklog::FrameBacklog(MillisecondClock clock)
    : FrameBacklog(kMaxWaitingFrames, "[SerialProcessor] The processor is behind, frames dropped:", std::move(clock))
{
}

FrameBacklog::FrameBacklog(int limit, const char *dropLine, MillisecondClock clock)
    : mLimit(limit)
    , mDropLine(dropLine)
    , mClock(std::move(clock))
{
    if (!mClock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        mClock = [timer] { return timer->elapsed(); };
    }
}

bool FrameBacklog::tryHandOn()
{
    // Only the sending thread adds, so the check and the increment need not be one step.
    const int waiting = mWaiting.load();
    if (waiting >= mLimit) {
        ++mDropped;
        ++mDroppedSinceLog;
        logDrops(mClock());
        return false;
    }
    mWaiting.fetch_add(1);
    if (waiting + 1 > mPeak.load())
        mPeak.store(waiting + 1);
    if (mDroppedSinceLog > 0)
        logDrops(mClock());
    return true;
}

void FrameBacklog::release()
{
    mWaiting.fetch_sub(1);
}

void FrameBacklog::logDrops(qint64 now)
{
    if (mLogged && now - mLastLog < kDropLogIntervalMs)
        return;
    qDebug() << mDropLine << mDroppedSinceLog;
    mLogged = true;
    mLastLog = now;
    mDroppedSinceLog = 0;
}

} // namespace libtembraqt5
