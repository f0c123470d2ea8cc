#pragma once

#include "tembraenums.h"

#include <vector>

namespace libtembraqt5 {

// Spatial pixel filter settings; carried with the processing settings, no step applies them.
struct PixelFilterConfig
{
    PixelFilterType type;
    bool enabled;
    int kernelSize;
    std::vector<double> parameters;

    PixelFilterConfig(PixelFilterType filterType = PixelFilterType::PIXEL_FILTER_SIDE_WINDOW_BILATERAL,
                      bool isEnabled = false, int kernel = 1)
        : type(filterType), enabled(isEnabled), kernelSize(kernel), parameters{3.0, 3.0}
    {
    }
};

} // namespace libtembraqt5
