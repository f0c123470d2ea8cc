#pragma once

#include <QObject>
#include <QtGlobal>

#include <deque>
#include <functional>

namespace libtembraqt5 {

// How long the kits' results may keep one pass of a thread's event loop. Qt delivers in one pass
// every event posted before it began, and timers, input and painting wait until it ends: with
// many kits behind, one pass would hold seconds of recording and showing. A pass starts with the
// first work it is asked for; work asked for after the budget is spent waits for a later pass.
// The work that waits is served in turn, one piece per owner and turn, so that one busy owner
// cannot starve the others. One per thread, shared by that thread's controllers and used only in it.
class PassBudget
{
public:
    using MillisecondClock = std::function<qint64()>;
    // Does one piece of an owner's work; true while the owner has more.
    using Step = std::function<bool()>;

    // Well below what a user feels as a frozen window, with room for the painting the shown
    // results cause and a piece of work a busy core stretches: with sixteen kits on two cores
    // that three busy programs each share, 40 ms let the window stand still for 200 to 400 ms.
    static constexpr qint64 kBudgetMs = 15;

    // An empty clock means a monotonic timer started here. Lives in the creating thread.
    explicit PassBudget(MillisecondClock clock = {}, qint64 budgetMs = kBudgetMs);

    // The calling thread's budget.
    static PassBudget &ofThisThread();

    // True while the current pass may take more work; the first call starts a pass, which ends
    // when the event loop has delivered the events posted before it.
    bool mayWork();
    bool isSpent() const { return mSpent; }

    // An owner's work, one step at a time: the first step now if the pass allows it and no one
    // waits, otherwise in turn behind the owners waiting, each served one step per turn within
    // the passes' budgets. Call again only once a step has returned false.
    void serve(const QObject *owner, Step step);
    // The owner's waiting turn, if any, is dropped.
    void forget(const QObject *owner);

private:
    struct Turn
    {
        const QObject *owner;
        Step step;
    };

    // Serves the turns waiting, in order, while the pass allows; the rest wait for a later pass.
    void resume();
    void postResume();

    const MillisecondClock mClock;
    const qint64 mBudgetMs;
    // Receives the end of the pass and the resumption; posted in one pass, delivered in the next.
    QObject mContext;
    bool mInPass = false;
    bool mSpent = false;
    qint64 mStart = 0;
    std::deque<Turn> mTurns;
    bool mResumePosted = false;
};

} // namespace libtembraqt5
