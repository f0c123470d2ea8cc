#pragma once

#include "contourinfo.h"
#include "thermogramprocessorconfig.h"

#include <opencv2/core.hpp>

#include <functional>

namespace libtembraqt5 {

// Looks for one warm target (a black body in front of the sensor) in the temperature frame and
// reports its outline, centroid and temperatures. Keeps its work images between frames.
class TargetDetector
{
public:
    // One step of the centroid smoother: takes and returns a 2 x 1 CV_32F vector (x, y).
    using CentroidSmoothing = std::function<cv::Mat(const cv::Mat &)>;

    // The reported centroid when the target cannot be told from the frame.
    static constexpr float kFallbackX = 40.0f;
    static constexpr float kFallbackY = 30.0f;

    // frame: CV_32F in the processing unit; frameMean: its mean. The smoother is stepped once
    // when an outline is found.
    ContourInfo detect(const cv::Mat &frame, const ThermogramProcessorConfig &settings, double frameMean,
                       const CentroidSmoothing &smoothCentroid);

private:
    cv::Mat mSmoothed;
    cv::Mat mNormalized;
    cv::Mat mThreshold;
    cv::Mat mBinary;
    cv::Mat mMask;
};

} // namespace libtembraqt5
