#include "frameratemeter.h"

namespace libtembraqt5 {

std::optional<double> FrameRateMeter::addFrame(qint64 milliseconds)
{
    mFrameTimes.append(milliseconds);
    while (mFrameTimes.size() > kWindowSize)
        mFrameTimes.removeFirst();
    if (mFrameTimes.size() < 2)
        return std::nullopt;
    const qint64 span = mFrameTimes.last() - mFrameTimes.first();
    // N stamps span N - 1 intervals; a zero span has no rate.
    if (span <= 0)
        return std::nullopt;
    return double(mFrameTimes.size() - 1) / (double(span) / 1000.0);
}

} // namespace libtembraqt5
