/*
 * Per-frame measurements on single-channel float frames that keep no state. One finds dead pixels
 * by their distance from the frame mean; the other gives minimum, maximum, mean and the mean of a
 * fixed rectangle clipped to the frame.
 */
#include "framemeasurements.h"

#include "processinglog.h"

#include <opencv2/core.hpp>

namespace libtembraqt5 {

const cv::Rect FrameMeasurements::kMeasuringRect(9, 4, 40, 40);

namespace {
// Visits every pixel row by row and appends those for which matches(value, bound) holds. The
// callers pass capture-less lambdas, which convert to this function pointer.
void appendMatching(const cv::Mat &frame, QList<QPoint> &points, bool (*matches)(double, double),
                    double bound)
{
    for (int y = 0; y < frame.rows; ++y) {
        const float *row = frame.ptr<float>(y);
        for (int x = 0; x < frame.cols; ++x) {
            if (matches(row[x], bound)) {
                points.append(QPoint(x, y));
                qCDebug(lcProcessing) << "DeadPixelFound at (" << x << ", " << y << ")";
            }
        }
    }
}
} // namespace

DeadPixelInfo FrameMeasurements::findDeadPixels(const cv::Mat &deciKelvin, double delta)
{
    CV_Assert(deciKelvin.type() == CV_32FC1);
    DeadPixelInfo info;
    info.mode = true;
    if (deciKelvin.empty())
        return info;
    const double mean = cv::mean(deciKelvin)[0];
    // Mean 3000 and delta 50 flag cold pixels at or below 2950 and hot pixels above 3050. A pixel
    // at exactly 3050 is not flagged.
    appendMatching(deciKelvin, info.points, [](double v, double bound) { return v <= bound; }, mean - delta);
    appendMatching(deciKelvin, info.points, [](double v, double bound) { return v > bound; }, mean + delta);
    info.count = info.points.size();
    return info;
}

FrameMeasurements::Statistics FrameMeasurements::statistics(const cv::Mat &frame)
{
    CV_Assert(frame.type() == CV_32FC1);
    Statistics stats;
    if (frame.empty())
        return stats;
    cv::minMaxLoc(frame, &stats.min, &stats.max);
    stats.mean = cv::mean(frame)[0];
    // The rectangle fits every kit's frame; a smaller frame is measured where they overlap.
    const cv::Rect roi = kMeasuringRect & cv::Rect(0, 0, frame.cols, frame.rows);
    if (!roi.empty())
        stats.roiMean = cv::mean(frame(roi))[0];
    return stats;
}

} // namespace libtembraqt5
