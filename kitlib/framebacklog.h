#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>

namespace libtembraqt5 {

// The frames a parser has handed to its processor and the processor has not finished yet. A kit
// that sends faster than its processor works would otherwise grow an unbounded queue of frames
// and the picture would fall ever further behind; beyond the limit frames are dropped, counted
// and reported once per second. One per connection, shared by its parser and its processor.
class FrameBacklog
{
public:
    using MillisecondClock = std::function<qint64()>;

    // About two seconds of frames at the kit's top rate of 30 frames per second.
    static constexpr int kMaxWaitingFrames = 60;
    static constexpr qint64 kDropLogIntervalMs = 1000;

    // An empty clock means a monotonic timer started here.
    explicit FrameBacklog(MillisecondClock clock = {});

    // Parser thread: true when the frame may go on to the processor; false when it is dropped.
    bool tryHandOn();
    // Processor thread: a frame handed on is done with, whatever became of it.
    void release();

    int waiting() const { return mWaiting.load(); }
    int peakWaiting() const { return mPeak.load(); }
    quint64 dropped() const { return mDropped.load(); }

private:
    void logDrops(qint64 now);

    std::atomic<int> mWaiting{0};
    std::atomic<int> mPeak{0};
    std::atomic<quint64> mDropped{0};
    // Parser thread only.
    MillisecondClock mClock;
    bool mLogged = false;
    qint64 mLastLog = 0;
    quint64 mDroppedSinceLog = 0;
};

} // namespace libtembraqt5
