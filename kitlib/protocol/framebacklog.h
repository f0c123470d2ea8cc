#pragma once

#include <QtGlobal>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

namespace libtembraqt5 {

// The frames a parser has handed to its processor and the processor has not finished yet. A kit
// that sends faster than its processor works would otherwise grow an unbounded queue of frames
// and the picture would fall ever further behind; beyond the limit frames are dropped, counted
// and reported once per second. One per connection, shared by its parser and its processor; a
// second one bounds the results on their way from the processor to the controller's thread, by
// count, and tells which came too late to be shown. A count alone lets many kits' waiting
// results hold seconds of that thread's work in one batch: the controller also keeps each pass
// of that thread's event loop within a budget of its own (PassBudget).
class FrameBacklog
{
public:
    using MillisecondClock = std::function<qint64()>;

    // About two seconds of frames at the kit's top rate of 30 frames per second.
    static constexpr int kMaxWaitingFrames = 60;
    // One second of results at that rate: each holds its enlarged picture, up to 15 MB.
    static constexpr int kMaxWaitingResults = 30;
    // A result that waited this long is late once a newer one of its kit waits behind it: the
    // receiving thread is that far behind, and not showing it keeps a batch of waiting results
    // within about this much showing work however many kits send.
    static constexpr qint64 kMaxResultAgeMs = 100;
    static constexpr qint64 kDropLogIntervalMs = 1000;

    // An empty clock means a monotonic timer started here. It is read with the backlog's lock
    // held, from either thread.
    explicit FrameBacklog(MillisecondClock clock = {});
    // A limit other than kMaxWaitingFrames, the log line's text before the count, and an age
    // past which an item with a newer one behind it is late (0: no age limit).
    FrameBacklog(int limit, const char *dropLine, MillisecondClock clock = {}, qint64 maxAgeMs = 0);

    // Sending thread: true when the item may go on; false when it is dropped.
    bool tryHandOn();
    // Receiving thread: an item handed on is done with, whatever became of it.
    void release();
    // Receiving thread: release() for the oldest item handed on, which comes off first. True
    // unless it is late: it waited longer than the age limit and a newer one waits behind it.
    bool releaseFresh();

    int waiting() const { return mWaiting.load(); }
    int peakWaiting() const { return mPeak.load(); }
    quint64 dropped() const { return mDropped.load(); }

private:
    // With mMutex held.
    void logDrops(qint64 now);

    std::atomic<int> mWaiting{0};
    std::atomic<int> mPeak{0};
    std::atomic<quint64> mDropped{0};
    const int mLimit;
    const char *const mDropLine;
    const qint64 mMaxAgeMs;
    const MillisecondClock mClock;
    // Hand-on times of the items waiting (with an age limit only), and the log's state.
    // A standard mutex, whose ordering ThreadSanitizer sees, unlike a QMutex of a Qt not built for it.
    std::mutex mMutex;
    std::deque<qint64> mHandedOn;
    bool mLogged = false;
    qint64 mLastLog = 0;
    quint64 mDroppedSinceLog = 0;
};

} // namespace libtembraqt5
