/*
 * Counts the items handed on and not yet released, and refuses new ones at the limit. With an age
 * limit it also queues each hand-on time, so the receiver can tell which items came too late.
 * Drops are logged at most once per interval.
 */
#include "framebacklog.h"

#include "protocollog.h"

#include <QElapsedTimer>

#include <memory>

namespace libtembraqt5 {

FrameBacklog::FrameBacklog(MillisecondClock clock)
    : FrameBacklog(kMaxWaitingFrames, "[SerialProcessor] The processor is behind, frames dropped:", std::move(clock))
{
}

FrameBacklog::FrameBacklog(int limit, const char *dropLine, MillisecondClock clock, qint64 maxAgeMs)
    : mLimit(limit)
    , mDropLine(dropLine)
    , mMaxAgeMs(maxAgeMs)
    , mClock(clock ? std::move(clock) : [] {
        // The shared timer lives as long as any copy of the clock that captures it.
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        return MillisecondClock([timer] { return timer->elapsed(); });
    }())
{
}

bool FrameBacklog::tryHandOn()
{
    std::lock_guard<std::mutex> locker(mMutex);
    // Only the sending thread adds, so the check and the increment need not be one step.
    const int waiting = mWaiting.load();
    // A dropped item is not counted as waiting. The interval may skip the log line, and its count
    // then waits for a later one.
    if (waiting >= mLimit) {
        ++mDropped;
        ++mDroppedSinceLog;
        logDrops(mClock());
        return false;
    }
    mWaiting.fetch_add(1);
    if (waiting + 1 > mPeak.load())
        mPeak.store(waiting + 1);
    if (mMaxAgeMs > 0 || mDroppedSinceLog > 0) {
        const qint64 now = mClock();
        if (mMaxAgeMs > 0)
            mHandedOn.push_back(now);
        // Drops not yet logged are reported once hand-ons resume, when the interval allows.
        if (mDroppedSinceLog > 0)
            logDrops(now);
    }
    return true;
}

void FrameBacklog::release()
{
    std::lock_guard<std::mutex> locker(mMutex);
    mWaiting.fetch_sub(1);
    if (!mHandedOn.empty())
        mHandedOn.pop_front();
}

bool FrameBacklog::releaseFresh()
{
    std::lock_guard<std::mutex> locker(mMutex);
    mWaiting.fetch_sub(1);
    if (mHandedOn.empty())
        return true;
    const qint64 handedOn = mHandedOn.front();
    mHandedOn.pop_front();
    // The newest is never late: the last picture of a burst, and a single capture, still show.
    return mHandedOn.empty() || mClock() - handedOn <= mMaxAgeMs;
}

void FrameBacklog::logDrops(qint64 now)
{
    if (mLogged && now - mLastLog < kDropLogIntervalMs)
        return;
    qCWarning(lcProtocol) << mDropLine << mDroppedSinceLog;
    mLogged = true;
    mLastLog = now;
    mDroppedSinceLog = 0;
}

} // namespace libtembraqt5
