#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

namespace libtembraqt5 {

// The frame rate over the last kWindowSize frames, from their arrival times in milliseconds.
class FrameRateMeter
{
public:
    static constexpr int kWindowSize = 8;

    // Stamps one frame; the rate in frames per second, or nothing while the window spans no time.
    std::optional<double> addFrame(qint64 milliseconds);

    // Forgets the stamps, so that a rate never spans a pause.
    void clear() { mFrameTimes.clear(); }

private:
    QList<qint64> mFrameTimes;
};

} // namespace libtembraqt5
