/*
 * Finds the main target in a float frame. The frame is smoothed with an edge-preserving filter,
 * stretched to 8-bit, thresholded adaptively and median-filtered, and then one outermost contour
 * is picked. The contour's centroid goes through the caller's smoothing. The filled contour gives
 * the pixel count and the temperature statistics, and the outline is returned scaled by the window
 * multiplier. The intermediate images are members, so their buffers are reused across frames.
 */
#include "targetdetector.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace libtembraqt5 {

namespace {
constexpr double kAdaptiveCScale = 2.15;
constexpr double kSameAsFrame = 1.0;
} // namespace

ContourInfo TargetDetector::detect(const cv::Mat &frame, const ThermogramProcessorConfig &settings,
                                   double frameMean, const CentroidSmoothing &smoothCentroid)
{
    CV_Assert(frame.type() == CV_32FC1);
    ContourInfo info;
    // The edge-preserving smoothing indexes its weight table by value: a value that is not a
    // finite number would read outside it.
    if (frame.empty() || !cv::checkRange(frame))
        return info;

    cv::bilateralFilter(frame, mSmoothed, settings.targetBilateralDiameter,
                        static_cast<double>(settings.targetBilateralSigmaColor),
                        static_cast<double>(settings.targetBilateralSigmaSpace));
    cv::normalize(mSmoothed, mNormalized, 0, 255, cv::NORM_MINMAX, CV_8U);
    // A maximum value of 1 makes the binary image 0 or 1; findContours treats any non-zero pixel
    // as foreground.
    cv::adaptiveThreshold(mNormalized, mThreshold, 1, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY,
                          settings.targetAdaptiveBlockSize, settings.targetAdaptiveC * kAdaptiveCScale);
    cv::medianBlur(mThreshold, mBinary, settings.targetMedianKernel);

    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    // The (1, 1) offset shifts every contour point by one pixel in x and y.
    cv::findContours(mBinary, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE, cv::Point(1, 1));
    if (contours.empty())
        return info;

    // The outermost outlines: the first and its same-level successors. Outer boundaries have a
    // negative oriented area, so the smallest one is the largest outline.
    int chosen = -1;
    double chosenArea = 0.0;
    for (int i = 0; i >= 0; i = hierarchy[i][0]) {
        const double area = cv::contourArea(contours[i], true);
        // Only areas below targetAreaLimit compete, and the most negative one wins. Of -300 and
        // -50 with limit 0, -300 is chosen. When none qualifies, the first contour is used.
        if (area < settings.targetAreaLimit && (chosen < 0 || area < chosenArea)) {
            chosen = i;
            chosenArea = area;
        }
    }
    if (chosen < 0)
        chosen = 0;
    const std::vector<cv::Point> &outline = contours[chosen];

    const cv::Moments m = cv::moments(outline);
    // A zero-area outline makes m00 zero and these values non-finite, which the check below
    // replaces.
    float cx = static_cast<float>(m.m10 / m.m00);
    float cy = static_cast<float>(m.m01 / m.m00);
    if (!std::isfinite(cx) || !std::isfinite(cy)) {
        cx = kFallbackX;
        cy = kFallbackY;
    }
    // The smoothing is fed every frame, even when its result is replaced below, so its state keeps
    // following the target.
    const cv::Mat smoothed = smoothCentroid((cv::Mat_<float>(2, 1) << cx, cy));

    mMask = cv::Mat::zeros(frame.size(), CV_8UC1);
    cv::drawContours(mMask, contours, chosen, cv::Scalar(1), cv::FILLED);
    double minTemp = 0.0;
    double maxTemp = 0.0;
    info.pixelCount = cv::countNonZero(mMask);
    if (info.pixelCount > 0) {
        info.avgTemp = cv::mean(frame, mMask)[0];
        cv::minMaxLoc(frame, &minTemp, &maxTemp, nullptr, nullptr, mMask);
    }
    info.minTemp = minTemp;
    info.maxTemp = maxTemp;

    // When the target's average is within 1 of the frame mean it does not stand out, and the
    // centroid is reported at the fallback position.
    if (std::abs(frameMean - info.avgTemp) < kSameAsFrame) {
        info.centroidX = kFallbackX;
        info.centroidY = kFallbackY;
    } else {
        info.centroidX = smoothed.at<float>(0, 0);
        info.centroidY = smoothed.at<float>(1, 0);
    }

    // The outline is scaled into display pixels by the window multiplier.
    const float scale = static_cast<float>(settings.windowMultiplier);
    info.polygon.reserve(static_cast<int>(outline.size()));
    for (const cv::Point &p : outline)
        info.polygon.append(QPointF(static_cast<float>(p.x) * scale, static_cast<float>(p.y) * scale));
    return info;
}

} // namespace libtembraqt5
