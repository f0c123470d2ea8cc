#include "passbudget.h"

#include <QElapsedTimer>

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

} // namespace libtembraqt5
