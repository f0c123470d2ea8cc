#pragma once

#include "tembraenums.h"

#include <QImage>

#include <opencv2/core/mat.hpp>

#include <utility>

namespace libtembraqt5 {

class PaletteTableSet;
class TemporalPixelFilter;

// The window multiplier's range. The processor clamps every frame's multiplier to it, and a
// display that enlarges or scales by the multiplier clamps to the same constants, whatever
// larger factor a panel computes from its size.
constexpr unsigned int kMinWindowMultiplier = 1;
constexpr unsigned int kMaxWindowMultiplier = 16;

// The steps from a temperature frame to the false-colour display image.
class DisplayImage
{
public:
    struct Range
    {
        double min = 0.0;
        double max = 0.0;
        bool narrow = false; // mapped as min .. min + 5 whatever max says
    };

    // Positions of the lower and upper percentile in the sorted values, in single precision as
    // the panel's percentile is, truncated and clamped to the list.
    static std::pair<int, int> percentileIndices(int count, float percentile);
    // Frame extremes (or percentiles), smoothed over frames.
    static Range automaticRange(const cv::Mat &temperatures, bool removeExtremeMinMax, float percentile,
                                TemporalPixelFilter &smoother);
    // A maximum not above the minimum is shown as the narrow range instead of dividing by zero.
    static Range manualRange(double scaleMin, double scaleMax);
    // 8-bit image of the range; clip limits a copy of the frame to the range first (manual
    // scaling). The forms with output matrices reuse them from frame to frame.
    static cv::Mat toBytes(const cv::Mat &temperatures, const Range &range, bool clip);
    static void toBytes(const cv::Mat &temperatures, const Range &range, bool clip, cv::Mat &bytes,
                        cv::Mat &clipped);
    static void applyContrastCurve(cv::Mat &bytes);
    static cv::Mat colour(const cv::Mat &bytes, ColorPalette palette, const PaletteTableSet &tables);
    static void colour(const cv::Mat &bytes, ColorPalette palette, const PaletteTableSet &tables,
                       cv::Mat &coloured);
    // Into kMinWindowMultiplier .. kMaxWindowMultiplier.
    static unsigned int clampMultiplier(unsigned int multiplier);
    // Nearest neighbour: every pixel becomes a multiplier x multiplier block.
    static cv::Mat enlarge(const cv::Mat &image, unsigned int multiplier);
    // The same for an image of whole bytes per pixel, in its own format; the multiplier as given
    // (0 counts as 1). Null for other images.
    static QImage enlarge(const QImage &image, unsigned int multiplier);
    // Deep copy: 8-bit grey (indexed), blue-green-red (to RGB888) or four channels (ARGB32);
    // anything else gives a null image.
    static QImage toQImage(const cv::Mat &image);
    // toQImage(enlarge(image, multiplier)), without the large intermediate.
    static QImage toEnlargedQImage(const cv::Mat &image, unsigned int multiplier);
    static QImage toEnlargedQImage(const cv::Mat &image, unsigned int multiplier, cv::Mat &rgb);
};

} // namespace libtembraqt5
