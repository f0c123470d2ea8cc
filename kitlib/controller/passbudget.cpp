#include "passbudget.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

namespace libtembraqt5 {

PassBudget::PassBudget(MillisecondClock clock, qint64 budgetMs)
    : mClock(clock ? std::move(clock) : [] {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        return MillisecondClock([timer] { return timer->elapsed(); });
    }())
    , mBudgetMs(budgetMs)
{
}

PassBudget &PassBudget::ofThisThread()
{
    thread_local PassBudget budget;
    return budget;
}

bool PassBudget::mayWork()
{
    if (!mInPass) {
        mInPass = true;
        mSpent = false;
        mStart = mClock();
        // Events posted while a pass runs wait for the next one: this one marks the pass's end.
        QMetaObject::invokeMethod(
            &mContext, [this] { mInPass = false; }, Qt::QueuedConnection);
        return true;
    }
    if (!mSpent && mClock() - mStart >= mBudgetMs)
        mSpent = true;
    return !mSpent;
}

void PassBudget::serve(const QObject *owner, Step step)
{
    // Going ahead of those waiting would let a busy owner take every pass.
    if (mTurns.empty() && mayWork() && !step())
        return;
    mTurns.push_back({owner, std::move(step)});
    postResume();
}

void PassBudget::forget(const QObject *owner)
{
    mTurns.erase(std::remove_if(mTurns.begin(), mTurns.end(), [owner](const Turn &t) { return t.owner == owner; }),
                 mTurns.end());
}

void PassBudget::resume()
{
    mResumePosted = false;
    while (!mTurns.empty() && mayWork()) {
        // Off the queue while it runs: a step may forget its owner or serve others.
        Turn turn = std::move(mTurns.front());
        mTurns.pop_front();
        if (turn.step())
            mTurns.push_back(std::move(turn));
    }
    if (!mTurns.empty())
        postResume();
}

void PassBudget::postResume()
{
    if (mResumePosted)
        return;
    mResumePosted = true;
    QMetaObject::invokeMethod(
        &mContext, [this] { resume(); }, Qt::QueuedConnection);
}

} // namespace libtembraqt5
