#include "displayimage.h"

#include "palettetableset.h"
#include "temporalpixelfilter.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace libtembraqt5 {

namespace {

constexpr float kNarrowSpan = 5.0f;

int clampIndex(float index, int count)
{
    // Written so that a NaN lands on 0 before the conversion.
    if (!(index >= 0.0f))
        return 0;
    if (index > static_cast<float>(count - 1))
        return count - 1;
    return static_cast<int>(index);
}

} // namespace

std::pair<int, int> DisplayImage::percentileIndices(int count, float percentile)
{
    const float n = static_cast<float>(count);
    const float low = n * percentile - 1.0f;
    const float high = (1.0f - percentile) * n - 1.0f;
    return {clampIndex(low, count), clampIndex(high, count)};
}

DisplayImage::Range DisplayImage::automaticRange(const cv::Mat &temperatures, bool removeExtremeMinMax,
                                                 float percentile, TemporalPixelFilter &smoother)
{
    double lo = 0.0;
    double hi = 0.0;
    cv::minMaxLoc(temperatures, &lo, &hi);
    if (removeExtremeMinMax) {
        CV_Assert(temperatures.type() == CV_32FC1);
        std::vector<float> values;
        values.reserve(temperatures.total());
        for (int r = 0; r < temperatures.rows; ++r) {
            const float *row = temperatures.ptr<float>(r);
            values.insert(values.end(), row, row + temperatures.cols);
        }
        const auto [i, j] = percentileIndices(static_cast<int>(values.size()), percentile);
        // Two selections give the same values as a full sort.
        std::nth_element(values.begin(), values.begin() + i, values.end());
        if (j > i)
            std::nth_element(values.begin() + i + 1, values.begin() + j, values.end());
        else if (j < i)
            std::nth_element(values.begin(), values.begin() + j, values.begin() + i);
        lo = values[static_cast<size_t>(i)];
        hi = values[static_cast<size_t>(j)];
    }
    cv::Mat ends(2, 1, CV_32FC1);
    ends.at<float>(0) = static_cast<float>(lo);
    ends.at<float>(1) = static_cast<float>(hi);
    const cv::Mat smoothed = smoother.update(ends);
    const float low = smoothed.at<float>(0);
    const float high = smoothed.at<float>(1);
    Range range;
    range.min = low;
    range.max = high;
    range.narrow = (high - low <= kNarrowSpan);
    return range;
}

DisplayImage::Range DisplayImage::manualRange(double scaleMin, double scaleMax)
{
    Range range;
    range.min = scaleMin;
    range.max = scaleMax;
    range.narrow = !(scaleMax > scaleMin);
    return range;
}

cv::Mat DisplayImage::toBytes(const cv::Mat &temperatures, const Range &range, bool clip)
{
    const float lo = static_cast<float>(range.min);
    const float span = range.narrow ? kNarrowSpan : static_cast<float>(range.max - range.min);
    const float a = 255.0f / span;
    const float b = lo * a;
    cv::Mat source = temperatures;
    if (clip) {
        const double top = range.narrow ? static_cast<double>(lo + kNarrowSpan) : range.max;
        cv::min(temperatures, top, source);
        cv::max(source, range.min, source);
    }
    cv::Mat bytes;
    source.convertTo(bytes, CV_8U, static_cast<double>(a), -static_cast<double>(b));
    return bytes;
}

void DisplayImage::applyContrastCurve(cv::Mat &bytes)
{
    const int centre = static_cast<int>(cv::mean(bytes)[0]);
    cv::Mat curve(1, 256, CV_8UC1);
    for (int p = 0; p < 256; ++p)
        curve.at<uchar>(p) = static_cast<uchar>(255.0 / (1.0 + std::exp(-0.02 * (p - centre))));
    cv::LUT(bytes, curve, bytes);
}

cv::Mat DisplayImage::colour(const cv::Mat &bytes, ColorPalette palette, const PaletteTableSet &tables)
{
    cv::Mat coloured;
    switch (palette) {
    case ColorPalette::BONE: cv::applyColorMap(bytes, coloured, cv::COLORMAP_BONE); break;
    case ColorPalette::OCEAN: cv::applyColorMap(bytes, coloured, cv::COLORMAP_OCEAN); break;
    case ColorPalette::SUMMER: cv::applyColorMap(bytes, coloured, cv::COLORMAP_SUMMER); break;
    default: {
        const cv::Mat &table = tables.table(palette);
        if (table.empty())
            CV_Error(cv::Error::StsBadArg, "unknown colour palette");
        cv::applyColorMap(bytes, coloured, table);
        break;
    }
    }
    return coloured;
}

unsigned int DisplayImage::clampMultiplier(unsigned int multiplier)
{
    return std::clamp(multiplier, kMinMultiplier, kMaxMultiplier);
}

cv::Mat DisplayImage::enlarge(const cv::Mat &image, unsigned int multiplier)
{
    const int m = static_cast<int>(clampMultiplier(multiplier));
    if (m == 1)
        return image;
    cv::Mat enlarged;
    cv::resize(image, enlarged, cv::Size(image.cols * m, image.rows * m), 0.0, 0.0, cv::INTER_NEAREST);
    return enlarged;
}

QImage DisplayImage::toQImage(const cv::Mat &image)
{
    if (image.empty() || image.depth() != CV_8U)
        return QImage();
    const int bytesPerLine = static_cast<int>(image.step);
    switch (image.channels()) {
    case 1: {
        QImage grey(image.cols, image.rows, QImage::Format_Indexed8);
        QVector<QRgb> colours(256);
        for (int i = 0; i < 256; ++i)
            colours[i] = qRgb(i, i, i);
        grey.setColorTable(colours);
        for (int r = 0; r < image.rows; ++r)
            std::memcpy(grey.scanLine(r), image.ptr(r), static_cast<size_t>(image.cols));
        return grey;
    }
    case 3:
        return QImage(image.data, image.cols, image.rows, bytesPerLine, QImage::Format_RGB888).rgbSwapped();
    case 4:
        return QImage(image.data, image.cols, image.rows, bytesPerLine, QImage::Format_ARGB32).copy();
    default:
        return QImage();
    }
}

} // namespace libtembraqt5
