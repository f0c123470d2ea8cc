#include "lifedetector.h"

#include "temperatureconversion.h"

#include <opencv2/imgproc.hpp>

namespace libtembraqt5 {

namespace {
bool within(double value, double lo, double hi) { return lo <= value && value <= hi; }
} // namespace

LifeDetector::Output LifeDetector::detect(const cv::Mat &frame, const LifeDetectionConfig &config,
                                          TemperatureUnit unit)
{
    CV_Assert(frame.type() == CV_32FC1);
    const double lo = convertTemperature(config.minTemp, TemperatureUnit::DEGREE_C, unit);
    const double hi = convertTemperature(config.maxTemp, TemperatureUnit::DEGREE_C, unit);

    // Compared in double, so the bounds are not rounded to float; a NaN pixel fails both tests.
    mMask.create(frame.size(), CV_8UC1);
    for (int y = 0; y < frame.rows; ++y) {
        const float *src = frame.ptr<float>(y);
        uchar *dst = mMask.ptr<uchar>(y);
        for (int x = 0; x < frame.cols; ++x)
            dst[x] = within(src[x], lo, hi) ? 255 : 0;
    }

    Output out;
    cv::cvtColor(mMask, out.overlay, cv::COLOR_GRAY2BGR);

    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(mMask, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);

    // Outer boundaries only: the first one and its same-level successors; holes are never examined.
    for (int i = contours.empty() ? -1 : 0; i >= 0; i = hierarchy[i][0]) {
        const std::vector<cv::Point> &contour = contours[i];
        const double area = std::abs(cv::contourArea(contour));
        const double perimeter = cv::arcLength(contour, true);
        // A single-pixel boundary has no perimeter: it has no roundness to pass a roundness test.
        const bool hasPerimeter = perimeter > 0.0;
        const double circularity = hasPerimeter ? area * kFourPi / (perimeter * perimeter) : 0.0;

        const bool areaOk = !config.isCheckArea || within(area, config.minArea, config.maxArea);
        const bool circularityOk = !config.isCheckCircularity
                || (hasPerimeter && within(circularity, config.minCircularity, config.maxCircularity));
        if (!areaOk || !circularityOk)
            continue;

        LifeRegion region;
        region.rect = cv::boundingRect(contour);
        region.score = 1.0;
        region.circularity = circularity;
        region.area = area;
        out.regions.push_back(region);

        const uchar red = mRng;
        const uchar green = mRng;
        const uchar blue = mRng;
        cv::rectangle(out.overlay, region.rect, cv::Scalar(blue, green, red), 1, cv::LINE_8);
    }
    return out;
}

} // namespace libtembraqt5
