/*
 * Turns raw sensor frames into calibration points and fits them. Each frame is one header row of
 * cols words, followed by rows × cols pixels in deci-Kelvin. processCalibrationFrames averages
 * groups of mFramesPerPoint frames. finishGroup turns each average into a histogram, looks for two
 * peaks and sets them against the two reference temperatures to get a gain and an offset, which it
 * appends to mPoints. fitCalibration then fits gain and offset as straight lines over the sensor
 * temperature of all points collected so far.
 */
#include "calibrationhelper.h"

#include "calibrationmath.h"
#include "temperatureconversion.h"
#include "toolslog.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {
// Bin b holds the pixels of 2732 + b deci-Kelvin: the range 2731.5 to 3531.5 in steps of 1.
constexpr int kFirstBinValue = 2732;
// Half a deci-Kelvin below the first bin value, so a bin index converts to its lower edge: bin 200
// gives (200 + 2731.5) / 10 − 273.15 = 20.0 °C.
constexpr float kBinLowerEdge = 2731.5f;
// Closer references than this would turn the peak distance into an infinite or wild gain.
constexpr float kMinReferenceDistance = 0.01f;
} // namespace

// The values are read only when a group finishes, so they apply to every later group.
void CalibrationHelper::setReferenceTemperatures(float reference0, float reference1)
{
    mReferences[0] = reference0;
    mReferences[1] = reference1;
}

std::vector<float> CalibrationHelper::temperatureHistogram(const quint16 *pixels, size_t count)
{
    std::vector<float> histogram(kHistogramBins, 0.0f);
    for (size_t i = 0; i < count; ++i) {
        // A value of 2732 lands in bin 0. Values below it or past the last bin are dropped rather
        // than clamped.
        const int bin = int(pixels[i]) - kFirstBinValue;
        if (bin >= 0 && bin < kHistogramBins)
            histogram[size_t(bin)] += 1.0f;
    }
    return histogram;
}

void CalibrationHelper::processCalibrationFrames(std::vector<quint16> frames, int cols, int rows)
{
    if (cols <= 0 || rows <= 0)
        return;
    const size_t pixelCount = size_t(cols) * size_t(rows);
    // The extra row holds the header words that come before the pixels of each frame.
    const size_t frameWords = size_t(cols) * size_t(rows + 1);
    // Integer division drops any trailing partial frame.
    const size_t frameCount = frames.size() / frameWords;

    // The countdown runs from mFramesPerPoint down to 1. The first frame of a group seeds sum, and
    // later frames add to it.
    int countdown = mFramesPerPoint;
    quint32 headerSum = 0;
    std::vector<qint32> sum;
    for (size_t f = 0; f < frameCount; ++f) {
        const quint16 *header = frames.data() + f * frameWords;
        const quint16 *pixels = header + cols;
        if (countdown == mFramesPerPoint) {
            headerSum += header[libtembraqt5::kSensorTemperatureWord];
            sum.assign(pixels, pixels + pixelCount);
        } else if (countdown != 0) {
            headerSum += header[libtembraqt5::kSensorTemperatureWord];
            for (size_t i = 0; i < pixelCount; ++i)
                sum[i] += pixels[i];
        }
        if (countdown == 1) {
            // Frames left over at the end that do not fill a whole group never reach finishGroup.
            finishGroup(sum, headerSum, cols, rows);
            countdown = mFramesPerPoint;
            headerSum = 0;
            sum.clear();
        } else {
            --countdown;
        }
    }
}

void CalibrationHelper::finishGroup(const std::vector<qint32> &sum, quint32 headerSum, int cols, int rows)
{
    std::vector<quint16> average(sum.size());
    for (size_t i = 0; i < sum.size(); ++i)
        average[i] = quint16(sum[i] / mFramesPerPoint);
    // The header sum is also divided as an integer before the conversion to float.
    const float meanHeader = float(headerSum / quint32(mFramesPerPoint));

    const auto extremes = std::minmax_element(average.begin(), average.end());
    // Dividing by 10 first drops to whole Kelvin. For example, 2932 gives 293, which is 19.85 °C.
    const float tMin = float(*extremes.first / 10) - 273.15f;
    const float tMax = float(*extremes.second / 10) - 273.15f;
    // The width passed to the peak search is the temperature spread in 0.2-degree steps. A
    // 20-degree spread gives about 100.
    const int firstWidth = int((tMax - tMin) / 0.2f);

    const std::vector<float> histogram = temperatureHistogram(average.data(), average.size());
    const std::vector<int> peaks = searchCalibrationPeaks(histogram, firstWidth);

    if (peaks.size() == 2) {
        const float referenceLow = std::min(mReferences[0], mReferences[1]);
        const float referenceHigh = std::max(mReferences[0], mReferences[1]);
        // Cells edited in the table are not checked: "nan" or "inf" there must not make a point
        // either, since points are never cleared and one would spoil every later fit.
        const bool finite = std::isfinite(mReferences[0]) && std::isfinite(mReferences[1]);
        if (!finite || referenceHigh - referenceLow < kMinReferenceDistance) {
            qCWarning(lcTools) << "[CalibrationHelper::processCalibrationFrames] Reference temperatures too close or not numbers, no point:"
                               << mReferences[0] << mReferences[1];
        } else {
            mCurrentPoint.sensorTemp = libtembraqt5::sensorTemperature(meanHeader);
            mCurrentPoint.peakLow = (float(peaks[0]) + kBinLowerEdge) / 10.0f - 273.15f;
            mCurrentPoint.peakHigh = (float(peaks[1]) + kBinLowerEdge) / 10.0f - 273.15f;
            // The lower peak is the ambient region whichever reference is the lower one.
            mCurrentPoint.gain = (mCurrentPoint.peakHigh - mCurrentPoint.peakLow) / (referenceHigh - referenceLow);
            // With peaks at 20 and 40 °C and references at 25 and 35 °C, the gain is 2 and the
            // offset is 30 − 30·2 = −30, so 2·25 − 30 = 20 maps back onto the lower peak.
            mCurrentPoint.offset = float((double(mCurrentPoint.peakLow) + double(mCurrentPoint.peakHigh)) * 0.5
                                         - (double(mReferences[0]) + double(mReferences[1]))
                                               * (double(mCurrentPoint.gain) * 0.5));
            mPoints.push_back(mCurrentPoint);
        }
    }

    if (mShowDebug)
        makeDebugImages(average, cols, rows, histogram);
}

void CalibrationHelper::makeDebugImages(const std::vector<quint16> &pixels, int cols, int rows,
                                        const std::vector<float> &histogram)
{
    // The Mat wraps the averaged buffer without copying it.
    const cv::Mat frame(rows, cols, CV_16UC1, const_cast<quint16 *>(pixels.data()));
    cv::Mat filtered;
    cv::medianBlur(frame, filtered, 3);
    cv::Mat grey;
    cv::normalize(filtered, grey, 0, 255, cv::NORM_MINMAX, CV_8U);
    cv::Mat colour;
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    cv::Mat enlarged;
    // Each pixel is enlarged sixfold in both directions.
    cv::resize(colour, enlarged, cv::Size(), 6.0, 6.0, cv::INTER_LINEAR);

    const int plotRows = 500;
    cv::Mat plot(plotRows, kHistogramBins, CV_8UC3, cv::Scalar(0, 0, 0));
    for (int j = 1; j < int(histogram.size()); ++j) {
        // A count is drawn as a height above the bottom row. Counts above 500 run off the top of
        // the plot.
        const cv::Point from(j - 1, plotRows - int(std::lround(histogram[size_t(j - 1)])));
        const cv::Point to(j, plotRows - int(std::lround(histogram[size_t(j)])));
        cv::line(plot, from, to, cv::Scalar(255, 0, 0), 2, cv::LINE_8);
    }

    // The copies are needed because the QImages would otherwise point into Mat buffers that are
    // freed when this method returns.
    mDebugFrame = QImage(enlarged.data, enlarged.cols, enlarged.rows, int(enlarged.step), QImage::Format_BGR888).copy();
    mDebugHistogram = QImage(plot.data, plot.cols, plot.rows, int(plot.step), QImage::Format_BGR888).copy();
}

void CalibrationHelper::fitCalibration()
{
    std::vector<float> x;
    std::vector<float> gains;
    std::vector<float> offsets;
    for (const CalibrationPoint &point : mPoints) {
        x.push_back(point.sensorTemp);
        gains.push_back(point.gain);
        offsets.push_back(point.offset);
    }
    // Each fit maps the sensor temperature of the points to a slope and an intercept, for the gain
    // and for the offset separately.
    std::tie(mGainSlope, mGainIntercept) = fitLine(x, gains);
    std::tie(mOffsetSlope, mOffsetIntercept) = fitLine(x, offsets);
}
