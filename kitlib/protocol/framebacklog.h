#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>

namespace libtembraqt5 {

// The frames a parser has handed to its processor and the processor has not finished yet. A kit
// that sends faster than its processor works would otherwise grow an unbounded queue of frames
// and the picture would fall ever further behind; beyond the limit frames are dropped, counted
// and reported once per second. One per connection, shared by its parser and its processor; a
// second one bounds the results on their way from the processor to the controller's thread.
class FrameBacklog
{
public:
    using MillisecondClock = std::function<qint64()>;

    // About two seconds of frames at the kit's top rate of 30 frames per second.
    static constexpr int kMaxWaitingFrames = 60;
    // One second of results at that rate: each holds its enlarged picture, up to 15 MB.
    static constexpr int kMaxWaitingResults = 30;
    static constexpr qint64 kDropLogIntervalMs = 1000;

    // An empty clock means a monotonic timer started here.
    explicit FrameBacklog(MillisecondClock clock = {});
    // A limit other than kMaxWaitingFrames, and the log line's text before the count.
    FrameBacklog(int limit, const char *dropLine, MillisecondClock clock = {});

    // Sending thread: true when the item may go on; false when it is dropped.
    bool tryHandOn();
    // Receiving thread: an item handed on is done with, whatever became of it.
    void release();

    int waiting() const { return mWaiting.load(); }
    int peakWaiting() const { return mPeak.load(); }
    quint64 dropped() const { return mDropped.load(); }

private:
    void logDrops(qint64 now);

    std::atomic<int> mWaiting{0};
    std::atomic<int> mPeak{0};
    std::atomic<quint64> mDropped{0};
    const int mLimit;
    const char *const mDropLine;
    // Sending thread only.
    MillisecondClock mClock;
    bool mLogged = false;
    qint64 mLastLog = 0;
    quint64 mDroppedSinceLog = 0;
};

} // namespace libtembraqt5
