#pragma once

#include <QMetaObject>
#include <QObject>

#include <condition_variable>
#include <mutex>

namespace libtembraqt5 {

// Runs `call` in the thread of `context` and waits until it has run, or until the call was dropped
// unrun (its context gone), as Qt::BlockingQueuedConnection does. Both hand-offs go through a
// standard mutex, so ThreadSanitizer sees that what the caller did before comes before the call,
// and the call before what the caller does after; a Qt not built for it hides both. The context
// must live in another thread, one that runs an event loop. False when nothing could be queued.
// One lock for every such call: a mutex of static storage is never written before its first use,
// whereas one on the caller's stack would itself be memory handed to the other thread unseen.
inline std::mutex &invokeAndWaitMutex()
{
    static std::mutex mutex;
    return mutex;
}

template <typename Call>
bool invokeAndWait(QObject *context, Call call)
{
    struct State
    {
        std::condition_variable finished;
        bool done = false;
    } state;
    // Marks the call finished: right after it ran, in its thread, or when the queued functor
    // goes unrun. Qt may destroy the functor in the caller's thread, out of ThreadSanitizer's
    // sight of the call, so a call that ran says so itself.
    class Finish
    {
    public:
        explicit Finish(State *state) : mState(state) {}
        Finish(Finish &&other) noexcept : mState(other.mState) { other.mState = nullptr; }
        Finish(const Finish &) = delete;
        Finish &operator=(const Finish &) = delete;
        Finish &operator=(Finish &&) = delete;
        ~Finish() { now(); }

        void now()
        {
            if (!mState)
                return;
            std::lock_guard<std::mutex> lock(invokeAndWaitMutex());
            mState->done = true;
            mState->finished.notify_one();
            mState = nullptr;
        }

    private:
        State *mState;
    };

    // Released here and taken by the call before it runs: what the caller did comes first.
    { std::lock_guard<std::mutex> handOver(invokeAndWaitMutex()); }
    const bool queued = QMetaObject::invokeMethod(
        context,
        [finish = Finish(&state), &call]() mutable {
            { std::lock_guard<std::mutex> handedOver(invokeAndWaitMutex()); }
            call();
            finish.now();
        },
        Qt::QueuedConnection);
    if (!queued)
        return false;
    std::unique_lock<std::mutex> lock(invokeAndWaitMutex());
    state.finished.wait(lock, [&state] { return state.done; });
    return true;
}

} // namespace libtembraqt5
