/*
 * Makes a synthetic thermal frame and measures how close a denoised frame comes to the noise-free
 * one. noisyThermalScene draws the scene, copies it out clean if asked, then adds seeded noise and
 * rounds to whole values. rmse and awayFromEdges compare frames over a mask.
 */
#include "thermalscene.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace tembratest {

cv::Mat noisyThermalScene(int rows, int cols, cv::Mat *clean)
{
    cv::Mat frame(rows, cols, CV_32FC1);
    // The disc is centred, and its radius is a fifth of the rows in integer division; 62 rows give
    // 12.
    const int radius = rows / 5;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int dy = r - rows / 2;
            const int dx = c - cols / 2;
            frame.at<float>(r, c) = dy * dy + dx * dx <= radius * radius
                                        ? 3250.0f
                                        : 2900.0f + 200.0f * static_cast<float>(c) / static_cast<float>(cols - 1);
        }
    if (clean)
        frame.copyTo(*clean);
    cv::Mat noise(rows, cols, CV_32FC1);
    cv::RNG rng(8);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 3.0);
    frame += noise;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            frame.at<float>(r, c) = std::round(frame.at<float>(r, c));
    return frame;
}

double rmse(const cv::Mat &a, const cv::Mat &b, const cv::Mat &mask)
{
    const double n = mask.empty() ? static_cast<double>(a.total()) : static_cast<double>(cv::countNonZero(mask));
    return cv::norm(a, b, cv::NORM_L2, mask) / std::sqrt(n);
}

cv::Mat awayFromEdges(const cv::Mat &clean)
{
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
    cv::Mat high;
    cv::Mat low;
    cv::dilate(clean, high, kernel);
    cv::erode(clean, low, kernel);
    // Dilate minus erode is each pixel's 5 x 5 maximum minus minimum; the comparison gives 255
    // where that span is under 20 and 0 elsewhere.
    return (high - low) < 20.0f;
}

} // namespace tembratest
