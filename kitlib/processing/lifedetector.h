#pragma once

#include "lifedetectionconfig.h"
#include "liferegion.h"
#include "tembraenums.h"

#include <opencv2/core.hpp>

#include <vector>

namespace libtembraqt5 {

// Finds warm regions within the configured temperature band and marks them on an overlay.
// Keeps the generator behind the rectangle colours from frame to frame.
class LifeDetector
{
public:
    struct Output
    {
        std::vector<LifeRegion> regions;
        cv::Mat overlay; // CV_8UC3, blue-green-red, the frame's size
    };

    // frame: CV_32F in `unit`; the configured bounds are degrees Celsius whatever the unit.
    Output detect(const cv::Mat &frame, const LifeDetectionConfig &config, TemperatureUnit unit);

    static constexpr double kFourPi = 12.566370614359172;

private:
    cv::RNG mRng;
    cv::Mat mMask;
};

} // namespace libtembraqt5
