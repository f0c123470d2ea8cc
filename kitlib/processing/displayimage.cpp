/*
 * Turns a float temperature frame into a false-colour display image. First a range is chosen:
 * either the frame's extremes or percentiles smoothed over frames, or a manual minimum and
 * maximum. The frame is then mapped linearly to 8-bit through that range, optionally reshaped by a
 * logistic contrast curve, coloured with a built-in map or a lookup table, and enlarged by
 * whole-pixel replication, usually ending as a QImage. A narrow Range makes the byte mapping use a
 * fixed span above the minimum instead of max - min. The overloads that take output matrices let a
 * caller keep buffers from frame to frame.
 */
#include "displayimage.h"

#include "palettetableset.h"
#include "temporalpixelfilter.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace libtembraqt5 {

namespace {

// The span in the frame's temperature unit below which automaticRange marks a range narrow;
// toBytes then maps min .. min + 5 to 0..255 rather than dividing by a tiny or zero difference.
constexpr float kNarrowSpan = 5.0f;

// Truncates a fractional position into 0 .. count - 1. With count 10: 9.7 gives 9, 12.0 gives 9
// and -1.0 gives 0. count must be at least 1 for the result to be a valid index.
int clampIndex(float index, int count)
{
    // Written so that a NaN lands on 0 before the conversion.
    if (!(index >= 0.0f))
        return 0;
    if (index > static_cast<float>(count - 1))
        return count - 1;
    return static_cast<int>(index);
}

// The k values that come first in Compare order, as a heap whose front is the k-th of them.
template <typename Compare>
class Extremes
{
public:
    // Seeds the heap with the first k values, so k must be between 1 and the number of values.
    // std::less gives a max-heap, whose front is the largest of the k smallest, i.e. the k-th
    // smallest; std::greater gives the k-th largest.
    Extremes(const float *values, std::size_t k) : mHeap(values, values + k)
    {
        std::make_heap(mHeap.begin(), mHeap.end(), Compare());
    }
    float kth() const { return mHeap.front(); }
    // Call only when v comes before kth().
    float replace(float v)
    {
        // pop_heap moves the current k-th value to the back, where v overwrites it. push_heap then
        // restores the heap, so the returned front is the new k-th value.
        std::pop_heap(mHeap.begin(), mHeap.end(), Compare());
        mHeap.back() = v;
        std::push_heap(mHeap.begin(), mHeap.end(), Compare());
        return mHeap.front();
    }

private:
    std::vector<float> mHeap;
};

// The values at positions i and j of the ascending list of all values. Near the ends (the
// usual percentiles) two bounded heaps in one pass; otherwise two selections.
std::pair<float, float> sortedAt(const cv::Mat &values, int i, int j)
{
    const std::size_t n = values.total();
    // i + 1 smallest values are kept so that the largest of them is position i. Likewise n - j
    // largest values are kept so that the smallest of them is position j. For example, n 100, i 1
    // and j 98 keep two values on each side.
    const std::size_t lowCount = static_cast<std::size_t>(i) + 1;
    const std::size_t highCount = n - static_cast<std::size_t>(j);
    // The heap path runs only when both counts are at most an eighth of the values and the data is
    // one block. With 4800 values that allows up to 600 per side. With fewer than 8 values n / 8
    // is 0, so selection is always used.
    if (lowCount <= n / 8 && highCount <= n / 8 && values.isContinuous()) {
        const float *all = values.ptr<float>();
        Extremes<std::less<float>> lows(all, lowCount);
        Extremes<std::greater<float>> highs(all, highCount);
        // The bounds live in registers; the heaps change only for the rare values beyond them.
        float low = lows.kth();
        float high = highs.kth();
        // Scanning starts after the seeds because those already sit in the heaps.
        for (std::size_t k = lowCount; k < n; ++k)
            if (all[k] < low)
                low = lows.replace(all[k]);
        for (std::size_t k = highCount; k < n; ++k)
            if (all[k] > high)
                high = highs.replace(all[k]);
        return {low, high};
    }
    // The selection path copies row by row, so matrices with padded or sub-matrix rows work too.
    std::vector<float> list;
    list.reserve(n);
    for (int r = 0; r < values.rows; ++r) {
        const float *row = values.ptr<float>(r);
        list.insert(list.end(), row, row + values.cols);
    }
    // nth_element leaves smaller-or-equal values before position i and larger-or-equal ones after
    // it. The second selection can therefore search only the side where j lies; when j equals i,
    // the same element answers both.
    std::nth_element(list.begin(), list.begin() + i, list.end());
    const float low = list[static_cast<std::size_t>(i)];
    if (j > i)
        std::nth_element(list.begin() + i + 1, list.begin() + j, list.end());
    else if (j < i)
        std::nth_element(list.begin(), list.begin() + j, list.begin() + i);
    return {low, list[static_cast<std::size_t>(j)]};
}

// Nearest neighbour for a whole factor: every pixel of src becomes an m x m block of dst.
void replicate(const cv::Mat &src, uchar *dst, std::size_t dstStep, int m)
{
    // elemSize makes any channel count work. lineBytes is one enlarged row: 80 pixels of 3 bytes
    // at m 4 give 960 bytes.
    const std::size_t pixelBytes = src.elemSize();
    const std::size_t lineBytes = pixelBytes * static_cast<std::size_t>(src.cols * m);
    for (int r = 0; r < src.rows; ++r) {
        const uchar *in = src.ptr(r);
        // Output row r * m is the first of the m rows built from source row r. dstStep, not
        // lineBytes, advances the rows, so padded destinations such as QImage scan lines are
        // filled correctly.
        uchar *first = dst + static_cast<std::size_t>(r * m) * dstStep;
        if (m == 1) {
            std::memcpy(first, in, lineBytes);
            continue;
        }
        uchar *out = first;
        if (pixelBytes == 3) {
            for (int c = 0; c < src.cols; ++c, in += 3)
                for (int k = 0; k < m; ++k, out += 3) {
                    out[0] = in[0];
                    out[1] = in[1];
                    out[2] = in[2];
                }
        } else if (pixelBytes == 4) {
            // A fixed size, so the copies are single stores and not a call per pixel.
            for (int c = 0; c < src.cols; ++c, in += 4)
                for (int k = 0; k < m; ++k, out += 4)
                    std::memcpy(out, in, 4);
        } else {
            for (int c = 0; c < src.cols; ++c, in += pixelBytes)
                for (int k = 0; k < m; ++k, out += pixelBytes)
                    std::memcpy(out, in, pixelBytes);
        }
        // The other m - 1 rows of the block are copies of the finished first row, so each source
        // row is widened only once.
        for (int k = 1; k < m; ++k)
            std::memcpy(first + static_cast<std::size_t>(k) * dstStep, first, lineBytes);
    }
}

} // namespace

// percentile is a fraction taken off each end. Count 1000 with 0.25 gives low 0.25 x 1000 - 1 =
// 249 and high 0.75 x 1000 - 1 = 749. With 0 the positions are 0 and count - 1. Above 0.5 the high
// index falls below the low one.
std::pair<int, int> DisplayImage::percentileIndices(int count, float percentile)
{
    const float n = static_cast<float>(count);
    const float low = n * percentile - 1.0f;
    const float high = (1.0f - percentile) * n - 1.0f;
    return {clampIndex(low, count), clampIndex(high, count)};
}

// minMaxLoc always runs; with removeExtremeMinMax the percentile values replace its result, which
// requires a single-channel float frame. Both ends then go through the caller's filter, so the
// smoothed range follows the frames over time rather than jumping.
DisplayImage::Range DisplayImage::automaticRange(const cv::Mat &temperatures, bool removeExtremeMinMax,
                                                 float percentile, TemporalPixelFilter &smoother)
{
    double lo = 0.0;
    double hi = 0.0;
    cv::minMaxLoc(temperatures, &lo, &hi);
    if (removeExtremeMinMax) {
        CV_Assert(temperatures.type() == CV_32FC1);
        const auto [i, j] = percentileIndices(static_cast<int>(temperatures.total()), percentile);
        const std::pair<float, float> ends = sortedAt(temperatures, i, j);
        lo = ends.first;
        hi = ends.second;
    }
    // The two ends are packed as a 2 x 1 matrix because the filter's update takes and returns a
    // matrix.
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

// Because of the negated comparison, equal bounds, a maximum below the minimum or a NaN bound all
// give a narrow range. For example, 30 and 30 are shown as 30 .. 35.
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
    cv::Mat bytes;
    cv::Mat clipped;
    toBytes(temperatures, range, clip, bytes, clipped);
    return bytes;
}

// Each byte is value x a - b, with a = 255 / span and b = min x a. With min 20 and span 10, a is
// 25.5 and b is 510, so 24 becomes 612 - 510 = 102. Values outside the range saturate to 0 or 255
// whether or not clip is set.
void DisplayImage::toBytes(const cv::Mat &temperatures, const Range &range, bool clip, cv::Mat &bytes,
                           cv::Mat &clipped)
{
    const float lo = static_cast<float>(range.min);
    const float span = range.narrow ? kNarrowSpan : static_cast<float>(range.max - range.min);
    const float a = 255.0f / span;
    const float b = lo * a;
    const cv::Mat *source = &temperatures;
    if (clip) {
        // Clipped in a copy: the temperature frame itself stays as it is.
        const double top = range.narrow ? static_cast<double>(lo + kNarrowSpan) : range.max;
        cv::min(temperatures, top, clipped);
        cv::max(clipped, range.min, clipped);
        source = &clipped;
    }
    // Not convertTo: it fuses the multiply and the add where the CPU can, which moves values at a
    // rounding boundary one level and makes the image depend on the machine. Two statements and
    // -ffp-contract=off keep the product rounded to single precision before the subtraction.
    CV_Assert(source->type() == CV_32FC1);
    // create reallocates only when size or type differ, so a reused bytes matrix keeps its buffer.
    bytes.create(source->rows, source->cols, CV_8UC1);
    for (int r = 0; r < source->rows; ++r) {
        const float *in = source->ptr<float>(r);
        uchar *out = bytes.ptr<uchar>(r);
        for (int c = 0; c < source->cols; ++c) {
            const float product = in[c] * a;
            const float shifted = product - b;
            out[c] = cv::saturate_cast<uchar>(shifted); // nearest, ties to even
        }
    }
}

void DisplayImage::applyContrastCurve(cv::Mat &bytes)
{
    // The logistic curve is centred on the truncated mean byte, so it is rebuilt for each image.
    // At p = centre it gives 127.5, stored as 127. At centre + 100 it gives 255 / (1 + e^-2),
    // about 224.6, stored as 224.
    const int centre = static_cast<int>(cv::mean(bytes)[0]);
    cv::Mat curve(1, 256, CV_8UC1);
    for (int p = 0; p < 256; ++p)
        curve.at<uchar>(p) = static_cast<uchar>(255.0 / (1.0 + std::exp(-0.02 * (p - centre))));
    cv::LUT(bytes, curve, bytes);
}

cv::Mat DisplayImage::colour(const cv::Mat &bytes, ColorPalette palette, const PaletteTableSet &tables)
{
    cv::Mat coloured;
    colour(bytes, palette, tables, coloured);
    return coloured;
}

void DisplayImage::colour(const cv::Mat &bytes, ColorPalette palette, const PaletteTableSet &tables,
                          cv::Mat &coloured)
{
    // Three palettes use OpenCV's own maps; every other one needs a table. An empty table makes
    // CV_Error throw cv::Exception, leaving coloured as it was.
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
}

unsigned int DisplayImage::clampMultiplier(unsigned int multiplier)
{
    return std::clamp(multiplier, kMinWindowMultiplier, kMaxWindowMultiplier);
}

cv::Mat DisplayImage::enlarge(const cv::Mat &image, unsigned int multiplier)
{
    // The input matrix is returned as is, sharing its data rather than copying, when the clamped
    // factor is 1 or the image is empty.
    const int m = static_cast<int>(clampMultiplier(multiplier));
    if (m == 1 || image.empty())
        return image;
    cv::Mat enlarged(image.rows * m, image.cols * m, image.type());
    replicate(image, enlarged.data, enlarged.step, m);
    return enlarged;
}

QImage DisplayImage::enlarge(const QImage &image, unsigned int multiplier)
{
    // This overload does not clamp; 0 becomes 1. Images with less than a byte per pixel, and sizes
    // whose product would overflow int, give a null image.
    const int m = static_cast<int>(std::max(multiplier, 1u));
    if (image.isNull() || image.depth() % 8 != 0 || image.width() > INT_MAX / m || image.height() > INT_MAX / m)
        return QImage();
    if (m == 1)
        return image;
    QImage enlarged(image.width() * m, image.height() * m, image.format());
    if (enlarged.isNull())
        return QImage();
    // The colour table is copied so that indexed images keep their colours.
    enlarged.setColorTable(image.colorTable());
    // A matrix header over the QImage's bits with one byte-channel per byte of depth, e.g. 32-bit
    // formats as four channels. No pixels are copied; replicate only reads through it.
    const cv::Mat source(image.height(), image.width(), CV_8UC(image.depth() / 8), const_cast<uchar *>(image.constBits()),
                         static_cast<std::size_t>(image.bytesPerLine()));
    replicate(source, enlarged.bits(), static_cast<std::size_t>(enlarged.bytesPerLine()), m);
    return enlarged;
}

QImage DisplayImage::toEnlargedQImage(const cv::Mat &image, unsigned int multiplier)
{
    cv::Mat rgb;
    return toEnlargedQImage(image, multiplier, rgb);
}

QImage DisplayImage::toEnlargedQImage(const cv::Mat &image, unsigned int multiplier, cv::Mat &rgb)
{
    // Anything but three-channel 8-bit falls back to enlarging first and converting after.
    if (image.empty() || image.type() != CV_8UC3)
        return toQImage(enlarge(image, multiplier));
    // Same image as enlarging first, but the channel swap runs on sensor pixels and the
    // blocks are written straight into the image.
    const int m = static_cast<int>(clampMultiplier(multiplier));
    QImage enlarged(image.cols * m, image.rows * m, QImage::Format_RGB888);
    if (enlarged.isNull())
        return QImage();
    if (m == 1) {
        // At factor 1 the swap writes straight into the QImage through a header with its line
        // stride. The assert confirms cvtColor did not reallocate target, since a reallocation
        // would leave the QImage unfilled.
        cv::Mat target(image.rows, image.cols, CV_8UC3, enlarged.bits(), static_cast<std::size_t>(enlarged.bytesPerLine()));
        cv::cvtColor(image, target, cv::COLOR_BGR2RGB);
        CV_Assert(target.data == enlarged.constBits());
        return enlarged;
    }
    // rgb is the caller's buffer, reused across frames.
    cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
    replicate(rgb, enlarged.bits(), static_cast<std::size_t>(enlarged.bytesPerLine()), m);
    return enlarged;
}

// Every returned image owns its pixels. One channel is copied row by row into an indexed image
// with a grey ramp. Three channels are wrapped, and rgbSwapped produces a new image with red and
// blue exchanged. Four channels are wrapped and then copied.
QImage DisplayImage::toQImage(const cv::Mat &image)
{
    if (image.empty() || image.depth() != CV_8U)
        return QImage();
    // The matrix step is passed as bytes per line, so padded rows are read correctly.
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
