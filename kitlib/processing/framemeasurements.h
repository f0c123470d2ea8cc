#pragma once

#include "deadpixelinfo.h"

#include <opencv2/core/mat.hpp>

namespace libtembraqt5 {

// The per-frame measurements that need no state: dead pixels on the deci-Kelvin frame, and the
// statistics of the temperature frame with the mean of the fixed measuring rectangle.
class FrameMeasurements
{
public:
    struct Statistics
    {
        double min = 0.0;
        double max = 0.0;
        double mean = 0.0;
        double roiMean = 0.0;
    };

    // Columns 9 to 48, rows 4 to 43.
    static const cv::Rect kMeasuringRect;

    // deciKelvin: CV_32F. Cold pixels (at most mean - delta) first, then hot ones (above
    // mean + delta), each group row by row; one log line per pixel.
    static DeadPixelInfo findDeadPixels(const cv::Mat &deciKelvin, double delta);

    // frame: CV_32F, in the processing unit.
    static Statistics statistics(const cv::Mat &frame);
};

} // namespace libtembraqt5
