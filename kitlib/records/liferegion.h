#pragma once

#include <opencv2/core/types.hpp>

namespace libtembraqt5 {

// One region accepted by life detection, in sensor pixels.
struct LifeRegion
{
    cv::Rect rect;
    double score = 1.0;
    double circularity = 0.0;
    double area = 0.0;
};

} // namespace libtembraqt5
