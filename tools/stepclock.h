#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>

// Milliseconds since the current step began, read from a monotonic source that tests can replace.
class StepClock
{
public:
    using TimeSource = std::function<qint64()>;

    StepClock()
    {
        mMonotonic.start();
        mNow = [this] { return mMonotonic.elapsed(); };
    }
    StepClock(const StepClock &) = delete;
    StepClock &operator=(const StepClock &) = delete;

    void setTimeSource(TimeSource now) { mNow = std::move(now); }
    void start() { mStart = mNow(); }
    void restart() { mStart = mNow(); }
    qint64 elapsed() const { return mNow() - mStart; }

private:
    QElapsedTimer mMonotonic;
    TimeSource mNow;
    qint64 mStart = 0;
};
